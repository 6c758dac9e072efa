// Inspection of sources, pictures from them, and menu stills.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <atomic>
#include <thread>

#include "platform/encoder/EncoderTesting.h"
#include "tests/fixtures/clips/ClipMaker.h"
#include "tests/platform/encoder/EncoderCheck.h"

namespace {

// Checks what inspection reports about generated clips, and finds out which picture was grabbed by
// reading the frame number drawn into it. One test keeps inspecting on a second thread while an
// encode runs. The still tests turn a raw pixel buffer into a menu background, probe it, and pass
// it through spumux and dvdauthor, so both programs have to be installed.
struct InfoCase {
  const char* name;
  ClipSpec clip;
  const char* format;
  const char* codec;
  int audioStreams;
};

void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.name; }

// The rate is a fraction so that 30000/1001 can be given exactly. Zero channels make a clip
// without an audio stream.
ClipSpec Spec(const char* container, const char* codec, int num, int den, int channels, const char* audio = "mp2") {
  ClipSpec s;
  s.container = container;
  s.videoCodec = codec;
  s.width = 176;
  s.height = 144;
  s.rateNum = num;
  s.rateDen = den;
  s.seconds = 3;
  s.audioChannels = channels;
  s.audioCodec = audio;
  return s;
}

// The format names are ffmpeg's demuxer names, where MOV and MP4 share one long list. The codec
// names are what a decoder reports, so a clip made with libx264 is expected to read back as h264.
std::vector<InfoCase> InfoCases() {
  std::vector<InfoCase> cases = {
      {"Avi", Spec("avi", "mpeg4", 25, 1, 2), "avi", "mpeg4", 1},
      {"MatroskaNoSound", Spec("matroska", "mpeg4", 30000, 1001, 0), "matroska,webm", "mpeg4", 0},
      {"MpegProgramStream", Spec("mpeg", "mpeg2video", 25, 1, 1), "mpeg", "mpeg2video", 1},
      {"QuickTimeMjpeg", Spec("mov", "mjpeg", 24, 1, 6, "ac3"), "mov,mp4,m4a,3gp,3g2,mj2", "mjpeg", 1},
  };
  // Not every ffmpeg build includes this encoder, so the case exists only where the clip can be
  // made.
  if (EncoderAvailable("libx264"))
    cases.push_back({"Mp4H264", Spec("mp4", "libx264", 50, 1, 2, "aac"), "mov,mp4,m4a,3gp,3g2,mj2", "h264", 1});
  return cases;
}

class Inspection : public ::testing::TestWithParam<InfoCase> {};

TEST_P(Inspection, ReadsTheRecordAndPictures) {
  const InfoCase& c = GetParam();
  QTemporaryDir dir;
  // The name has no extension, so the format has to be recognised from the content.
  const QString path = dir.filePath("clip");
  ASSERT_TRUE(MakeClip(path.toStdString(), c.clip));
  MediaFileInfo info;
  ASSERT_EQ(Get_InputMediaFileInfo(path.toUtf8().constData(), &info), 0);
  EXPECT_STREQ(info.FormatName, c.format);
  EXPECT_STREQ(info.CodecName, c.codec);
  // Whole seconds, truncated: a program stream's measured length ends just short of 3 s.
  EXPECT_GE(info.Duration, 2);
  EXPECT_LE(info.Duration, 3);
  EXPECT_EQ(info.Width, 176);
  EXPECT_EQ(info.Height, 144);
  EXPECT_NEAR(info.FrameRate, double(c.clip.rateNum) / c.clip.rateDen, 0.01);
  EXPECT_EQ(info.AudioStreams, c.audioStreams);

  // The picture at the asked second, at the asked size; past the end, the last one.
  const double rate = double(c.clip.rateNum) / c.clip.rateDen;
  // The expected frame is seconds times rate: at 25 a second, "2" gives frame 50, and "9" lies
  // past the end and gives the last one, 3 x 25 - 1 = 74. The tolerance of one frame below covers
  // rates such as 29.97, where the product is not whole.
  const struct {
    const char* seconds;
    double frame;
  } shots[] = {{"0", 0}, {"1", rate}, {"2", 2 * rate}, {"9", 3 * rate - 1}};
  for (const auto& shot : shots) {
    const QString jpeg = dir.filePath(QString("t-0-0-%1.jpg").arg(shot.seconds));
    ASSERT_EQ(Get_PictureFromMediaFile(path.toUtf8().constData(), shot.seconds, "352x288", jpeg.toUtf8().constData()), 0)
        << shot.seconds;
    // ReadFrameNumber works on one byte of brightness per pixel. It is given the row length in
    // bytes because QImage may pad its rows.
    const QImage image = QImage(jpeg).convertToFormat(QImage::Format_Grayscale8);
    ASSERT_EQ(image.size(), QSize(352, 288));
    const int n = ReadFrameNumber(image.constBits(), int(image.bytesPerLine()), 0, 0, 352, 288);
    EXPECT_NEAR(n, shot.frame, 1.0) << "at " << shot.seconds << " s";
  }
  // A time that is no number and a size without its height are both refused, and neither may leave
  // a file.
  EXPECT_LT(Get_PictureFromMediaFile(path.toUtf8().constData(), "x", "352x288", dir.filePath("a.jpg").toUtf8().constData()), 0);
  EXPECT_LT(Get_PictureFromMediaFile(path.toUtf8().constData(), "1", "352", dir.filePath("a.jpg").toUtf8().constData()), 0);
  EXPECT_FALSE(QFile::exists(dir.filePath("a.jpg")));
}

