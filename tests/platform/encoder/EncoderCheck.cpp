/*
 * Builds job records, runs the encoder to its answer, and has outside programs judge the result. A
 * test takes a record from ParamsFor, passes it to RunJob, which adds the file names and the
 * window, and then hands the output path to the probing, decoding and authoring helpers. Those
 * start a program through RunProgram and reduce its exit code and output to a plain value. The
 * authoring checks work in temporary folders of their own, so nothing they write lands beside the
 * encoded file.
 */
#include "tests/platform/encoder/EncoderCheck.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

// File names and the notification window are left for RunJob to fill in. PAL and NTSC differ here
// only in height and frame rate.
EncoderParams ParamsFor(Disc disc, int aspect) {
  EncoderParams p;
  const bool pal = IsPal(disc);
  switch (disc) {
    case Disc::DvdPal:
    case Disc::DvdNtsc:
      // AudioFormat 3 goes with the ac3 track that the target tests expect on DVD, and 1 with the
      // mp2 track of the other discs.
      p.AudioSampleRate = 48000, p.AudioBitrate = 192, p.AudioFormat = 3, p.MpegVersion = 2;
      p.Width = 720, p.Height = pal ? 576 : 480, p.VideoBitrate = 6000000;
      break;
    case Disc::SvcdPal:
    case Disc::SvcdNtsc:
      p.AudioSampleRate = 44100, p.AudioBitrate = 224, p.AudioFormat = 1, p.MpegVersion = 2;
      p.Width = 480, p.Height = pal ? 576 : 480, p.VideoBitrate = 2040000;
      break;
    case Disc::VcdPal:
    case Disc::VcdNtsc:
      p.AudioSampleRate = 44100, p.AudioBitrate = 224, p.AudioFormat = 1, p.MpegVersion = 1;
      p.Width = 352, p.Height = pal ? 288 : 240, p.VideoBitrate = 1150000;
      break;
  }
  p.FrameRate = pal ? 25.0f : 29.97f;
  p.AspectRatio = aspect;
  p.EncoderOption = 18;
  return p;
}

bool IsPal(Disc disc) { return disc == Disc::DvdPal || disc == Disc::SvcdPal || disc == Disc::VcdPal; }
bool IsDvd(Disc disc) { return disc == Disc::DvdPal || disc == Disc::DvdNtsc; }

JobResult RunJob(const EncoderParams& params, const std::string& input, const std::string& output, double start,
                 double end, std::uint32_t threads, const std::function<void()>& onProgress, int timeoutMs) {
  // Counts the answers and keeps the code of the latest one. The handler refers to the local
  // result, so the window must not outlive this call.
  TMessageReceiver window;
  JobResult result;
  window.SetMessageHandler(WM_ENCODER_NOTIFY, [&](TMessage& m) {
    ++result.notifications;
    result.code = m.LParam;
  });
  // The record holds plain pointers to these buffers, which therefore last until the function
  // returns. The zero fill ends each copied path, so a path has to be shorter than 512 bytes.
  std::vector<char> in(512, 0), out(512, 0);
  std::copy(input.begin(), input.end(), in.begin());
  std::copy(output.begin(), output.end(), out.begin());
  EncoderParams job = params;
  job.InputFile = in.data();
  job.OutputFile = out.data();
  job.NotifyWindow = window.Handle();
  // The window, the record and the time span are all handed over before DLL_Run starts the work.
  DLL_InitEncoderDLL(window.Handle());
  DLL_CreateParam(job);
  DLL_SetStartEndTime(start, end);
  DLL_Run(threads);
  QElapsedTimer timer;
  timer.start();
  // Events are pumped here so that the notification can reach the handler while this thread waits.
  // A job that gives no answer ends the loop after timeoutMs, with notifications still at 0.
  while (result.notifications == 0 && timer.elapsed() < timeoutMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (onProgress) onProgress();
    QThread::msleep(5);
  }
  // A second answer would come right behind the first.
  QElapsedTimer late;
  late.start();
  while (late.elapsed() < 150) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return result;
}

Probe ProbeFile(const QString& path) {
  Probe probe;
  const ProcessResult r = RunProgram("ffprobe", {"-v", "error", "-of", "json", "-show_format", "-show_streams", path});
  // ok is still false here, so a file that ffprobe rejects is reported as not readable.
  if (r.exitCode != 0) return probe;
  const QJsonObject root = QJsonDocument::fromJson(r.out).object();
  probe.format = root["format"].toObject();
  for (const QJsonValue& v : root["streams"].toArray()) {
    const QJsonObject s = v.toObject();
    // Only the first stream of each kind is kept, but every audio stream is counted, so a surplus
    // track shows up.
    if (s["codec_type"] == "video" && probe.video.isEmpty()) probe.video = s;
    if (s["codec_type"] == "audio") {
      if (probe.audio.isEmpty()) probe.audio = s;
      ++probe.audioStreams;
    }
  }
  probe.ok = !probe.format.isEmpty();
  return probe;
}

