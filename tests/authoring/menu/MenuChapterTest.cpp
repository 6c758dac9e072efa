// Chapter pages: planning from the interval, captions, pictures, page switching, deleting, clearing.
#include <QDir>

#include "frame/Burnpubfunction.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Timer.h"
#include "platform/skin/SkinControls.h"
#include "tests/authoring/menu/MenuTestSupport.h"
#include "tests/fixtures/clips/ClipMaker.h"

namespace {

class MenuChapters : public MenuFixture {
 protected:
  TestFolder Program;
  // Writes presets P0, P1 and so on, each with a single button place, then opens the form on that
  // folder. The catalogue has to be on disk before Open is called.
  void OpenWithPresets(int presets) {
    std::vector<std::pair<QString, std::vector<QPoint>>> list;
    QStringList names;
    for (int i = 0; i < presets; ++i) {
      names << QString("P%1").arg(i);
      list.push_back({names.back(), {QPoint(40, 80)}});
    }
    WriteCatalogue(Program, Catalogue(list), names);
    Open(Program.Path());
  }
  // Adds a clip record without making any media file. Its index is the list size before the push,
  // so it matches its position in MyMovieImage, which holds a plain pointer.
  TKvr_MovieImage* Clip(double start, double end, bool canSeek = true) {
    TKvr_MovieImage* clip = MakeClipRecord(int(MyMovieImage.size()), "c.avi", 7200);
    clip->StartPoint = start;
    clip->EndPoint = end;
    clip->CanSeek = canSeek;
    MyMovieImage.push_back(clip);
    return clip;
  }
};

TEST_F(MenuChapters, PagesArePlannedFromTheIntervalWithTimeCaptions) {
  OpenWithPresets(1);
  struct Case {
    double start, end;
    bool canSeek;
    std::vector<double> times;
  };
  // With an interval of 600 a chapter is kept if a full interval still fits before the end: 1500
  // drops the mark at 1200, while 1230 keeps 630. A clip shorter than the interval is split at its
  // half, the count stops at 12, and a clip that cannot seek gets only its start.
  const Case cases[] = {
      {0, 1500, true, {0, 600}},
      {0, 500, true, {0, 250}},
      {0, 600, true, {0}},
      {0, 7200, true, {0, 600, 1200, 1800, 2400, 3000, 3600, 4200, 4800, 5400, 6000, 6600}},
      {0, 100000, true, {0, 600, 1200, 1800, 2400, 3000, 3600, 4200, 4800, 5400, 6000, 6600}},
      {45, 1500, false, {45}},
      {30, 1230, true, {30, 630}},
  };
  for (const Case& c : cases) Clip(c.start, c.end, c.canSeek);
  Form->PrepareMenuForm(true);
  // PlanChapters works from this value, so it is set before the call.
  Form->ChapterInterval = 600;
  Form->PlanChapters();
  // Fatal because the loop below indexes both lists: page i belongs to clip i, and a clip with a
  // single chapter has a page too.
  ASSERT_EQ(MyDVDChapter.size(), std::size(cases));
  int total = 0;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const DVDChapter& page = MyDVDChapter[i];
    EXPECT_EQ(page.Clip, MyMovieImage[i]);
    EXPECT_EQ(page.Times, cases[i].times) << i;
    // Times, Thumbnails, Snapshots and TimeLabels are parallel lists joined by index, so their
    // lengths must agree.
    ASSERT_EQ(page.Thumbnails.size(), page.Times.size());
    ASSERT_EQ(page.Snapshots.size(), page.Times.size());
    ASSERT_EQ(page.TimeLabels.size(), page.Times.size());
    for (std::size_t k = 0; k < page.Times.size(); ++k)
      EXPECT_EQ(page.TimeLabels[k]->text(), FormatDuration(int(page.Times[k])));
    total += int(page.Times.size());
  }
  // Captions show the time within the file, not the distance from the start point: this clip
  // starts at 30, so its second chapter reads 30 + 600 = 630 seconds, or 00:10:30.
  EXPECT_EQ(MyDVDChapter[6].TimeLabels[0]->text(), "00:00:30");
  EXPECT_EQ(MyDVDChapter[6].TimeLabels[1]->text(), "00:10:30");
  // One picture for each planned chapter: 2 + 2 + 1 + 12 + 12 + 1 + 2 = 32.
  EXPECT_EQ(Form->SnapshotTotal, total);
  EXPECT_TRUE(Form->suiImageButton_NextChapter->isEnabled());
  EXPECT_TRUE(Form->suiImageButton_PreviousChapter->isEnabled());
  // Five chapters in rows of four, captions 5 pixels under the 60-pixel buttons.
  const DVDChapter& big = MyDVDChapter[3];
  // Both steps are 90 pixels, leaving 10 between the 80-pixel-wide buttons and 30 under each row,
  // where the caption starts at 45 + 65 = 110.
  const QPoint at[5] = {{50, 45}, {140, 45}, {230, 45}, {320, 45}, {50, 135}};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(big.Thumbnails[k]->geometry(), QRect(at[k], QSize(80, 60))) << k;
    EXPECT_EQ(big.TimeLabels[k]->pos(), at[k] + QPoint(0, 65)) << k;
    // Planned controls have no parent until their page is shown; switching pages is what puts them
    // on the canvas.
    EXPECT_EQ(big.Thumbnails[k]->parentWidget(), nullptr);
  }
}

