/*
 * Drives the chapter window through its controls and click handlers, then compares its table of
 * whole seconds, its list rows and the message boxes it raised. A test loads a clip with a chapter
 * page, selects a row, types a time into the spin fields and calls a handler. Selecting a row
 * overwrites the fields, so a time must be typed after the selection. Refusals are told apart by
 * the number in the recorded box text. Clips and pages sit in global lists that the fixture
 * empties after each test.
 */
#include <gtest/gtest.h>

#include <QTimer>

#include "authoring/Kvr_VideoDVDSetupChapterForm.h"
#include "platform/skin/SkinControls.h"
#include "tests/authoring/props/PropsFixture.h"

namespace {

class ChapterFormTest : public PropsFixture {
 protected:
  // A clip with its chapter page holding the given times.
  void Load(double start, double end, std::vector<double> times) {
    // Each call appends another clip and page, so the index loaded is that of the last clip, not
    // 0.
    AddClip(start, end);
    DVDChapter page;
    page.Clip = MyMovieImage.back();
    page.Times = std::move(times);
    MyDVDChapter.push_back(page);
    Form.LoadClipChapters(static_cast<int>(MyMovieImage.size()) - 1);
  }
  void Enter(int h, int m, int s) {
    Form.suiSpinEdit_Hour->setValue(h);
    Form.suiSpinEdit_Min->setValue(m);
    Form.suiSpinEdit_Sec->setValue(s);
  }
  void Select(int row) {
    Form.suiListBox_Time->setCurrentRow(row);
    // The handler is called directly, because the test relies on it to copy the row's time into
    // the spin fields.
    Form.suiListBox_TimeClick();
  }
  QStringList Rows() const {
    QStringList rows;
    for (int i = 0; i < Form.suiListBox_Time->count(); ++i) rows << Form.suiListBox_Time->item(i)->text();
    return rows;
  }
  std::vector<int> Table() const {
    // Only the first ChapterCount entries belong to the table, so the rest of ChapterSeconds is
    // left out.
    return std::vector<int>(Form.ChapterSeconds.begin(), Form.ChapterSeconds.begin() + Form.ChapterCount);
  }
  QString LastBox() const { return Boxes.Boxes.empty() ? QString() : Boxes.Boxes.back().Text; }

