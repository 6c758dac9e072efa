// Encodes generated H.264 clips with motion, noise and sound (1080p by default) for DVD, SVCD and
// VCD PAL (and DVD PAL from 29.97 frames a second), with the encoder library through its
// command-line driver and with the ffmpeg command line at the same settings. Both run as whole
// processes in interleaved pairs; the medians give the ratio. Prints per case the wall times,
// CPU use (util = CPU time / (wall x cores)), peak memory, PSNR against the source frames each
// tool kept, the GOPs at our segment joins against their neighbours, and how our encode cut
// the clip for the cores it found, and the share of CPU time the host of this virtual machine
// took during the runs (steal); then one line with util= and peakMB= of both sides, and last
// "speedup dvd=R svcd=R vcd=R".

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <unistd.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <cstdio>
#include <vector>

#include "platform/encoder/EncoderLibrary.h"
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

extern "C" char** environ;

struct Timed {
  bool ok = false;
  double wall = 0, cpu = 0, peakMB = 0;
  double steal = 0;  // share of all CPUs' time the virtual machine's host took while it ran
};

// The time the host took from this virtual machine's CPUs so far, in clock ticks (0 on bare
// metal). A share of more than a few percent means the machine was not quiet, and a program
// that uses many cores loses more to it than one that uses few.
double StealTicks() {
  QFile f("/proc/stat");
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = f.readLine().simplified().split(' ');
  return fields.size() > 8 && fields[0] == "cpu" ? fields[8].toDouble() : 0;
}