TEST_F(MenuChapters, PageBackgroundIsPresetOneWithThreePresetsElsePresetZero) {
  for (int presets : {1, 2, 3}) {
    OpenWithPresets(presets);
    Clip(0, 100);
    Form->PrepareMenuForm(true);
    Form->ChapterInterval = 600;
    Form->PlanChapters();
    const QImage expected(Program(QString("Background/P%1.jpg").arg(presets >= 3 ? 1 : 0)));
    ASSERT_TRUE(MyDVDChapter[0].PageBackground);
    EXPECT_EQ(MyDVDChapter[0].PageBackground->pixel(10, 10), expected.pixel(10, 10)) << presets;
    // Called by hand so that the next round opens a fresh form with empty lists. gtest calls it
    // again after the body, so it has to bear being run twice.
    TearDown();
  }
}

// One real clip: the pictures come from the encoder layer; an unreadable one keeps the default.
TEST_F(MenuChapters, ChapterPicturesAreGrabbedFromTheClip) {
  Open();
  ASSERT_TRUE(AddRealClip(Data("clip.avi"), 3));
  // Only a record, with no readable file behind it, so its grabs fail and the page falls back to
  // the default picture.
  TKvr_MovieImage* missing = Clip(0, 3);
  Form->PrepareMenuForm(true);
  Form->ChapterInterval = 600;
  Form->Timer->SetEnabled(true);
  // The handler is called directly instead of waiting for the timer, which it must switch off
  // again so that the work is not repeated.
  Form->TimerTimer();
  EXPECT_FALSE(Form->Timer->Enabled());
  EXPECT_FALSE(Form->Panel_Progress->isVisibleTo(Form.get()));
  EXPECT_TRUE(Form->suiImageButton_Next->isEnabled());
  ASSERT_EQ(MyDVDChapter.size(), 2u);
  // Three seconds are less than the interval of 600, so the second chapter falls at half the
  // length, 1.5.
  ASSERT_EQ(MyDVDChapter[0].Times, (std::vector<double>{0, 1.5}));
  EXPECT_EQ(Form->SnapshotTotal, 4);
  EXPECT_EQ(Form->SnapshotDone, 2);  // the missing clip's pictures are not counted
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(MyDVDChapter[0].Snapshots[k]->size(), QSize(160, 120)) << k;
    const QImage shown = MyDVDChapter[0].Thumbnails[k]->Picture().toImage();
    EXPECT_EQ(shown.size(), QSize(80, 60));
    // Adds up the gray values of all 4800 pixels; an average above 40 out of 255 rules out a black
    // picture without depending on exact colours.
    long sum = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 80; ++x) sum += qGray(shown.pixel(x, y));
    EXPECT_GT(sum / (80 * 60), 40) << "the frame, not black";
  }
  // The default picture from the shipped "BMP/VideoP.bmp".
  const QImage fallback(BuiltProgramFolder() + "BMP/VideoP.bmp");
  EXPECT_EQ(MyDVDChapter[1].Snapshots[0]->size(), fallback.size());
  (void)missing;
}

