// Pictures of every shape: portrait and square phone clips grabbed and encoded without writing
// past a buffer (run under AddressSanitizer to see it), and letter-box margins black to the last
// column whatever the width of the boxed picture.

#include <gtest/gtest.h>

#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "platform/encoder/EncoderTesting.h"
#include "tests/fixtures/clips/ClipMaker.h"
#include "tests/platform/encoder/EncoderCheck.h"

namespace {

// Generates short clips of unusual shapes, encodes them with letter-box margins, and measures the
// decoded result. The phone tests grab pictures at awkward sizes before encoding. The margin tests
// compare the mean brightness of each column with the margins asked for, then let ffmpeg's
// cropdetect find the same rectangle independently.
ClipSpec Sized(int w, int h, double seconds = 1) {
  ClipSpec s;
  s.container = "matroska";
  s.videoCodec = "mpeg4";
  s.width = w;
  s.height = h;
  s.seconds = seconds;
  return s;
}

struct PhoneCase {
  const char* name;
  int width, height;
};

void PrintTo(const PhoneCase& c, std::ostream* os) { *os << c.name; }

class PhoneClip : public ::testing::TestWithParam<PhoneCase> {};

TEST_P(PhoneClip, GrabsAndEncodesEveryShape) {
  const PhoneCase& c = GetParam();
  QTemporaryDir dir;
  const QString source = dir.filePath("phone.mkv");
  ASSERT_TRUE(MakeClip(source.toStdString(), Sized(c.width, c.height)));
  // The clip's own size (the snapshot), a thumbnail, and sizes whose rows are no multiple of 8 or 16.
  const QString sizes[] = {QString("%1x%2").arg(c.width).arg(c.height), "90x160", "102x77", "1x1"};
  for (const QString& size : sizes) {
    const QString jpeg = dir.filePath("shot-" + size + ".jpg");
    ASSERT_EQ(Get_PictureFromMediaFile(source.toUtf8().constData(), "0", size.toUtf8().constData(),
                                       jpeg.toUtf8().constData()),
              0)
        << size.toStdString();
    const QImage image(jpeg);
    // An unreadable JPEG would give 0x0 here, so this checks the file as well as its size.
    EXPECT_EQ(QString("%1x%2").arg(image.width()).arg(image.height()), size);
  }
  const QString output = dir.filePath("VOB_1.vob");
  EncoderParams params = ParamsFor(Disc::DvdPal, 1);
  params.LetterBoxTop = params.LetterBoxBottom = 4;
  // An upright clip gets wide side bars: in a 720-column frame 211 is rounded down to 210 and
  // leaves 300 columns. A square one gets 76, which leaves 568 columns, as many as the 576 - 8 =
  // 568 lines.
  params.LetterBoxLeft = params.LetterBoxRight = c.width < c.height ? 211 : 76;
  ASSERT_EQ(RunJob(params, source.toStdString(), output.toStdString()).code, ENCODER_DONE)
      << EncoderTesting::LastJobError();
  // The bars are part of the coded picture, so its height stays 576 whatever the clip's shape.
  EXPECT_EQ(ProbeFile(output).video["height"].toInt(), 576);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PhoneClip,
                         ::testing::Values(PhoneCase{"Portrait1080x1920", 1080, 1920},
                                           PhoneCase{"Portrait360x640", 360, 640},
                                           PhoneCase{"Square1080x1080", 1080, 1080}),
                         [](const auto& info) { return std::string(info.param.name); });

struct MarginCase {
  const char* name;
  Disc disc;
  int aspect, sourceWidth, sourceHeight;
  int top, left;  // as the production windows compute them
};

void PrintTo(const MarginCase& c, std::ostream* os) { *os << c.name; }

class Margins : public ::testing::TestWithParam<MarginCase> {};

// Mean luma of each column over the picture's rows, from the last decoded frame.
std::vector<double> ColumnMeans(const QByteArray& frame, int width, int y0, int y1) {
  // Rows run from y0 up to but not including y1, and y1 must be the larger or the division fails.
  // The frame is expected as tightly packed luma, so a row is exactly width bytes long.
  std::vector<double> means(size_t(width), 0);
  const auto* luma = reinterpret_cast<const unsigned char*>(frame.constData());
  for (int x = 0; x < width; ++x) {
    long sum = 0;
    for (int y = y0; y < y1; ++y) sum += luma[y * width + x];
    means[size_t(x)] = double(sum) / (y1 - y0);
  }
  return means;
}

TEST_P(Margins, AreBlackToTheLastColumn) {
  const MarginCase& c = GetParam();
  QTemporaryDir dir;
  const QString source = dir.filePath("clip.mkv");
  ASSERT_TRUE(MakeClip(source.toStdString(), Sized(c.sourceWidth, c.sourceHeight)));
  EncoderParams params = ParamsFor(c.disc, c.aspect);
  params.LetterBoxTop = params.LetterBoxBottom = c.top;
  params.LetterBoxLeft = params.LetterBoxRight = c.left;
  const QString output = dir.filePath(IsDvd(c.disc) ? "VOB_1.vob" : "VOB_1.mpg");
  ASSERT_EQ(RunJob(params, source.toStdString(), output.toStdString()).code, ENCODER_DONE)
      << EncoderTesting::LastJobError();
  // Margins are expected on even positions, since a chroma sample of 4:2:0 video covers two
  // columns and two lines: 211 becomes 210, 103 becomes 102, and 90 stays.
  const int w = params.Width, h = params.Height, left = c.left & ~1, top = c.top & ~1;
  const std::vector<QByteArray> frames = LumaFrames(output, w, h);
  ASSERT_FALSE(frames.empty());
  // The rows of the top and bottom bars are left out, because their black would pull down the
  // means of the picture columns.
  const std::vector<double> means = ColumnMeans(frames.back(), w, top, h - top);
  // With 720 columns and a margin of 210 the picture covers columns 210 to 509. Black is 16 in
  // video range, so the limit of 24 leaves a little room for coding noise but not for a stray
  // picture column.
  for (int x = 0; x < w; ++x) {
    if (x >= left && x < w - left)
      EXPECT_GT(means[size_t(x)], kPatternMinLuma - 20) << "picture column " << x;
    else
      EXPECT_LT(means[size_t(x)], 24.0) << "margin column " << x;
  }
  // ffmpeg's own reading of the picture area.
  const ProcessResult r = RunProgram(
      "ffmpeg", {"-v", "info", "-i", output, "-vf", "cropdetect=limit=24:round=2:reset=0", "-f", "null", "-"});
  const auto matches = QRegularExpression("crop=(\\d+):(\\d+):(\\d+):(\\d+)").globalMatch(QString::fromUtf8(r.err));
  QString last;
  // cropdetect prints a line for each picture and with reset=0 never shrinks the area it has
  // found, so the last line covers the whole clip. With no match the text stays empty and the
  // comparison fails.
  for (auto it = matches; it.hasNext();) last = it.next().captured(0);
  // The order is width, height, left, top. For the upright clip in a 720x576 frame that is
  // crop=300:568:210:4.
  EXPECT_EQ(last.toStdString(),
            QString("crop=%1:%2:%3:%4").arg(w - 2 * left).arg(h - 2 * top).arg(left).arg(top).toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Widths, Margins,
    ::testing::Values(MarginCase{"FourByThreeAt16x9", Disc::DvdPal, 2, 640, 480, 4, 90},
                      MarginCase{"HdFourByThreeFrameAt16x9", Disc::DvdPal, 2, 1440, 1080, 4, 90},
                      MarginCase{"PortraitOnDvd", Disc::DvdPal, 1, 360, 640, 4, 211},
                      MarginCase{"PortraitOnVcd", Disc::VcdPal, 1, 360, 640, 4, 103}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
