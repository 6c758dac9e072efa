// The DVD side of the burn stage on libburn stdio pseudo-drives: writer list, medium check, speeds,
// space check, a real burn read back by lsdvd, the retry offer, device changes and log lines.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTime>
#include <thread>

#include "frame/Burnpubfunction.h"
#include "tests/fixtures/main/MessageBoxAnswerer.h"
#include "tests/platform/burner/DvdVideoFolder.h"
#include "tests/production/burnstage/BurnStageHost.h"

namespace {

// One authored VIDEO_TS folder for the whole program.
const QString& AuthoredDisc() {
  // Both statics are set up on the first call and kept to the end of the program, so the folder is
  // authored once and tests work on copies. If authoring fails, the empty string is kept and later
  // calls do not try again.
  static QTemporaryDir dir;
  static QString disc = [] {
    QString error;
    QString made = MakeDvdVideoFolder(dir.filePath(QStringLiteral("dvd")), &error);
    EXPECT_FALSE(made.isEmpty()) << error.toStdString();
    return made;
  }();
  return disc;
}

// Copies the files directly inside the folder and leaves out subfolders. QFile::copy does not
// overwrite, so the target must not hold files of the same names.
void CopyFolder(const QString& from, const QString& to) {
  QDir().mkpath(to);
  for (const QFileInfo& entry : QDir(from).entryInfoList(QDir::Files))
    ASSERT_TRUE(QFile::copy(entry.filePath(), to + QLatin1Char('/') + entry.fileName()));
}

class DvdStage : public BurnStageTest {
 protected:
  // Holding the second variable for the length of the test lets UseDrives overwrite it freely with
  // qputenv.
  DvdStage() : FNoScan("KELVARO_BURNER_NO_SCAN", QStringLiteral("1")), FStdio("KELVARO_BURNER_STDIO", QString()) {}

  // The pseudo-drives the next scan finds.
  void UseDrives(const QStringList& images) { qputenv("KELVARO_BURNER_STDIO", images.join(';').toLocal8Bit()); }
  QString Image(const QString& name) { return Work(QStringLiteral("drives/") + name); }
  // The folder has to exist for a drive image to be reachable. Names under "gone/" point into a
  // folder that is not made, which gives the tests an unreachable drive.
  void SetUp() override { QDir().mkpath(Work(QStringLiteral("drives"))); }

  // The authored folder as the disc builder leaves it: {working folder}{volume}/VIDEO_TS.
  void AuthorInto(const QString& volume) {
    // Stops this helper before it copies from a bare "/VIDEO_TS" when authoring has failed.
    ASSERT_FALSE(AuthoredDisc().isEmpty());
    CopyFolder(AuthoredDisc() + QStringLiteral("/VIDEO_TS"), Work(volume + QStringLiteral("/VIDEO_TS")));
  }

