/*
 * Authors DVD-Video folders for tests by running ffmpeg for a clip and dvdauthor twice, first for
 * the titles and then for the table of contents. The helpers hand on an empty text as the sign of
 * failure, so a chain stops at the first step that fails. The fixture keeps its temporary folder
 * and the disc path in static pointers, filled before a suite's first test and cleared after its
 * last.
 */
#include "tests/platform/burner/DvdVideoFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

QString RunProgram(const QString& program, const QStringList& arguments, QString* error,
                   const QStringList& extraEnvironment) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Split at the first equals sign alone: "A=b=c" sets A to "b=c".
  for (const QString& entry : extraEnvironment)
    environment.insert(entry.section('=', 0, 0), entry.section('=', 1));
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  if (!process.waitForStarted(30000) || !process.waitForFinished(120000)) {
    if (error) *error = program + ": " + process.errorString();
    return {};
  }
  QString output = QString::fromLocal8Bit(process.readAllStandardOutput());
  // The exit code means something only after a normal exit, so a crash is tested first.
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    if (error)
      *error = program + " failed: " + QString::fromLocal8Bit(process.readAllStandardError());
    return {};
  }
  // A run that succeeds silently answers one space, because callers read an empty text as failure.
  return output.isEmpty() ? QString(" ") : output;
}

QString MakeDvdVideoFolder(const QString& folder, QString* error) {
  QDir().mkpath(folder);
  const QString clip = QDir(folder).filePath("a.mpg");
  const QString disc = QDir(folder).filePath("disc");
  const QStringList pal{"VIDEO_FORMAT=PAL"};
  if (RunProgram("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "testsrc=size=720x576:rate=25", "-f", "lavfi", "-i", "sine", "-t", "2",
                            "-target", "pal-dvd", clip},
                 error).isEmpty())
    return {};
  if (RunProgram("dvdauthor", {"-o", disc, "-t", clip}, error, pal).isEmpty()) return {};
  // The table of contents is built from the title sets already in the folder, so this run must
  // come second.
  if (RunProgram("dvdauthor", {"-o", disc, "-T"}, error, pal).isEmpty()) return {};
  return disc;
}

QString MakeLargeDvdVideoFolder(const QString& folder, int megabytes, QString* error) {
  QDir().mkpath(folder);
  const QString clip = QDir(folder).filePath("noise.mpg");
  const QString disc = QDir(folder).filePath("disc");
  // Noise keeps the encoder at its rate: about 10 MB in 10 s.
  if (RunProgram("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "testsrc=size=720x576:rate=25,noise=alls=100:allf=t", "-f", "lavfi", "-i",
                            "sine", "-t", "10", "-target", "pal-dvd", "-b:v", "8000k", clip},
                 error).isEmpty())
    return {};
  const qint64 clipBytes = QFileInfo(clip).size();
  // A size of 0 would keep the loop below from ever ending.
  if (clipBytes <= 0) return {};
  // dvdauthor takes one file once: each copy is a link of its own name.
  QStringList arguments{"-o", disc, "-t"};
  // Adds links until their sizes reach the request: with a clip of exactly 10 MB, 25 MB takes
  // three. Widening to qint64 comes first, as the product overflows an int from 2048 MB on.
  for (qint64 total = 0; total < qint64(megabytes) * 1024 * 1024; total += clipBytes) {
    // The list starts with three entries and grows by one a round, so the names are noise3.mpg,
    // noise4.mpg and so on, without repeats.
    const QString copy = QDir(folder).filePath(QString("noise%1.mpg").arg(arguments.size()));
    QFile::link(clip, copy);
    arguments << copy;
  }
  const QStringList pal{"VIDEO_FORMAT=PAL"};
  if (RunProgram("dvdauthor", arguments, error, pal).isEmpty()) return {};
  if (RunProgram("dvdauthor", {"-o", disc, "-T"}, error, pal).isEmpty()) return {};
  return disc;
}

QTemporaryDir* DvdVideoFolderTest::work = nullptr;
QString* DvdVideoFolderTest::disc = nullptr;

void DvdVideoFolderTest::SetUpTestSuite() {
  work = new QTemporaryDir;
  QString error;
  disc = new QString(MakeDvdVideoFolder(work->filePath("dvd"), &error));
  ASSERT_FALSE(disc->isEmpty()) << error.toStdString();
}

void DvdVideoFolderTest::TearDownTestSuite() {
  delete disc;
  delete work;
  // A derived fixture is a suite of its own and fills these same pointers again.
  disc = nullptr;
  work = nullptr;
}
