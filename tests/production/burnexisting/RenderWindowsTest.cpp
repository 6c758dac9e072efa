// Renders both windows with typical content to PNG files for a look by eye; runs only when
// KELVARO_SCREENSHOT_DIR names a folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>

#include "platform/forms/Controls.h"

#include "platform/skin/Skin.h"
#include "platform/skin/SkinControls.h"
#include "production/Kvr_VideoDVDSetupDiscBurnerForm.h"
#include "production/TKvr_VideoDVDDiscBurningProcessForm.h"
#include "tests/fixtures/main/CaptionsFit.h"
#include "tests/production/burnexisting/BurnExistingFixture.h"

namespace {

class RenderWindowsTest : public BurnExistingTest {};

TEST_F(RenderWindowsTest, BothWindows) {
  const QString shots = qEnvironmentVariable("KELVARO_SCREENSHOT_DIR");
  if (shots.isEmpty()) GTEST_SKIP() << "KELVARO_SCREENSHOT_DIR not set";
  ApplySkin(*qApp);
  for (const QString language : {"English.ini", "German.ini", "France.ini", "Italy.ini", "Spain.ini", "ChineseSC.ini", "Japanese.ini"}) {
    // The language is set before either window is built, because nothing later in the loop body
    // asks a window to change its language.
    s_LanguageFile = language;
    // "English.ini" gives the tag "English" and so setup_svcd_English.png; without the tag each
    // language would overwrite the pictures of the one before.
    const QString tag = language.section('.', 0, 0);
    {
      TKvr_Video_DVD_Setup_Disc_Burner_Form form;
      form.SetTargetType(2);
      // The sizes run 40, 57, 74, 91 and 108 MB, 370 MB in all, so the picture shows a partly
      // filled bar.
      for (int i = 0; i < 5; ++i) form.AddMPGFile(SizedFile(Files(QStringLiteral("holiday_%1.mpg").arg(i)), (40 + 17 * i) * kMB));
      // In scope before the refresh, since refreshing the grid can raise a message box when the
      // files fill the disc.
      ScopedMessageBoxAnswerer boxes;
      form.RefreshBurnFileGrid();
      form.show();
      // Pending layout and paint events are handled first, so the grab shows the finished window.
      QApplication::processEvents();
      EXPECT_TRUE(form.grab().save(shots + "/setup_svcd_" + tag + ".png"));
      form.SetTargetType(1);
      // The MPG files would otherwise stay listed and appear in the DVD picture too.
      form.DeleteAll1Click();
      for (QString n : {"VIDEO_TS.IFO", "VTS_01_0.IFO"}) form.AddIFOFile(SizedFile(Files("VIDEO_TS/" + n), 20480));
      // With the two IFO files this makes 22 rows, more than the 19 the grid keeps when nearly
      // empty, and 4000 MB, still short of a full DVD.
      for (int i = 0; i < 20; ++i) form.AddVOBFile(SizedFile(Files(QStringLiteral("VIDEO_TS/VTS_01_%1.VOB").arg(i)), 200 * kMB));
      form.RefreshBurnFileGrid();
      QApplication::processEvents();
      EXPECT_TRUE(form.grab().save(shots + "/setup_dvd_" + tag + ".png"));
    }
    {
      TKvr_Video_DVD_Disc_Burning_Process_Form form;
      ScopedMessageBoxAnswerer boxes;
      form.PrepareBurn(1);
      // Sample entries are added directly, so both boxes have something to show even where no
      // writer is found.
      form.suiComboBox_Drive->addItem("/dev/sr0 DVD RW AD-7290H : Optiarc 1.01");
      form.suiComboBox_WriteSpeed->addItem("16.0x (22160 KBps)");
      form.Memo1->Add("Preparing to burn...");
      form.Memo1->Add("14:05:09 : Writing the DVD-Video folder");
      form.suiProgressBar->SetPosition(42);
      form.show();
      QApplication::processEvents();
      EXPECT_TRUE(form.grab().save(shots + "/burning_" + tag + ".png"));
    }
  }
}

}  // namespace

namespace {

// Every caption of both windows fits its control in every shipped language.
TEST_F(RenderWindowsTest, CaptionsFitInEveryLanguage) {
  const QStringList languages{"English.ini", "German.ini", "France.ini", "Italy.ini",
                              "Spain.ini",   "ChineseSC.ini", "Japanese.ini"};
  // The text is measured in the control's own font. With a padding of 12, a button 100 pixels wide
  // takes a caption of at most 88.
  auto fits = [](const QWidget* w, const QString& text, int padding) {
    return w->fontMetrics().horizontalAdvance(text) + padding <= w->width();
  };
  for (const QString& language : languages) {
    SCOPED_TRACE(language.toStdString());
    s_LanguageFile = language;
    TKvr_Video_DVD_Setup_Disc_Burner_Form setup;
    TKvr_Video_DVD_Disc_Burning_Process_Form burning;
    for (TForm* form : {static_cast<TForm*>(&setup), static_cast<TForm*>(&burning)}) {
      for (int i = 0; i < form->ComponentCount(); ++i) {
        QObject* c = form->Components(i);
        if (auto* label = qobject_cast<TLabel*>(c)) {
          EXPECT_TRUE(fits(label, label->text(), 0)) << label->objectName().toStdString() << ": " << label->text().toStdString();
        } else if (auto* button = qobject_cast<TsuiImageButton*>(c)) {
          EXPECT_TRUE(fits(button, button->text(), 12)) << button->objectName().toStdString() << ": " << button->text().toStdString();
        }
      }
    }
    for (TForm* form : {static_cast<TForm*>(&setup), static_cast<TForm*>(&burning)}) {
      form->show();
      QApplication::processEvents();
      // Comparing the joined list with an empty string makes a failure print the misfits
      // themselves, not just a count.
      EXPECT_EQ(CaptionsThatDoNotFit(form, {"suiComboBox_Drive", "suiComboBox_WriteSpeed"}).join("\n").toStdString(), "");
      form->hide();
    }
    QHeaderView* header = setup.suiStringGrid_BurnFileInfo->horizontalHeader();
    for (int col = 0; col < 3; ++col) {
      const QString title = setup.GridCell(col, 0);
      // Row 0 of the grid holds the column titles; each needs its text width plus 4 pixels inside
      // its header section.
      EXPECT_LE(header->fontMetrics().horizontalAdvance(title) + 4, header->sectionSize(col)) << title.toStdString();
    }
  }
}

}  // namespace