TEST_F(MenuChapters, SwitchingPagesMovesTheControlsOnAndOffTheCanvas) {
  OpenWithPresets(3);
  Clip(0, 1500);
  Clip(0, 500);
  Form->PrepareMenuForm(true);
  Form->ChapterInterval = 600;
  // Without chapter pages the buttons do nothing.
  Form->SelectClip(MyMovieImage[1]);
  Form->suiImageButton_NextChapterClick();
  // -1 stands for the title page; chapter pages count from 0.
  EXPECT_EQ(Form->ShownPage, -1);
  Form->PlanChapters();

  Form->suiImageButton_NextChapterClick();
  // The button opens the page of the selected clip, here the second one, not simply the first
  // page.
  EXPECT_EQ(Form->ShownPage, 1);
  QWidget* canvas = Form->suiImagePanel_Preview;
  // A page is hidden by taking the parent from its controls, not by deleting them, so they can
  // return to the canvas later.
  EXPECT_EQ(MyMovieImage[0]->parentWidget(), nullptr);
  EXPECT_EQ(Form->ClipLabels[0]->parentWidget(), nullptr);
  EXPECT_EQ(Form->Label_Title->parentWidget(), nullptr);
  EXPECT_EQ(MyDVDChapter[1].Thumbnails[0]->parentWidget(), canvas);
  EXPECT_EQ(MyDVDChapter[1].TimeLabels[1]->parentWidget(), canvas);
  EXPECT_EQ(MyDVDChapter[0].Thumbnails[0]->parentWidget(), nullptr);
  EXPECT_TRUE(Form->btn1->isVisibleTo(Form.get()));
  // The chapter page shows its own background.
  const QImage page = Form->Image->Picture().toImage();
  // The stored background keeps its own size and is stretched to 468x352 for display, so the
  // expected picture is scaled the same way before comparing.
  EXPECT_EQ(page.pixel(5, 5), MyDVDChapter[1].PageBackground->scaled(468, 352).pixel(5, 5));

  // A preset click on a chapter page replaces that page's background and moves no button.
  const QPoint before = MyDVDChapter[1].Thumbnails[0]->pos();
  Form->BackgroundThumbs[2]->OnClick();
  EXPECT_EQ(MyDVDChapter[1].PageBackground->pixel(3, 3), QImage(Program("Background/P2.jpg")).pixel(3, 3));
  EXPECT_EQ(MyDVDChapter[1].Thumbnails[0]->pos(), before);
  // BackgroundIndex belongs to the title page, so choosing P2 for a chapter page leaves it at 0.
  EXPECT_EQ(Form->BackgroundIndex, 0);

  Form->suiImageButton_PreviousChapterClick();
  EXPECT_EQ(Form->ShownPage, -1);
  EXPECT_EQ(MyMovieImage[0]->parentWidget(), canvas);
  EXPECT_EQ(Form->Label_Title->parentWidget(), canvas);
  EXPECT_EQ(MyDVDChapter[1].Thumbnails[0]->parentWidget(), nullptr);
  EXPECT_FALSE(Form->btn1->isVisibleTo(Form.get()));

  // Out-of-range pages are ignored.
  Form->ShowMenuPage(2);
  // Two clips give pages 0 and 1, so 2 is just past the end and -2 just below the title page's -1.
  Form->ShowMenuPage(-2);
  EXPECT_EQ(Form->ShownPage, -1);
}

TEST_F(MenuChapters, ChapterButtonsMoveAndResizeAndTheirCaptionFollowsOnRelease) {
  WriteBackPng(Program, 60, 30);
  OpenWithPresets(1);
  Clip(0, 3000);
  Form->PrepareMenuForm(true);
  Form->ChapterInterval = 600;
  Form->PlanChapters();
  Form->SelectClip(MyMovieImage[0]);
  Form->suiImageButton_NextChapterClick();
  TKvr_Image* t = MyDVDChapter[0].Thumbnails[1];
  // The second button starts at (140, 45). Moving it 500 to the left stops at the margin of 10,
  // and 20 down gives 65, so the caption lands at 65 + 65 = 130.
  Drag(t, {40, 30}, {-500, 20});
  EXPECT_EQ(t->pos(), QPoint(10, 65));
  EXPECT_EQ(MyDVDChapter[0].TimeLabels[1]->pos(), QPoint(10, 130));
  EXPECT_EQ(Form->DraggedThumbnail, nullptr);
  // Gripping at x 78 of 80 counts as the edge, so the drag widens the button to 80 + 40 = 120
  // instead of moving it, and the picture is redrawn at that size.
  Drag(t, {78, 30}, {40, 0});  // right edge
  EXPECT_EQ(t->size(), QSize(120, 60));
  EXPECT_EQ(t->Picture().size(), QSize(120, 60));
}

