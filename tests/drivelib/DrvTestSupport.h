#pragma once
// What the drive library's tests share: a simulator in place of the drives with the library's
// layer taken down around each test, and disc images made at test time.

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <condition_variable>
#include <mutex>

#include "drivelib/DrvCueBurner.h"
#include "tests/fixtures/mmcsim/MmcSimulator.h"

// Takes whatever layer a test left active down, and the process-wide switches back to their start.
void ResetDriveLayer();

class SimTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A drive in the simulator, then the internal layer brought up over it.
  mmcsim::SimDrive& AddDrive(mmcsim::Medium medium = mmcsim::Medium::BlankCdR, mmcsim::DriveConfig config = {});
  bool BringUp(TSCSIDevice& device);
  // A fresh simulator with no drives, for the next row of a table.
  void Restart();
  std::unique_ptr<mmcsim::SimulatorScope> Scope;
};

// A cue/bin made by vcdxbuild from clips of two seconds, each with its own picture and tone;
// made once per kind and count in a test program.
struct VideoCdImage {
  QString Cue;
  QString Bin;
  QByteArray Data;  // the .bin
};
const VideoCdImage& MadeVideoCd(bool svcd, int clips = 1);

// A file of n sectors whose every sector is a mode 2 sector with its own address and a pattern.
QString WriteModeTwoImage(const QString& folder, const QString& name, int sectors);
QString WriteText(const QString& path, const QString& text);

// Collects OnWriteDone calls and lets a test wait for the first.
struct WriteDoneRecorder {
  void Attach(TCueBurner& burner);
  bool WaitFor(int ms = 60000);
  int Count();
  QString Error();

  std::mutex Lock;
  std::condition_variable Done;
  QStringList Errors;
};

// Runs a program with an argument vector; the exit status and error output decide.
bool RunProgram(const QString& program, const QStringList& args, const QString& folder, QString* output = nullptr);
