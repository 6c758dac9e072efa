// The burning window: preparing, the elapsed and remaining time, Start's refusals, Stop and Close,
// the end of a run, and real runs: a DVD folder burned to a libburn pseudo-drive and read back by
// lsdvd, a VideoCD image of MPEG files built by vcdxbuild and written to the simulated CD writer.
#include <algorithm>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstring>

#include "drivelib/DrvCueBurner.h"
#include "frame/fsChooseFolder.h"
#include "platform/forms/Controls.h"
#include "platform/forms/IniFile.h"
#include "platform/forms/Thread.h"
#include "platform/forms/Timer.h"
#include "platform/skin/SkinControls.h"
#include "production/BurnStage.h"
#include "production/Kvr_VideoDVDSetupDiscBurnerForm.h"
#include "production/TKvr_VideoDVDDiscBurningProcessForm.h"
#include "tests/drivelib/DrvTestSupport.h"
#include "tests/fixtures/main/WaitUntil.h"
#include "tests/fixtures/main/FolderHeldElsewhere.h"
#include "tests/production/burnexisting/BurnExistingFixture.h"

namespace {

// Drives the burning window the way a user would, by clicking its buttons, then checks its labels,
// log, boxes and the disc it wrote. A test first chooses drives, through UseDrive or the
// simulator, and fills IFOFiles or MPGFiles; PrepareBurn then looks for writers, and only after it
// can Start run. Burns go on after the Start click returns, so the tests wait until Running() is
// false before they judge the result. The constructor writes a Config.ini that names Work as the
// working folder, which is where volume names and image files are looked for afterwards.
class BurningProcessTest : public BurnExistingTest {
 protected:
  BurningProcessTest() : FNoScan("KELVARO_BURNER_NO_SCAN", QStringLiteral("1")), FStdio("KELVARO_BURNER_STDIO", QString()) {
    Data.Write("Config.ini", QStringLiteral("[Config]\r\nWorking Folder=%1\r\n").arg(Work.Path()).toUtf8());
  }
  // Call this before PrepareBurn, which is where the writers are counted: a form prepared without
  // a drive keeps WriterCount 0 until it is prepared again. Two paths joined by a semicolon give
  // two writers.
  void UseDrive(const QString& image) { qputenv("KELVARO_BURNER_STDIO", image.toLocal8Bit()); }

  // A one-second DVD-Video folder by ffmpeg and dvdauthor; answers the VIDEO_TS folder.
  QString AuthoredVideoTs() {
    const QString clip = Files("a.mpg"), disc = Files("disc");
    const QStringList pal{"VIDEO_FORMAT=PAL"};
    QString out;
    // Both lavfi sources are endless, so "-t 1" is what ends the clip. The pal-dvd target makes a
    // stream that dvdauthor accepts without further conversion.
    EXPECT_TRUE(RunProgram("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                      "testsrc=size=720x576:rate=25", "-f", "lavfi", "-i", "sine", "-t", "1",
                                      "-target", "pal-dvd", clip},
                           Files.Path(), &out))
        << out.toStdString();
    // dvdauthor takes the television standard from this variable when no project file names it, so
    // it has to be set across both calls below.
    qputenv("VIDEO_FORMAT", "PAL");
    // The order matters: the first call writes the title set from the clip, and the second, with
    // -T, writes the disc's table of contents over the title sets already there. Without the
    // second call there would be no VIDEO_TS.IFO, the file the tests hand to the window.
    EXPECT_TRUE(RunProgram("dvdauthor", {"-o", disc, "-t", clip}, Files.Path(), &out)) << out.toStdString();
    EXPECT_TRUE(RunProgram("dvdauthor", {"-o", disc, "-T"}, Files.Path(), &out)) << out.toStdString();
    qunsetenv("VIDEO_FORMAT");
    return disc + "/VIDEO_TS";
  }

 private:
  ScopedEnv FNoScan;
  ScopedEnv FStdio;
};

