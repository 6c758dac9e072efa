#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include "frame/ScreenSaverInhibitor.h"

namespace {

// The desktop's screen saver service, answering from a thread of its own.
class FakeScreenSaver : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

 public:
  static constexpr quint32 Cookie = 4711;

  QStringList Calls() {
    QMutexLocker lock(&FLock);
    return FCalls;
  }

 public Q_SLOTS:
  Q_SCRIPTABLE quint32 Inhibit(const QString& application, const QString& reason) {
    QMutexLocker lock(&FLock);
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

// A private session bus for one test.
class PrivateBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed";
    FDaemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    ASSERT_TRUE(FDaemon.waitForStarted());
    ASSERT_TRUE(FDaemon.waitForReadyRead(10000));
    Address = QString::fromUtf8(FDaemon.readLine()).trimmed();
    ASSERT_FALSE(Address.isEmpty());
    Client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(Address, QStringLiteral("client")));
    ASSERT_TRUE(Client->isConnected());
  }
  void TearDown() override {
    if (FService) {
      QDBusConnection::disconnectFromBus(QStringLiteral("service"));
      FServiceThread.quit();
      FServiceThread.wait();
      delete FService;
    }
    Client.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    if (FDaemon.state() != QProcess::NotRunning) {
      FDaemon.kill();
      FDaemon.waitForFinished();
    }
  }

  FakeScreenSaver& StartService() {
    FService = new FakeScreenSaver;
    FService->moveToThread(&FServiceThread);
    FServiceThread.start();
    QDBusConnection service = QDBusConnection::connectToBus(Address, QStringLiteral("service"));
    EXPECT_TRUE(service.registerObject(TScreenSaverInhibitor::Path, FService, QDBusConnection::ExportScriptableSlots));
    EXPECT_TRUE(service.registerService(TScreenSaverInhibitor::Service));
    return *FService;
  }

  QString Address;
  std::unique_ptr<QDBusConnection> Client;

 private:
  QProcess FDaemon;
  QThread FServiceThread;
  FakeScreenSaver* FService = nullptr;
};

TEST_F(PrivateBusTest, InhibitsWhileItLivesAndReleasesItsCookie) {
  FakeScreenSaver& screenSaver = StartService();
  {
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

TEST(ScreenSaverInhibitorTest, NoSessionBusNoCall) {
  TScreenSaverInhibitor inhibitor(QStringLiteral("Kelvaro"), QStringLiteral("Making a disc"),
                                  QDBusConnection(QStringLiteral("not connected")));
  inhibitor.WaitForAnswer();
  EXPECT_FALSE(inhibitor.Inhibited());
}

}  // namespace

#include "ScreenSaverInhibitorTest.moc"
