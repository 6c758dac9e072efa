/*
 * Gives each test a fresh simulator and a drive layer in its starting state, and makes the disc
 * images and the waiting that burner tests need. A test adds drives first and then brings a device
 * up, because the scan fills the list from which the first drive is selected. The layer and its
 * switches are process-wide, so they are reset on both sides of a test. Images come from external
 * programs or are computed here. The recorder passes results between threads under one lock.
 */
#include "tests/drivelib/DrvTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <chrono>
#include <map>

#include "drivelib/DrvAspi.h"
#include "drivelib/DrvLib.h"
#include "drivelib/DrvSpti.h"

// Both layers are taken down before the switches go back to their defaults. A new process-wide
// switch that a test can change belongs in this list, or its value carries over into later tests.
void ResetDriveLayer() {
  _DeInitializeASPI();
  SPTIDeInit();
  ASPIDLLLoaded = false;
  ASPILayerName.clear();
  TryInternalASPIFirst = false;
  CloseFH = true;
  GlobalReadyPollQuirk = false;
  GenerateLogs = false;
  MediumIs = 0;
  AbortWrite = false;
}

void SimTest::SetUp() {
  ResetDriveLayer();
  Scope = std::make_unique<mmcsim::SimulatorScope>();
}

void SimTest::TearDown() {
  // The layer goes down while the simulator it was brought up on still exists; the other order
  // would leave it closing drives that are gone.
  ResetDriveLayer();
  Scope.reset();
}

mmcsim::SimDrive& SimTest::AddDrive(mmcsim::Medium medium, mmcsim::DriveConfig config) {
  return Scope->Sim->AddDrive(std::move(config), medium);
}

void SimTest::Restart() {
  ResetDriveLayer();
  // The old simulator is destroyed before the new one is built. A plain assignment would build the
  // new one first, and both would exist for a moment. References returned by AddDrive are dead
  // from here on.
  Scope.reset();
  Scope = std::make_unique<mmcsim::SimulatorScope>();
}

bool SimTest::BringUp(TSCSIDevice& device) {
  if (!device.InitializeASPI(true, QString())) return false;
  if (device.Devices.isEmpty()) return false;
  device.SetDeviceID(device.Devices.first());
  // 254 is the adapter number of a device with nothing selected, so this catches a first list line
  // that did not lead to a drive.
  return device.HaId != 254;
}

bool RunProgram(const QString& program, const QStringList& args, const QString& folder, QString* output) {
  QProcess p;
  p.setWorkingDirectory(folder);
  p.start(program, args);
  // A program that does not start or runs past two minutes gives false with output untouched and
  // no test failure recorded. A bad exit does record one, and output is filled by then.
  if (!p.waitForFinished(120000)) return false;
  const QString all = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
  if (output) *output = all;
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << " failed: " << all.toStdString();
    return false;
  }
  return true;
}

QString WriteText(const QString& path, const QString& text) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text.toUtf8());
  return path;
}

QString WriteModeTwoImage(const QString& folder, const QString& name, int sectors) {
  QByteArray data(qsizetype(sectors) * 2352, 0);
  for (int s = 0; s < sectors; ++s) {
    char* p = data.data() + qsizetype(s) * 2352;
    p[0] = 0;
    // The sync pattern is 00, ten times FF, 00. The closing zero at byte 11 comes from the zero
    // fill of the array.
    std::memset(p + 1, 0xFF, 10);
    // Addresses start after the two-second pause of 150 sectors: sector 0 gets 00:02:00 and sector
    // 4350 gets 01:00:00, each part in BCD, so 59 is stored as 59h.
    const int a = s + 150;
    const auto bcd = [](int v) { return char((v / 10) << 4 | (v % 10)); };
    p[12] = bcd(a / 4500);
    p[13] = bcd((a / 75) % 60);
    p[14] = bcd(a % 75);
    p[15] = 2;
    // The pattern shifts by 7 from one sector to the next, so a misplaced sector shows; it repeats
    // after 256 sectors. No checksums are computed.
    for (int i = 16; i < 2352; ++i) p[i] = char((s * 7 + i) & 0xFF);
  }
  const QString path = folder + QLatin1Char('/') + name;
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(data);
  return path;
}

