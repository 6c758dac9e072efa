/*
 * Starts the real program as a child process and judges it from outside: by its exit code, its
 * outputs, the files it leaves and the log of its message boxes. The fixture gives each test a
 * data folder and an environment pointing the program at it; a test fills the folder, starts the
 * program and waits for a visible effect. Most tests that need a running program first put a
 * marker file into "RES" and watch it vanish. The fixture owns the started processes and ends
 * those still running.
 */
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <functional>

#include "tests/fixtures/main/EndedProcess.h"
#include "tests/fixtures/main/ScopedEnvironment.h"

namespace {

// Runs the built program on the offscreen platform against a data folder of the test's own; its
// message boxes are written to a log and answered.
class ProgramRunTest : public ::testing::Test {
 protected:
  // Everything the program reads or writes is pointed into the test's own folder, and the session
  // bus address is removed, so the user's desktop session does not affect the result. Tests that
  // need other settings change a copy of Environment.
  ProgramRunTest() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KELVARO_PROGRAM_DIR"), BinDir());
    env.insert(QStringLiteral("KELVARO_DATA_DIR"), Data.Path());
    env.insert(QStringLiteral("KELVARO_REGISTRY_FILE"), Data(QStringLiteral("no-registry.ini")));
    env.insert(QStringLiteral("KELVARO_MESSAGE_LOG"), Data(QStringLiteral("boxes.log")));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // An English desktop unless a test says otherwise.
    env.remove(QStringLiteral("LC_ALL"));
    // LC_ALL and LC_MESSAGES take precedence over LANG, so both must go for the LANG set here, or
    // by a test, to decide the language.
    env.remove(QStringLiteral("LC_MESSAGES"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    Environment = env;
  }
  ~ProgramRunTest() override {
    // Runs before the members are destroyed, so no child still works in Data while that folder is
    // taken down. A test that stops early at a failed assertion therefore leaves no program
    // behind.
    for (QProcess* p : FRunning) {
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished();
      }
      delete p;
    }
  }

  // The test runner must set this variable to the folder of the built program.
  static QString BinDir() { return qEnvironmentVariable("KELVARO_BIN_DIR"); }

  QProcess& Start(const QProcessEnvironment& env, const QStringList& arguments = {},
                  QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel,
                  const std::function<void()>& inChild = {}) {
    auto* p = new QProcess;
    // Recorded before the start, so the fixture deletes the process even if starting fails. The
    // reference returned stays valid until the end of the test.
    FRunning.push_back(p);
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(channels);
    // The modifier runs in the child between fork and exec, so what it changes, such as the user
    // id, does not touch the test process.
    if (inChild) p->setChildProcessModifier(inChild);
    p->start(BinDir() + QStringLiteral("/kelvaro"), arguments);
    EXPECT_TRUE(p->waitForStarted());
    return *p;
  }
  QProcess& Start() { return Start(Environment); }