// Puts old values into the window first, so that each check after PrepareBurn shows a real reset
// and not just the state of a new form.
TEST_F(BurningProcessTest, PreparingResetsTheWindowAndFindsAFreeVolumeName) {
  TKvr_Video_DVD_Disc_Burning_Process_Form form;
  EXPECT_EQ(form.windowTitle(), "Burning Process");
  EXPECT_FALSE(form.Timer->Enabled());
  EXPECT_EQ(form.Timer->Interval(), 1000);
  EXPECT_TRUE(form.suiImageButton_Stop->isHidden());
  EXPECT_EQ(form.suiEdit_VolumeName->maxLength(), 12);
  EXPECT_EQ(form.CueBurnerDoburn->WriteMethod, wmDAO);
  EXPECT_EQ(form.CueBurnerDoburn->CacheSize(), 4194304);

  form.Memo1->Add("old line");
  form.suiProgressBar->SetPosition(70);
  form.RemainingSeconds = 5;
  form.Timer->SetEnabled(true);
  // The free name is searched for in the working folder: DVD_DISC and DVD_DISC_1 are taken, so
  // DVD_DISC_2 is the answer. VCD_DISC_2 has the same suffix but another base name and must not
  // push the number up to 3.
  Work.MakeFolder("DVD_DISC");
  Work.MakeFolder("DVD_DISC_1");
  Work.MakeFolder("VCD_DISC_2");
  {
    ScopedMessageBoxAnswerer boxes;
    EXPECT_TRUE(form.PrepareBurn(1));
    EXPECT_TRUE(boxes.Boxes.empty());
  }
  EXPECT_EQ(form.suiEdit_VolumeName->Text(), "DVD_DISC_2");
  EXPECT_EQ(form.TargetType, 1);
  // The count starts high because an estimate is taken only when it is smaller than the present
  // one; the first real estimate then replaces it. The label shows zeros meanwhile, not this
  // number.
  EXPECT_EQ(form.RemainingSeconds, 86399);
  EXPECT_EQ(form.Label_UsedTime->Caption(), "00:00:00");
  EXPECT_EQ(form.Label_RemainTime->Caption(), "00:00:00");
  EXPECT_EQ(form.suiProgressBar->Position(), 0);
  EXPECT_FALSE(form.Timer->Enabled());
  EXPECT_TRUE(form.Stage->DeviceWatchActive);
  // With no DVD writer found, preparing for a DVD still succeeds. The refusal comes later, at
  // Start, unlike a CD target, where PrepareBurn itself fails.
  EXPECT_EQ(form.Stage->WriterCount, 0);
  EXPECT_FALSE(form.Memo1->toPlainText().contains("old line"));
  // Target 0 gets the same DVD base name as target 1, while a number outside the known targets is
  // refused.
  EXPECT_TRUE(form.PrepareBurn(0));
  EXPECT_EQ(form.suiEdit_VolumeName->Text(), "DVD_DISC_2");
  EXPECT_FALSE(form.PrepareBurn(7));
}

// Covers the CD targets without a writer and with one. The drive layer is reset around each
// simulator scope so that a form does not meet drives left over from the block before.
TEST_F(BurningProcessTest, PreparingForACdListsTheCdWriters) {
  ResetDriveLayer();
  {
    // No CD writer in this machine: the drive library's message, and no run.
    mmcsim::SimulatorScope noDrives;
    // Declared after the simulator scope, so the form is destroyed first and does not outlive the
    // drives it may refer to.
    TKvr_Video_DVD_Disc_Burning_Process_Form form;
    ScopedMessageBoxAnswerer boxes;
    EXPECT_FALSE(form.PrepareBurn(3));
    // The volume name is filled in even though preparing fails for want of a writer.
    EXPECT_EQ(form.suiEdit_VolumeName->Text(), "VCD_DISC");
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    // Either of the two texts is accepted, since BoxNumbers gives 0 only for a text that is not
    // among the candidates. The size check before it keeps index 0 valid.
    EXPECT_NE(BoxNumbers(boxes.Boxes, {38, 39})[0], 0) << boxes.Boxes[0].Text.toStdString();
  }
  ResetDriveLayer();
  {
    mmcsim::SimulatorScope scope;
    scope.Sim->AddDrive({}, mmcsim::Medium::BlankCdR);
    TKvr_Video_DVD_Disc_Burning_Process_Form form;
    EXPECT_TRUE(form.PrepareBurn(2));
    EXPECT_EQ(form.suiEdit_VolumeName->Text(), "SVCD_DISC");
    EXPECT_EQ(form.suiComboBox_Drive->count(), 1);
    EXPECT_EQ(form.suiComboBox_Drive->ItemIndex(), 0);
    EXPECT_GT(form.suiComboBox_WriteSpeed->count(), 1);
    // The device watch belongs to DVD targets: the same flag is true after PrepareBurn(1).
    EXPECT_FALSE(form.Stage->DeviceWatchActive);
  }
  ResetDriveLayer();
}