const VideoCdImage& MadeVideoCd(bool svcd, int clips) {
  static QTemporaryDir dir;
  static std::map<std::pair<bool, int>, VideoCdImage> images;
  // The lookup creates an empty entry on first use, and a filled Cue marks it as made. References
  // into a std::map stay valid when further kinds are added.
  VideoCdImage& image = images[{svcd, clips}];
  if (!image.Cue.isEmpty()) return image;
  const QString base = QStringLiteral("%1%2").arg(svcd ? QStringLiteral("svcd") : QStringLiteral("vcd")).arg(clips);
  const QString folder = dir.path();
  const QString size = svcd ? QStringLiteral("480x576") : QStringLiteral("352x288");
  QString items;
  for (int k = 0; k < clips; ++k) {
    const QString clip = QStringLiteral("%1_%2.mpg").arg(base).arg(k);
    // Clip k has its hue turned by 33k degrees and a tone of 300 + 40k Hz: clip 2 has 66 degrees
    // and 380 Hz.
    RunProgram(QStringLiteral("ffmpeg"),
               {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("testsrc=size=%1:rate=25,hue=h=%2").arg(size).arg(k * 33), QStringLiteral("-f"),
                QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=%1").arg(300 + 40 * k),
                QStringLiteral("-t"), QStringLiteral("2"), QStringLiteral("-target"),
                svcd ? QStringLiteral("pal-svcd") : QStringLiteral("pal-vcd"), clip},
               folder);
    items += QStringLiteral("<sequence-item src=\"%1\" id=\"seq-%2\"/>").arg(clip).arg(k);
  }
  const QString xml = QStringLiteral(
                          "<?xml version=\"1.0\"?>\n"
                          "<!DOCTYPE videocd PUBLIC \"-//GNU//DTD VideoCD//EN\" \"http://www.gnu.org/software/vcdimager/videocd.dtd\">\n"
                          "<videocd xmlns=\"http://www.gnu.org/software/vcdimager/1.0/\" class=\"%1\" version=\"%2\">\n"
                          "  <info><album-id>TEST</album-id><volume-count>1</volume-count><volume-number>1</volume-number>"
                          "<restriction>0</restriction></info>\n"
                          "  <pvd><volume-id>TEST</volume-id><system-id>CD-RTOS CD-BRIDGE</system-id></pvd>\n"
                          "  <sequence-items>%3</sequence-items>\n"
                          "</videocd>\n")
                          .arg(svcd ? QStringLiteral("svcd") : QStringLiteral("vcd"),
                               svcd ? QStringLiteral("1.0") : QStringLiteral("2.0"), items);
  WriteText(folder + QLatin1Char('/') + base + QStringLiteral(".xml"), xml);
  RunProgram(QStringLiteral("vcdxbuild"),
             {QStringLiteral("-c"), base + QStringLiteral(".cue"), QStringLiteral("-b"), base + QStringLiteral(".bin"),
              base + QStringLiteral(".xml")},
             folder);
  image.Cue = folder + QLatin1Char('/') + base + QStringLiteral(".cue");
  image.Bin = folder + QLatin1Char('/') + base + QStringLiteral(".bin");
  QFile bin(image.Bin);
  if (bin.open(QIODevice::ReadOnly)) image.Data = bin.readAll();
  return image;
}

void WriteDoneRecorder::Attach(TCueBurner& burner) {
  // The handler keeps a pointer to this recorder, which must therefore outlive the burner's calls.
  burner.OnWriteDone = [this](TCueBurner*, const QString& error) {
    {
      std::lock_guard lock(Lock);
      Errors << error;
    }
    Done.notify_all();
  };
}

bool WriteDoneRecorder::WaitFor(int ms) {
  std::unique_lock lock(Lock);
  // The condition is checked before waiting, so a call that came earlier is not missed. False
  // means that none came in time.
  return Done.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !Errors.isEmpty(); });
}

int WriteDoneRecorder::Count() {
  std::lock_guard lock(Lock);
  return static_cast<int>(Errors.size());
}

QString WriteDoneRecorder::Error() {
  std::lock_guard lock(Lock);
  return Errors.isEmpty() ? QStringLiteral("<none>") : Errors.first();
}
