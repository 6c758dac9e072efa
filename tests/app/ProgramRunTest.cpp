#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>

#include "tests/fixtures/main/ScopedEnvironment.h"

namespace {

// Runs the built program on the offscreen platform against a data folder of the test's own; its
// message boxes are written to a log and answered.
class ProgramRunTest : public ::testing::Test {
 protected:
  ProgramRunTest() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KELVARO_PROGRAM_DIR"), BinDir());
    env.insert(QStringLiteral("KELVARO_DATA_DIR"), Data.Path());
    env.insert(QStringLiteral("KELVARO_REGISTRY_FILE"), Data(QStringLiteral("no-registry.ini")));
    env.insert(QStringLiteral("KELVARO_MESSAGE_LOG"), Data(QStringLiteral("boxes.log")));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    Environment = env;
  }
  ~ProgramRunTest() override {
    for (QProcess* p : FRunning) {
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished();
      }
      delete p;
    }
  }

  static QString BinDir() { return qEnvironmentVariable("KELVARO_BIN_DIR"); }

  QProcess& Start(const QProcessEnvironment& env, const std::function<void()>& inChild = {}) {
    auto* p = new QProcess;
    FRunning.push_back(p);
    p->setProcessEnvironment(env);
    if (inChild) p->setChildProcessModifier(inChild);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(BinDir() + QStringLiteral("/kelvaro"), {});
    EXPECT_TRUE(p->waitForStarted());
    return *p;
  }
  QProcess& Start() { return Start(Environment); }

  // The boxes shown so far, one "type<TAB>caption<TAB>text" line each.
  QStringList Boxes() const {
    const QString log = QString::fromUtf8(Data.Read(QStringLiteral("boxes.log")));
    return log.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  bool Exists(const QString& relative) const { return QFileInfo::exists(Data(relative)); }

  static bool WaitFor(const std::function<bool()>& condition, int ms = 20000) {
    QDeadlineTimer deadline(ms);
    while (!condition()) {
      if (deadline.hasExpired()) return false;
      QThread::msleep(20);
    }
    return true;
  }
  // The program is up once start-up has emptied "RES" of the marker file.
  void WaitUntilUp(QProcess& program) {
    ASSERT_TRUE(WaitFor([&] { return !Exists(QStringLiteral("RES/marker.tmp")) || program.state() == QProcess::NotRunning; }));
    ASSERT_EQ(program.state(), QProcess::Running) << Boxes().join(QLatin1Char('\n')).toStdString();
  }

  TestFolder Data;
  QProcessEnvironment Environment;

 private:
  std::vector<QProcess*> FRunning;
};

TEST_F(ProgramRunTest, AFileNamedResShowsBothBoxesAndEndsWithAFailure) {
  Data.Write(QStringLiteral("RES"), "a file, not a folder");
  QProcess& program = Start();
  ASSERT_TRUE(program.waitForFinished(30000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_NE(program.exitCode(), 0);
  EXPECT_EQ(Boxes(), (QStringList{QStringLiteral("error\tKelvaro\tCan not create \"RES\" folder."),
                                  QStringLiteral("error\tKelvaro\tCreating application system directory error!")}));
}

TEST_F(ProgramRunTest, WorkFoldersAreEmptiedAtStartAndAtEveryNormalEnd) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
    Data.Write(QStringLiteral("RES/marker.tmp"));
    Data.Write(QStringLiteral("Snapshot/old.bmp"));
    Data.Write(QStringLiteral("RES/sub/keep.xml"));
    Data.Write(QStringLiteral("Snapshot/sub/keep.jpg"));
    QProcess& program = Start();
    WaitUntilUp(program);
    // "RES" is emptied first: the marker going says nothing yet about "Snapshot".
    EXPECT_TRUE(WaitFor([&] { return !Exists(QStringLiteral("Snapshot/old.bmp")); }));

    Data.Write(QStringLiteral("RES/Author.xml"));
    Data.Write(QStringLiteral("Snapshot/pick.jpg"));
    ::kill(static_cast<pid_t>(program.processId()), signal);
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_FALSE(Exists(QStringLiteral("RES/Author.xml")));
    EXPECT_FALSE(Exists(QStringLiteral("Snapshot/pick.jpg")));
    EXPECT_TRUE(Exists(QStringLiteral("RES/sub/keep.xml")));
    EXPECT_TRUE(Exists(QStringLiteral("Snapshot/sub/keep.jpg")));
    EXPECT_EQ(Boxes(), QStringList());
  }
}