TEST_F(MenuChapters, DeletingChapters) {
  OpenWithPresets(1);
  Clip(0, 2000);
  Clip(0, 600);
  Form->PrepareMenuForm(true);
  Form->ChapterInterval = 600;
  Form->PlanChapters();
  Form->SelectClip(MyMovieImage[0]);
  Form->suiImageButton_NextChapterClick();
  DVDChapter& page = MyDVDChapter[0];
  ASSERT_EQ(page.Times, (std::vector<double>{0, 600, 1200}));

  // Answers are used in order: No for the first click, Yes and then OK for the first chapter,
  // whose refusal comes in a second box, and Yes for the deletion that goes through.
  Answer(std::deque<int>{mrNo, mrYes, mrOk, mrYes});
  Form->PopupChapter = 1;
  Form->DeleteChapter1Click();  // answered No
  EXPECT_EQ(page.Times.size(), 3u);
  Form->PopupChapter = 0;
  Form->DeleteChapter1Click();  // the first chapter stays
  ASSERT_EQ(Boxes->Boxes.size(), 3u);
  EXPECT_EQ(Boxes->Boxes[0].Text, GetLangText(114));
  EXPECT_EQ(Boxes->Boxes[0].Buttons, TMsgDlgButtons::mbYesNo);
  // Box 1 is the question for the first chapter and box 2 the refusal that follows it, so even a
  // chapter that must stay is asked about first.
  EXPECT_EQ(Boxes->Boxes[2].Text, GetLangText(115));
  EXPECT_EQ(page.Times.size(), 3u);

  Form->PopupChapter = 1;
  const QPoint third = page.Thumbnails[2]->pos();
  Form->DeleteChapter1Click();
  // Removing index 1 has to take the entry out of each parallel list; otherwise 1200 would be
  // shown with the caption or picture of 600.
  EXPECT_EQ(page.Times, (std::vector<double>{0, 1200}));
  EXPECT_EQ(page.Thumbnails.size(), 2u);
  EXPECT_EQ(page.TimeLabels[1]->text(), "00:20:00");
  EXPECT_EQ(page.Thumbnails[1]->pos(), third);  // the others keep their places

  // A page of one chapter has nothing to delete.
  Form->SelectClip(MyMovieImage[1]);
  Form->suiImageButton_NextChapterClick();
  // Starts a new script and a new list of boxes, so the count of 2 below covers this click alone:
  // the question, then the refusal.
  Answer(std::deque<int>{mrYes});
  // Past the end of a page with one chapter, so the check for a single chapter must come before
  // the number is used as an index.
  Form->PopupChapter = 5;
  Form->DeleteChapter1Click();
  ASSERT_EQ(Boxes->Boxes.size(), 2u);
  EXPECT_EQ(Boxes->Boxes[1].Text, GetLangText(116));
}

TEST_F(MenuChapters, ManualChaptersNeedSeeking) {
  OpenWithPresets(1);
  Clip(0, 2000, false);
  Form->PrepareMenuForm(true);
  Form->ChapterInterval = 600;
  Form->PlanChapters();
  Form->SelectClip(MyMovieImage[0]);
  Form->suiImageButton_NextChapterClick();
  Form->btn1Click();
  // The refusal is the only box, so the click ends there without asking anything else.
  ASSERT_EQ(Boxes->Boxes.size(), 1u);
  EXPECT_EQ(Boxes->Boxes[0].Text, GetLangText(117));
}

TEST_F(MenuChapters, PreparingAgainClearsThePagesAndShowsTheTitlePage) {
  OpenWithPresets(1);
  Clip(0, 2000);
  Form->PrepareMenuForm(true);
  Form->ChapterInterval = 600;
  Form->PlanChapters();
  Form->SelectClip(MyMovieImage[0]);
  Form->suiImageButton_NextChapterClick();
  ASSERT_EQ(Form->ShownPage, 0);
  // Prepared again while a chapter page is on the canvas: its controls have to come off and the
  // title page has to return before the pages are dropped.
  Form->PrepareMenuForm(true);
  EXPECT_TRUE(MyDVDChapter.empty());
  EXPECT_EQ(Form->ShownPage, -1);
  EXPECT_EQ(Form->Label_Title->parentWidget(), Form->suiImagePanel_Preview);
  EXPECT_EQ(MyMovieImage[0]->parentWidget(), Form->suiImagePanel_Preview);
  EXPECT_FALSE(Form->suiImageButton_NextChapter->isEnabled());
  // The timer does nothing without clips.
  for (TKvr_MovieImage* clip : MyMovieImage) delete clip;
  MyMovieImage.clear();
  // It may still point to one of the clips just deleted, so it is cleared before the form is
  // prepared again.
  OldMovieImage = nullptr;
  Form->PrepareMenuForm(true);
  Form->Timer->SetEnabled(true);
  Form->TimerTimer();
  EXPECT_TRUE(MyDVDChapter.empty());
  EXPECT_FALSE(Form->Timer->Enabled());
}

}  // namespace
