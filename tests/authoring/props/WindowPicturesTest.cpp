#include <gtest/gtest.h>

#include <QDir>
#include <QPixmap>

#include "authoring/Kvr_MovieImage.h"
#include "authoring/Kvr_VideoDVDClipPropertyForm.h"
#include "authoring/Kvr_VideoDVDSetupChapterForm.h"
#include "authoring/Kvr_VideoDVDSubtitlePropertyForm.h"
#include "authoring/Kvr_VideoDVDTextPropertyForm.h"
#include "frame/Burnpubfunction.h"
#include "tests/fixtures/main/ScopedEnvironment.h"

namespace {

// Each window drawn with the shipped skin and English texts; KELVARO_PICTURE_DIR keeps the pictures.
class WindowPicturesTest : public ::testing::Test {
 protected:
  WindowPicturesTest() : FProgram("KELVARO_PROGRAM_DIR", qEnvironmentVariable("KELVARO_BIN_DIR") + "/") {
    FOldLanguage = s_LanguageFile;
    s_LanguageFile = QStringLiteral("English.ini");
  }
  ~WindowPicturesTest() override { s_LanguageFile = FOldLanguage; }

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

TEST_F(WindowPicturesTest, EveryWindowDraws) {
  TKvr_MovieImage clip(nullptr, 0);
  clip.Snapshot = QImage(320, 240, QImage::Format_RGB32);
  clip.Snapshot.fill(QColor(40, 90, 140));
  clip.StartPoint = 0;
  clip.EndPoint = 1200;
  MyMovieImage = {&clip};
  DVDChapter page;
  page.Times = {0, 300, 600, 900};
  MyDVDChapter = {page};
  RegionLanguage = {"English", "French"};

  TKvr_Video_DVD_Clip_Property_Form clipForm;
  TFont font;
  clipForm.SetFontAndText(font, QStringLiteral("Chapter 1"));
  Check(clipForm, "clip-property-text");
  clipForm.SetTextMode(false);
  Check(clipForm, "clip-property-chapter");

  TKvr_Video_DVD_Setup_Chapter_Form chapterForm;
  chapterForm.LoadClipChapters(0);
  Check(chapterForm, "chapter");

  TestFolder folder;
  clip.SubtitleFile = folder.Write("a.srt", "1\n00:00:01,000 --> 00:00:04,000\nHello there\n");
  TKvr_Video_DVD_Subtitle_Property_Form subtitleForm;
  subtitleForm.FormCreate();
  subtitleForm.LoadClipSubtitle(&clip, dtDvd);
  Check(subtitleForm, "subtitle");

  TKvr_Video_DVD_Text_Property_Form textForm;
  textForm.SetFontAndText(font, QStringLiteral("My Disc"));
  Check(textForm, "text-property");

  MyMovieImage.clear();
  MyDVDChapter.clear();
  RegionLanguage.clear();
}

}  // namespace