TEST_F(ProgramRunTest, ASecondCopyOnTheSameDataFolderSaysSoAndLeavesTheFirstAlone) {
  Data.Write(QStringLiteral("RES/marker.tmp"));
  QProcess& first = Start();
  WaitUntilUp(first);
  Data.Write(QStringLiteral("RES/Menu_P.xml"));

  QProcess& second = Start();
  ASSERT_TRUE(second.waitForFinished(30000));
  EXPECT_NE(second.exitCode(), 0);
  ASSERT_EQ(Boxes().size(), 1);
  EXPECT_TRUE(Boxes()[0].startsWith(QStringLiteral("error\tKelvaro\tKelvaro is already running")));
  EXPECT_TRUE(Exists(QStringLiteral("RES/Menu_P.xml")));
  EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(ProgramRunTest, ASettingsFileThatCannotBeWrittenStartsAndSaysSettingsAreNotKept) {
  // The language choice is saved at every start: a write that cannot reach the file.
  struct Case {
    const char* what;
    std::function<void(TestFolder&)> make;
    bool unprivileged;  // run as a user the permissions hold for
  };
  const Case cases[] = {
      {"read-only file",
       [](TestFolder& d) {
         d.Write(QStringLiteral("Config.ini"), "[Config]\r\nWorking Folder=/tmp/w/\r\n; caf\xE9\n");
         ::chmod(QFile::encodeName(d(QStringLiteral("Config.ini"))).constData(), 0444);
       },
       false},
      {"a folder", [](TestFolder& d) { d.MakeFolder(QStringLiteral("Config.ini")); }, false},
      {"a FIFO", [](TestFolder& d) { ::mkfifo(QFile::encodeName(d(QStringLiteral("Config.ini"))).constData(), 0644); },
       false},
      {"read-only data folder",
       [](TestFolder& d) {
         for (const char* sub : {"RES", "Snapshot"}) {
           d.MakeFolder(QLatin1String(sub));
           ::chmod(QFile::encodeName(d(QLatin1String(sub))).constData(), 0777);
         }
         ::chmod(QFile::encodeName(d(QStringLiteral("boxes.log"))).constData(), 0666);
         ::chmod(QFile::encodeName(d(QStringLiteral("no-registry.ini"))).constData(), 0644);
         ::chmod(QFile::encodeName(d.Path()).constData(), 0555);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestFolder data;
    data.Write(QStringLiteral("no-registry.ini"), "[Software\\Orvanta\\Kelvaro]\ndeflang=English\n");
    data.Write(QStringLiteral("boxes.log"));
    data.Write(QStringLiteral("RES/marker.tmp"));
    c.make(data);
    // (A FIFO is not read here either: that would block.)
    auto config = [&] {
      return QFileInfo(data(QStringLiteral("Config.ini"))).isFile() ? data.Read(QStringLiteral("Config.ini")) : QByteArray();
    };
    const QByteArray before = config();
    QProcessEnvironment env = Environment;
    env.insert(QStringLiteral("KELVARO_DATA_DIR"), data.Path());
    env.insert(QStringLiteral("KELVARO_REGISTRY_FILE"), data(QStringLiteral("no-registry.ini")));
    env.insert(QStringLiteral("KELVARO_MESSAGE_LOG"), data(QStringLiteral("boxes.log")));
    // Permissions do not hold for root: the program then runs as nobody.
    const bool drop = c.unprivileged && ::geteuid() == 0;
    if (drop) env.insert(QStringLiteral("HOME"), data(QStringLiteral("RES")));
    QProcess& program = Start(env, drop ? std::function<void()>([] {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
    }) : std::function<void()>());
    auto boxes = [&] {
      return QString::fromUtf8(data.Read(QStringLiteral("boxes.log"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    ASSERT_TRUE(WaitFor([&] { return !boxes().isEmpty() || program.state() == QProcess::NotRunning; }));
    EXPECT_EQ(program.state(), QProcess::Running) << boxes().join('\n').toStdString();
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_TRUE(boxes()[0].startsWith(QStringLiteral("warning\tKelvaro\tThe settings file ") +
                                      data(QStringLiteral("Config.ini")) + QStringLiteral(" cannot be written.")))
        << boxes()[0].toStdString();
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(config(), before);
    EXPECT_EQ(boxes().size(), 1);
    ::chmod(QFile::encodeName(data.Path()).constData(), 0755);
  }
}

}  // namespace