std::vector<QByteArray> LumaFrames(const QString& path, int width, int height) {
  // Passthrough stops ffmpeg from repeating or dropping pictures to even out the rate, so the
  // count is that of the file itself.
  const ProcessResult r = RunProgram(
      "ffmpeg", {"-v", "error", "-i", path, "-map", "0:v:0", "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt",
                 "gray", "-"});
  std::vector<QByteArray> frames;
  // Gray has one byte per pixel, so a 720 by 576 picture takes 414720 bytes. The size must match
  // the real one or the cuts drift; an incomplete last picture is left out.
  const qsizetype size = qsizetype(width) * height;
  for (qsizetype at = 0; at + size <= r.out.size(); at += size) frames.push_back(r.out.mid(at, size));
  return frames;
}

bool DvdauthorAccepts(const QString& vob, bool pal, QString* log) {
  QTemporaryDir dir;
  const QString xml = dir.filePath("author.xml");
  QFile f(xml);
  f.open(QIODevice::WriteOnly);
  // Paths are escaped because they stand inside XML attributes.
  f.write(QStringLiteral("<dvdauthor dest=\"%1\"><vmgm/><titleset><titles><pgc><vob file=\"%2\"/></pgc></titles>"
                         "</titleset></dvdauthor>\n")
              .arg(dir.filePath("DVD").toHtmlEscaped(), vob.toHtmlEscaped())
              .toUtf8());
  // Closing flushes the text to disk before the other program opens it.
  f.close();
  const ProcessResult r = RunProgram("dvdauthor", {"-x", xml}, dir.path(),
                                     {pal ? "VIDEO_FORMAT=PAL" : "VIDEO_FORMAT=NTSC"}, 120000);
  *log = QString::fromUtf8(r.err);
  // A zero exit code is not enough: any warning or error text in the log also counts as refusal.
  return r.exitCode == 0 && !log->contains("WARN") && !log->contains("ERR");
}

bool VcdxbuildAccepts(const QString& mpg, bool svcd, QString* log) {
  QTemporaryDir dir;
  const QString xml = dir.filePath("videocd.xml");
  QFile f(xml);
  f.open(QIODevice::WriteOnly);
  f.write(QStringLiteral(
              "<?xml version=\"1.0\"?>\n"
              "<!DOCTYPE videocd PUBLIC \"-//GNU//DTD VideoCD//EN\" "
              "\"http://www.gnu.org/software/vcdimager/videocd.dtd\">\n"
              "<videocd xmlns=\"http://www.gnu.org/software/vcdimager/1.0/\" class=\"%1\" version=\"%2\">\n"
              "<info><album-id>TEST</album-id><volume-count>1</volume-count><volume-number>1</volume-number>"
              "<restriction>0</restriction></info>\n"
              "<pvd><volume-id>TEST</volume-id><system-id>CD-RTOS CD-BRIDGE</system-id></pvd>\n"
              "<sequence-items><sequence-item src=\"%3\" id=\"seq-00\"/></sequence-items>\n"
              "</videocd>\n")
              .arg(svcd ? "svcd" : "vcd", svcd ? "1.0" : "2.0", mpg.toHtmlEscaped())
              .toUtf8());
  f.close();
  // The image names are relative, so both files land in the temporary working folder and vanish
  // with it.
  const ProcessResult r = RunProgram("vcdxbuild", {"--cue-file=image.cue", "--bin-file=image.bin", xml}, dir.path(),
                                     {}, 120000);
  *log = QString::fromUtf8(r.out + r.err);
  return r.exitCode == 0 && QFileInfo(dir.filePath("image.bin")).size() > 0;
}

QByteArray FileHash(const QString& path) {
  QFile f(path);
  // An unreadable file gives an empty array, which differs from any real 20-byte hash.
  if (!f.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash h(QCryptographicHash::Sha1);
  h.addData(&f);
  return h.result();
}

QStringList OtherFiles(const QString& folder, const QStringList& known) {
  QStringList other;
  // Entries are bare names, so known has to list names and not paths. Subfolders are reported too.
  for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
    if (!known.contains(name)) other << name;
  return other;
}
