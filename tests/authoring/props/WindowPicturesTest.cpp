/*
 * Shows the four property windows with realistic contents, checks that each is painted at its
 * expected size, and looks for captions that overflow their controls in the shipped languages. The
 * base fixture sets the program folder and language file; the derived one fills the global clip,
 * chapter and region lists that the windows work from. These globals are shared with the rest of
 * the test program, so both fixtures undo their changes when they are destroyed.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>

#include "authoring/Kvr_MovieImage.h"
#include "authoring/Kvr_VideoDVDClipPropertyForm.h"
#include "authoring/Kvr_VideoDVDSetupChapterForm.h"
#include "authoring/Kvr_VideoDVDSubtitlePropertyForm.h"
#include "authoring/Kvr_VideoDVDTextPropertyForm.h"
#include "frame/Burnpubfunction.h"
#include "frame/LanguageLoader.h"
#include "tests/fixtures/main/CaptionsFit.h"
#include "tests/fixtures/main/ScopedEnvironment.h"

namespace {

// Each window drawn with the shipped skin and English texts; KELVARO_PICTURE_DIR keeps the pictures.
class WindowPicturesTest : public ::testing::Test {
 protected:
  // A base constructor runs before the members of a derived fixture are built, so the windows of
  // PreparedWindows are created with the folder and English texts already in force.
  WindowPicturesTest() : FProgram("KELVARO_PROGRAM_DIR", qEnvironmentVariable("KELVARO_BIN_DIR") + "/") {
    FOldLanguage = s_LanguageFile;
    s_LanguageFile = QStringLiteral("English.ini");
  }
  ~WindowPicturesTest() override { s_LanguageFile = FOldLanguage; }

  // The window is hidden before the first assertion, so a failure leaves none open. A failed
  // ASSERT leaves only this function: the caller goes on to its next window, and no picture of the
  // wrong size is saved.
  void Check(TForm& form, const char* name) {
    form.show();
    const QImage picture = form.grab().toImage();
    form.hide();
    ASSERT_EQ(picture.size(), QSize(464, 331));
    // The skinned frame paints the whole window: the corners are not left empty.
    EXPECT_NE(picture.pixelColor(2, 2).alpha(), 0);
    const QString folder = qEnvironmentVariable("KELVARO_PICTURE_DIR");
    if (!folder.isEmpty()) picture.save(QDir(folder).filePath(QString::fromLatin1(name) + ".png"));
  }

 private:
  ScopedEnv FProgram;
  QString FOldLanguage;
};

// The four property windows prepared as a user opens them, around one clip with four chapters.
class PreparedWindows : public WindowPicturesTest {
 protected:
  // The globals are filled before the windows are loaded, since index 0 passed to LoadClipChapters
  // refers to the one clip and its chapter page. The four chapter times are 300 apart, and the
  // last, 900, lies before the clip's end at 1200.
  PreparedWindows() {
    clip.Snapshot = QImage(320, 240, QImage::Format_RGB32);
    clip.Snapshot.fill(QColor(40, 90, 140));
    clip.StartPoint = 0;
    clip.EndPoint = 1200;
    MyMovieImage = {&clip};
    DVDChapter page;
    page.Times = {0, 300, 600, 900};
    MyDVDChapter = {page};
    RegionLanguage = {"English", "French"};
    clipForm.SetFontAndText(font, QStringLiteral("Chapter 1"));
    chapterForm.LoadClipChapters(0);
    clip.SubtitleFile = folder.Write("a.srt", "1\n00:00:01,000 --> 00:00:04,000\nHello there\n");
    subtitleForm.FormCreate();
    subtitleForm.LoadClipSubtitle(&clip, dtDvd);
    textForm.SetFontAndText(font, QStringLiteral("My Disc"));
  }
  // The list holds a pointer to the clip member. This body runs before members are destroyed, so
  // the pointer is gone before the clip is.
  ~PreparedWindows() override {
    MyMovieImage.clear();
    MyDVDChapter.clear();
    RegionLanguage.clear();
  }

  // Members are destroyed in reverse order, so the clip and the folder with the subtitle file,
  // declared before the windows, outlive them.
  TKvr_MovieImage clip{nullptr, 0};
  TFont font;
  TestFolder folder;
  TKvr_Video_DVD_Clip_Property_Form clipForm;
  TKvr_Video_DVD_Setup_Chapter_Form chapterForm;
  TKvr_Video_DVD_Subtitle_Property_Form subtitleForm;
  TKvr_Video_DVD_Text_Property_Form textForm;
};

TEST_F(PreparedWindows, EveryWindowDraws) {
  Check(clipForm, "clip-property-text");
  clipForm.SetTextMode(false);
  Check(clipForm, "clip-property-chapter");
  Check(chapterForm, "chapter");
  Check(subtitleForm, "subtitle");
  Check(textForm, "text-property");
}

// Every caption of the four windows fits its control in every shipped language.
TEST_F(PreparedWindows, CaptionsFitInEveryLanguage) {
  for (const QString& language : ShippedLanguageFiles) {
    SCOPED_TRACE(language.toStdString());
    // The windows are not built again for each language; they take up the new texts when they are
    // shown below.
    s_LanguageFile = language;
    for (bool textMode : {true, false}) {
      clipForm.SetTextMode(textMode);
      for (TForm* form : {static_cast<TForm*>(&clipForm), static_cast<TForm*>(&chapterForm),
                          static_cast<TForm*>(&subtitleForm), static_cast<TForm*>(&textForm)}) {
        form->show();
        // Lets pending layout and paint events finish, so that the captions are measured in their
        // final places.
        QCoreApplication::processEvents();
        // The file name and the font list hold the user's own names.
        EXPECT_EQ(CaptionsThatDoNotFit(form, {"Label_SubTitle", "suiFontComboBox"}).join("\n").toStdString(), "")
            << form->objectName().toStdString();
        // The language file's extension is cut off for the picture name: "English.ini" gives a
        // name ending in "_English.png".
        const QString pictures = qEnvironmentVariable("KELVARO_PICTURE_DIR");
        if (!pictures.isEmpty())
          form->grab().save(QDir(pictures).filePath(QString::fromLatin1(form->metaObject()->className()) + "_" +
                                                    language.section('.', 0, 0) + ".png"));
        form->hide();
      }
    }
    // Named colours and font styles are renamed in place: the choice stays.
    textForm.suiColorBox->setCurrentIndex(3);
    textForm.show();
    EXPECT_EQ(textForm.suiColorBox->currentIndex(), 3);
    // Text 390 holds all colour names separated by '|', and section counts from 0 as the combo box
    // does, so item 15 is the sixteenth name.
    EXPECT_EQ(textForm.suiColorBox->itemText(15), GetLangText(390).section('|', 15, 15));
    EXPECT_EQ(textForm.suiComboBox->itemText(3), GetLangText(336));
    EXPECT_EQ(clipForm.suiColorBox->itemText(0), GetLangText(390).section('|', 0, 0));
    textForm.hide();
  }
}

}  // namespace