  // The boxes shown so far, one "type<TAB>caption<TAB>text" line each.
  QStringList Boxes() const {
    const QString log = QString::fromUtf8(Data.Read(QStringLiteral("boxes.log")));
    // Skipping empty parts drops the piece after the last line end, so the size of the list is the
    // number of boxes.
    return log.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  bool Exists(const QString& relative) const { return QFileInfo::exists(Data(relative)); }

  static bool WaitFor(const std::function<bool()>& condition, int ms = 20000) {
    QDeadlineTimer deadline(ms);
    // The condition is tested before the deadline, so one that already holds returns at once.
    // Otherwise it is tried again every 20 ms until the time is up.
    while (!condition()) {
      if (deadline.hasExpired()) return false;
      QThread::msleep(20);
    }
    return true;
  }
  // The program is up once start-up has emptied "RES" of the marker file.
  void WaitUntilUp(QProcess& program) {
    // The marker must be written before the program starts, or this returns at once. An ended
    // program also stops the wait, so a failed start is reported without using up the 20 seconds;
    // the next check tells the two cases apart and prints the boxes.
    ASSERT_TRUE(WaitFor([&] { return !Exists(QStringLiteral("RES/marker.tmp")) || program.state() == QProcess::NotRunning; }));
    ASSERT_EQ(program.state(), QProcess::Running) << Boxes().join(QLatin1Char('\n')).toStdString();
  }

  TestFolder Data;
  QProcessEnvironment Environment;

 private:
  // Owned here as plain pointers and deleted by the destructor.
  std::vector<QProcess*> FRunning;
};

TEST_F(ProgramRunTest, AFileNamedResShowsBothBoxesAndEndsWithAFailure) {
  // A file of this name stands where the folder should be, so the folder cannot be created.
  Data.Write(QStringLiteral("RES"), "a file, not a folder");
  // Separate channels, because the error output is read below; the default mode passes it on to
  // the test's own.
  QProcess& program = Start(Environment, {}, QProcess::SeparateChannels);
  ASSERT_TRUE(program.waitForFinished(30000));
  // Tells a deliberate end with an error code from a crash.
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_NE(program.exitCode(), 0);
  // Comparing the whole list fixes the order as well, the particular cause before the general
  // result, and rules out a third box.
  EXPECT_EQ(Boxes(), (QStringList{QStringLiteral("error\tKelvaro\tCannot create the \"RES\" work folder."),
                                  QStringLiteral("error\tKelvaro\tThe program's work folders cannot be created.")}));
  // Told on the error output too.
  const QString err = QString::fromUtf8(program.readAllStandardError());
  EXPECT_TRUE(err.contains(QStringLiteral("kelvaro: error: Cannot create the \"RES\" work folder.\n"
                                          "kelvaro: error: The program's work folders cannot be created.\n")))
      << err.toStdString();
}

// Before any choice is saved the boxes of start-up speak the desktop's language.
TEST_F(ProgramRunTest, StartUpBoxesSpeakTheDesktopLanguage) {
  Data.Write(QStringLiteral("RES"), "a file, not a folder");
  QProcessEnvironment german = Environment;
  // LANG alone is enough, since the fixture has removed the variables that would override it. No
  // settings file exists here that could name a language.
  german.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
  QProcess& program = Start(german);
  ASSERT_TRUE(program.waitForFinished(30000));
  EXPECT_EQ(Boxes(), (QStringList{QString::fromUtf8("error\tKelvaro\tDer Arbeitsordner „RES“ kann nicht angelegt werden."),
                                  QStringLiteral("error\tKelvaro\tDie Arbeitsordner des Programms können nicht angelegt werden.")}));
}

TEST_F(ProgramRunTest, WorkFoldersAreEmptiedAtStartAndAtEveryNormalEnd) {
  // Both rounds use the same data folder, so the second starts with the subfolders left by the
  // first. The box log is shared too: it must still be empty after both.
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
    Data.Write(QStringLiteral("RES/marker.tmp"));
    Data.Write(QStringLiteral("Snapshot/old.bmp"));
    // Files in subfolders are the counterpart: only files directly in the two work folders may be
    // removed, both at the start and at the end.
    Data.Write(QStringLiteral("RES/sub/keep.xml"));
    Data.Write(QStringLiteral("Snapshot/sub/keep.jpg"));
    QProcess& program = Start();
    WaitUntilUp(program);
    // "RES" is emptied first: the marker going says nothing yet about "Snapshot".
    EXPECT_TRUE(WaitFor([&] { return !Exists(QStringLiteral("Snapshot/old.bmp")); }));

    // Written only after both folders were seen emptied, so the start-up cleaning cannot be what
    // removes them; their absence later shows the cleaning at the end.
    Data.Write(QStringLiteral("RES/Author.xml"));
    Data.Write(QStringLiteral("Snapshot/pick.jpg"));
    ::kill(static_cast<pid_t>(program.processId()), signal);
    ASSERT_TRUE(program.waitForFinished(20000));
    // An unhandled signal would count as a crash exit. A normal exit with code 0 shows that the
    // program caught it and shut down in order.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_FALSE(Exists(QStringLiteral("RES/Author.xml")));
    EXPECT_FALSE(Exists(QStringLiteral("Snapshot/pick.jpg")));
    EXPECT_TRUE(Exists(QStringLiteral("RES/sub/keep.xml")));
    EXPECT_TRUE(Exists(QStringLiteral("Snapshot/sub/keep.jpg")));
    EXPECT_EQ(Boxes(), QStringList());
  }
}

TEST_F(ProgramRunTest, PartFilesOfAKilledRunAreRemovedAtStart) {
  // A copy killed while it encoded leaves its hidden part file in the working folder; a copy that
  // still runs (this test) keeps its own, and the user's files stay.
  TestFolder work;
  // The number of a process that has already ended, so the part file named after it has no living
  // owner.
  const pid_t killed = EndedProcess();
  const QString orphan = QStringLiteral(".DVD_DISC_1.vob.%1-1.part").arg(killed);
  // Carries this test's own process number, which is certainly alive while the program looks.
  const QString running = QStringLiteral(".DVD_DISC_1.vob.%1-1.part").arg(::getpid());
  for (const QString& name : {orphan, running, QStringLiteral("DVD_DISC_1.vob"), QStringLiteral("notes.part")})
    work.Write(name, "x");
  Data.Write(QStringLiteral("Config.ini"), "[Config]\nWorking Folder=" + work.Path().toUtf8() + "\n");
  Data.Write(QStringLiteral("RES/marker.tmp"));
  QProcess& program = Start();
  WaitUntilUp(program);
  // Waited for rather than checked at once, because the marker in "RES" says nothing about when
  // the working folder is cleaned.
  EXPECT_TRUE(WaitFor([&] { return !QFile::exists(work(orphan)); }));
  EXPECT_TRUE(QFile::exists(work(running)));
  EXPECT_TRUE(QFile::exists(work(QStringLiteral("DVD_DISC_1.vob"))));
  EXPECT_TRUE(QFile::exists(work(QStringLiteral("notes.part"))));
}

TEST_F(ProgramRunTest, ASecondCopyOnTheSameDataFolderSaysSoAndLeavesTheFirstAlone) {
  Data.Write(QStringLiteral("RES/marker.tmp"));
  QProcess& first = Start();
  WaitUntilUp(first);
  // Put there once the first copy is up. If the second copy ran the usual start-up cleaning, this
  // file would vanish, so its presence below shows that the work folders were left alone.
  Data.Write(QStringLiteral("RES/Menu_P.xml"));

  QProcess& second = Start();
  ASSERT_TRUE(second.waitForFinished(30000));
  EXPECT_NE(second.exitCode(), 0);
  // An assertion, not an expectation: the next line reads the first box and needs one to be there.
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
         // The CR LF ends and a byte that is not valid UTF-8 make a rewrite show: reading and
         // saving the file as text would hardly return the same bytes for the comparison at the
         // end.
         d.Write(QStringLiteral("Config.ini"), "[Config]\r\nWorking Folder=/tmp/w/\r\n; caf\xE9\n");
         ::chmod(QFile::encodeName(d(QStringLiteral("Config.ini"))).constData(), 0444);
       },
       false},
      {"a folder", [](TestFolder& d) { d.MakeFolder(QStringLiteral("Config.ini")); }, false},
      {"a FIFO", [](TestFolder& d) { ::mkfifo(QFile::encodeName(d(QStringLiteral("Config.ini"))).constData(), 0644); },
       false},
      {"read-only data folder",
       [](TestFolder& d) {
         // The work folders and the box log stay writable for any user, so only the settings file
         // is out of reach. The data folder loses its write permission last, since creating a
         // subfolder needs it.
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
    // Each case gets a folder of its own instead of the fixture's Data, so permissions and boxes
    // do not carry over. The three paths in the environment must be redirected to it below.
    TestFolder data;
    data.Write(QStringLiteral("no-registry.ini"), "[Software\\Orvanta\\Kelvaro]\ndeflang=English\n");
    // Created in advance, because in the read-only folder the program could not create the log
    // itself.
    data.Write(QStringLiteral("boxes.log"));
    data.Write(QStringLiteral("RES/marker.tmp"));
    c.make(data);
    // (A FIFO is not read here either: that would block.)
    auto config = [&] {
      // A folder or a missing file counts as empty content, so the comparison before and after
      // works for every case.
      return QFileInfo(data(QStringLiteral("Config.ini"))).isFile() ? data.Read(QStringLiteral("Config.ini")) : QByteArray();
    };
    const QByteArray before = config();
    QProcessEnvironment env = Environment;
    env.insert(QStringLiteral("KELVARO_DATA_DIR"), data.Path());
    env.insert(QStringLiteral("KELVARO_REGISTRY_FILE"), data(QStringLiteral("no-registry.ini")));
    env.insert(QStringLiteral("KELVARO_MESSAGE_LOG"), data(QStringLiteral("boxes.log")));
    // Permissions do not hold for root: the program then runs as nobody.
    const bool drop = c.unprivileged && ::geteuid() == 0;
    // The home folder must be one the changed user can write to, and "RES" was opened to all in
    // this case.
    if (drop) env.insert(QStringLiteral("HOME"), data(QStringLiteral("RES")));
    QProcess& program = Start(env, {}, QProcess::ForwardedErrorChannel, drop ? std::function<void()>([] {
      // The group is changed first: once the user id is given up, the process may no longer change
      // its group. If either call fails, the child ends with 99 instead of running on with root's
      // rights and making the case meaningless.
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
    }) : std::function<void()>());
    auto boxes = [&] {
      return QString::fromUtf8(data.Read(QStringLiteral("boxes.log"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    // Ends at the first box or when the program stops, whichever comes first. The next check then
    // demands that it still runs: the warning must not end it.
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
    // Counted again after the end, so shutting down must not bring a second warning.
    EXPECT_EQ(boxes().size(), 1);
    ::chmod(QFile::encodeName(data.Path()).constData(), 0755);
  }
}

// Help and version need no display; anything the program does not know ends it with a failure.
TEST_F(ProgramRunTest, CommandLineOptionsAnswerWithoutADisplay) {
  // The offscreen setting is removed along with the display variables, so an option that still
  // opened a window system connection would fail here.
  QProcessEnvironment env = Environment;
  for (const char* v : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "LC_ALL", "LC_MESSAGES"})
    env.remove(QLatin1String(v));
  env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
  struct Case {
    QStringList Arguments;
    int ExitCode;
    QString Out, Err;  // texts the outputs must hold; empty: the output must be empty
  } cases[] = {
      {{"--help"}, 0, "Usage: kelvaro [option]\n", ""},
      {{"-h"}, 0, "  -v, --version  Shows the program's version and ends.\n", ""},
      {{"--version"}, 0, "Kelvaro 1.0\n", ""},
      {{"-style", "Fusion", "-v"}, 0, "Kelvaro 1.0\n", ""},  // Qt's own options pass
      {{"--bogus"}, 2, "", "Unknown option: --bogus\n"},
      {{"--bogus", "--help"}, 2, "", "kelvaro --help"},
      {{"clip.avi"}, 2, "", "Unknown option: clip.avi\n"},
      {{"-platform"}, 2, "", "Unknown option: -platform\n"},  // its value is missing
  };
  // The cases share one data folder, and the checks after the loop cover all of them: no lock file
  // and no box from any.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Arguments.join(' ').toStdString());
    QProcess& program = Start(env, c.Arguments, QProcess::SeparateChannels);
    ASSERT_TRUE(program.waitForFinished(30000));
    // The pair "--bogus --help" expects code 2 and no normal output: an unknown option outweighs a
    // request for help, even when the help option is given as well.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), c.ExitCode);
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    const QString err = QString::fromUtf8(program.readAllStandardError());
    // An empty expected text is compared exactly, because every string contains the empty one and
    // a contains check would prove nothing.
    if (c.Out.isEmpty()) EXPECT_EQ(out, QString());
    else EXPECT_TRUE(out.contains(c.Out)) << out.toStdString();
    if (c.Err.isEmpty()) EXPECT_EQ(err, QString());
    else EXPECT_TRUE(err.contains(c.Err)) << err.toStdString();
  }
  EXPECT_FALSE(Exists(QStringLiteral("Kelvaro.lock")));  // no start-up ran
  EXPECT_EQ(Boxes(), QStringList());

  // The help follows the saved interface language.
  Data.Write(QStringLiteral("Config.ini"), "[Language]\nDefaultLanguageFile=German.ini\n");
  QProcess& german = Start(env, {QStringLiteral("--help")}, QProcess::SeparateChannels);
  ASSERT_TRUE(german.waitForFinished(30000));
  EXPECT_TRUE(QString::fromUtf8(german.readAllStandardOutput()).startsWith(QStringLiteral("Aufruf: kelvaro [Option]")));
}

}  // namespace
