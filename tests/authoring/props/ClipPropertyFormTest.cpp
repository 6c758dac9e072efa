/*
 * Checks the window that previews a clip and picks a frame time from it, partly on real clips
 * whose pictures carry their frame number. PreviewClip builds the global GRAPH in a paused state,
 * a mouse release over the track bar sets PickedTime and seeks, and StopPreview removes the graph.
 * The bar counts in percent of the clip's duration, while PickedTime is in seconds. Tests compare
 * the picked time, the corrected bar position and the number read back from the shown picture.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QThread>
#include <QMouseEvent>
#include <QTimer>

#include "authoring/Kvr_GraphGroupClass.h"
#include "authoring/Kvr_VideoDVDClipPropertyForm.h"
#include "platform/forms/Controls.h"
#include "platform/skin/SkinControls.h"
#include "tests/authoring/props/PropsFixture.h"
#include "tests/fixtures/clips/ClipMaker.h"

namespace {

class ClipPropertyFormTest : public PropsFixture {
 protected:
  // Runs before Form is destroyed and before the base class deletes the clips, so the preview is
  // stopped while both still exist, even when an assertion ended the test early.
  ~ClipPropertyFormTest() override { Form.StopPreview(); }

  // Releases the mouse over the track bar at the given position.
  void ReleaseAt(int position) {
    // The pick follows the bar's position and not the mouse point, which is the same for each
    // call, so the position has to be set before the release is sent.
    Form.suiTrackBar->SetPosition(position);
    const QPointF at(5, 5);
    QMouseEvent release(QEvent::MouseButtonRelease, at, Form.suiTrackBar->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Form.suiTrackBar, &release);
  }
  TKvr_MovieImage* RealClip(double seconds) {
    const QString path = Folder("clip.avi");
    ClipSpec spec;
    spec.width = 320;
    spec.height = 240;
    spec.seconds = seconds;
    std::string why;
    EXPECT_TRUE(MakeClip(path.toStdString(), spec, &why)) << why;
    TKvr_MovieImage* clip = AddClip(0, seconds, seconds);
    clip->FilePath = path;
    // The path is held twice, as a QString and as UTF-8 bytes, and both have to name the same
    // file.
    clip->FilePathBuffer = path.toUtf8();
    return clip;
  }
  static int FrameNumberOf(const QImage& image) {
    // Negative results mark failures: -2 for no picture here, -3 in ShownFrame for a frame that
    // could not be saved. Neither can equal an expected frame number.
    if (image.isNull()) return -2;
    // One grey byte per pixel is what the reader is given; the row length is passed along because
    // rows may be padded.
    const QImage luma = image.convertToFormat(QImage::Format_Grayscale8);
    return ReadFrameNumber(luma.constBits(), int(luma.bytesPerLine()), 0, 0, luma.width(), luma.height());
  }
  // The frame number the paused preview comes to show (pictures arrive from the graph's decoder),
  // as the caller saves it.
  int ShownFrame(int expected) {
    QElapsedTimer waited;
    waited.start();
    // Events are processed while waiting, for at most 8 seconds. After a timeout the frame is
    // still saved and read, so the failure message shows the number that was there.
    while (waited.elapsed() < 8000 && FrameNumberOf(GRAPH->SampleGrabber->CurrentImage()) != expected) {
      QCoreApplication::processEvents();
      QThread::msleep(5);
    }
    const QString bmp = Folder("frame.bmp");
    if (FAILED(GRAPH->SaveCurrentFrame(bmp))) return -3;
    return FrameNumberOf(QImage(bmp));
  }

  TKvr_Video_DVD_Clip_Property_Form Form;
};

TEST(PickTrackTime, KeepsInsideTheTrimPointsAndBelowTheEnd) {
  struct Case {
    int position;
    double duration, start, end;
    float picked;
    int bar;
  };
  // With a duration of 100, percent and seconds are the same number. The position is held between
  // start and end, then capped at 0.99 of the duration: 80 becomes 50, 5 becomes 10, 100 becomes
  // 99. The cap is applied last, so it wins over a start of 99.5.
  const Case cases[] = {
      {80, 100, 10, 50, 50, 50}, {5, 100, 10, 50, 10, 10}, {30, 100, 10, 50, 30, 30},
      {100, 100, 0, 100, 99, 99}, {0, 100, 0, 100, 0, 0},  {10, 100, 99.5, 100, 99, 99},  // start above 0.99
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    float picked = -1;
    EXPECT_EQ(PickTrackTime(c.position, c.duration, c.start, c.end, picked), c.bar);
    EXPECT_FLOAT_EQ(picked, c.picked);
  }
}

TEST_F(ClipPropertyFormTest, TextModeAndChapterModeShowTheirControls) {
  QWidget* textControls[] = {Form.suiFontComboBox, Form.Label1, Form.suiFontSizeComboBox, Form.Label5,
                             Form.suiColorBox,     Form.Label6, Form.Label9,              Form.suiEdit_Sample,
                             Form.Bevel1};
  for (bool mode : {false, true}) {
    Form.SetTextMode(mode);
    // The form is not shown here, so isVisible would be false for every control; isVisibleTo asks
    // whether the control would appear along with the form.
    EXPECT_EQ(Form.Label2->isVisibleTo(&Form), !mode);
    for (QWidget* w : textControls) EXPECT_EQ(w->isVisibleTo(&Form), mode) << w->objectName().toStdString();
    EXPECT_EQ(Form.Panel_Preview->geometry(), QRect(mode ? 40 : 127, 64, 201, 153));
    EXPECT_EQ(Form.suiTrackBar->x(), mode ? 40 : 127);
    EXPECT_EQ(Form.suiTrackBar->y(), 230);
  }
}

TEST_F(ClipPropertyFormTest, FontAndTextGoBackWithTheStyleLeftAlone) {
  TFont font;
  font.Font = QFont(QStringLiteral("DejaVu Serif"), 18);
  font.Color = Qt::yellow;
  Form.SetFontAndText(font, QStringLiteral("Chapter 1"));
  EXPECT_EQ(Form.suiFontSizeComboBox->FontSize(), 18);
  Form.suiEdit_Sample->setText(QStringLiteral("Beach"));
  Form.suiFontSizeComboBox->SetFontSize(28);
  TFont back;
  // Italic is set only on the receiving font, to show that name, size and colour are written into
  // it and its style is kept.
  back.Font.setItalic(true);
  QString text;
  Form.GetFontAndText(back, text);
  EXPECT_EQ(text, "Beach");
  // Compared with the combo box and not with the name passed in, since the font may not be
  // installed.
  EXPECT_EQ(back.Name(), Form.suiFontComboBox->currentFont().family());
  EXPECT_EQ(back.Size(), 28);
  EXPECT_EQ(back.Color, QColor(Qt::yellow));
  EXPECT_TRUE(back.Font.italic());
}

TEST_F(ClipPropertyFormTest, NoPreviewWithoutClipOrFile) {
  EXPECT_FALSE(Form.PreviewClip(0));
  TKvr_MovieImage* clip = AddClip(0, 4);
  clip->FilePath = Folder("none.avi");
  EXPECT_FALSE(Form.PreviewClip(0));
  EXPECT_EQ(GRAPH, nullptr);
  TKvr_MovieImage* broken = AddClip(0, 4);
  broken->FilePath = Folder.Write("broken.avi", "not a clip");
  broken->FilePathBuffer = broken->FilePath.toUtf8();
  EXPECT_FALSE(Form.PreviewClip(1));
  EXPECT_EQ(GRAPH, nullptr);  // a failed graph step leaves none behind
  ReleaseAt(50);
  EXPECT_EQ(Form.PickedTime, 0.0f);

  // Another window's graph outlives a window whose preview never started.
  GRAPH = new GraphGroup;
  { TKvr_Video_DVD_Clip_Property_Form other;
    EXPECT_FALSE(other.PreviewClip(0)); }
  ASSERT_NE(GRAPH, nullptr);
  GRAPH->ReleaseGraph();
  delete GRAPH;
  // GRAPH is global, and a dangling pointer would reach the fixture's destructor and later tests.
  GRAPH = nullptr;
}

TEST_F(ClipPropertyFormTest, PicksAFrameOfARealClip) {
  TKvr_MovieImage* clip = RealClip(4);
  clip->StartPoint = 1;
  clip->EndPoint = 3;
  ASSERT_TRUE(Form.PreviewClip(0));
  ASSERT_NE(GRAPH, nullptr);
  EXPECT_EQ(GRAPH->State, 1);  // paused
  EXPECT_EQ(Form.suiTrackBar->Position(), 0);
  // The clip has 25 frames per second, so the start point of 1 s shows frame 25, although the bar
  // stands at 0.
  EXPECT_EQ(ShownFrame(25), 25);  // at the start point

  ReleaseAt(50);
  EXPECT_FLOAT_EQ(Form.PickedTime, 2.0f);
  EXPECT_EQ(Form.suiTrackBar->Position(), 50);
  EXPECT_EQ(GRAPH->State, 1);
  EXPECT_EQ(ShownFrame(50), 50);

  // 95 percent of 4 s is 3.8 s, which is cut to the end point of 3 s; the bar goes back to 75
  // percent and frame 75 is shown.
  ReleaseAt(95);  // past the end point
  EXPECT_FLOAT_EQ(Form.PickedTime, 3.0f);
  EXPECT_EQ(Form.suiTrackBar->Position(), 75);
  EXPECT_EQ(ShownFrame(75), 75);

  // The keyboard moves the bar but picks nothing.
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QCoreApplication::sendEvent(Form.suiTrackBar, &right);
  EXPECT_EQ(Form.PickedTime, 3.0f);

  // Position messages move the bar only while the graph runs.
  GRAPH->Percent = 33;
  // The first parameter carries the graph's state: the message with 1 leaves the bar alone, the
  // one with 0 moves it to Percent.
  SendMessage(Form.Handle(), WM_GRAPH_POSITION, 1, 0);
  EXPECT_NE(Form.suiTrackBar->Position(), 33);
  SendMessage(Form.Handle(), WM_GRAPH_POSITION, 0, 0);
  EXPECT_EQ(Form.suiTrackBar->Position(), 33);

  EXPECT_TRUE(Form.StopPreview());
  EXPECT_EQ(GRAPH, nullptr);
  SendMessage(Form.Handle(), WM_GRAPH_POSITION, 0, 0);  // after the preview: ignored
  EXPECT_EQ(Form.PickedTime, 3.0f);                    // kept for the caller
}

TEST_F(ClipPropertyFormTest, AClipWithoutSeekingPicksNothing) {
  TKvr_MovieImage* clip = RealClip(2);
  clip->CanSeek = false;
  // A value no pick would give: 60 percent of 2 s is 1.2, so an unchanged 0.5 proves that nothing
  // was written.
  Form.PickedTime = 0.5f;
  ASSERT_TRUE(Form.PreviewClip(0));
  ReleaseAt(60);
  EXPECT_EQ(Form.PickedTime, 0.5f);
  // The exact frame is not fixed without seeking. If frame 0 never shows, the wait runs out and
  // the number found is checked against the range.
  const int shown = ShownFrame(0);  // near the beginning
  EXPECT_GE(shown, 0);
  EXPECT_LE(shown, 3);
}

TEST_F(ClipPropertyFormTest, OkAndCancelAnswerTheirResults) {
  struct Case {
    TsuiImageButton* button;
    int result;
  };
  for (const Case& c : {Case{Form.suiImageButton2, mrOk}, Case{Form.suiImageButton1, mrCancel},
                        Case{Form.suiImageButton_Close, mrCancel}}) {
    // Queued before ShowModal, which blocks until the click closes the window.
    QTimer::singleShot(0, &Form, [&] { c.button->click(); });
    EXPECT_EQ(Form.ShowModal(), c.result);
  }
}

}  // namespace
