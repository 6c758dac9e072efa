/*
 * Runs the process-wide run log through its free functions and checks the text files it leaves
 * under Logs in the data folder. KELVARO_DATA_DIR points at a fresh temporary folder for every
 * test, so file names and counts start from nothing. The usual path is to begin a run, write to
 * it, end it and read the file back split at line breaks.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <thread>
#include <vector>

#include "platform/win/RunLog.h"
#include "tests/fixtures/main/ScopedEnvironment.h"

namespace {

class RunLogTest : public ::testing::Test {
 protected:
  // Ends a run that a failed ASSERT left open, so it cannot reach the next test. The body runs
  // before the members go, while the data folder still exists.
  ~RunLogTest() override { EndRunLog(); }
  QStringList Logs() const {
    return QDir(Data(QStringLiteral("Logs"))).entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name);
  }
  QString Text(const QString& file) const {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

  // Must stay declared before DataEnv, whose initialiser reads its path.
  TestFolder Data;
  ScopedEnv DataEnv{"KELVARO_DATA_DIR", Data.Path()};
};

TEST_F(RunLogTest, ARunWritesItsCommandsOutputAndEndsIntoItsOwnFile) {
  const QString file = BeginRunLog(QStringLiteral("DVD disc"));
  ASSERT_FALSE(file.isEmpty());
  EXPECT_TRUE(file.startsWith(Data(QStringLiteral("Logs/run-"))));
  EXPECT_TRUE(file.endsWith(QStringLiteral("-DVD_disc.log")));
  // Each argument needs different quoting: -x stays bare, the path with a space gets single
  // quotes, it's becomes 'it'\''s' and the empty string becomes ''.
  RunLogCommand(QStringLiteral("/usr/bin/dvdauthor"),
                {QStringLiteral("-x"), Data(QStringLiteral("RES/Author file.xml")), QStringLiteral("it's"), QString()},
                {QStringLiteral("VIDEO_FORMAT=PAL")});
  RunLogWrite(QStringLiteral("WARN: first line\nsecond line"));
  RunLogEnd(QStringLiteral("/usr/bin/dvdauthor"), QStringLiteral("exit code 1"));
  EndRunLog();
  EXPECT_EQ(RunLogFile(), file);  // still named after the run ended
  const QStringList lines = Text(file).split(QLatin1Char('\n'));
  ASSERT_GE(lines.size(), 5);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("== "))) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" DVD disc")));
  // The end line carries the program's name without its folder. The last empty entry is what split
  // leaves after the final line break.
  EXPECT_EQ(lines.mid(1), (QStringList{QStringLiteral("$ VIDEO_FORMAT=PAL /usr/bin/dvdauthor -x '") +
                                           Data(QStringLiteral("RES/Author file.xml")) + QStringLiteral("' 'it'\\''s' ''"),
                                       "WARN: first line", "second line", "= dvdauthor: exit code 1", ""}));
}

TEST_F(RunLogTest, WritesWithoutARunGoIntoALogOfTheirOwn) {
  EndRunLog();
  RunLogWrite(QStringLiteral("spumux said this"));
  ASSERT_EQ(Logs().size(), 1u);
  EXPECT_TRUE(Logs()[0].endsWith(QStringLiteral("-tools.log")));
  EXPECT_TRUE(Text(RunLogFile()).endsWith(QStringLiteral("spumux said this\n")));

  // A data folder of its own gets a log of its own.
  TestFolder other;
  ScopedEnv otherEnv("KELVARO_DATA_DIR", other.Path());
  RunLogWrite(QStringLiteral("elsewhere"));
  EXPECT_TRUE(RunLogFile().startsWith(other.Path()));
}

TEST_F(RunLogTest, OnlyTheNewestRunsAreKept) {
  QStringList files;
  // Three runs too many are begun, so the first three files must go. Comparing with the
  // name-sorted listing also requires that names sort in starting order, even for runs begun in
  // quick succession.
  for (int i = 0; i < KeptRunLogs + 3; ++i) files << QFileInfo(BeginRunLog(QStringLiteral("run%1").arg(i))).fileName();
  EndRunLog();
  EXPECT_EQ(Logs(), files.mid(3));
}

TEST_F(RunLogTest, LinesFromManyThreadsStayWhole) {
  const QString file = BeginRunLog(QStringLiteral("threads"));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) RunLogWrite(QStringLiteral("thread %1 line %2 ").arg(t).arg(i) + QString(40, QLatin1Char('x')));
    });
  for (std::thread& t : threads) t.join();
  EndRunLog();
  const QStringList lines = Text(file).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  // One heading line plus 4 * 200 written lines makes 801; a torn or merged line would change the
  // count or lose its tail of 40 x.
  ASSERT_EQ(lines.size(), 1 + 4 * 200);
  for (const QString& line : lines.mid(1)) EXPECT_TRUE(line.endsWith(QString(40, QLatin1Char('x')))) << line.toStdString();
}

}  // namespace