 private:
  ScopedEnv FNoScan;
  ScopedEnv FStdio;
};

TEST_F(DvdStage, ScanListsTheWritersAndPicksTheFirstWithABurnableDisc) {
  // The drives must be named before the stage is initialised, because the scan happens in there.
  UseDrives({Image("a.iso"), Image("b.iso")});
  BurnStageHost host(TBurnStageConfig::DiscBuilder());
  host.Stage->InitBurnerForDiscType(1);
  EXPECT_TRUE(host.Stage->DeviceWatchActive);
  ASSERT_EQ(host.Stage->WriterCount, 2);
  EXPECT_EQ(host.Stage->WriterIndexes[0], 0);
  EXPECT_EQ(host.Stage->WriterIndexes[1], 1);
  // Refers into the global list made by this scan, so it is used before the second window below
  // scans again.
  CDevice& first = g_Devices[0];
  EXPECT_EQ(host.Items(host.suiComboBox_Drive)[0],
            QStringLiteral("%1 %2 : %3 %4")
                .arg(first.GetDeviceName(), first.GetProduct(), first.GetVendor(), first.GetRevision()));
  EXPECT_EQ(host.suiComboBox_Drive->currentIndex(), 0);
  EXPECT_EQ(host.Stage->SelectedDevice, &first);
  EXPECT_TRUE(host.Stage->MediumReady);
  EXPECT_EQ(host.Stage->MediumStatus, QStringLiteral("OK"));

  // The speeds of the pseudo-drive's medium, fastest selected, one item per entry.
  const TSpeeds& speeds = host.Stage->WriterSpeeds;
  ASSERT_FALSE(speeds.empty());
  const QStringList items = host.Items(host.suiComboBox_WriteSpeed);
  ASSERT_EQ(items.size(), int(speeds.size()));
  EXPECT_EQ(items[0], QStringLiteral("1.0x (1385 KBps)"));
  // The list runs from slowest to fastest, so the fastest speed is the last item.
  EXPECT_EQ(host.suiComboBox_WriteSpeed->currentIndex(), items.size() - 1);
  EXPECT_TRUE(host.suiComboBox_WriteSpeed->isEnabled());
  EXPECT_EQ(host.MemoLines(), QStringList{QStringLiteral("Disc in the writer: DVD+RW")});
  // Initialising the stage has also registered one log sink for this window.
  EXPECT_EQ(g_LogSinks.size(), 1u);

  // The burning window names no medium.
  BurnStageHost burning(TBurnStageConfig::BurningWindow());
  burning.Stage->InitBurnerForDiscType(0);
  EXPECT_TRUE(burning.MemoLines().isEmpty());
}

TEST_F(DvdStage, NoWriterAndTheTenWriterLimit) {
  UseDrives({Image("gone/x.iso")});  // unreachable: it has no writing capability
  BurnStageHost host(TBurnStageConfig::DiscBuilder());
  host.Stage->ScanWriters();
  // The drive is scanned but does not count as a writer, so the number of writers can be smaller
  // than the number of devices.
  EXPECT_EQ(host.Stage->WriterCount, 0);
  EXPECT_EQ(host.MemoLines(), QStringList{QStringLiteral("Warning: There is no DVD writer in this computer; the "
                                                         "DVD-Video folder is made in the working folder.")});
  ScopedMessageBoxAnswerer boxes;
  EXPECT_FALSE(host.Stage->IsMediaAcceptable());
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(boxes.Boxes[0].Text, Text(19));
  // The number of boxes stays at 1 after this call: the check refuses silently, whereas
  // IsMediaAcceptable has shown text 19.
  EXPECT_FALSE(host.Stage->PreBurnCheck()) << "the disc builder needs a writer";
  EXPECT_EQ(boxes.Boxes.size(), 1u);

  QStringList eleven;
  for (int i = 0; i < 11; ++i) eleven << Image(QStringLiteral("d%1.iso").arg(i));
  UseDrives(eleven);
  host.Stage->ScanWriters();
  // All eleven drives are found, but the stage lists the first ten, d0 to d9. The last slot,
  // WriterIndexes[9], therefore holds device 9, and d10 cannot be chosen.
  EXPECT_EQ(g_Devices.size(), 11u);
  EXPECT_EQ(host.Stage->WriterCount, 10);
  EXPECT_EQ(host.suiComboBox_Drive->count(), 10);
  EXPECT_EQ(host.Stage->WriterIndexes[9], 9);
}

TEST_F(DvdStage, MediumCheckByType) {
  // Device 0 answers track queries (blank); device 1 cannot be reached, so a write-once disc in it
  // is not blank.
  UseDrives({Image("good.iso"), Image("gone/x.iso")});
  struct Case {
    int device, type;
    double used;
    bool result, ready, acceptable;
    QString status, line;  // the verbose line after "Inserted a Disc:..."
    QString name;
  };
  const QString noDisc = QStringLiteral("Warning: There is no disc in the selected writer. Please insert a blank disc before burning.");
  // The flags are independent of each other. The used DVD-RW of type 7 gets a warning as its
  // status and still passes all three checks, while type 6 fails CheckMedia with the no-disc text
  // and yet counts as acceptable.
  const Case cases[] = {
      {0, 9, 0, true, true, true, "OK", "", "DVD+RW"},
      {0, 7, 4096, true, true, true, "Warning: The DVD-RW disc is not blank. Please erase it before burning.",
       "The DVD-RW disc is not blank. Please erase it before burning.", "DVD-RW RO"},
      {0, 8, 0, true, true, true, "OK", "", "DVD-RW SR"},
      {0, 5, 0, true, true, true, "OK", "", "DVD-R"},
      {0, 13, 0, true, true, true, "OK", "", "DVD+R"},
      {0, 15, 0, true, true, true, "OK", "", "DVD+R DL"},
      {1, 13, 0, false, false, false, "Warning: The DVD is not blank. Please insert a blank disc before burning.",
       "Error: The DVD is not blank. Please insert a blank disc before burning.", "DVD+R"},
      {0, 6, 0, false, false, true, noDisc, noDisc, ""},
      {0, 0, 0, false, false, false, noDisc, noDisc, ""},
      {0, 11, 0, false, false, false, noDisc, noDisc, ""},
  };
  BurnStageHost host(TBurnStageConfig::DiscBuilder());
  host.Stage->ScanWriters();
  ASSERT_EQ(host.Stage->WriterCount, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Only device 0 was listed as a writer. Pointing slot 0 at device 1 lets CheckMedia(0, ...)
    // examine the unreachable drive too.
    host.Stage->WriterIndexes[0] = c.device;
    // The medium's type and used size are written straight into the device record, so one
    // pseudo-drive can stand for many kinds of disc.
    g_Devices[size_t(c.device)].MediaType = c.type;
    g_Devices[size_t(c.device)].MediaSize = c.used;
    host.Memo1->Clear();
    host.suiComboBox_WriteSpeed->clear();
    // A case without a disc leaves the list disabled, so it is enabled again to make the check
    // further down depend on this case alone.
    host.suiComboBox_WriteSpeed->setEnabled(true);
    EXPECT_EQ(host.Stage->CheckMedia(0, 1), c.result);
    EXPECT_EQ(host.Stage->SelectedDevice, &g_Devices[size_t(c.device)]);
    EXPECT_EQ(host.Stage->MediumReady, c.ready);
    EXPECT_EQ(host.Stage->MediumStatus, c.status);
    QStringList expected;
    // A case logs up to two lines: type 9 gives the medium's name alone, type 7 the name and the
    // warning, type 0 only the no-disc line because it has no name.
    if (!c.name.isEmpty()) expected << QStringLiteral("Disc in the writer: ") + c.name;
    if (!c.line.isEmpty()) expected << c.line;
    EXPECT_EQ(host.MemoLines(), expected);
    EXPECT_EQ(host.Stage->IsMediaAcceptable(), c.acceptable);
    if (c.status == noDisc) {
      EXPECT_EQ(host.Items(host.suiComboBox_WriteSpeed), QStringList{Text(31)});
      EXPECT_FALSE(host.suiComboBox_WriteSpeed->isEnabled());
    }
    // Quiet checks log only the medium's name.
    host.Memo1->Clear();
    // A second argument of 0 makes the check quiet. Type 7 then logs one line instead of two, and
    // type 0 logs nothing.
    host.Stage->CheckMedia(0, 0);
    EXPECT_EQ(host.MemoLines().size(), c.name.isEmpty() ? 0 : 1);
  }
}

TEST_F(DvdStage, SpaceCheck) {
  UseDrives({Image("space.iso")});
  AuthorInto(QStringLiteral("DVD_DISC"));
  const QString holder = Work(QStringLiteral("DVD_DISC"));
  BurnStageHost host(TBurnStageConfig::DiscBuilder());
  host.Stage->ScanWriters();
  host.suiEdit_VolumeName->SetText(QStringLiteral("MY_LABEL"));
  ScopedMessageBoxAnswerer boxes;

  // Given the folder above it, the check adds /VIDEO_TS itself. On success it leaves the folder,
  // label, needed size and free size in the stage for the burn to use.
  ASSERT_TRUE(host.Stage->CheckDiscSpace(holder));
  EXPECT_EQ(host.Stage->BurnFolder, holder + QStringLiteral("/VIDEO_TS"));
  EXPECT_EQ(host.Stage->BurnVolumeLabel, QStringLiteral("MY_LABEL"));
  EXPECT_GT(host.Stage->BurnFolderSize, 100000);
  EXPECT_EQ(host.Stage->MediumFreeSize, g_Devices[0].GetFreeSize());

  // A path naming video_ts in any case is taken as it is.
  const QString lower = Work(QStringLiteral("lower/video_ts"));
  CopyFolder(holder + QStringLiteral("/VIDEO_TS"), lower);
  ASSERT_TRUE(host.Stage->CheckDiscSpace(lower));
  EXPECT_EQ(host.Stage->BurnFolder, lower);

  // Exactly as much room as the folder needs is too little.
  g_Devices[0].FreeSize = host.Stage->BurnFolderSize;
  // The free size must be greater than the folder's size; equal is refused. This failure also
  // empties BurnFolder, so the stage no longer holds a folder to burn.
  EXPECT_FALSE(host.Stage->CheckDiscSpace(holder));
  EXPECT_TRUE(host.Stage->BurnFolder.isEmpty());
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(boxes.Boxes[0].Text, QStringLiteral("The files are too large to burn on this disc."));
  EXPECT_EQ(boxes.Boxes[0].Type, TMsgDlgType::mtError);

  // A missing folder: no box, nothing changed.
  g_Devices[0].FreeSize = 1e10;
  // Fills in folder and label again after the refusal above has emptied the folder, so the next
  // call has something to leave unchanged.
  ASSERT_TRUE(host.Stage->CheckDiscSpace(holder));
  // The new label shows whether the failing call reads the edit field: the stage must still hold
  // MY_LABEL afterwards.
  host.suiEdit_VolumeName->SetText(QStringLiteral("OTHER"));
  EXPECT_FALSE(host.Stage->CheckDiscSpace(Work(QStringLiteral("missing"))));
  EXPECT_EQ(host.Stage->BurnFolder, holder + QStringLiteral("/VIDEO_TS"));
  EXPECT_EQ(host.Stage->BurnVolumeLabel, QStringLiteral("MY_LABEL"));
  EXPECT_EQ(boxes.Boxes.size(), 1u);
}

TEST_F(DvdStage, TooBigForTheDiscStopsBeforeTheBurn) {
  UseDrives({Image("small.iso")});
  AuthorInto(QStringLiteral("DVD_DISC"));
  BurnStageHost host(TBurnStageConfig::DiscBuilder());
  host.Stage->InitBurnerForDiscType(1);
  // Set after the initialisation, since a scan makes the device records anew. The authored folder
  // needs more than 100000 bytes, so 1000 is far too little.
  g_Devices[0].FreeSize = 1000;
  ScopedMessageBoxAnswerer boxes;
  host.Stage->BurnResult = -1;
  EXPECT_FALSE(host.Stage->StartDvdBurn());
  // Two boxes come from one refusal: the space check reports the size, and the start of the burn
  // then reports that the files could not be added.
  ASSERT_EQ(boxes.Boxes.size(), 2u);
  EXPECT_EQ(boxes.Boxes[0].Text, QStringLiteral("The files are too large to burn on this disc."));
  EXPECT_EQ(boxes.Boxes[1].Text, QStringLiteral("The files of the DVD-Video folder cannot be added to the disc."));
  // No end is signalled here, so the caller learns of the refusal from the return value alone.
  EXPECT_TRUE(host.Ends.empty()) << "the run stays in its running state";
  EXPECT_EQ(host.Stage->DvdBurnThread, nullptr);
}

TEST_F(DvdStage, BurnsTheAuthoredFolderAndLsdvdReadsTheDisc) {
  const QString target = Image("burned.iso");
  UseDrives({target});
  AuthorInto(QStringLiteral("DVD_DISC"));
  BurnStageHost host(TBurnStageConfig::DiscBuilder());
  ASSERT_TRUE(host.Stage->InitBurnerForDiscType(1));
  // Drops the line about the inserted disc, so that the burn's first four lines can be compared by
  // position.
  host.Memo1->Clear();
  // Index 4 is picked to show that the burn uses the chosen speed; it needs at least five speeds
  // in the list.
  host.suiComboBox_WriteSpeed->setCurrentIndex(4);
  ScopedMessageBoxAnswerer boxes;
  host.StartRun();
  host.Stage->BurnResult = -1;
  // Set to true beforehand so that the check after the start can see it being cleared.
  host.Stage->ImageNoticeShown = true;
  std::vector<int> bar;
  // Records the values as they come, so that the last one reached can be checked after the run.
  QObject::connect(host.suiProgressBar, &QProgressBar::valueChanged, [&](int v) { bar.push_back(v); });
  ASSERT_TRUE(host.Stage->StartDvdBurn());
  // A successful start swaps the buttons, and the host's Finished handler swaps them back.
  EXPECT_TRUE(host.suiImageButton_Start->isHidden());
  EXPECT_FALSE(host.suiImageButton_Stop->isHidden());
  EXPECT_FALSE(host.Stage->ImageNoticeShown);
  EXPECT_EQ(host.Stage->BurnOptions.Speed.KBps, host.Stage->WriterSpeeds[4].KBps);
  EXPECT_TRUE(host.Stage->BurnOptions.RealWrite);
  // A drive arriving during the burn is listed once the burn is over.
  UseDrives({target, Image("later.iso")});
  ASSERT_TRUE(PostMessage(host.Handle(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0));
  WaitUntil([] { return false; }, 50);
  // A short burn may already be over after the 50 ms, and then the new drive may be listed. The
  // count is therefore checked only while the burn thread still exists.
  if (host.Stage->DvdBurnThread) { EXPECT_EQ(host.Stage->WriterCount, 1) << "held back while burning"; }
  // The end of the run alone is not enough to wait for; the progress thread has to be gone as well
  // before the results are read.
  ASSERT_TRUE(WaitUntil([&] { return !host.Ends.empty() && !host.Stage->DvdProgressThread; }));
  EXPECT_EQ(host.Ends, std::vector<bool>{true});
  // The arrival held back during the burn is made up for at its end, which raises the count from 1
  // to 2.
  EXPECT_EQ(host.Stage->WriterCount, 2);
  EXPECT_EQ(host.Stage->BurnResult, 1);
  EXPECT_TRUE(boxes.Boxes.empty());
  ASSERT_FALSE(bar.empty());
  EXPECT_EQ(bar.back(), 100);

  const QStringList lines = host.MemoLines();
  // Makes sure that four lines exist before they are compared.
  ASSERT_GE(lines.size(), 4);
  EXPECT_EQ(lines.mid(0, 4), (QStringList{Text(55), Text(57), Text(61),
                                          QStringLiteral("-->") + Work(QStringLiteral("DVD_DISC")) +
                                              QStringLiteral(">>>DVD_DISC")}));
  // The burner's user messages arrive as timed lines.
  EXPECT_EQ(host.MemoEndingWith(QStringLiteral("Burning Complete!")), 1);
  // The message carries a line break, which must not turn into a second, empty log line.
  EXPECT_EQ(host.MemoEndingWith(QStringLiteral("Analyze Files ...")), 1) << "no empty line from the message's break";
  EXPECT_EQ(host.MemoEndingWith(QStringLiteral("Eject")), 1);

  QString error;
  // The pseudo-drive's image file is handed to lsdvd as if it were the disc, so the result is
  // checked by a program independent of the burner.
  const QString dvd = RunProgram(QStringLiteral("lsdvd"), {target}, &error);
  EXPECT_TRUE(dvd.contains(QStringLiteral("Disc Title: DVD_DISC"))) << dvd.toStdString() << error.toStdString();
  EXPECT_TRUE(dvd.contains(QStringLiteral("Title: 01, Length: 00:00:02"))) << dvd.toStdString();
}

TEST_F(DvdStage, AFailedBurnOffersARetryUntilCancelled) {
  // A disc that takes nothing: every burn fails in the drive.
  UseDrives({QStringLiteral("/dev/full")});
  AuthorInto(QStringLiteral("DVD_DISC"));
  BurnStageHost host(TBurnStageConfig::BurningWindow(), 0);
  // The burning window has no authored project to go by; it finds the folder to burn through the
  // path of this IFO file.
  host.Stage->IfoFile = Work(QStringLiteral("DVD_DISC/VIDEO_TS/VIDEO_TS.IFO"));
  ASSERT_TRUE(host.Stage->InitBurnerForDiscType(0));
  ASSERT_EQ(host.Stage->WriterCount, 1);
  // OK starts the second attempt and Cancel gives up after it. This makes two burns and two boxes
  // but a single end, because a retry does not finish the run.
  ScopedMessageBoxAnswerer boxes({mrOk, mrCancel});
  host.Stage->BurnResult = -1;
  ASSERT_TRUE(host.Stage->StartDvdBurn());
  ASSERT_TRUE(WaitUntil([&] { return !host.Ends.empty() && !host.Stage->DvdProgressThread; }));
  EXPECT_EQ(host.Ends, std::vector<bool>{false});
  ASSERT_EQ(boxes.Boxes.size(), 2u) << "retried once, then cancelled";
  for (const TMessageBoxRecord& box : boxes.Boxes) {
    EXPECT_EQ(box.Type, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(box.Buttons, TMsgDlgButtons::mbOKCancel);
    EXPECT_TRUE(box.Text.startsWith(QStringLiteral("Burning error! The DVD-Video folder has been made on your hard disk.\n")));
    EXPECT_TRUE(box.Text.endsWith(QStringLiteral("click OK to try again.")));
  }
  // Text 55 is logged at the start of an attempt, so its count is the number of burns tried.
  EXPECT_EQ(host.MemoLines().count(Text(55)), 2);
  int errors = 0;
  for (const QString& line : host.MemoLines()) errors += line.startsWith(QStringLiteral("ERROR >>"));
  // At least one error line per attempt is required; a failed burn may log several.
  EXPECT_GE(errors, 2) << host.MemoLines().join('\n').toStdString();
}

// genisoimage refusing the folder is said to be that, with its own account, and no other disc is
// asked for: in both windows the run ends as a failure after one box.
TEST_F(DvdStage, AFileSystemThatCannotBeMadeIsReportedAsSuchWithoutARetry) {
  UseDrives({Image("maker.iso")});
  AuthorInto(QStringLiteral("DVD_DISC"));
  {
    // Opening for writing empties the authored file, and the 6144 bytes of "x" are no valid IFO.
    // The block closes the file before a burn reads it.
    QFile ifo(Work(QStringLiteral("DVD_DISC/VIDEO_TS/VIDEO_TS.IFO")));
    ASSERT_TRUE(ifo.open(QIODevice::WriteOnly));
    ifo.write(QByteArray(6144, 'x'));
  }
  // Both windows get the same target and IFO path, so the outcome must not depend on the
  // configuration.
  for (const TBurnStageConfig& config : {TBurnStageConfig::DiscBuilder(), TBurnStageConfig::BurningWindow()}) {
    BurnStageHost host(config, 0);
    host.Stage->IfoFile = Work(QStringLiteral("DVD_DISC/VIDEO_TS/VIDEO_TS.IFO"));
    ASSERT_TRUE(host.Stage->InitBurnerForDiscType(0));
    ScopedMessageBoxAnswerer boxes({}, mrOk);
    host.Stage->BurnResult = -1;
    ASSERT_TRUE(host.Stage->StartDvdBurn());
    ASSERT_TRUE(WaitUntil([&] { return !host.Ends.empty() && !host.Stage->DvdProgressThread; }));
    EXPECT_EQ(host.Ends, std::vector<bool>{false});
    // In the test above the failed burn offered OK and Cancel. Here the cause lies in the folder,
    // so another disc would not help, and the box has just an OK button.
    ASSERT_EQ(boxes.Boxes.size(), 1u) << "no retry";
    const TMessageBoxRecord& box = boxes.Boxes[0];
    EXPECT_EQ(box.Type, TMsgDlgType::mtError);
    // Text 451 has a placeholder for the folder, which the box shows with the platform's own
    // separators.
    EXPECT_TRUE(box.Text.startsWith(Text(451).arg(QDir::toNativeSeparators(Work(QStringLiteral("DVD_DISC/VIDEO_TS")))))) << box.Text.toStdString();
    EXPECT_TRUE(box.Text.contains(QStringLiteral("genisoimage"))) << box.Text.toStdString();
    EXPECT_FALSE(box.Text.contains(Text(370))) << "not the bad-disc text: " << box.Text.toStdString();
    EXPECT_EQ(box.Buttons, TMsgDlgButtons::mbOK);
    EXPECT_EQ(host.MemoEndingWith(QStringLiteral("Creating DVD-Video file system failed!")), 1);
  }
}

TEST_F(DvdStage, NoUsableDiscAsksForOne) {
  UseDrives({Image("ask.iso")});
  AuthorInto(QStringLiteral("DVD_DISC"));
  BurnStageHost host(TBurnStageConfig::DiscBuilder());
  ASSERT_TRUE(host.Stage->InitBurnerForDiscType(1));

  // Cancel: the folder stays where it is and the run ends as a success.
  g_Devices[0].MediaType = 0;
  // Empties the log so that the tray messages counted below come from this attempt.
  host.Memo1->Clear();
  {
    ScopedMessageBoxAnswerer boxes({mrCancel});
    // Returns false since no burn was started, yet the run's end is reported as a success: the DVD
    // folder is finished and only the disc is missing.
    EXPECT_FALSE(host.Stage->StartDvdBurn());
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, Text(44));
    EXPECT_EQ(boxes.Boxes[0].Type, TMsgDlgType::mtConfirmation);
  }
  EXPECT_EQ(host.Ends, std::vector<bool>{true});
  EXPECT_TRUE(host.MemoHas(Text(45)));
  // The tray is opened for the question and closed again after it, once each, even though the
  // answer was Cancel.
  EXPECT_EQ(host.MemoEndingWith(QStringLiteral("Eject")), 1);
  EXPECT_EQ(host.MemoEndingWith(QStringLiteral("Loading")), 1);

  // Yes with the run timer stopped: the disc is examined again at once and burned.
  host.Ends.clear();
  // Takes the disc away again in the stored record. After Yes the drive itself is examined, the
  // real medium of the pseudo-drive replaces this 0, and the burn can go ahead.
  g_Devices[0].MediaType = 0;
  {
    ScopedMessageBoxAnswerer boxes({mrYes});
    ASSERT_TRUE(host.Stage->StartDvdBurn());
    // The second look finds a disc, so the question is not repeated.
    EXPECT_EQ(boxes.Boxes.size(), 1u);
  }
  ASSERT_TRUE(WaitUntil([&] { return !host.Ends.empty() && !host.Stage->DvdProgressThread; }));
  EXPECT_EQ(host.Ends, std::vector<bool>{true});

  // The pre-burn question.
  g_Devices[0].MediaType = 0;
  // The stored type stays 0 for both answers: this check goes by the record and does not examine
  // the drive again, or the second round would show no box.
  for (int answer : {mrYes, mrCancel}) {
    ScopedMessageBoxAnswerer boxes({answer});
    EXPECT_EQ(host.Stage->PreBurnCheck(), answer == mrYes);
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, Text(54));
  }
  // Type 9 is the DVD+RW of the medium table, with which the check passes without asking.
  g_Devices[0].MediaType = 9;
  EXPECT_TRUE(host.Stage->PreBurnCheck());
}

TEST_F(DvdStage, TheBurningWindowWithoutAnIfoEntryBurnsNothing) {
  UseDrives({Image("none.iso")});
  BurnStageHost host(TBurnStageConfig::BurningWindow(), 0);
  host.Stage->InitBurnerForDiscType(0);
  ScopedMessageBoxAnswerer boxes;
  // IfoFile is left unset, so there is no folder to take. The start fails while adding files and
  // shows that one box, before a thread is made.
  EXPECT_FALSE(host.Stage->StartDvdBurn());
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(boxes.Boxes[0].Text, QStringLiteral("The files of the DVD-Video folder cannot be added to the disc."));
  EXPECT_EQ(host.Stage->DvdBurnThread, nullptr);
  EXPECT_TRUE(host.Stage->BurnFolder.isEmpty());
}

TEST_F(DvdStage, TheBuilderNeedsTheAuthoredIfo) {
  UseDrives({Image("ifo.iso")});
  BurnStageHost host(TBurnStageConfig::DiscBuilder());
  host.Stage->InitBurnerForDiscType(1);
  ScopedMessageBoxAnswerer boxes;
  // Nothing was authored into the working folder, so the IFO is missing. Unlike the refusal for
  // lack of space, this one ends the run as a failure.
  EXPECT_FALSE(host.Stage->StartDvdBurn());
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(boxes.Boxes[0].Text, Text(56));
  EXPECT_EQ(boxes.Boxes[0].Type, TMsgDlgType::mtError);
  EXPECT_EQ(host.Ends, std::vector<bool>{false});
}

TEST_F(DvdStage, DeviceChangesRescanOnlyForDvdTargetsWhileWatching) {
  UseDrives({Image("one.iso")});
  BurnStageHost host(TBurnStageConfig::DiscBuilder());
  host.Stage->InitBurnerForDiscType(1);
  ASSERT_EQ(host.Stage->WriterCount, 1);
  // The second drive is added after the scan, so a new scan shows itself by a count of 2 where the
  // old one stays at 1.
  UseDrives({Image("one.iso"), Image("two.iso")});
  struct Case {
    bool watching;
    int target;
    WPARAM event;
    bool rescans;
  };
  // A rescan needs three things together: the watch is on, the target is 0 or 1, and the event is
  // an arrival or a completed removal. The first three cases each lack one of them.
  const Case cases[] = {{true, 1, 7, false},      {true, 2, DBT_DEVICEARRIVAL, false},
                        {false, 0, DBT_DEVICEARRIVAL, false}, {true, 0, DBT_DEVICEARRIVAL, true},
                        {true, 1, DBT_DEVICEREMOVECOMPLETE, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    // Puts the count back after a case that rescanned, so that 2 can only come from the present
    // one.
    host.Stage->WriterCount = 1;
    host.Stage->DeviceWatchActive = c.watching;
    host.Stage->Target = c.target;
    // A rescan registers the window's sink again, so starting from none gives a second sign of
    // whether it took place.
    BurnLogClearSinks();
    ASSERT_TRUE(PostMessage(host.Handle(), WM_DEVICECHANGE, c.event, 0));
    // The full 50 ms are waited out, because in three of the cases the point is that nothing
    // happens.
    WaitUntil([] { return false; }, 50);
    EXPECT_EQ(host.Stage->WriterCount, c.rescans ? 2 : 1);
    EXPECT_EQ(g_LogSinks.size(), c.rescans ? 1u : 0u);
  }
}

TEST(BurnLogLine, FormatsByLevel) {
  // Levels 0 and 1 give the plain line, 2 and 3 put a prefix before the time, and the levels 5 and
  // -1 give a null string, which the caller can tell from an empty message.
  EXPECT_EQ(BurnLogLine(0, "abc", "14:05:09"), QStringLiteral("14:05:09 : abc"));
  EXPECT_EQ(BurnLogLine(1, "abc", "14:05:09"), QStringLiteral("14:05:09 : abc"));
  EXPECT_EQ(BurnLogLine(2, "abc", "14:05:09"), QStringLiteral("WARNING>>14:05:09 : abc"));
  EXPECT_EQ(BurnLogLine(3, "abc", "14:05:09"), QStringLiteral("ERROR >>14:05:09 : abc"));
  EXPECT_TRUE(BurnLogLine(5, "abc", "14:05:09").isNull());
  EXPECT_TRUE(BurnLogLine(-1, "abc", "14:05:09").isNull());
  // The time is read back with the system's long format after the zone letter "t" is taken out,
  // since a QTime has no zone to parse.
  EXPECT_TRUE(QTime::fromString(BurnLogTime(), QLocale::system().timeFormat(QLocale::LongFormat).remove('t').trimmed())
                  .isValid())
      << BurnLogTime().toStdString();
}

TEST_F(DvdStage, BurnerMessagesFromAnyThreadReachTheirWindowsMemo) {
  BurnStageHost builder(TBurnStageConfig::DiscBuilder());
  BurnStageHost burning(TBurnStageConfig::BurningWindow());
  builder.Stage->RegisterLogSink();
  // The three messages come from another thread. Just the first is expected in the memo: level 5
  // has no line format, and the trace message is not shown although level 0 has one.
  std::thread worker([] {
    BurnLogPrint(1, 2, "from %s", "worker");
    BurnLogPrint(1, 5, "ignored");
    BurnLogPrint(0, 0, "trace");
  });
  worker.join();
  // The worker has ended, but its line reaches the memo only through this thread's event loop, so
  // the loop has to run before the memo is read.
  WaitUntil([&] { return !builder.MemoLines().isEmpty(); }, 5000);
  ASSERT_EQ(builder.MemoLines().size(), 1);
  EXPECT_TRUE(builder.MemoLines()[0].startsWith(QStringLiteral("WARNING>>")));
  EXPECT_TRUE(builder.MemoLines()[0].endsWith(QStringLiteral(" : from worker")));
  EXPECT_TRUE(burning.MemoLines().isEmpty());

  // Registering the burning window's sink replaces the builder's.
  burning.Stage->RegisterLogSink();
  // Printed from the window's own thread, the line is in the memo as soon as the call returns, so
  // there is no wait before the check.
  BurnLogPrint(1, 3, "last");
  EXPECT_EQ(burning.MemoEndingWith(QStringLiteral("last")), 1);
  // The count is still the single line from the worker, so the replaced sink received nothing.
  EXPECT_EQ(builder.MemoLines().size(), 1);
}

}  // namespace
