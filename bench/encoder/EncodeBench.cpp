// Encodes one generated 1080p H.264 clip with sound for DVD PAL, SVCD PAL and VCD PAL, once with
// the encoder library and once with the ffmpeg command line at the same settings, and prints the
// wall times, their ratio, and the PSNR of each output against the source scaled to the target.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>

#include "platform/encoder/EncoderLibrary.h"
#include "platform/encoder/EncoderTesting.h"
#include "tests/fixtures/clips/ClipMaker.h"
#include "tests/fixtures/clips/Programs.h"

namespace {

struct Target {
  const char* name;
  const char* ffmpegTarget;
  int mpegVersion, audioFormat, audioRate, audioBitrate, width, height, videoBitrate;
  const char* extension;
};

constexpr Target kTargets[] = {
    {"dvd", "pal-dvd", 2, 3, 48000, 192, 720, 576, 6000000, ".vob"},
    {"svcd", "pal-svcd", 2, 1, 44100, 224, 480, 576, 2040000, ".mpg"},
    {"vcd", "pal-vcd", 1, 1, 44100, 224, 352, 288, 1150000, ".mpg"},
};

// Our library's run, from DLL_Run to its notification.
double EncodeWithLibrary(const Target& t, const std::string& source, const std::string& output, bool* ok) {
  TMessageReceiver window;
  LPARAM code = 0;
  window.SetMessageHandler(WM_ENCODER_NOTIFY, [&](TMessage& m) { code = m.LParam; });
  std::vector<char> in(512, 0), out(512, 0);
  std::copy(source.begin(), source.end(), in.begin());
  std::copy(output.begin(), output.end(), out.begin());
  EncoderParams p;
  p.OutputFile = out.data();
  p.InputFile = in.data();
  p.AudioSampleRate = t.audioRate;
  p.AudioBitrate = t.audioBitrate;
  p.AudioFormat = t.audioFormat;
  p.MpegVersion = t.mpegVersion;
  p.Width = t.width;
  p.Height = t.height;
  p.VideoBitrate = t.videoBitrate;
  p.FrameRate = 25.0f;
  p.AspectRatio = 1;
  p.EncoderOption = 18;
  p.NotifyWindow = window.Handle();
  DLL_InitEncoderDLL(window.Handle());
  DLL_CreateParam(p);
  DLL_SetStartEndTime(0, 0);
  QElapsedTimer timer;
  timer.start();
  DLL_Run(ENCODER_RUN_ALL_CORES);
  while (code == 0) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::usleep(500);
  }
  const double seconds = timer.nsecsElapsed() / 1e9;
  *ok = code == ENCODER_DONE;
  if (!*ok) std::fprintf(stderr, "%s: %s\n", t.name, EncoderTesting::LastJobError().c_str());
  return seconds;
}

double EncodeWithCommandLine(const Target& t, const QString& source, const QString& output, bool* ok) {
  QElapsedTimer timer;
  timer.start();
  const ProcessResult r = RunProgram("ffmpeg", {"-nostdin", "-y", "-v", "error", "-i", source, "-target",
                                                t.ffmpegTarget, "-b:a", QString::number(t.audioBitrate) + "k", output},
                                     {}, {}, 600000);
  *ok = r.exitCode == 0;
  if (!*ok) std::fprintf(stderr, "ffmpeg %s: %s\n", t.name, r.err.constData());
  return timer.nsecsElapsed() / 1e9;
}

double Psnr(const Target& t, const QString& encoded, const QString& source) {
  const QString graph = QStringLiteral("[0:v]setpts=PTS-STARTPTS[a];[1:v]scale=%1:%2:flags=bicubic,setpts=PTS-STARTPTS[b];"
                                       "[a][b]psnr")
                            .arg(t.width)
                            .arg(t.height);
  const ProcessResult r = RunProgram(
      "ffmpeg", {"-nostdin", "-v", "info", "-i", encoded, "-i", source, "-lavfi", graph, "-f", "null", "-"}, {}, {},
      600000);
  const QRegularExpressionMatch m = QRegularExpression("PSNR .* average:([0-9.]+|inf)").match(QString::fromUtf8(r.err));
  return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
}