// Calls the timer handler directly instead of waiting for real seconds. A tick shows the count
// first and adds one afterwards, so two ticks from 0 show 00:00:00 and 00:00:01 and leave the
// counter at 2.
TEST_F(BurningProcessTest, ElapsedAndRemainingTime) {
  TKvr_Video_DVD_Disc_Burning_Process_Form form;
  form.PrepareBurn(1);
  form.ElapsedSeconds = 0;
  form.TimerTimer();
  EXPECT_EQ(form.Label_UsedTime->Caption(), "00:00:00") << "the first tick after Start";
  form.TimerTimer();
  EXPECT_EQ(form.Label_UsedTime->Caption(), "00:00:01");
  EXPECT_EQ(form.ElapsedSeconds, 2);

  // The image progress arrives as a window message.
  auto progress = [&](int elapsed, WPARAM wParam) {
    // Elapsed time is set by hand because the estimate is worked out from it when the message
    // arrives. PostMessage only queues the message, so the events must be processed before the
    // caller looks at the window.
    form.ElapsedSeconds = elapsed;
    ASSERT_TRUE(PostMessage(form.Handle(), WM_IMAGE_PROGRESS, wParam, 0));
    QCoreApplication::processEvents();
  };
  // The steps run in order on one form, and each remaining time depends on the one before. wParam
  // runs over a 16-bit scale and is cut to whole percent: 32767 is just under half and gives 49,
  // 58981 gives 89. The estimate is elapsed * 100 / percent - elapsed in whole numbers, so 100
  // seconds at 49 percent make 204 - 100 = 104. At 0 percent the bar stays at 0, but the division
  // uses 1.
  struct Step {
    int elapsed;
    WPARAM wParam;
    int bar, remaining;
  } steps[] = {
      {100, 32767, 49, 104},  // 10000 / 49 - 100
      {200, 32767, 49, 104},  // a larger estimate (208) leaves it
      {30, 0, 0, 104},        // percent 1: 2970, larger
      {60, 58981, 89, 7},     // 6000 / 89 - 60
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.elapsed);
    progress(s.elapsed, s.wParam);
    EXPECT_EQ(form.suiProgressBar->Position(), s.bar);
    EXPECT_EQ(form.RemainingSeconds, s.remaining);
    EXPECT_EQ(form.Label_RemainTime->Caption(), FormatDuration(s.remaining));
  }
  // The image library's other two messages change nothing.
  const QString log = form.Memo1->toPlainText();
  PostMessage(form.Handle(), WM_IMAGE_DONE, 0, 0);
  PostMessage(form.Handle(), WM_IMAGE_NOTICE, 0, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(form.suiProgressBar->Position(), 89);
  EXPECT_EQ(form.Memo1->toPlainText(), log);
}

// Meets the conditions of Start one at a time, so that each click gets past the former refusal and
// stops at the next: no writer, no files, then an empty volume name.
TEST_F(BurningProcessTest, StartRefusesWithoutWriterFilesOrVolumeName) {
  TKvr_Video_DVD_Disc_Burning_Process_Form form;
  {
    // A DVD run without any DVD writer.
    ScopedMessageBoxAnswerer boxes;
    form.PrepareBurn(1);
    form.suiImageButton_Start->click();
    EXPECT_EQ(BoxNumbers(boxes.Boxes, {131}), std::vector<int>{131});
    EXPECT_FALSE(form.Timer->Enabled());
  }
  UseDrive(Work("drive.iso"));
  form.IFOFiles.clear();
  // Preparing again is what makes the window notice the drive just chosen.
  ASSERT_TRUE(form.PrepareBurn(1));
  ASSERT_EQ(form.Stage->WriterCount, 1);
  {
    ScopedMessageBoxAnswerer boxes;
    form.suiImageButton_Start->click();
    EXPECT_EQ(BoxNumbers(boxes.Boxes, {133}), std::vector<int>{133});
    EXPECT_FALSE(form.Timer->Enabled()) << "a refused start leaves no timer running";
    EXPECT_FALSE(form.Running());
  }
  // This file is not created. A filled list is enough here, because the answer No to the volume
  // name question ends the start before the folder is needed.
  form.IFOFiles = {Files("VIDEO_TS/VIDEO_TS.IFO")};
  form.suiEdit_VolumeName->SetText("");
  {
    ScopedMessageBoxAnswerer boxes({mrNo});
    form.suiImageButton_Start->click();
    ASSERT_EQ(BoxNumbers(boxes.Boxes, {20}), std::vector<int>{20});
    EXPECT_EQ(boxes.Boxes[0].Type, TMsgDlgType::mtConfirmation);
    EXPECT_FALSE(form.Timer->Enabled());
    EXPECT_FALSE(form.Running());
  }
  // No drive chosen.
  form.suiComboBox_Drive->SetItemIndex(-1);
  {
    ScopedMessageBoxAnswerer boxes;
    form.suiImageButton_Start->click();
    EXPECT_EQ(BoxNumbers(boxes.Boxes, {131}), std::vector<int>{131});
  }
}

