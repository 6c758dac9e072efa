/*
 * Tests the window that attaches a subtitle file to a clip, together with its preview picture and
 * text page. LoadClipSubtitle copies the clip's settings into the window, one button loads or
 * removes a pending file, and only OK writes file, font size and language back to the clip. The
 * open dialog is replaced by a callback that names a file or cancels. The preview is checked by
 * its pixels: the still is grey, so near-white pixels can only be subtitle text. The language list
 * and index are program-wide globals, so tests that set them reset them at the end.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QTabWidget>
#include <QTextEdit>

#include "authoring/Kvr_VideoDVDSubtitlePropertyForm.h"
#include "platform/forms/Controls.h"
#include "platform/skin/SkinControls.h"
#include "tests/authoring/props/PropsFixture.h"

namespace {

// The first cue has two text lines, so a test can tell that only the first one is used.
const QByteArray Standard =
    "1\n00:00:01,000 --> 00:00:04,000\nFirst line\nSecond line\n\n2\n00:00:05,000 --> 00:00:06,000\nNext cue\n";

// The rows and columns of the picture that hold white (text) pixels.
QRect WhiteArea(const QImage& picture) {
  // Grows by one pixel at a time to the smallest rectangle around them all, and stays empty when
  // there are none. The limit of 240 leaves out the blended edges of the letters, so the area can
  // be slightly smaller than the drawn text.
  QRect area;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QColor c = picture.pixelColor(x, y);
      if (c.red() > 240 && c.green() > 240 && c.blue() > 240) area |= QRect(x, y, 1, 1);
    }
  return area;
}

class SubtitleFormTest : public PropsFixture {
 protected:
  SubtitleFormTest() {
    Clip = AddClip(0, 10);
    Clip->Snapshot = QImage(320, 240, QImage::Format_RGB32);
    // Far below the limit of WhiteArea, so the still is never taken for text.
    Clip->Snapshot.fill(QColor(90, 90, 90));
  }
  QString Srt(const QString& name, const QByteArray& data) { return Folder.Write(name, data); }
  QImage Preview() const { return Form.Image->Picture().toImage(); }

  // Owned by MyMovieImage and deleted by the base class, after Form has gone.
  TKvr_MovieImage* Clip;
  TKvr_Video_DVD_Subtitle_Property_Form Form;
};

TEST_F(SubtitleFormTest, CueTextIsTheFirstTextLineOfTheCue) {
  struct Case {
    const char* what;
    QByteArray data;
    int n;
    QString text;
  };
  // Cues count from 0, and a negative number is treated as 0. Bytes that are not valid UTF-8 are
  // read as Latin-1. A time line on the very first line is passed over, so cue 0 of that file is
  // the one after it. A time line with no text behind it gives the same answer as no cue.
  const Case cases[] = {
      {"standard", Standard, 0, "First line"},
      {"second cue", Standard, 1, "Next cue"},
      {"negative counts as 0", Standard, -3, "First line"},
      {"past the last cue", Standard, 2, NoSubtitleCueText},
      {"CR LF", QByteArray(Standard).replace("\n", "\r\n"), 0, "First line"},
      {"CR only", QByteArray(Standard).replace("\n", "\r"), 1, "Next cue"},
      {"UTF-8 byte order mark", "\xEF\xBB\xBF" + Standard, 0, "First line"},
      {"UTF-8 text", "1\n00:00:01,000 --> 00:00:02,000\nGr\xC3\xBC\xC3\x9F\x65 \xE4\xBD\xA0\xE5\xA5\xBD\n", 0,
       QStringLiteral("Grüße 你好")},
      {"Latin-1 text", "1\n00:00:01,000 --> 00:00:02,000\nGr\xFC\xDF\x65\n", 0, QStringLiteral("Grüße")},
      {"time line first", "00:00:01,000 --> 00:00:02,000\nskipped\n\n2\n00:00:03,000 --> 00:00:04,000\nshown\n", 0,
       "shown"},
      {"no time line", "1\nhello\n", 0, NoSubtitleCueText},
      {"time line at the end", "1\n00:00:01,000 --> 00:00:02,000", 0, NoSubtitleCueText},
      {"empty file", "", 0, NoSubtitleCueText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TKvr_Video_DVD_Subtitle_Property_Form::GetSubtitleCueText(Srt("cue.srt", c.data), c.n), c.text);
  }
  EXPECT_EQ(TKvr_Video_DVD_Subtitle_Property_Form::GetSubtitleCueText(Folder("missing.srt"), 0), NoSubtitleCueText);
  EXPECT_EQ(TKvr_Video_DVD_Subtitle_Property_Form::GetSubtitleCueText(Folder.MakeFolder("dir.srt"), 0),
            NoSubtitleCueText);
  // A file far larger than any subtitle file is not read at all.
  QFile big(Srt("big.srt", Standard));
  // The file still begins with a good cue, so reading it would return "First line".
  ASSERT_TRUE(big.resize(TSubRipFile::MaxFileBytes + 1));
  EXPECT_EQ(TKvr_Video_DVD_Subtitle_Property_Form::GetSubtitleCueText(big.fileName(), 0), NoSubtitleCueText);
}

TEST_F(SubtitleFormTest, PreviewHasTheTargetsFrameSizeAndTheCueNearItsFoot) {
  EXPECT_FALSE(Form.LoadClipSubtitle(nullptr, dtDvd));
  Clip->SubtitleFile = Srt("a.srt", Standard);
  Clip->SubtitleFontSize = 24;
  // Indexed by the target number passed to LoadClipSubtitle.
  const QSize sizes[4] = {{720, 576}, {720, 576}, {480, 576}, {352, 288}};
  for (int target = 0; target < 4; ++target) {
    SCOPED_TRACE(target);
    ASSERT_TRUE(Form.LoadClipSubtitle(Clip, target));
    const QImage picture = Preview();
    ASSERT_EQ(picture.size(), sizes[target]);
    EXPECT_EQ(picture.pixelColor(5, 5), QColor(90, 90, 90));  // the still, stretched over it all
    const QRect text = WhiteArea(picture);
    ASSERT_FALSE(text.isEmpty());
    // The family comes from the combo box because that is the font the preview is drawn with,
    // whatever is installed.
    QFont font(Form.suiFontComboBox->currentFont().family());
    font.setPointSize(24);
    // Measured for the picture, since the pixel height of a 24 point font depends on the
    // resolution of the device it is drawn on.
    const QFontMetrics metrics(font, &picture);
    // The line's box ends 30 pixels above the bottom edge. With a line height of 40 in a picture
    // of 576, text must lie in rows 506 to 545.
    const int top = picture.height() - metrics.height() - 30;
    EXPECT_GE(text.top(), top);
    EXPECT_LT(text.bottom(), top + metrics.height());
    // Compares the left and right margins; right() is the last white column itself, hence the 1.
    // Text in columns 300 to 419 of 720 leaves 300 on both sides. The tolerance covers the space
    // that letters keep at their sides.
    EXPECT_NEAR(text.left(), picture.width() - 1 - text.right(), 6);  // centred
    EXPECT_NEAR(text.width(), metrics.horizontalAdvance(QStringLiteral("First line")), 6);
  }
  // A larger size draws a larger line; no file, no line.
  const int small = WhiteArea(Preview()).height();
  Form.suiFontSizeComboBox->SetFontSize(48);
  EXPECT_GT(WhiteArea(Preview()).height(), small);
  Clip->SubtitleFile.clear();
  Form.LoadClipSubtitle(Clip, dtDvd);
  EXPECT_TRUE(WhiteArea(Preview()).isEmpty());
}

TEST_F(SubtitleFormTest, PreparingShowsTheClipsSettings) {
  Clip->SubtitleFile = Srt("a.srt", Standard);
  Clip->SubtitleFontSize = 36;
  // Moves away from the first page, so that the later check for page 0 proves a reset.
  Form.suiPageControl1->setCurrentIndex(1);
  ASSERT_TRUE(Form.LoadClipSubtitle(Clip, dtDvd));
  EXPECT_EQ(Form.Label_SubTitle->Caption(), "Subtitle : " + Clip->SubtitleFile);
  EXPECT_EQ(Form.suiButton_LoadSubtitle->Caption(), "Text 142");
  EXPECT_EQ(Form.PendingSubtitleFile, Clip->SubtitleFile);
  EXPECT_TRUE(Form.suiFontSizeComboBox->isEnabled());
  EXPECT_EQ(Form.suiFontSizeComboBox->FontSize(), 36);
  EXPECT_EQ(Form.suiPageControl1->currentIndex(), 0);
  EXPECT_TRUE(Form.RichEdit_Text->toPlainText().startsWith("1\n00:00:01,000 --> 00:00:04,000\nFirst line"));

  // The window is used again for a clip without a file, so everything left from the first clip has
  // to be cleared: label, pending file, text page and size box.
  auto* other = AddClip(0, 5);
  ASSERT_TRUE(Form.LoadClipSubtitle(other, dtVcd));
  EXPECT_EQ(Form.Label_SubTitle->Caption(), "Subtitle : None");
  EXPECT_EQ(Form.suiButton_LoadSubtitle->Caption(), "Text 143");
  EXPECT_FALSE(Form.suiFontSizeComboBox->isEnabled());
  EXPECT_TRUE(Form.PendingSubtitleFile.isEmpty());
  EXPECT_TRUE(Form.RichEdit_Text->toPlainText().isEmpty());
  EXPECT_TRUE(Boxes.Boxes.empty());

  // A subtitle file that has gone: the error box, and an empty text page.
  other->SubtitleFile = Folder("gone.srt");
  // Loading still succeeds when the subtitle file is gone, since only a missing clip makes it
  // fail.
  ASSERT_TRUE(Form.LoadClipSubtitle(other, dtDvd));
  ASSERT_EQ(Boxes.Boxes.size(), 1u);
  EXPECT_EQ(Boxes.Boxes[0].Text, "Text 127");
  EXPECT_EQ(Boxes.Boxes[0].Type, TMsgDlgType::mtError);
  EXPECT_TRUE(Form.RichEdit_Text->toPlainText().isEmpty());
}

TEST_F(SubtitleFormTest, OnlyOkWritesTheChoice) {
  // Set before FormCreate, which fills the language box from this list; index 2 below is German.
  RegionLanguage = {"English", "French", "German"};
  g_i_LanguageIndex = 0;
  Form.FormCreate();
  const QString path = Srt("b.srt", Standard);
  // Returning false stands for a cancelled dialog, which has to leave the window as it was.
  Form.OpenDialog1->OnExecute = [](TOpenDialog&) { return false; };
  ASSERT_TRUE(Form.LoadClipSubtitle(Clip, dtDvd));
  Form.suiButton_LoadSubtitle->click();  // dialog cancelled
  EXPECT_EQ(Form.suiButton_LoadSubtitle->Caption(), "Text 143");
  EXPECT_TRUE(Form.PendingSubtitleFile.isEmpty());

  // Holds path by reference and stays installed for the later clicks, so path has to live as long
  // as the test uses the button.
  Form.OpenDialog1->OnExecute = [&](TOpenDialog& dialog) {
    EXPECT_EQ(dialog.Title, "Load a Subtitle File");
    EXPECT_EQ(TOpenDialog::NameFilters(dialog.Filter), QStringList({"Subtitle files (*.srt *.SRT)"}));
    dialog.FileName = path;
    return true;
  };
  Form.suiButton_LoadSubtitle->click();
  EXPECT_EQ(Form.Label_SubTitle->Caption(), "Subtitle : " + path);
  EXPECT_EQ(Form.suiButton_LoadSubtitle->Caption(), "Text 142");
  // The dialog's own file name is emptied after loading, so the next opening does not start with
  // the old one.
  EXPECT_TRUE(Form.OpenDialog1->FileName.isEmpty());
  EXPECT_TRUE(Form.suiFontSizeComboBox->isEnabled());
  EXPECT_TRUE(Form.RichEdit_Text->toPlainText().contains("Next cue"));
  Form.suiFontSizeComboBox->SetFontSize(36);
  Form.suiComboBox_Language->setCurrentIndex(2);
  EXPECT_TRUE(Clip->SubtitleFile.isEmpty());  // nothing written yet

  Form.suiImageButton1->click();  // Cancel
  EXPECT_TRUE(Clip->SubtitleFile.isEmpty());
  EXPECT_EQ(g_i_LanguageIndex, 0);
  EXPECT_EQ(Clip->SubtitleFontSize, 24);

  // Cancel left the clip without a file, so after this reload the button loads again.
  ASSERT_TRUE(Form.LoadClipSubtitle(Clip, dtDvd));
  Form.suiButton_LoadSubtitle->click();
  Form.suiFontSizeComboBox->SetFontSize(36);
  Form.suiComboBox_Language->setCurrentIndex(2);
  Form.suiImageButton2->click();  // OK
  // The modal result is mrCancel even after OK, so a caller has to look at the clip to learn what
  // was chosen.
  EXPECT_EQ(Form.ModalResult(), mrCancel);
  EXPECT_EQ(Clip->SubtitleFile, path);
  EXPECT_EQ(Clip->SubtitleFontSize, 36);
  EXPECT_EQ(Clip->SubtitleLanguage, 2);
  EXPECT_EQ(g_i_LanguageIndex, 2);  // for the whole program

  // Remove, then Cancel keeps the file; remove, then OK clears it.
  for (bool ok : {false, true}) {
    ASSERT_TRUE(Form.LoadClipSubtitle(Clip, dtDvd));
    EXPECT_EQ(Form.suiComboBox_Language->currentIndex(), 2);
    // The clip has a file now, so this click removes it and does not open the dialog.
    Form.suiButton_LoadSubtitle->click();
    EXPECT_EQ(Form.Label_SubTitle->Caption(), "Subtitle : None");
    EXPECT_TRUE(Form.RichEdit_Text->toPlainText().isEmpty());
    (ok ? Form.suiImageButton2 : Form.suiImageButton_Close)->click();
    EXPECT_EQ(Clip->SubtitleFile, ok ? QString() : path);
  }
  EXPECT_TRUE(Boxes.Boxes.empty());
  g_i_LanguageIndex = 0;
  RegionLanguage.clear();
}

TEST_F(SubtitleFormTest, AFileTheMultiplexerCannotReadIsRefusedWithItsLine) {
  // The base texts end inside the LangText section, so the appended lines belong to it. %1 takes
  // the line number and %2 the longest length allowed.
  WriteLanguage(LanguageTexts +
                "STR_400=No time at %1\nSTR_401=Out of range at %1\nSTR_402=Backwards at %1\nSTR_403=Bytes at %1\n"
                "STR_404=Line %1 over %2\n");
  struct Case {
    const char* what;
    QByteArray data;
    QString box;  // empty: attached
  };
  // The long line is 15 × 1048576 bytes, yet still within the file size limit, as it is reported
  // by line and not as unreadable. A file that is gone has no line to name, so its box holds the
  // general text alone.
  const Case cases[] = {
      {"repeated numbers", "1\n00:00:01,000 --> 00:00:02,000\na\n\n1\n00:00:03,000 --> 00:00:04,000\nb\n", ""},
      {"no numbers", "00:00:01,000 --> 00:00:02,000\na\n\n00:00:03,000 --> 00:00:04,000\nb\n", ""},
      {"time out of range", "1\n00:00:01,000 --> 00:00:02,000\na\n\n2\n00:99:99,000 --> 01:00:00,000\nb\n",
       "Text 127\nOut of range at 6"},
      {"ends before it starts", "1\n00:00:05,000 --> 00:00:02,000\na\n", "Text 127\nBackwards at 2"},
      {"no time line", "1\nhello\n", "Text 127\nNo time at 1"},
      {"a line of 15 MiB", "1\n00:00:01,000 --> 00:00:02,000\n" + QByteArray(15 << 20, 'x') + "\n",
       "Text 127\nLine 3 over 300"},
      {"bytes of no text", "1\n00:00:01,000 --> 00:00:02,000\n\x81\x8D\n", "Text 127\nBytes at 3"},
      {"gone", QByteArray(), "Text 127"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Boxes.Boxes.clear();
    // Without a file on the clip the button acts as Load in each round.
    Clip->SubtitleFile.clear();
    ASSERT_TRUE(Form.LoadClipSubtitle(Clip, dtDvd));
    // A null array stands for a file that was not written; an empty but non-null one would still
    // be created.
    const QString path = c.data.isNull() ? Folder("vanished.srt") : Srt("file.srt", c.data);
    Form.OpenDialog1->OnExecute = [&](TOpenDialog& dialog) {
      dialog.FileName = path;
      return true;
    };
    Form.suiButton_LoadSubtitle->click();
    if (c.box.isEmpty()) {
      EXPECT_TRUE(Boxes.Boxes.empty());
      EXPECT_EQ(Form.PendingSubtitleFile, path);
      continue;
    }
    ASSERT_EQ(Boxes.Boxes.size(), 1u);
    EXPECT_EQ(Boxes.Boxes[0].Type, TMsgDlgType::mtError);
    EXPECT_EQ(Boxes.Boxes[0].Text, c.box);
    // A refused file leaves the window as for a clip with no subtitle, with nothing pending that
    // OK could write.
    EXPECT_EQ(Form.Label_SubTitle->Caption(), "Subtitle : None");
    EXPECT_TRUE(Form.PendingSubtitleFile.isEmpty());
    EXPECT_TRUE(Form.RichEdit_Text->toPlainText().isEmpty());
  }
}

TEST_F(SubtitleFormTest, EqualToggleTextsAlwaysLoad) {
  // Both states of the button get the same caption, so the caption cannot tell Remove from Load.
  // The label's text is listed again because the expected caption needs it.
  WriteLanguage("[LangText]\nSTR_142=Same\nSTR_143=Same\nSTR_326=Subtitle : %1\n");
  const QString path = Srt("c.srt", Standard);
  Form.OpenDialog1->OnExecute = [&](TOpenDialog& dialog) {
    dialog.FileName = path;
    return true;
  };
  // The clip already has this file, so a click that removed it would leave nothing pending.
  Clip->SubtitleFile = path;
  ASSERT_TRUE(Form.LoadClipSubtitle(Clip, dtDvd));
  Form.suiButton_LoadSubtitle->click();  // acts as Load, not Remove
  EXPECT_EQ(Form.PendingSubtitleFile, path);
  EXPECT_EQ(Form.Label_SubTitle->Caption(), "Subtitle : " + path);
}

TEST_F(SubtitleFormTest, TheLanguageFileReplacesToggleCaptionAndLanguagesAtShow) {
  RegionLanguage = {"English", "French"};
  g_i_LanguageIndex = 1;
  Form.FormCreate();
  // Written after FormCreate, so the fixed caption and the item names can only come in when the
  // window is shown.
  WriteLanguage(
      "[TKvr_Video_DVD_Subtitle_Property_Form]\nsuiButton_LoadSubtitle.Caption=Fixed\n"
      "suiComboBox_Language.ItemCount=2\nsuiComboBox_Language.Item0=Eins\nsuiComboBox_Language.Item1=Zwei\n"
      "[LangText]\nSTR_142=Remove\nSTR_143=Load\n");
  ASSERT_TRUE(Form.LoadClipSubtitle(Clip, dtDvd));
  EXPECT_EQ(Form.suiComboBox_Language->currentIndex(), 1);
  Form.show();
  EXPECT_EQ(Form.suiButton_LoadSubtitle->Caption(), "Fixed");
  // Replacing the items puts the selection back on the first one, although index 1 was selected
  // before the show.
  EXPECT_EQ(Form.suiComboBox_Language->currentText(), "Eins");
  Form.hide();
  g_i_LanguageIndex = 0;
  RegionLanguage.clear();
}

}  // namespace