  TKvr_Video_DVD_Setup_Chapter_Form Form;
};

TEST_F(ChapterFormTest, LoadsWholeSecondsAscendingWithTheFirstRowSelected) {
  EXPECT_EQ(Form.suiListBox_Time->count(), 0);  // the design rows are gone
  // Fractions are cut, not rounded, and the times are sorted: 3725.9 becomes 3725, which is 1 h, 2
  // min and 5 s and ends up in the last row.
  Load(0, 4000, {3725.9, 12.9, 0.0});
  EXPECT_EQ(Form.ChapterCount, 3);
  EXPECT_EQ(Table(), (std::vector<int>{0, 12, 3725}));
  EXPECT_EQ(Rows(), (QStringList{"00:00:00", "00:00:12", "01:02:05"}));
  EXPECT_EQ(Form.suiListBox_Time->currentRow(), 0);
  EXPECT_EQ(Form.suiSpinEdit_Hour->value() + Form.suiSpinEdit_Min->value() + Form.suiSpinEdit_Sec->value(), 0);
  Select(2);
  EXPECT_EQ(Form.suiSpinEdit_Hour->value(), 1);
  EXPECT_EQ(Form.suiSpinEdit_Min->value(), 2);
  EXPECT_EQ(Form.suiSpinEdit_Sec->value(), 5);
  EXPECT_TRUE(Boxes.Boxes.empty());
}

TEST_F(ChapterFormTest, InsertKeepsToTheTrimPointsAndRefusesDoubles) {
  struct Case {
    double start, end;
    int h, m, s;
    QString box;  // empty: accepted
  };
  // Both trim points are allowed: with 60 to 600, 60 and 600 pass while 30 and 601 are refused. A
  // start of 10.5 is compared unrounded, so 10 fails and 11 passes. The last case repeats the 120
  // that is already loaded.
  const Case cases[] = {
      {60.0, 600.0, 0, 0, 30, "Text 95"}, {60.0, 600.0, 0, 10, 0, ""},  {60.0, 600.0, 0, 10, 1, "Text 95"},
      {60.0, 600.0, 0, 1, 0, ""},         {10.5, 600.0, 0, 0, 10, "Text 95"}, {10.5, 600.0, 0, 0, 11, ""},
      {60.0, 600.0, 0, 2, 0, "Text 96"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " " << c.h << ":" << c.m << ":" << c.s);
    Boxes.Boxes.clear();
    Load(c.start, c.end, {120});
    const std::vector<int> before = Table();
    Enter(c.h, c.m, c.s);
    Form.suiButton_InsertClick();
    if (c.box.isEmpty()) {
      const int t = c.h * 3600 + c.m * 60 + c.s;
      EXPECT_TRUE(Boxes.Boxes.empty());
      EXPECT_EQ(Form.ChapterCount, 2);
      // Rows and table entries share their index, and the new time is selected: 600 goes to row 1
      // behind 120, 60 to row 0 before it.
      EXPECT_EQ(Form.ChapterSeconds[Form.suiListBox_Time->currentRow()], t);
      EXPECT_TRUE(std::is_sorted(Form.ChapterSeconds.begin(), Form.ChapterSeconds.begin() + 2));
    } else {
      ASSERT_EQ(Boxes.Boxes.size(), 1u);
      EXPECT_EQ(Boxes.Boxes[0].Text, c.box);
      EXPECT_EQ(Boxes.Boxes[0].Type, TMsgDlgType::mtInformation);
      EXPECT_EQ(Table(), before);
      EXPECT_EQ(Form.suiListBox_Time->currentRow(), 0);
    }
  }
}

TEST_F(ChapterFormTest, TheThirteenthChapterIsRefused) {
  Load(0, 3600, {});
  for (int i = 0; i < 12; ++i) {
    Enter(0, i, 0);
    Form.suiButton_InsertClick();
  }
  EXPECT_TRUE(Boxes.Boxes.empty());
  EXPECT_EQ(Form.ChapterCount, 12);
  // Thirty minutes is inside the clip and not yet in the table, so the full table is the only
  // ground for refusal.
  Enter(0, 30, 0);
  Form.suiButton_InsertClick();
  EXPECT_EQ(LastBox(), "Text 94");
  EXPECT_EQ(Form.ChapterCount, 12);
  EXPECT_EQ(Rows().back(), "00:11:00");
}

TEST_F(ChapterFormTest, ModifyAndDeleteLeaveTheFirstChapterAlone) {
  Load(0, 3600, {0, 300, 600});
  Enter(0, 20, 0);  // a valid time, all the same
  Select(0);
  // Selecting row 0 has put the fields back to zero, so the time is typed again.
  Enter(0, 20, 0);
  Form.suiButton_ModifyClick();
  EXPECT_EQ(LastBox(), "Text 97");
  Form.suiButton_DeleteClick();
  EXPECT_EQ(LastBox(), "Text 99");
  EXPECT_EQ(Table(), (std::vector<int>{0, 300, 600}));

  Select(1);  // 00:05:00 to its own time
  Form.suiButton_ModifyClick();
  EXPECT_EQ(LastBox(), "Text 96");
  Enter(2, 0, 0);
  Form.suiButton_ModifyClick();
  EXPECT_EQ(LastBox(), "Text 95");
  EXPECT_EQ(Table(), (std::vector<int>{0, 300, 600}));

  Boxes.Boxes.clear();
  // The two refusals left row 1 selected, so this changes 300 to 900. The table is sorted again to
  // 0, 600, 900 and the selection follows the changed time to row 2.
  Enter(0, 15, 0);
  Form.suiButton_ModifyClick();
  EXPECT_TRUE(Boxes.Boxes.empty());
  EXPECT_EQ(Rows(), (QStringList{"00:00:00", "00:10:00", "00:15:00"}));
  EXPECT_EQ(Form.suiListBox_Time->currentRow(), 2);

  Select(1);
  Form.suiButton_DeleteClick();
  EXPECT_TRUE(Boxes.Boxes.empty());
  EXPECT_EQ(Rows(), (QStringList{"00:00:00", "00:15:00"}));
  EXPECT_EQ(Form.ChapterCount, 2);
  EXPECT_EQ(Form.suiListBox_Time->currentRow(), 0);
  EXPECT_EQ(Form.suiSpinEdit_Min->value(), 0);

  // Without a selected row nothing happens.
  Form.suiListBox_Time->setCurrentRow(-1);
  Form.suiButton_DeleteClick();
  Form.suiButton_ModifyClick();
  EXPECT_TRUE(Boxes.Boxes.empty());
  EXPECT_EQ(Form.ChapterCount, 2);
}

TEST_F(ChapterFormTest, ButtonsAnswerTheirModalResultsAndThePageStaysAsItWas) {
  Load(0, 3600, {0, 300});
  struct Case {
    TsuiImageButton* button;
    int result;
  };
  for (const Case& c : {Case{Form.suiImageButton2, mrOk}, Case{Form.suiImageButton1, mrNo},
                        Case{Form.suiImageButton_Close, mrCancel}}) {
    // ShowModal blocks, so the clicks are queued first and run inside its event loop. Capturing c
    // by reference works because ShowModal returns within the same round.
    QTimer::singleShot(0, &Form, [&] {
      Enter(0, 7, 0);
      Form.suiButton_InsertClick();
      c.button->click();
    });
    EXPECT_EQ(Form.ShowModal(), c.result);
    EXPECT_EQ(MyDVDChapter[0].Times, (std::vector<double>{0, 300}));
    // Drops the inserted 420 from the table; otherwise the next round would insert a double.
    Form.LoadClipChapters(0);
  }
}

TEST_F(ChapterFormTest, AClipWithoutAPageEditsAnEmptyTable) {
  AddClip(0, 100);
  Form.LoadClipChapters(0);  // no chapter page for it
  EXPECT_EQ(Form.ChapterCount, 0);
  Form.LoadClipChapters(7);  // no such clip
  // Five seconds would fit the clip of 0 to 100 loaded before, so the refusal shows that its
  // limits are no longer in use.
  Enter(0, 0, 5);
  Form.suiButton_InsertClick();
  EXPECT_EQ(LastBox(), "Text 95");
  EXPECT_EQ(Form.ChapterCount, 0);
}

}  // namespace