TEST_F(BurningProcessTest, StopOnlyInformsAndCloseAsksDuringARun) {
  TKvr_Video_DVD_Disc_Burning_Process_Form form;
  form.PrepareBurn(1);
  form.show();
  // Swapping the two buttons is enough for the window to behave as if a run were going on, so no
  // burn thread is needed to test Stop and Close.
  form.suiImageButton_Start->hide();  // as during a run
  form.suiImageButton_Stop->show();
  {
    ScopedMessageBoxAnswerer boxes({mrNo});
    form.suiImageButton_Stop->click();
    EXPECT_EQ(BoxNumbers(boxes.Boxes, {18}), std::vector<int>{18});
    form.suiImageButton1->click();
    // The answerer gathers the boxes of both clicks, so the notice from Stop comes first and index
    // 1 is the question from Close.
    ASSERT_EQ(BoxNumbers(boxes.Boxes, {18, 134}), std::vector<int>({18, 134}));
    EXPECT_EQ(boxes.Boxes[1].Type, TMsgDlgType::mtWarning);
    EXPECT_TRUE(form.isVisible()) << "No keeps the window";
  }
  {
    ScopedMessageBoxAnswerer boxes({mrYes});
    form.suiImageButton1->click();
    EXPECT_FALSE(form.isVisible());
    // Closing also ends the device watch that PrepareBurn(1) had started.
    EXPECT_FALSE(form.Stage->DeviceWatchActive);
  }
  // Outside a run Close asks nothing.
  form.PrepareBurn(1);
  EXPECT_FALSE(form.Running()) << "preparing shows Start again";
  form.show();
  ScopedMessageBoxAnswerer boxes;
  form.suiImageButton1->click();
  EXPECT_TRUE(boxes.Boxes.empty());
  EXPECT_FALSE(form.isVisible());
}

// Ends a run by calling FinishRun directly, first as a failure and then as a success on the same
// form, so that the same RES files show both outcomes.
TEST_F(BurningProcessTest, EndOfARunEmptiesResOnlyAfterSuccess) {
  TKvr_Video_DVD_Disc_Burning_Process_Form form;
  form.PrepareBurn(1);
  const QString res = ResFolder();
  Data.Write("RES/Author.xml", "x");
  Data.Write("RES/keep/inner.txt", "y");
  // Locks the window as a run would, so that the checks after FinishRun can see it unlocked again.
  form.suiImageButton_Start->hide();
  form.suiComboBox_Drive->setEnabled(false);
  form.Timer->SetEnabled(true);
  form.FinishRun(false);
  EXPECT_TRUE(QFileInfo::exists(res + "Author.xml"));
  EXPECT_TRUE(form.Memo1->Lines().contains(GetLangText(16)));
  EXPECT_FALSE(form.Running());
  EXPECT_TRUE(form.suiComboBox_Drive->isEnabled());
  EXPECT_FALSE(form.Timer->Enabled());
  form.FinishRun(true);
  EXPECT_FALSE(QFileInfo::exists(res + "Author.xml"));
  // Only the files directly in RES are deleted; a subfolder and its contents remain.
  EXPECT_TRUE(QFileInfo::exists(res + "keep/inner.txt"));
  EXPECT_TRUE(form.Memo1->Lines().contains(GetLangText(15)));
}

