/*
 * Runs the screen saver and sleep inhibitors against fake services on a private D-Bus daemon and
 * compares the calls the fakes have noted. The fakes answer on a thread of their own, so the
 * test's thread can block while it waits for them; their call lists are therefore guarded by a
 * mutex. A test starts the services it wants, builds the inhibitor on the client connection and
 * waits for the answer before it checks. Releasing is tested by letting the inhibitor go out of
 * scope.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusUnixFileDescriptor>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <poll.h>
#include <unistd.h>
#include <vector>

#include "frame/RunInhibitor.h"
#include "frame/ScreenSaverInhibitor.h"

namespace {

// The desktop's screen saver service, answering from a thread of its own.
class FakeScreenSaver : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

 public:
  // Each Inhibit returns this value, so the tests can check that UnInhibit brings the same one
  // back.
  static constexpr quint32 Cookie = 4711;

  // Returns a copy made under the lock, as the service thread may add a call at any time.
  QStringList Calls() {
    QMutexLocker lock(&FLock);
    return FCalls;
  }

 public Q_SLOTS:
  // Q_SCRIPTABLE puts the slot on the bus, because Serve registers objects with
  // ExportScriptableSlots.
  Q_SCRIPTABLE quint32 Inhibit(const QString& application, const QString& reason) {
    QMutexLocker lock(&FLock);
    // Of the reason only + for some text or - for none is kept, so a call reads "Inhibit Kelvaro
    // +" whatever the wording.
    FCalls << QStringLiteral("Inhibit %1 %2").arg(application, reason.isEmpty() ? QStringLiteral("-") : QStringLiteral("+"));
    return Cookie;
  }
  Q_SCRIPTABLE void UnInhibit(quint32 cookie) {
    QMutexLocker lock(&FLock);
    FCalls << QStringLiteral("UnInhibit %1").arg(cookie);
  }

 private:
  QMutex FLock;
  QStringList FCalls;
};

// logind's manager: hands out the write end of a pipe as the lock and keeps the read end, which
// sees the end of the file once every copy of the lock is closed.
class FakeLogind : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

 public:
  FakeLogind() {
    int ends[2];
    // EXPECT, because GoogleTest's ASSERT macros cannot be used in a constructor.
    EXPECT_EQ(::pipe(ends), 0);
    FReadEnd = ends[0];
    FWriteEnd = ends[1];
  }
  ~FakeLogind() override {
    ::close(FReadEnd);
    // Negative once the lock has been handed out, when Inhibit has already closed this end.
    if (FWriteEnd >= 0) ::close(FWriteEnd);
  }
  QStringList Calls() {
    QMutexLocker lock(&FLock);
    return FCalls;
  }
  // True once no copy of the handed-out lock is open any more.
  bool Released() const {
    pollfd p{FReadEnd, POLLIN, 0};
    // With a timeout of 0 this never waits. No event means that a copy of the write end is still
    // open; a closed pipe is reported even though only POLLIN was asked for, and read() then
    // returns 0.
    if (::poll(&p, 1, 0) != 1) return false;
    char c;
    return ::read(FReadEnd, &c, 1) == 0;
  }

 public Q_SLOTS:
  Q_SCRIPTABLE QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                               const QString& mode) {
    QMutexLocker lock(&FLock);
    FCalls << QStringLiteral("Inhibit %1 %2 %3 %4").arg(what, who, why.isEmpty() ? "-" : "+", mode);
    QDBusUnixFileDescriptor fd(FWriteEnd);  // a copy travels; ours goes
    ::close(FWriteEnd);
    // Keeps the destructor from closing a number that may belong to another file by then. The fake
    // has one lock to give: a second Inhibit would hand out -1.
    FWriteEnd = -1;
    return fd;
  }

 private:
  QMutex FLock;
  QStringList FCalls;
  int FReadEnd = -1, FWriteEnd = -1;
};

// A private session bus for one test.
class PrivateBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    // A machine without the daemon skips these tests. TearDown still runs after a skip, so it must
    // cope with a null Client and a process that was never started.
    if (daemon.isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed";
    // With --nofork the daemon stays the direct child, so that kill() in TearDown reaches it.
    // --print-address writes the address that is read below.
    FDaemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    ASSERT_TRUE(FDaemon.waitForStarted());
    ASSERT_TRUE(FDaemon.waitForReadyRead(10000));
    Address = QString::fromUtf8(FDaemon.readLine()).trimmed();
    ASSERT_FALSE(Address.isEmpty());
    Client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(Address, QStringLiteral("client")));
    ASSERT_TRUE(Client->isConnected());
  }
  // The order matters: the services leave the bus first, then their thread ends, and only then are
  // the objects deleted, since no thread may be using them any more. The daemon goes last.
  void TearDown() override {
    for (const QString& name : FServiceNames) QDBusConnection::disconnectFromBus(name);
    FServiceThread.quit();
    FServiceThread.wait();
    for (QObject* service : FServices) delete service;
    Client.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    if (FDaemon.state() != QProcess::NotRunning) {
      FDaemon.kill();
      FDaemon.waitForFinished();
    }
  }

  FakeScreenSaver& StartService() { return Serve<FakeScreenSaver>(TScreenSaverInhibitor::Service, TScreenSaverInhibitor::Path); }
  FakeLogind& StartLogind() { return Serve<FakeLogind>(TSleepInhibitor::Service, TSleepInhibitor::Path); }

  // The object has no parent, which moveToThread requires; FServices owns it until TearDown. Each
  // service has its own connection, named service1, service2 and so on. Calls run on
  // FServiceThread, because the object lives there, and that thread is started with the first
  // service.
  template <class T>
  T& Serve(const QString& service, const QString& path) {
    auto* object = new T;
    FServices.push_back(object);
    object->moveToThread(&FServiceThread);
    if (!FServiceThread.isRunning()) FServiceThread.start();
    const QString name = QStringLiteral("service%1").arg(FServices.size());
    FServiceNames << name;
    QDBusConnection bus = QDBusConnection::connectToBus(Address, name);
    EXPECT_TRUE(bus.registerObject(path, object, QDBusConnection::ExportScriptableSlots));
    EXPECT_TRUE(bus.registerService(service));
    return *object;
  }

  QString Address;
  std::unique_ptr<QDBusConnection> Client;

 private:
  QProcess FDaemon;
  QThread FServiceThread;
  std::vector<QObject*> FServices;
  QStringList FServiceNames;
};

TEST_F(PrivateBusTest, InhibitsWhileItLivesAndReleasesItsCookie) {
  FakeScreenSaver& screenSaver = StartService();
  {
    // The inner scope ends the inhibitor before the last check. The list is read right afterwards,
    // so UnInhibit must have reached the service by the time the destructor returns.
    TScreenSaverInhibitor inhibitor(QStringLiteral("Kelvaro"), QStringLiteral("Making a disc"), *Client);
    inhibitor.WaitForAnswer();
    EXPECT_TRUE(inhibitor.Inhibited());
    EXPECT_EQ(inhibitor.Cookie(), FakeScreenSaver::Cookie);
    EXPECT_EQ(screenSaver.Calls(), QStringList{QStringLiteral("Inhibit Kelvaro +")});
  }
  EXPECT_EQ(screenSaver.Calls(),
            (QStringList{QStringLiteral("Inhibit Kelvaro +"), QStringLiteral("UnInhibit %1").arg(FakeScreenSaver::Cookie)}));
}

TEST_F(PrivateBusTest, ABusWithoutAScreenSaverChangesNothing) {
  TScreenSaverInhibitor inhibitor(QStringLiteral("Kelvaro"), QStringLiteral("Making a disc"), *Client);
  inhibitor.WaitForAnswer();
  EXPECT_FALSE(inhibitor.Inhibited());
}

// Needs no fixture, so it runs even where dbus-daemon is missing. No connection was made under the
// given name, so the object stands for a bus that is not connected.
TEST(ScreenSaverInhibitorTest, NoSessionBusNoCall) {
  TScreenSaverInhibitor inhibitor(QStringLiteral("Kelvaro"), QStringLiteral("Making a disc"),
                                  QDBusConnection(QStringLiteral("not connected")));
  inhibitor.WaitForAnswer();
  EXPECT_FALSE(inhibitor.Inhibited());
}

// The screen saver is held while a window of the program is active, and only then.
TEST_F(PrivateBusTest, TheScreenSaverIsHeldWhileAWindowIsActive) {
  FakeScreenSaver& screenSaver = StartService();
  TActiveWindowInhibition inhibition(QStringLiteral("Kelvaro"), QStringLiteral("Making a disc"), *Client);
  const QString inhibit = QStringLiteral("Inhibit Kelvaro +");
  const QString release = QStringLiteral("UnInhibit %1").arg(FakeScreenSaver::Cookie);
  struct Step {
    Qt::ApplicationState State;
    // The whole list so far, not just the new calls. A repeated Active adds no second Inhibit, and
    // Hidden after Inactive adds no second UnInhibit.
    QStringList CallsAfter;
  } steps[] = {
      {Qt::ApplicationActive, {inhibit}},
      {Qt::ApplicationActive, {inhibit}},  // still the one hold
      {Qt::ApplicationInactive, {inhibit, release}},
      {Qt::ApplicationHidden, {inhibit, release}},
      {Qt::ApplicationActive, {inhibit, release, inhibit}},
      {Qt::ApplicationSuspended, {inhibit, release, inhibit, release}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.State);
    inhibition.Follow(step.State);
    // There is no inhibitor to wait for while nothing is held.
    if (inhibition.Inhibitor()) inhibition.Inhibitor()->WaitForAnswer();
    EXPECT_EQ(screenSaver.Calls(), step.CallsAfter);
  }
}

// A run holds the screen saver and logind's sleep lock until it ends.
TEST_F(PrivateBusTest, ARunHoldsScreenSaverAndSleepUntilItEnds) {
  FakeScreenSaver& screenSaver = StartService();
  FakeLogind& logind = StartLogind();
  {
    // Both services are on the one private bus here, so the same connection is passed twice.
    TRunInhibitor run(QStringLiteral("Kelvaro"), QStringLiteral("Making a disc"), *Client, *Client);
    run.ScreenSaver.WaitForAnswer();
    run.Sleep.WaitForAnswer();
    EXPECT_TRUE(run.ScreenSaver.Inhibited());
    EXPECT_TRUE(run.Sleep.Inhibited());
    EXPECT_EQ(logind.Calls(), QStringList{QStringLiteral("Inhibit sleep:idle Kelvaro + block")});
    EXPECT_FALSE(logind.Released());
  }
  // True only if the run has closed every copy of the lock it was given.
  EXPECT_TRUE(logind.Released());
  // The two calls are one Inhibit and one UnInhibit.
  EXPECT_EQ(screenSaver.Calls().size(), 2);
}

TEST_F(PrivateBusTest, WithoutLogindARunStillStarts) {
  TSleepInhibitor sleep(QStringLiteral("Kelvaro"), QStringLiteral("Making a disc"), *Client);
  // Must return although nobody on this bus can answer.
  sleep.WaitForAnswer();
  EXPECT_FALSE(sleep.Inhibited());
}

}  // namespace

#include "ScreenSaverInhibitorTest.moc"
