// Disc-At-Once write speed: a 700 MB Video CD image through the cue reader, the read-ahead
// cache and the writer thread into the simulated writer, which takes data as fast as it comes.
// Last line: "throughput MBps=X x52=Y" (Y: times the image bytes a 52x writer takes, 52 x 75
// sectors of 2352 bytes a second = 9.17 MB/s).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "drivelib/DrvCueBurner.h"
#include "tests/fixtures/mmcsim/MmcSimulator.h"

namespace {

// 312076 x 2352 = 734,002,752 bytes, the most whole sectors that fit in 734,003,200.
constexpr int kSectors = 312076;  // 700 MiB of 2352-byte sectors
constexpr double k52xMBps = 52.0 * 75 * 2352 / 1e6;

bool WriteImage(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const int chunk = 448;  // sectors per write
  std::vector<char> buffer(std::size_t(chunk) * 2352);
  for (int s = 0; s < kSectors; s += chunk) {
    // 696 full chunks cover 311,808 sectors, so the last pass writes the remaining 268.
    const int n = std::min(chunk, kSectors - s);
    for (int i = 0; i < n; ++i) {
      char* p = buffer.data() + std::size_t(i) * 2352;
      // Sector headers count from 00:02:00, 150 sectors ahead of the image. The first sector gets
      // minute 0, second 2, frame 0; the last one 312225 / 4500 = minute 69, which still fits two
      // BCD digits.
      const int a = s + i + 150;
      const auto bcd = [](int v) { return char((v / 10) << 4 | (v % 10)); };
      p[0] = 0;
      std::memset(p + 1, 0xFF, 10);
      p[11] = 0;
      p[12] = bcd(a / 4500);
      p[13] = bcd((a / 75) % 60);
      p[14] = bcd(a % 75);
      p[15] = 2;
      // The fill byte follows the sector number, so neighbouring sectors differ.
      std::memset(p + 16, (s + i) & 0xFF, 2336);
    }
    if (f.write(buffer.data(), qint64(n) * 2352) != qint64(n) * 2352) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kelvaro-cdwrite-XXXXXX"));
  const QString bin = dir.path() + QStringLiteral("/bench.bin");
  const QString cue = dir.path() + QStringLiteral("/bench.cue");
  if (!WriteImage(bin)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(bin));
    return 1;
  }
  QFile cueFile(cue);
  if (!cueFile.open(QIODevice::WriteOnly)) return 1;
  // At 75 sectors a second track 2 begins at sector 300, and its index 01 lies 150 sectors later,
  // at 450.
  cueFile.write("FILE \"bench.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                "  TRACK 02 MODE2/2352\n    INDEX 00 00:04:00\n    INDEX 01 00:06:00\n");
  cueFile.close();

  // Declared before the burner and so destroyed after it: the simulated drive outlasts its user.
  mmcsim::SimulatorScope scope;
  mmcsim::DriveConfig config;
  config.KeepData = false;
  config.LogCommands = false;
  config.CloseMs = 0;
  config.ModelBuffer = false;  // the drive's own speed is not what is measured
  mmcsim::SimDrive& drive = scope.Sim->AddDrive(config, mmcsim::Medium::BlankCdR);

  TCueBurner burner;
  if (!burner.InitializeASPI(true, QString()) || burner.Devices.isEmpty()) {
    std::fprintf(stderr, "no simulated writer\n");
    return 1;
  }
  burner.SetDeviceID(burner.Devices.first());
  burner.WriteMethod = wmDAO;
  burner.SetCacheSize(4194304);
  burner.TestUnitReady(5000);
  if (!burner.LoadCueFile(cue)) {
    std::fprintf(stderr, "cue refused: %s\n", qPrintable(burner.CueErrorText));
    return 1;
  }

  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  QString error;
  // Set before BurnCD so that the end cannot be missed. Both values change under the lock, so
  // whoever sees finished also sees the error that belongs to it.
  burner.OnWriteDone = [&](TCueBurner*, const QString& e) {
    std::lock_guard guard(lock);
    error = e;
    finished = true;
    done.notify_all();
  };
  QElapsedTimer timer;
  // Started before BurnCD, so the time includes its preparations.
  timer.start();
  if (!burner.BurnCD()) {
    std::fprintf(stderr, "burn refused\n");
    return 1;
  }
  {
    // The predicate lets the wait return at once if the callback has already run, and ignores
    // spurious wake-ups.
    std::unique_lock guard(lock);
    done.wait(guard, [&] { return finished; });
  }
  // Taken before WaitForWriteEnd, so winding down the writer does not count.
  const double seconds = timer.nsecsElapsed() / 1e9;
  burner.WaitForWriteEnd();
  // The drive should get 2336 bytes a sector, without the 16 bytes of sync and header, and 150
  // sectors more than the image holds: 312226 x 2336 = 729,359,936.
  const std::int64_t expected = std::int64_t(kSectors + 150) * 2336;
  if (!error.isEmpty() || drive.BytesReceived() != expected || drive.DiscStatus() != 2) {
    std::fprintf(stderr, "burn failed: \"%s\", %lld of %lld bytes\n", qPrintable(error),
                 static_cast<long long>(drive.BytesReceived()), static_cast<long long>(expected));
    return 1;
  }
  // Decimal megabytes, as in k52xMBps, so the two can be divided: 91.7 MB/s prints x52=10.0.
  const double mbps = burner.TotalBytes / 1e6 / seconds;
  std::printf("image %d sectors, %lld bytes written in %.2f s, %d WRITE(10) commands\n", kSectors,
              static_cast<long long>(burner.TotalBytes), seconds, drive.AcceptedWrites());
  std::printf("throughput MBps=%.1f x52=%.1f\n", mbps, mbps / k52xMBps);
  return 0;
}