// The whole task for a DVD: the setup window takes the authored folder, Next opens the burning
// window, Start burns it to the pseudo-drive, and the written image reads as a DVD-Video disc.
TEST_F(BurningProcessTest, DvdFolderBurnedToAPseudoDrive) {
  const QString videoTs = AuthoredVideoTs();
  const QString image = Work("drive.iso");
  UseDrive(image);
  Data.Write("RES/Author.xml", "x");
  TKvr_Video_DVD_Disc_Burning_Process_Form burning;
  TKvr_Video_DVD_Setup_Disc_Burner_Form setup;
  // The setup window reaches the burning window through this global pointer. It is set back to
  // null once the setup has returned, because it points at a local object.
  Kvr_Video_DVD_Disc_Burning_Process_Form = &burning;
  // Stands in for the folder dialog, which would otherwise wait for a user. The path is captured
  // by value, and the function is taken out again right after the one click that needs it.
  TfsChooseFolder::SetDialogFunction([videoTs](const TFolderDialogRequest&) {
    TFolderDialogAnswer answer;
    answer.Chosen = true;
    answer.Path = videoTs;
    return answer;
  });
  setup.SetTargetType(1);
  setup.suiImageButton2->click();
  TfsChooseFolder::SetDialogFunction({});

  ScopedMessageBoxAnswerer boxes({}, mrCancel);
  bool ended = false;
  // The click on Next does not return until the burning window is closed, so the steps inside that
  // window have to come from a timer started beforehand.
  QTimer driver;
  driver.setInterval(20);
  QObject::connect(&driver, &QTimer::timeout, &burning, [&] {
    if (!burning.isVisible()) return;
    // Stopped before the wait below, which lets events run: another timeout would otherwise enter
    // this code again and click Start a second time.
    driver.stop();
    EXPECT_EQ(burning.Stage->WriterCount, 1);
    burning.suiImageButton_Start->click();
    ended = WaitUntil([&] { return !burning.Running(); });
    burning.suiImageButton1->click();
  });
  driver.start();
  setup.suiImageButton3->click();
  Kvr_Video_DVD_Disc_Burning_Process_Form = nullptr;
  // Stays false if the window did not open or the wait ran out, and the log and disc checks would
  // then mean nothing.
  ASSERT_TRUE(ended);
  for (const TMessageBoxRecord& box : boxes.Boxes) ADD_FAILURE() << box.Text.toStdString();
  const QStringList log = burning.Memo1->Lines();
  EXPECT_TRUE(log.contains(GetLangText(132)));
  EXPECT_TRUE(log.contains(GetLangText(43)));
  EXPECT_TRUE(log.contains(GetLangText(15))) << log.join('\n').toStdString();
  // The logged source is the folder above VIDEO_TS, not the chosen VIDEO_TS folder itself,
  // followed by the volume name.
  EXPECT_TRUE(log.contains("-->" + Files("disc") + ">>>DVD_DISC")) << log.join('\n').toStdString();
  EXPECT_FALSE(QFileInfo::exists(ResFolder() + "Author.xml"));
  QString out;
  ASSERT_TRUE(RunProgram("lsdvd", {image}, Work.Path(), &out)) << out.toStdString();
  EXPECT_TRUE(out.contains("Disc Title: DVD_DISC")) << out.toStdString();
  EXPECT_TRUE(out.contains("Title: 01")) << out.toStdString();
  EXPECT_TRUE(QFileInfo::exists(videoTs + "/VIDEO_TS.IFO")) << "the user's folder stays";
}

// A burn that fails offers the retry question; Cancel ends the run as a failure and RES stays.
TEST_F(BurningProcessTest, AFailedDvdBurnAsksToRetryAndKeepsRes) {
  const QString videoTs = AuthoredVideoTs();
  // On Linux this device can be opened, but each write to it fails as if the disk were full, so
  // the burn starts normally and then breaks off.
  UseDrive("/dev/full");
  Data.Write("RES/Author.xml", "x");
  TKvr_Video_DVD_Disc_Burning_Process_Form form;
  form.IFOFiles = {videoTs + "/VIDEO_TS.IFO"};
  ASSERT_TRUE(form.PrepareBurn(1));
  ASSERT_EQ(form.Stage->WriterCount, 1);
  ScopedMessageBoxAnswerer boxes({}, mrCancel);
  form.suiImageButton_Start->click();
  ASSERT_TRUE(WaitUntil([&] { return !form.Running(); }));
  // Exactly one box means that Cancel ended the run; a retry would have failed in the same way and
  // asked again.
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(boxes.Boxes[0].Type, TMsgDlgType::mtConfirmation);
  EXPECT_EQ(boxes.Boxes[0].Buttons, TMsgDlgButtons::mbOKCancel);
  EXPECT_TRUE(boxes.Boxes[0].Text.startsWith("Burning error! The DVD-Video folder has been made on your hard disk.\n"));
  EXPECT_TRUE(form.Memo1->Lines().contains(GetLangText(16)));
  EXPECT_FALSE(form.Timer->Enabled());
  EXPECT_TRUE(form.suiComboBox_Drive->isEnabled());
  EXPECT_TRUE(QFileInfo::exists(ResFolder() + "Author.xml"));
  EXPECT_TRUE(QFileInfo::exists(videoTs + "/VIDEO_TS.IFO"));
}

