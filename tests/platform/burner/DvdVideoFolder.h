#pragma once
// A small authored DVD-Video folder for burn tests: 2 s of PAL test pattern and tone.

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

// Authors into folder (made if missing); answers the folder holding VIDEO_TS, or an empty text
// with *error filled.
QString MakeDvdVideoFolder(const QString& folder, QString* error);

// A DVD-Video folder holding at least megabytes of video in one title (one 10 s clip played
// over and over), made in folder; answers the folder holding VIDEO_TS like MakeDvdVideoFolder.
QString MakeLargeDvdVideoFolder(const QString& folder, int megabytes, QString* error);

// Runs a program with an argument vector; answers its standard output, or an empty text with
// *error filled when it does not start or exits with a failure.
QString RunProgram(const QString& program, const QStringList& arguments, QString* error,
                   const QStringList& extraEnvironment = {});

// A suite whose tests share one authored folder (made once per suite) in a temporary folder.
class DvdVideoFolderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  static QString path(const QString& name) { return work->filePath(name); }

  static QTemporaryDir* work;
  static QString* disc;  // the folder holding VIDEO_TS
};