// One whole process: wall time, CPU time of it and its children, its largest resident size.
Timed RunTimed(const QStringList& command) {
  std::vector<QByteArray> bytes;
  for (const QString& c : command) bytes.push_back(c.toUtf8());
  std::vector<char*> argv;
  for (QByteArray& b : bytes) argv.push_back(b.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const double stealBefore = StealTicks();
  QElapsedTimer timer;
  timer.start();
  pid_t pid = 0;
  Timed t;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return t;
  posix_spawn_file_actions_destroy(&actions);
  // The high-water mark of the process's resident memory, read while it runs (a spawned child
  // starts out counting its parent's pages, so its own usage report would not tell).
  int status = 0;
  struct rusage usage {};
  const QString statusFile = QStringLiteral("/proc/%1/status").arg(pid);
  // Its end is seen at once, not at the next look at its memory.
  const int exited = int(syscall(SYS_pidfd_open, pid, 0));
  for (;;) {
    QFile f(statusFile);
    if (f.open(QIODevice::ReadOnly)) {
      const QByteArray text = f.readAll();
      const qsizetype at = text.indexOf("VmHWM:");
      if (at >= 0) t.peakMB = std::max(t.peakMB, text.mid(at + 6, text.indexOf('\n', at) - at - 6).trimmed().split(' ')[0].toDouble() / 1024.0);
    }
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (done < 0) return t;
    if (exited >= 0) {
      pollfd watch{exited, POLLIN, 0};
      poll(&watch, 1, 20);
    } else {
      QThread::msleep(20);
    }
  }
  t.wall = timer.nsecsElapsed() / 1e9;
  if (exited >= 0) ::close(exited);
  t.steal = (StealTicks() - stealBefore) / double(sysconf(_SC_CLK_TCK)) / (t.wall * double(get_nprocs()));
  t.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  t.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return t;
}

QStringList LibraryCommand(const Target& t, const QString& source, const QString& output, const QString& plan) {
  return {QCoreApplication::applicationDirPath() + "/encode_cli", t.name, "pal", source, output, plan};
}

QStringList CommandLine(const Target& t, const QString& source, const QString& output) {
  return {"ffmpeg", "-nostdin", "-y", "-v", "error", "-i", source, "-target", t.ffmpegTarget,
          "-b:a", QString::number(t.audioBitrate) + "k", output};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Per output frame, the mean squared error against the source frame it was made from. Which
// source frame that is follows from each tool's own rule for dropping, repeating and delaying
// frames when the rates differ; rather than assume a rule, every output frame is compared with
// the source frames up to three away from its time, and the one it matches best is taken as its
// own (the source moves and is grainy, so a wrong frame is far off). At equal rates each frame
// is compared with the source frame of its own time only.
std::vector<double> FrameErrors(const Target& t, const QString& encoded, const QString& source, bool sameRate) {
  std::vector<double> best;
  for (int shift = sameRate ? 0 : -3; shift <= (sameRate ? 0 : 3); ++shift) {
    const QString graph = QStringLiteral("[0:v]setpts=PTS-STARTPTS[a];[1:v]setpts=PTS-STARTPTS+(%3)/FRAME_RATE/TB,"
                                         "fps=25:start_time=0,scale=%1:%2:flags=bicubic[b];[a][b]psnr=stats_file=-")
                              .arg(t.width)
                              .arg(t.height)
                              .arg(shift);
    const ProcessResult r = RunProgram(
        "ffmpeg", {"-nostdin", "-v", "error", "-i", encoded, "-i", source, "-lavfi", graph, "-f", "null", "-"}, {},
        {}, 600000);
    const QRegularExpression mse("n:(\\d+) mse_avg:([0-9.]+)");
    for (const QString& line : QString::fromUtf8(r.out).split('\n')) {
      const QRegularExpressionMatch m = mse.match(line);
      if (!m.hasMatch()) continue;
      const size_t n = m.captured(1).toULongLong() - 1;
      const double e = m.captured(2).toDouble();
      if (best.size() <= n) best.resize(n + 1, 1e30);
      best[n] = std::min(best[n], e);
    }
  }
  return best;
}

double PsnrOf(double mse) { return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99.0; }

double AveragePsnr(const std::vector<double>& errors) {
  double sum = 0;
  for (double e : errors) sum += e;
  return errors.empty() ? 0 : PsnrOf(sum / double(errors.size()));
}

// The segment joins from the plan file encode_cli writes, and how many of them open a GOP more
// than 1 dB below the two GOPs before the join and the two after it.
struct Joins {
  int count = 0, dips = 0;
  QString worst;
};
Joins CheckJoins(const QString& planFile, const std::vector<double>& errors, size_t gop) {
  Joins j;
  QFile f(planFile);
  if (!f.open(QIODevice::ReadOnly)) return j;
  const QStringList words = QString::fromUtf8(f.readAll()).simplified().split(' ');
  const qsizetype at = words.indexOf("starts");
  std::vector<size_t> starts;
  for (qsizetype i = at + 1; at >= 0 && i < words.size(); ++i) starts.push_back(words[i].toULongLong());
  starts.push_back(errors.size());
  double worstDrop = -1e9;
  // The PSNR of the GOP-long stretch from a frame on. One I-frame alone swings by more than a dB
  // from the next within a single encode of a noisy clip; a fault at a join lasts a GOP.
  auto stretch = [&](size_t from) {
    return AveragePsnr(std::vector<double>(errors.begin() + long(from), errors.begin() + long(from + gop)));
  };
  for (size_t k = 1; k + 1 < starts.size(); ++k) {
    const size_t join = starts[k];
    if (join < 2 * gop || join + 3 * gop > errors.size()) continue;
    ++j.count;
    const double around =
        (stretch(join - 2 * gop) + stretch(join - gop) + stretch(join + gop) + stretch(join + 2 * gop)) / 4;
    const double drop = around - stretch(join);
    if (drop > 1.0) ++j.dips;
    if (drop > worstDrop) worstDrop = drop, j.worst = QStringLiteral("%1:%2").arg(join).arg(-drop, 0, 'f', 2);
  }
  return j;
}

QString PlanText(const QString& planFile) {
  QFile f(planFile);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QStringList w = QString::fromUtf8(f.readAll()).simplified().split(' ');
  // "cores C workers W threads T starts ..."
  return w.size() >= 6 ? QStringLiteral("%1 cores: %2 x %3").arg(w[1], w[3], w[5]) : QString();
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

bool MakeSource(const QString& path, int height, int rateNum, int rateDen, double seconds) {
  ClipSpec clip;
  clip.container = "mp4";
  clip.videoCodec = "libx264";
  clip.width = height * 16 / 9;
  clip.height = height;
  clip.rateNum = rateNum;
  clip.rateDen = rateDen;
  clip.seconds = seconds;
  clip.keyInterval = 250;
  clip.videoBitrate = height >= 1080 ? 8000000 : 4000000;
  clip.noise = 6;  // a moving picture with grain, as a camera gives
  clip.audioChannels = 2;
  clip.audioCodec = "aac";
  std::string why;
  if (!MakeClip(path.toStdString(), clip, &why)) {
    std::fprintf(stderr, "cannot make the source clip: %s\n", why.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (!EncoderAvailable("libx264")) {
    std::fprintf(stderr, "the bench needs FFmpeg's libx264 encoder for its source clip\n");
    return 1;
  }
  // Targets named on the command line (dvd, svcd, vcd, dvd29) run alone; none runs all.
  // --seconds=N sets the clip length (30), --height=N the source's (1080; 720 for a 1280x720
  // clip), --pairs=N the interleaved pairs (3); --sources=DIR keeps the made clips there and
  // uses them again on the next run.
  QStringList only = app.arguments().mid(1);
  double seconds = 30;
  int pairs = 3, height = 1080;
  QString keep;
  for (const QString& arg : QStringList(only)) {
    if (arg.startsWith("--seconds=")) seconds = arg.section('=', 1).toDouble(), only.removeAll(arg);
    if (arg.startsWith("--height=")) height = std::max(144, arg.section('=', 1).toInt() & ~1), only.removeAll(arg);
    if (arg.startsWith("--pairs=")) pairs = std::max(1, arg.section('=', 1).toInt()), only.removeAll(arg);
    if (arg.startsWith("--sources=")) keep = arg.section('=', 1), only.removeAll(arg);
  }
  QTemporaryDir work;
  const QString sources = keep.isEmpty() ? work.path() : keep;
  QDir().mkpath(sources);
  const QString tag = QStringLiteral("%1p_%2s").arg(height).arg(seconds);
  const QString source = sources + "/source_25_" + tag + ".mp4";
  const QString ntsc = sources + "/source_2997_" + tag + ".mp4";
  std::printf("making %.0f s %dp H.264 clips with motion, grain and sound (25 and 29.97 frames/s) ...\n", seconds,
              height);
  std::fflush(stdout);
  for (const auto& [path, num, den] : {std::tuple{source, 25, 1}, std::tuple{ntsc, 30000, 1001}})
    if (!QFileInfo::exists(path) && !MakeSource(path, height, num, den, seconds)) return 1;
  cpu_set_t set;
  sched_getaffinity(0, sizeof set, &set);
  const int cores = CPU_COUNT(&set);
  double load[3] = {};
  getloadavg(load, 3);
  std::printf("cores: %d  load average: %.1f %.1f %.1f\n", cores, load[0], load[1], load[2]);

  struct Case {
    const char* name;
    const Target* target;
    QString source;
  };
  const std::vector<Case> cases = {{"dvd", &kTargets[0], source},
                                   {"svcd", &kTargets[1], source},
                                   {"vcd", &kTargets[2], source},
                                   {"dvd29", &kTargets[0], ntsc}};
  QStringList ratios, usage;
  double worstSteal = 0;
  bool allOk = true;
  for (const Case& c : cases) {
    if (!only.isEmpty() && !only.contains(c.name)) continue;
    const Target& t = *c.target;
    const QString ours = work.filePath(QString("ours_") + c.name + t.extension);
    const QString theirs = work.filePath(QString("ffmpeg_") + c.name + t.extension);
    const QString plan = work.filePath(QString("plan_") + c.name + ".txt");
    // Warm the file cache so neither run pays for the first read.
    RunProgram("ffprobe", {"-v", "error", c.source});
    std::vector<double> ourWall, theirWall, ourCpu, theirCpu, steal;
    double ourPeak = 0, theirPeak = 0;
    bool okOurs = true, okTheirs = true;
    for (int run = 0; run < pairs; ++run) {
      // Each writes a new file, as a user's run does: replacing one makes the file system write
      // the new one out at once.
      QFile::remove(ours), QFile::remove(theirs);
      const Timed a = RunTimed(LibraryCommand(t, c.source, ours, plan));
      const Timed b = RunTimed(CommandLine(t, c.source, theirs));
      okOurs = okOurs && a.ok;
      okTheirs = okTheirs && b.ok;
      steal.push_back(a.steal), steal.push_back(b.steal);
      ourWall.push_back(a.wall), ourCpu.push_back(a.cpu), ourPeak = std::max(ourPeak, a.peakMB);
      theirWall.push_back(b.wall), theirCpu.push_back(b.cpu), theirPeak = std::max(theirPeak, b.peakMB);
    }
    const double ourTime = Median(ourWall), theirTime = Median(theirWall);
    const double ourUtil = Median(ourCpu) / (ourTime * cores), theirUtil = Median(theirCpu) / (theirTime * cores);
    const bool sameRate = QString(c.name) != "dvd29";
    const std::vector<double> ourErrors = okOurs ? FrameErrors(t, ours, c.source, sameRate) : std::vector<double>{};
    const double ourPsnr = AveragePsnr(ourErrors);
    const double theirPsnr = okTheirs ? AveragePsnr(FrameErrors(t, theirs, c.source, sameRate)) : 0;
    const Joins joins = CheckJoins(plan, ourErrors, 15);
    const bool accepted = okOurs && Accepted(t, ours, work.path());
    const double ratio = ourTime > 0 ? theirTime / ourTime : 0;
    std::printf("%-5s ours %6.2f s %5.1f MB util %.2f peak %5.0f MB  ffmpeg %6.2f s util %.2f peak %5.0f MB  speedup %5.2f"
                "  PSNR ours %6.2f dB ffmpeg %6.2f dB (%+.2f)  %s  joins %d, %d below 1 dB (worst %s)  [%s]  steal %.0f %%\n",
                c.name, ourTime, QFileInfo(ours).size() / 1e6, ourUtil, ourPeak, theirTime, theirUtil, theirPeak, ratio,
                ourPsnr, theirPsnr, ourPsnr - theirPsnr,
                accepted ? (QString(t.name) == "dvd" ? "dvdauthor ok" : "vcdxbuild ok") : "NOT ACCEPTED", joins.count,
                joins.dips, joins.worst.isEmpty() ? "-" : joins.worst.toUtf8().constData(),
                PlanText(plan).toUtf8().constData(), 100 * Median(steal));
    worstSteal = std::max(worstSteal, Median(steal));
    std::fflush(stdout);
    allOk = allOk && okOurs && okTheirs && accepted && joins.dips == 0;
    usage << QStringLiteral("%1:ours=%2/ffmpeg=%3").arg(c.name).arg(ourUtil, 0, 'f', 2).arg(theirUtil, 0, 'f', 2);
    usage << QStringLiteral("%1:ours=%2MB/ffmpeg=%3MB").arg(c.name).arg(ourPeak, 0, 'f', 0).arg(theirPeak, 0, 'f', 0);
    if (QString(c.name) != "dvd29") ratios << QStringLiteral("%1=%2").arg(c.name).arg(ratio, 0, 'f', 2);
  }
  if (worstSteal > 0.03)
    std::printf("not a quiet machine: the host took up to %.0f %% of the CPUs' time during a case, which slows "
                "the encode that uses many cores more than the one that uses few\n",
                100 * worstSteal);
  QStringList utilParts, peakParts;
  for (int i = 0; i + 1 < usage.size(); i += 2) utilParts << usage[i], peakParts << usage[i + 1];
  std::printf("util= %s  peakMB= %s\n", utilParts.join(' ').toUtf8().constData(), peakParts.join(' ').toUtf8().constData());
  std::printf("speedup %s\n", ratios.join(' ').toUtf8().constData());
  return allOk ? 0 : 1;
}