// Start with no usable disc, Yes to "insert a disc" (54) and to the tray question (44): the disc
// found then is burned with the writer and speed lists locked for the whole burn, and a writer
// picked meanwhile changes neither the list nor the writer the burn threads use.
TEST_F(BurningProcessTest, ListsStayLockedForABurnStartedAfterTheDiscQuestions) {
  const QString videoTs = AuthoredVideoTs();
  const QString first = Work("first.iso"), second = Work("second.iso");
  UseDrive(first + ";" + second);
  TKvr_Video_DVD_Disc_Burning_Process_Form form;
  form.IFOFiles = {videoTs + "/VIDEO_TS.IFO"};
  ASSERT_TRUE(form.PrepareBurn(1));
  ASSERT_EQ(form.Stage->WriterCount, 2);
  ASSERT_EQ(form.suiComboBox_Drive->currentIndex(), 0);
  CDevice* writer = form.Stage->SelectedDevice;
  ASSERT_NE(writer, nullptr);
  // Set after preparing has found the writer, so that Start sees a known drive without a disc and
  // has to go through both questions.
  writer->MediaType = 0;  // the tray is empty until the user answers
  ScopedMessageBoxAnswerer boxes({mrYes, mrYes});
  form.suiImageButton_Start->click();
  EXPECT_EQ(BoxNumbers(boxes.Boxes, {54, 44}), (std::vector<int>{54, 44}));
  ASSERT_TRUE(form.Running());
  // The click returns while the burn thread still exists, which leaves time to try the lists
  // during the burn.
  ASSERT_NE(form.Stage->DvdBurnThread, nullptr);
  EXPECT_FALSE(form.suiComboBox_Drive->isEnabled());
  EXPECT_FALSE(form.suiComboBox_WriteSpeed->isEnabled());
  // The other writer, as a click in the list would choose it.
  form.suiComboBox_Drive->setCurrentIndex(1);
  // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the signal
  // is sent by hand to reach the window's handler.
  emit form.suiComboBox_Drive->activated(1);
  EXPECT_EQ(form.Stage->SelectedDevice, writer);
  EXPECT_EQ(form.suiComboBox_Drive->currentIndex(), 0);
  bool lockedThroughout = true;
  ASSERT_TRUE(WaitUntil([&] {
    // Looked at on each poll of the wait: the lists may be enabled only once the run is over, so a
    // brief unlock seen in between turns the flag false for good.
    lockedThroughout &= !form.Running() || (!form.suiComboBox_Drive->isEnabled() && !form.suiComboBox_WriteSpeed->isEnabled());
    // The end of the run and the release of the thread are separate events, so both are waited for
    // before the image is read.
    return !form.Running() && !form.Stage->DvdBurnThread;
  }));
  EXPECT_TRUE(lockedThroughout);
  EXPECT_TRUE(form.Memo1->Lines().contains(GetLangText(15))) << form.Memo1->toPlainText().toStdString();
  EXPECT_TRUE(form.suiComboBox_Drive->isEnabled()) << "unlocked after the run";
  QString out;
  ASSERT_TRUE(RunProgram("lsdvd", {first}, Work.Path(), &out)) << out.toStdString();
  EXPECT_TRUE(out.contains("Title: 01")) << out.toStdString();
  // QFileInfo gives size 0 for a missing file too, so the check holds whether the second image was
  // never made or was left empty.
  EXPECT_LE(QFileInfo(second).size(), 0) << "nothing went to the other writer";
}