INSTANTIATE_TEST_SUITE_P(Containers, Inspection, ::testing::ValuesIn(InfoCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InspectionRecord, UnknownFilesSayUnknownFormat) {
  QTemporaryDir dir;
  const QString path = dir.filePath("noise.avi");
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(QByteArray(4096, '\x5a'));
  f.close();
  MediaFileInfo info;
  // The record is filled in even on failure, so a caller may read the format name and the zeros
  // without looking at the return value first.
  EXPECT_EQ(Get_InputMediaFileInfo(path.toUtf8().constData(), &info), -1);
  EXPECT_STREQ(info.FormatName, "UNKNOWFormat");
  EXPECT_EQ(info.Duration, 0);
  EXPECT_EQ(info.Width, 0);
  EXPECT_EQ(Get_InputMediaFileInfo(nullptr, &info), -1);
}

TEST(InspectionRecord, SafeBesideARunningEncode) {
  QTemporaryDir dir;
  ClipSpec longClip = Spec("avi", "mpeg4", 25, 1, 2);
  longClip.seconds = 30;
  const QString encoded = dir.filePath("long.avi"), inspected = dir.filePath("short.mkv");
  ASSERT_TRUE(MakeClip(encoded.toStdString(), longClip));
  ASSERT_TRUE(MakeClip(inspected.toStdString(), Spec("matroska", "mpeg4", 25, 1, 2)));
  // The loader thread only counts, and the test judges the counts after the join.
  std::atomic<int> good{0}, bad{0};
  std::atomic<bool> running{true};
  std::thread loader([&] {
    int i = 0;
    while (running) {
      MediaFileInfo info;
      // Alternates between two names, so thousands of rounds leave just two pictures in the
      // folder.
      const QString jpeg = dir.filePath(QString("shot%1.jpg").arg(i++ % 2));
      const bool ok = Get_InputMediaFileInfo(inspected.toUtf8().constData(), &info) == 0 && info.Width == 176 &&
                      std::string(info.FormatName) == "matroska,webm" &&
                      Get_PictureFromMediaFile(inspected.toUtf8().constData(), "1", "88x72", jpeg.toUtf8().constData()) == 0;
      (ok ? good : bad)++;
    }
  });
  const JobResult r = RunJob(ParamsFor(Disc::DvdPal), encoded.toStdString(), dir.filePath("VOB_1.vob").toStdString(),
                             0, 0, 2);
  // Has to come before the join, because the loader loops until it sees this.
  running = false;
  loader.join();
  EXPECT_EQ(r.code, ENCODER_DONE) << EncoderTesting::LastJobError();
  // Without at least one good round the loader would have proved nothing about running beside the
  // encode.
  EXPECT_GT(good.load(), 0);
  EXPECT_EQ(bad.load(), 0);
}

// A menu background: 24-bit blue-green-red rows, bottom row first.
std::vector<unsigned char> StillPixels(int height) {
  // For PAL this is 720 x 576 x 3 + 100 = 1 244 260 bytes. Rows follow each other without padding,
  // and the 100 bytes at the end belong to no pixel.
  std::vector<unsigned char> pixels(size_t(720) * height * 3 + 100);
  for (int row = 0; row < height; ++row)
    for (int x = 0; x < 720; ++x) {
      unsigned char* p = &pixels[(size_t(row) * 720 + x) * 3];
      const int y = height - 1 - row;  // picture line
      p[0] = y < height / 2 ? 200 : 20;  // blue in the top half
      p[1] = 60;
      // Red rises from 0 at the left edge to 255 at column 719, passing 127 at column 360.
      p[2] = uint8_t(x * 255 / 719);
    }
  return pixels;
}

class StillEncode : public ::testing::TestWithParam<bool> {};

TEST_P(StillEncode, MakesAMenuBackgroundThatSpumuxAndDvdauthorTake) {
  const bool pal = GetParam();
  const int height = pal ? 576 : 480;
  // The dvdauthor tools take the video standard from this variable, so it has to agree with the
  // height of the still.
  const QStringList env = {pal ? "VIDEO_FORMAT=PAL" : "VIDEO_FORMAT=NTSC"};
  QTemporaryDir dir;
  const QString still = dir.filePath("Title.vob");
  const std::vector<unsigned char> pixels = StillPixels(height);
  ASSERT_EQ(MPEG2StillEncode(pixels.data(), 1, pal ? 2 : 1, still.toUtf8().constData()), 0);

  const Probe p = ProbeFile(still);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.video["codec_name"].toString(), "mpeg2video");
  EXPECT_EQ(p.video["width"].toInt(), 720);
  EXPECT_EQ(p.video["height"].toInt(), height);
  EXPECT_EQ(p.video["r_frame_rate"].toString(), pal ? "25/1" : "30000/1001");
  // Bottom row first in the buffer: the blue half is on top of the picture.
  const std::vector<QByteArray> frames = LumaFrames(still, 720, height);
  ASSERT_FALSE(frames.empty());
  // The image only refers to the bytes in frames and doesn't copy them, so frames has to outlive
  // it.
  const QImage first(reinterpret_cast<const uchar*>(frames[0].constData()), 720, height, 720, QImage::Format_Grayscale8);
  // Both pixels are in column 10, where red and green are the same, so the difference comes from
  // blue being 200 in one half and 20 in the other.
  EXPECT_NE(qGray(first.pixel(10, 10)), qGray(first.pixel(10, height - 10)));

  // A one-button mask, four colours at most, and its subpicture control file.
  QImage mask(720, height, QImage::Format_RGB32);
  mask.fill(Qt::black);
  // The rectangle starts at 100,100 and measures 200 x 80, which gives the button corners 300 and
  // 180 in the XML below. The temporary painter is gone at the end of the statement, so the mask
  // is complete when it is saved.
  QPainter(&mask).fillRect(100, 100, 200, 80, Qt::white);
  mask.save(dir.filePath("mask.png"));
  QFile xml(dir.filePath("menu.xml"));
  xml.open(QIODevice::WriteOnly);
  xml.write("<subpictures><stream><spu force=\"yes\" start=\"00:00:00.00\" image=\"mask.png\" highlight=\"mask.png\" "
            "transparent=\"000000\"><button name=\"1\" x0=\"100\" y0=\"100\" x1=\"300\" y1=\"180\"/></spu></stream>"
            "</subpictures>\n");
  // Closing flushes the text to disk before spumux opens the file.
  xml.close();
  const QString menu = dir.filePath("TitleSub.vob");
  // spumux reads the video from standard input and writes the result to standard output, so the
  // still and the menu are passed as those two files.
  const ProcessResult spumux = RunProgram("spumux", {"menu.xml"}, dir.path(), env, 60000, still, menu);
  EXPECT_EQ(spumux.exitCode, 0) << spumux.err.toStdString();
  EXPECT_FALSE(spumux.err.contains("ERR:")) << spumux.err.toStdString();

  QFile author(dir.filePath("author.xml"));
  author.open(QIODevice::WriteOnly);
  // The still serves twice: with the button muxed in as the menu, and untouched as the only title.
  author.write(QStringLiteral("<dvdauthor dest=\"%1\"><vmgm><menus><pgc><button name=\"1\">jump title 1;</button>"
                              "<vob file=\"%2\" pause=\"inf\"/></pgc></menus></vmgm><titleset><titles><pgc>"
                              "<vob file=\"%3\"/><post>call vmgm menu 1;</post></pgc></titles></titleset></dvdauthor>\n")
                   .arg(dir.filePath("DVD"), menu, still)
                   .toUtf8());
  author.close();
  const ProcessResult dvd = RunProgram("dvdauthor", {"-x", "author.xml"}, dir.path(), env, 60000);
  EXPECT_EQ(dvd.exitCode, 0) << dvd.err.toStdString();
  // A warning counts as a failure too, even when the exit code is 0.
  EXPECT_FALSE(dvd.err.contains("WARN")) << dvd.err.toStdString();
  EXPECT_TRUE(QFile::exists(dir.filePath("DVD/VIDEO_TS/VIDEO_TS.VOB")));
}

INSTANTIATE_TEST_SUITE_P(Standards, StillEncode, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "Pal" : "Ntsc"); });

TEST(StillEncodeArguments, AreChecked) {
  QTemporaryDir dir;
  const std::vector<unsigned char> pixels = StillPixels(576);
  const QByteArray out = dir.filePath("Title.vob").toUtf8();
  // Each call has one wrong argument: no pixels, a standard other than 1 or 2, and a folder that
  // doesn't exist.
  EXPECT_LT(MPEG2StillEncode(nullptr, 1, 2, out.constData()), 0);
  EXPECT_LT(MPEG2StillEncode(pixels.data(), 1, 3, out.constData()), 0);
  EXPECT_LT(MPEG2StillEncode(pixels.data(), 1, 2, dir.filePath("none/Title.vob").toUtf8().constData()), 0);
  EXPECT_FALSE(QFile::exists(dir.filePath("Title.vob")));
}

}  // namespace
