/*
 * Drives the two picture controls that show clip thumbnails and hover arrows, without a visible
 * window or a real mouse. Each test points the program folder at a temporary directory, optionally
 * writes four small arrow bitmaps there, builds a control and sends it enter, leave or press
 * events directly. Results are read back as exact pixel colours from the control's picture, so
 * positions, frame width and the see-through corner are all checked to the pixel. The arrow files
 * and the folder variable must be in place before a clip control is constructed, because the
 * constructor loads them. A last test applies the same checks to the arrows built with the
 * program, and skips itself when those are not there.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEnterEvent>
#include <QFileInfo>
#include <QMouseEvent>
#include <memory>

#include "authoring/Kvr_MovieImage.h"
#include "tests/fixtures/main/ScopedEnvironment.h"

namespace {

// Differs from every other colour used here, so a key pixel that was painted instead of skipped
// can be told apart from thumbnail, frame and arrow.
const QColor Key(1, 2, 3);
const QColor White(255, 255, 255);
const QColor Yellow(255, 255, 0);
const QColor Blue(0, 0, 255);
const QColor Border(180, 180, 180);

// An arrow picture of one colour whose pixel (0, 0) is the key colour.
QImage Arrow(int w, int h, const QColor& colour) {
  // RGB32 carries no alpha, so only the key colour in the corner can mark a pixel as see-through.
  QImage arrow(w, h, QImage::Format_RGB32);
  arrow.fill(colour);
  arrow.setPixelColor(0, 0, Key);
  return arrow;
}

// The expected places follow from half the control minus half the arrow, each half truncated. Top:
// 97/2 - 5/2 = 48 - 2 = 46; Left: 74/2 - 5/2 = 37 - 2 = 35, where halving the difference 69 would
// give 34. Across the other axis a gap of one pixel stays to the edge: Bottom 74 - 3 - 1 = 70,
// Right 97 - 3 - 1 = 93.
struct ArrowSpec {
  const char* Name;
  int W, H;
  QColor Colour;
  QPoint At;  // where its top left corner lands on a 97 x 74 control
};
// Each arrow is centred with its own size.
const ArrowSpec Arrows[] = {
    {"Top.bmp", 5, 3, QColor(200, 0, 0), QPoint(46, 1)},
    {"Bottom.bmp", 7, 3, QColor(0, 160, 0), QPoint(45, 70)},
    {"Left.bmp", 3, 5, QColor(0, 160, 160), QPoint(1, 35)},
    {"Right.bmp", 3, 7, QColor(200, 100, 0), QPoint(93, 34)},
};

// sendEvent() delivers before it returns, so the tests can inspect the picture right after the
// call without running an event loop.
void Enter(QWidget* w) {
  QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(w, &event);
}
void Leave(QWidget* w) {
  QEvent event(QEvent::Leave);
  QCoreApplication::sendEvent(w, &event);
}
void Press(QWidget* w, Qt::MouseButton button) {
  QMouseEvent event(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), button, button, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &event);
}

// Reads the picture the control holds, not a rendering of the widget, so it works on controls that
// were never shown.
QColor At(const TImage& control, int x, int y) { return control.Picture().toImage().pixelColor(x, y); }

// True when the control's picture shows the 2-pixel frame of the colour along all four edges, and
// the colour nowhere just inside it.
::testing::AssertionResult HasFrame(const TImage& control, const QColor& colour) {
  const QImage picture = control.Picture().toImage();
  const int W = picture.width(), H = picture.height();
  // Both rows of the top and bottom bands are compared over the full width, corners included; the
  // next loop does the same for the side bands. An arrow lying over the frame therefore makes this
  // fail.
  for (int x = 0; x < W; ++x)
    for (int d = 0; d < 2; ++d)
      if (picture.pixelColor(x, d) != colour || picture.pixelColor(x, H - 1 - d) != colour)
        return ::testing::AssertionFailure() << "edge pixel at x " << x;
  for (int y = 0; y < H; ++y)
    for (int d = 0; d < 2; ++d)
      if (picture.pixelColor(d, y) != colour || picture.pixelColor(W - 1 - d, y) != colour)
        return ::testing::AssertionFailure() << "edge pixel at y " << y;
  // Rows 2 and H - 3 are the first ones inside the top and bottom bands. x leaves out two columns
  // at either end, where the side bands rightly have the frame colour.
  for (int x = 2; x < W - 2; ++x)
    if (picture.pixelColor(x, 2) == colour || picture.pixelColor(x, H - 3) == colour)
      return ::testing::AssertionFailure() << "frame is wider than 2 pixels at x " << x;
  return ::testing::AssertionSuccess();
}

// Number of pixels of the arrow's colour inside its rectangle on the control (the key corner excluded).
int ArrowPixels(const TImage& control, const ArrowSpec& spec) {
  // A fully drawn arrow gives W * H - 1, as its corner has the key colour: 5 x 3 gives 14. An
  // arrow that is not drawn gives 0, since no thumbnail or frame colour in these tests equals an
  // arrow colour.
  const QImage picture = control.Picture().toImage();
  int n = 0;
  for (int j = 0; j < spec.H; ++j)
    for (int i = 0; i < spec.W; ++i)
      if (picture.pixelColor(spec.At + QPoint(i, j)) == spec.Colour) ++n;
  return n;
}

// A program folder whose "BMP/" holds the given arrows.
class ProgramWithArrows : public ::testing::Test {
 protected:
  // A width or height of 0 means the arrow's own size from the table. BMP stores the pixels
  // without loss, so key and arrow colours come back exactly. A failed ASSERT leaves only this
  // function, not the calling test.
  void WriteArrows(int w = 0, int h = 0) {
    for (const ArrowSpec& a : Arrows)
      ASSERT_TRUE(Arrow(w ? w : a.W, h ? h : a.H, a.Colour).save(Program.MakeFolder("BMP") + a.Name, "BMP"));
  }
  // Must stay declared before Env, whose initialiser takes its path. Destruction runs in reverse,
  // so Env goes while the folder still exists.
  TestFolder Program;
  ScopedEnv Env{"KELVARO_PROGRAM_DIR", Program.Path()};
};

using MovieImage = ProgramWithArrows;

TEST_F(MovieImage, ConstructionValues) {
  WriteArrows();
  // The index 7 is no default value, so the ClipIndex check below shows that the argument was
  // stored.
  const auto clip = std::make_unique<TKvr_MovieImage>(nullptr, 7);
  EXPECT_EQ(clip->geometry().size(), QSize(97, 74));
  EXPECT_EQ(clip->y(), 0);
  EXPECT_EQ(clip->parentWidget(), nullptr);
  EXPECT_EQ(clip->BitmapFolder, Program.Path() + QStringLiteral("BMP/"));
  for (const QString* text : {&clip->ClipName, &clip->FilePath, &clip->OutputName, &clip->SubtitleFile,
                              &clip->VideoCodecName})
    EXPECT_TRUE(text->isEmpty());
  EXPECT_TRUE(clip->FilePathBuffer.isEmpty());
  for (double value : {clip->FrameRate, clip->AudioDuration, clip->VideoDuration, clip->MediaDuration,
                       clip->StartPoint, clip->EndPoint})
    EXPECT_EQ(value, 0.0);
  for (int value : {clip->AudioChannels, clip->VideoChannels, clip->VideoWidth, clip->VideoHeight,
                    clip->SubtitleLanguage})
    EXPECT_EQ(value, 0);
  EXPECT_EQ(clip->AspectRatio, 1);
  EXPECT_TRUE(clip->CanSeek);
  EXPECT_EQ(clip->ClipIndex, 7);
  EXPECT_FALSE(clip->Dragging);
  EXPECT_FALSE(clip->Highlighted);
  EXPECT_TRUE(clip->AutoLetterBox);
  EXPECT_FALSE(clip->ShowArrows);
  EXPECT_EQ(clip->SubtitleFontSize, 24);
  EXPECT_EQ(clip->SubtitleFontName, QStringLiteral("Arial"));
  EXPECT_EQ(clip->Thumbnail.size(), QSize(97, 74));
  EXPECT_TRUE(clip->Snapshot.isNull());
  // All four sizes differ, so an arrow loaded into the wrong field would be noticed.
  EXPECT_EQ(clip->TopArrow.size(), QSize(5, 3));
  EXPECT_EQ(clip->BottomArrow.size(), QSize(7, 3));
  EXPECT_EQ(clip->LeftArrow.size(), QSize(3, 5));
  EXPECT_EQ(clip->RightArrow.size(), QSize(3, 7));

  // A new clip shows its blank thumbnail over the whole control, without a frame.
  const QImage shown = clip->grab().toImage();
  // grab() gives device pixels, so this size holds at a device pixel ratio of 1.
  ASSERT_EQ(shown.size(), QSize(97, 74));
  for (const QPoint p : {QPoint(0, 0), QPoint(1, 1), QPoint(48, 37), QPoint(96, 73)})
    EXPECT_EQ(shown.pixelColor(p), White) << p.x() << "," << p.y();
}

TEST_F(MovieImage, VideoCodecNameKeepsAtMost511Characters) {
  TKvr_MovieImage clip(nullptr, 0);
  // 600 characters go in and 511 stay. The shorter name afterwards must replace the whole text and
  // leave no tail of the long one.
  clip.SetVideoCodecName(QString(600, QLatin1Char('m')));
  EXPECT_EQ(clip.VideoCodecName.size(), 511);
  clip.SetVideoCodecName(QStringLiteral("mpeg2video"));
  EXPECT_EQ(clip.VideoCodecName, QStringLiteral("mpeg2video"));
}

TEST_F(MovieImage, SelectionFrameAndSmallThumbnail) {
  TKvr_MovieImage clip(nullptr, 0);
  // No arrow files are written in this test, so only the frame can change the picture.
  clip.SetThumbnailSelected(true);
  EXPECT_TRUE(clip.Highlighted);
  EXPECT_TRUE(HasFrame(clip, Yellow));
  // The first pixel diagonally inside the 2-pixel frame.
  EXPECT_EQ(At(clip, 2, 2), White);
  clip.SetThumbnailSelected(false);
  EXPECT_FALSE(clip.Highlighted);
  EXPECT_EQ(At(clip, 0, 0), White);
  EXPECT_EQ(At(clip, 96, 73), White);

  // A thumbnail smaller than the control: the rest shows the border colour; the frame is kept.
  clip.Thumbnail = QImage(50, 40, QImage::Format_RGB32);
  // Thumbnail and Highlighted are plain fields here; writing them does not repaint the picture, so
  // RedrawThumbnail() has to follow.
  clip.Thumbnail.fill(Qt::red);
  clip.Highlighted = true;
  clip.RedrawThumbnail();
  EXPECT_EQ(At(clip, 10, 10), QColor(Qt::red));
  EXPECT_EQ(At(clip, 60, 50), Border);
  EXPECT_TRUE(HasFrame(clip, Yellow));
  // The shown control is the picture stretched to it: the same pixels at the same size.
  EXPECT_EQ(clip.grab().toImage().pixelColor(60, 50), Border);
}

TEST_F(MovieImage, HoverOverSelectedClipThenLeave) {
  TKvr_MovieImage clip(nullptr, 0);
  clip.SetThumbnailSelected(true);
  Enter(&clip);
  // The hover frame covers the selection frame but must not clear Highlighted, since leaving
  // rebuilds the yellow frame.
  EXPECT_TRUE(HasFrame(clip, Blue));
  EXPECT_EQ(At(clip, 2, 2), White);
  Leave(&clip);
  EXPECT_TRUE(HasFrame(clip, Yellow));
  EXPECT_TRUE(clip.Highlighted);
}

TEST_F(MovieImage, ArrowsOnHoverOnlyWithShowArrows) {
  WriteArrows();
  for (bool show : {false, true}) {
    SCOPED_TRACE(show);
    TKvr_MovieImage clip(nullptr, 0);
    clip.ShowArrows = show;
    Enter(&clip);
    if (show) {  // the arrows are drawn over the frame
      // HasFrame() would fail here because the top arrow starts in row 1, inside the frame. The
      // two probes lie on the frame away from every arrow: the bottom arrow spans x 45 to 51 only.
      EXPECT_EQ(At(clip, 0, 0), Blue);
      EXPECT_EQ(At(clip, 20, 73), Blue);
    } else {
      EXPECT_TRUE(HasFrame(clip, Blue));
    }
    for (const ArrowSpec& a : Arrows) {
      SCOPED_TRACE(a.Name);
      EXPECT_EQ(ArrowPixels(clip, a), show ? a.W * a.H - 1 : 0);
      // The key corner lets the thumbnail (or the hover frame) through.
      EXPECT_NE(At(clip, a.At.x(), a.At.y()), a.Colour);
      EXPECT_NE(At(clip, a.At.x(), a.At.y()), Key);
    }
    Leave(&clip);
    for (const ArrowSpec& a : Arrows) EXPECT_EQ(ArrowPixels(clip, a), 0) << a.Name;
    // The clip was not selected, so leaving removes the frame altogether and the corner is
    // thumbnail again.
    EXPECT_EQ(At(clip, 0, 0), White);
  }
}

TEST_F(MovieImage, ArrowsOfOnePixelWidthOrHeightAreNotDrawn) {
  // An arrow counts as usable only when both sides exceed one pixel, so 2 x 2 is the smallest that
  // is drawn.
  struct Case {
    int W, H;
    bool Drawn;
  } cases[] = {{1, 5, false}, {5, 1, false}, {1, 1, false}, {2, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << "x" << c.H);
    // Overwrites the four files of the previous round, and must come before the clip is built,
    // which loads them.
    WriteArrows(c.W, c.H);
    TKvr_MovieImage clip(nullptr, 0);
    clip.ShowArrows = true;
    Enter(&clip);
    const QImage picture = clip.Picture().toImage();
    int coloured = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        const QColor p = picture.pixelColor(x, y);
        // Counts whatever is neither thumbnail nor hover frame, so a key pixel painted by mistake
        // would raise the total too. For 2 x 2 the four arrows give 4 * (4 - 1) = 12.
        coloured += p != White && p != Blue;
      }
    EXPECT_EQ(coloured, c.Drawn ? 4 * (c.W * c.H - 1) : 0);
  }
}

TEST_F(MovieImage, MissingOrUnreadableArrowsAreIgnored) {
  // One file exists but cannot be decoded and the other three are absent; both must end as a null
  // image.
  Program.Write(QStringLiteral("BMP/Top.bmp"), "not a picture");
  TKvr_MovieImage clip(nullptr, 0);
  for (const QImage* arrow : {&clip.TopArrow, &clip.BottomArrow, &clip.LeftArrow, &clip.RightArrow})
    EXPECT_TRUE(arrow->isNull());
  clip.ShowArrows = true;
  Enter(&clip);
  EXPECT_TRUE(HasFrame(clip, Blue));
  // Inside the frame and in the middle of the place where a top arrow would lie.
  EXPECT_EQ(At(clip, 48, 2), White);
}

TEST_F(MovieImage, FitPictureToThumbnailOnClip) {
  TKvr_MovieImage clip(nullptr, 0);
  // Height is the limit: 720 * 74 / 576 = 92.5, cut to 92 columns, and (97 - 92) / 2 puts them at
  // x 2.
  clip.Snapshot = QImage(720, 576, QImage::Format_RGB32);
  clip.Snapshot.fill(Qt::red);
  clip.Highlighted = true;
  FitPictureToThumbnail(&clip);
  ASSERT_EQ(clip.Thumbnail.size(), QSize(97, 74));
  // 92 x 74 drawn at x 2: columns 2 .. 93 red, the rest black.
  for (int x = 0; x < 97; ++x)
    EXPECT_EQ(clip.Thumbnail.pixelColor(x, 37), x >= 2 && x <= 93 ? QColor(Qt::red) : QColor(Qt::black)) << x;
  EXPECT_EQ(clip.Thumbnail.pixelColor(50, 0), QColor(Qt::red));
  EXPECT_EQ(clip.Thumbnail.pixelColor(50, 73), QColor(Qt::red));
  // The control was redrawn: thumbnail inside, selection frame kept.
  EXPECT_EQ(At(clip, 10, 37), QColor(Qt::red));
  // Column 95 belongs to the frame, while 94 is the last column inside it and shows the black bar
  // beside the picture.
  EXPECT_EQ(At(clip, 95, 37), Yellow);
  EXPECT_EQ(At(clip, 94, 37), QColor(Qt::black));

  // No snapshot yet: a black thumbnail.
  clip.Snapshot = QImage();
  FitPictureToThumbnail(&clip);
  EXPECT_EQ(clip.Thumbnail.size(), QSize(97, 74));
  EXPECT_EQ(clip.Thumbnail.pixelColor(48, 37), QColor(Qt::black));
  // A null clip must be ignored; the check is that the call returns.
  FitPictureToThumbnail(nullptr);
}

// ---- TKvr_Image ----------------------------------------------------------------------------------

using ChapterImage = ProgramWithArrows;

QPixmap Filled(int w, int h, const QColor& colour) {
  QPixmap picture(w, h);
  picture.fill(colour);
  return picture;
}

TEST_F(ChapterImage, ArrowsOnEnterPictureBackOnLeaveAndRightPress) {
  WriteArrows();
  TKvr_Image image;
  // The same 97 x 74 as a clip, so the positions in the arrow table apply here as well.
  image.resize(97, 74);
  image.SetPicture(Filled(97, 74, Qt::darkGray));
  const QImage original = image.Picture().toImage();
  // Both ways run on one control, so the second round also shows that entering again after a
  // restore saves the picture anew.
  for (const auto& restore : {std::function<void()>([&] { Leave(&image); }),
                              std::function<void()>([&] { Press(&image, Qt::RightButton); })}) {
    Enter(&image);
    EXPECT_EQ(image.SavedPicture, original);
    for (const ArrowSpec& a : Arrows) EXPECT_EQ(ArrowPixels(image, a), a.W * a.H - 1) << a.Name;
    EXPECT_EQ(At(image, 0, 0), QColor(Qt::darkGray));  // no frame
    restore();
    EXPECT_EQ(image.Picture().toImage(), original);
  }
  // A left press does not put the picture back.
  Enter(&image);
  // The arrows have to stay, as only a right press or leaving restores the picture.
  Press(&image, Qt::LeftButton);
  EXPECT_EQ(ArrowPixels(image, Arrows[0]), Arrows[0].W * Arrows[0].H - 1);
}

TEST_F(ChapterImage, PictureReplacedDuringHoverIsKeptOnLeave) {
  WriteArrows();
  TKvr_Image image;
  image.resize(97, 74);
  image.SetPicture(Filled(97, 74, Qt::darkGray));
  Enter(&image);
  // Differs from the saved picture in size and colour, so restoring the saved one on leave would
  // fail both checks below.
  image.SetPicture(Filled(80, 60, Qt::green));
  Leave(&image);
  EXPECT_EQ(image.Picture().size(), QSize(80, 60));
  EXPECT_EQ(At(image, 40, 30), QColor(Qt::green));
}

TEST_F(ChapterImage, MissingArrowsAreIgnored) {
  TKvr_Image image;
  image.resize(40, 30);
  image.SetPicture(Filled(40, 30, Qt::darkGray));
  const QImage original = image.Picture().toImage();
  Enter(&image);
  EXPECT_EQ(image.Picture().toImage(), original);
  Leave(&image);
  EXPECT_EQ(image.Picture().toImage(), original);
}

// The arrows that ship beside the program: opaque pictures with a key corner and the accent colour.
TEST(ShippedArrows, LoadWithKeyCornerAndAccent) {
  const QString bin = qEnvironmentVariable("KELVARO_BIN_DIR");
  if (bin.isEmpty() || !QFileInfo::exists(bin + QStringLiteral("/BMP/Top.bmp")))
    GTEST_SKIP() << "run through ctest after building the resources";
  // The trailing slash is needed, as the clip appends "BMP/" straight to this value.
  ScopedEnv program("KELVARO_PROGRAM_DIR", bin + QLatin1Char('/'));
  TKvr_MovieImage clip(nullptr, 0);
  EXPECT_EQ(clip.TopArrow.size(), clip.BottomArrow.size());
  EXPECT_EQ(clip.LeftArrow.size(), clip.RightArrow.size());
  for (const QImage* arrow : {&clip.TopArrow, &clip.BottomArrow, &clip.LeftArrow, &clip.RightArrow}) {
    ASSERT_GT(arrow->width(), 1);
    ASSERT_GT(arrow->height(), 1);
    const QColor key = arrow->pixelColor(0, 0);
    EXPECT_EQ(key, QColor(255, 0, 255));
    // Every pixel must be accent, key or white. Colours are matched exactly, so a single smoothed
    // edge pixel counts as other and fails.
    int accent = 0, other = 0;
    for (int y = 0; y < arrow->height(); ++y)
      for (int x = 0; x < arrow->width(); ++x) {
        const QColor p = arrow->pixelColor(x, y);
        if (p == QColor(0x2f, 0x6f, 0xb5)) ++accent;
        else if (p != key && p != White) ++other;  // anything else would be an edge blended into the key
      }
    EXPECT_GT(accent, 0);
    EXPECT_EQ(other, 0);
  }
  clip.ShowArrows = true;
  Enter(&clip);
  EXPECT_EQ(At(clip, 48, 5), QColor(0x2f, 0x6f, 0xb5));  // inside the top arrow
  EXPECT_EQ(At(clip, 41, 1), Blue);                       // its key surround lets the frame through
}

}  // namespace