// Close during a burn hides the window; the burn ends in the hidden window, and until then the
// window cannot be prepared for another run.
TEST_F(BurningProcessTest, ClosingDuringABurnLetsItFinish) {
  const QString videoTs = AuthoredVideoTs();
  const QString image = Work("drive.iso");
  UseDrive(image);
  TKvr_Video_DVD_Disc_Burning_Process_Form form;
  form.IFOFiles = {videoTs + "/VIDEO_TS.IFO"};
  ASSERT_TRUE(form.PrepareBurn(1));
  form.show();
  ScopedMessageBoxAnswerer boxes({mrYes});
  form.suiImageButton_Start->click();
  ASSERT_TRUE(form.Running());
  form.suiImageButton1->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(BoxNumbers(boxes.Boxes, {134}), std::vector<int>{134});
  // A short burn may already be over here, and preparing would then be allowed, so the refusal is
  // checked only while the thread exists.
  if (form.Stage->DvdBurnThread) { EXPECT_FALSE(form.PrepareBurn(1)) << "its writer is still burning"; }
  ASSERT_TRUE(WaitUntil([&] { return !form.Running() && !form.Stage->DvdBurnThread; }));
  EXPECT_TRUE(form.Memo1->Lines().contains(GetLangText(15))) << form.Memo1->toPlainText().toStdString();
  EXPECT_GT(QFileInfo(image).size(), 0);
  // The same form can be used again once its burn thread is gone.
  EXPECT_TRUE(form.PrepareBurn(1));
}

// SVCD and VCD: MPEG files made for the disc (long enough for the 4-second minimum of a CD track), the image built by vcdxbuild, written Disc-At-Once to
// the simulated writer; the disc holds the volume's ISO 9660 descriptor and the image files go.
TEST_F(BurningProcessTest, VideoCdImageWrittenToTheSimulatedWriter) {
  // Target 3 makes a VCD and target 2 an SVCD, each with the PAL picture size of its format and
  // its own default volume name.
  struct Case {
    int target;
    const char* ffmpegTarget;
    const char* size;
    const char* volume;
    const char* seconds;
  } cases[] = {{3, "pal-vcd", "352x288", "VCD_DISC", "3"}, {2, "pal-svcd", "480x576", "SVCD_DISC", "5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    QStringList mpegs;
    for (int i = 0; i < 2; ++i) {
      const QString mpeg = Files(QStringLiteral("clip%1_%2.mpg").arg(c.target).arg(i));
      QString out;
      ASSERT_TRUE(RunProgram("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                        QStringLiteral("testsrc=size=%1:rate=25").arg(c.size), "-f", "lavfi", "-i",
                                        "sine", "-t", c.seconds, "-target", c.ffmpegTarget, mpeg},
                             Files.Path(), &out))
          << out.toStdString();
      mpegs << mpeg;
    }
    ResetDriveLayer();
    // Held by pointer so that it can be ended before the drive layer is reset. The drive reference
    // below is valid only while the scope lives, and the disc is still read after the form is
    // gone.
    auto scope = std::make_unique<mmcsim::SimulatorScope>();
    mmcsim::SimDrive& drive = scope->Sim->AddDrive({}, mmcsim::Medium::BlankCdR);
    {
      TKvr_Video_DVD_Disc_Burning_Process_Form form;
      form.MPGFiles = mpegs;
      ScopedMessageBoxAnswerer boxes({}, mrYes);
      ASSERT_TRUE(form.PrepareBurn(c.target));
      form.CueBurnerDoburn->TestUnitReady(5000);  // the new disc's unit attention
      EXPECT_EQ(form.suiEdit_VolumeName->Text(), c.volume);
      form.suiImageButton_Start->click();
      EXPECT_TRUE(form.Running());
      EXPECT_TRUE(form.Timer->Enabled());
      // The bar while the image is built (until text 28 starts the write): moved by the image
      // build's own progress messages.
      std::vector<int> imageBar;
      QObject::connect(form.suiProgressBar, &QProgressBar::valueChanged, &form, [&](int position) {
        if (!form.Memo1->Lines().contains(GetLangText(28))) imageBar.push_back(position);
      });
      ASSERT_TRUE(WaitUntil([&] { return !form.Running(); })) << form.Memo1->toPlainText().toStdString();
      // The end of the image puts the bar back to 0 for the write.
      ASSERT_GE(imageBar.size(), 3u);
      // The reset to 0 comes before text 28 is logged, so it is the last value recorded. It is
      // taken off before the order check, since a rising series ending in 0 would not count as
      // sorted.
      EXPECT_EQ(imageBar.back(), 0);
      imageBar.pop_back();
      EXPECT_TRUE(std::is_sorted(imageBar.begin(), imageBar.end()));
      EXPECT_GT(imageBar.back(), 50) << "the image stage's bar rose";
      EXPECT_LT(form.RemainingSeconds, 86399) << "an estimate of the time left was made";
      for (const TMessageBoxRecord& box : boxes.Boxes) ADD_FAILURE() << box.Text.toStdString();
      const QStringList log = form.Memo1->Lines();
      for (int n : {132, 42, 28, 29, 146, 48, 51, 135, 15})
        EXPECT_TRUE(log.contains(GetLangText(n))) << n << "\n" << log.join('\n').toStdString();
      EXPECT_EQ(form.suiProgressBar->Position(), 100);
      EXPECT_FALSE(QFileInfo::exists(form.Stage->CueFilePath));
      EXPECT_FALSE(QFileInfo::exists(form.Stage->BinFilePath));
      const QString xml = QString::fromUtf8(Data.Read("RES/Author.xml"));
      EXPECT_TRUE(xml.isEmpty()) << "a successful run empties RES";
      for (const QString& mpeg : mpegs) EXPECT_TRUE(QFileInfo::exists(mpeg)) << "the user's files stay";
    }
    // The primary volume descriptor at sector 16 (mode 2 form 1: data after 24 bytes).
    ASSERT_GT(drive.LeadOutLba(), 150);
    const auto pvd = drive.RawSector(16);
    ASSERT_EQ(pvd.size(), 2352u);
    // A raw sector of 2352 bytes begins with 12 bytes of sync, 4 of header and 8 of subheader; the
    // 2048 bytes of user data follow at offset 24.
    const QByteArray data(reinterpret_cast<const char*>(pvd.data()) + 24, 2048);
    EXPECT_EQ(data.mid(1, 5), "CD001");
    // ISO 9660 keeps the volume identifier in bytes 40 to 71 of the descriptor, padded with
    // spaces, hence the trimming before the comparison.
    EXPECT_EQ(QString::fromLatin1(data.mid(40, 32)).trimmed().toUpper(), QString(c.volume).toUpper());
    scope.reset();
    ResetDriveLayer();
  }
}