bool Accepted(const Target& t, const QString& file, const QString& work) {
  QDir(work).mkpath("accept");
  const QString dir = work + "/accept";
  QString xml;
  QStringList args;
  if (QString(t.name) == "dvd") {
    xml = QStringLiteral("<dvdauthor dest=\"%1/DVD\"><vmgm/><titleset><titles><pgc><vob file=\"%2\"/></pgc></titles>"
                         "</titleset></dvdauthor>\n")
              .arg(dir.toHtmlEscaped(), file.toHtmlEscaped());
    args = {"-x", dir + "/author.xml"};
  } else {
    const bool svcd = QString(t.name) == "svcd";
    xml = QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE videocd PUBLIC \"-//GNU//DTD VideoCD//EN\" "
                         "\"http://www.gnu.org/software/vcdimager/videocd.dtd\">\n"
                         "<videocd xmlns=\"http://www.gnu.org/software/vcdimager/1.0/\" class=\"%1\" version=\"%2\">"
                         "<info><album-id>BENCH</album-id><volume-count>1</volume-count><volume-number>1</volume-number>"
                         "<restriction>0</restriction></info><pvd><volume-id>BENCH</volume-id>"
                         "<system-id>CD-RTOS CD-BRIDGE</system-id></pvd><sequence-items>"
                         "<sequence-item src=\"%3\" id=\"seq-00\"/></sequence-items></videocd>\n")
              .arg(svcd ? "svcd" : "vcd", svcd ? "1.0" : "2.0", file.toHtmlEscaped());
    args = {"--cue-file=" + dir + "/image.cue", "--bin-file=" + dir + "/image.bin", dir + "/author.xml"};
  }
  QFile f(dir + "/author.xml");
  f.open(QIODevice::WriteOnly);
  f.write(xml.toUtf8());
  f.close();
  const ProcessResult r = RunProgram(QString(t.name) == "dvd" ? "dvdauthor" : "vcdxbuild", args, dir,
                                     {"VIDEO_FORMAT=PAL"}, 600000);
  QDir(dir).removeRecursively();
  return r.exitCode == 0 && !r.err.contains("WARN") && !r.err.contains("ERR:");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (!EncoderAvailable("libx264")) {
    std::fprintf(stderr, "the bench needs FFmpeg's libx264 encoder for its source clip\n");
    return 1;
  }
  QTemporaryDir work;
  const QString source = work.filePath("source_1080p.mp4");
  ClipSpec clip;
  clip.container = "mp4";
  clip.videoCodec = "libx264";
  clip.width = 1920;
  clip.height = 1080;
  clip.seconds = 30;
  clip.keyInterval = 250;
  clip.videoBitrate = 8000000;
  clip.audioChannels = 2;
  clip.audioCodec = "aac";
  std::string why;
  std::printf("making a 30 s 1080p H.264 clip with sound ...\n");
  std::fflush(stdout);
  if (!MakeClip(source.toStdString(), clip, &why)) {
    std::fprintf(stderr, "cannot make the source clip: %s\n", why.c_str());
    return 1;
  }
  std::printf("cores: %u\n", QThread::idealThreadCount());
  // Targets named on the command line (dvd, svcd, vcd) run alone; none runs all three.
  // --segment-frames=N fixes the length of the parallel segments (0: the library's choice).
  QStringList only = app.arguments().mid(1);
  for (const QString& arg : QStringList(only))
    if (arg.startsWith("--segment-frames=")) {
      EncoderTesting::SetSegmentFrames(arg.section('=', 1).toInt());
      only.removeAll(arg);
    }
  QStringList ratios;
  bool allOk = true;
  for (const Target& t : kTargets) {
    if (!only.isEmpty() && !only.contains(t.name)) continue;
    const QString ours = work.filePath(QString("ours_") + t.name + t.extension);
    const QString theirs = work.filePath(QString("ffmpeg_") + t.name + t.extension);
    bool okOurs = false, okTheirs = false;
    // Warm the file cache so neither run pays for the first read.
    RunProgram("ffprobe", {"-v", "error", source});
    // Best of three runs each, so that other load on the machine weighs less.
    double ourTime = 1e9, theirTime = 1e9;
    for (int run = 0; run < 3; ++run) {
      ourTime = std::min(ourTime, EncodeWithLibrary(t, source.toStdString(), ours.toStdString(), &okOurs));
      theirTime = std::min(theirTime, EncodeWithCommandLine(t, source, theirs, &okTheirs));
    }
    const double ourPsnr = okOurs ? Psnr(t, ours, source) : 0;
    const double theirPsnr = okTheirs ? Psnr(t, theirs, source) : 0;
    const bool accepted = okOurs && Accepted(t, ours, work.path());
    const double ratio = ourTime > 0 ? theirTime / ourTime : 0;
    std::printf("%-4s ours %6.2f s %5.1f MB  ffmpeg %6.2f s %5.1f MB  speedup %5.2f  PSNR ours %6.2f dB  ffmpeg %6.2f dB"
                "  (%+.2f)  %s\n",
                t.name, ourTime, QFileInfo(ours).size() / 1e6, theirTime, QFileInfo(theirs).size() / 1e6, ratio, ourPsnr,
                theirPsnr, ourPsnr - theirPsnr,
                accepted ? (QString(t.name) == "dvd" ? "dvdauthor ok" : "vcdxbuild ok") : "NOT ACCEPTED");
    std::fflush(stdout);
    allOk = allOk && okOurs && okTheirs && accepted;
    ratios << QStringLiteral("%1=%2").arg(t.name).arg(ratio, 0, 'f', 2);
  }
  std::printf("speedup %s\n", ratios.join(' ').toUtf8().constData());
  return allOk ? 0 : 1;
}