// The image goes to the working folder: a run of another copy of the program there would write
// the same image names, so the window refuses and leaves that run's files alone.
TEST_F(BurningProcessTest, AVideoCdImageIsNotBuiltInAWorkingFolderAnotherRunHolds) {
  const QString mpeg = Files("clip.mpg");
  QString out;
  ASSERT_TRUE(RunProgram("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                    "testsrc=size=352x288:rate=25", "-f", "lavfi", "-i", "sine", "-t", "1", "-target",
                                    "pal-vcd", mpeg},
                         Files.Path(), &out))
      << out.toStdString();
  ResetDriveLayer();
  auto scope = std::make_unique<mmcsim::SimulatorScope>();
  scope->Sim->AddDrive({}, mmcsim::Medium::BlankCdR);
  // Recognisable contents under the names this run would use itself, so that an overwritten or
  // deleted image shows up in the last checks.
  Work.Write("VCD_DISC.cue", "the other run's cue");
  Work.Write("VCD_DISC.bin", "the other run's image");
  {
    // Holds the working folder for the length of this block only, so that the check after it can
    // tell whether the form kept a hold of its own.
    const TFolderHeldElsewhere other(Work.Path());
    ASSERT_TRUE(other.Held());
    TKvr_Video_DVD_Disc_Burning_Process_Form form;
    form.MPGFiles = {mpeg};
    ScopedMessageBoxAnswerer boxes({}, mrYes);
    // Preparing succeeds although the folder is held; the refusal comes after Start, before
    // anything is written.
    ASSERT_TRUE(form.PrepareBurn(3));
    form.CueBurnerDoburn->TestUnitReady(5000);
    form.suiImageButton_Start->click();
    ASSERT_TRUE(WaitUntil([&] { return !form.Running(); }));
    ASSERT_FALSE(boxes.Boxes.empty());
    EXPECT_EQ(boxes.Boxes.back().Text, GetLangText(405).arg(Work.Path()));
    EXPECT_EQ(boxes.Boxes.back().Type, TMsgDlgType::mtError);
    EXPECT_FALSE(form.Memo1->Lines().contains(GetLangText(28))) << "no write was started";
  }
  EXPECT_EQ(Work.Read("VCD_DISC.cue"), "the other run's cue");
  EXPECT_EQ(Work.Read("VCD_DISC.bin"), "the other run's image");
  EXPECT_TRUE(AnotherProcessCouldTake(Work.Path())) << "the window let the folder go";
  scope.reset();
  ResetDriveLayer();
}

}  // namespace
