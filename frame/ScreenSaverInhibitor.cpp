/*
 * Holds the screen saver off by cookie: the constructor sends Inhibit, the answer stores the
 * cookie, and the destructor hands it back with UnInhibit. The second class creates and destroys
 * such an inhibitor as the application gains and loses the active state.
 */
#include "frame/ScreenSaverInhibitor.h"

#include <QDBusMessage>
#include <QGuiApplication>
#include <QDBusPendingReply>

TScreenSaverInhibitor::TScreenSaverInhibitor(const QString& application, const QString& reason,
                                             const QDBusConnection& bus)
    : FBus(bus) {
  QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Inhibit"));
  call << application << reason;
  FRequest = new TDBusRequest(FBus, call, [this](const QDBusPendingCall& answer) {
    QDBusPendingReply<quint32> reply = answer;
    // On an error FInhibited stays false, so the destructor has no cookie to return.
    if (reply.isError()) return;
    FCookie = reply.value();
    FInhibited = true;
  }, this);
}

void TScreenSaverInhibitor::WaitForAnswer() { FRequest->WaitForAnswer(); }

TScreenSaverInhibitor::~TScreenSaverInhibitor() {
  // Without this wait a cookie still under way would be missed and never released.
  WaitForAnswer();
  if (!FInhibited) return;
  QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("UnInhibit"));
  call << FCookie;
  // Sent on the connection that made the request, and blocking for at most CallTimeoutMs.
  FBus.call(call, QDBus::Block, TDBusRequest::CallTimeoutMs);
}

TActiveWindowInhibition::TActiveWindowInhibition(const QString& application, const QString& reason,
                                                 const QDBusConnection& bus, QObject* parent)
    : QObject(parent), FApplication(application), FReason(reason), FBus(bus) {
  // Without a QGuiApplication there is no state to follow, and no inhibitor is made unless Follow
  // is called directly.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) { Follow(s); });
    Follow(QGuiApplication::applicationState());
  }
}

TActiveWindowInhibition::~TActiveWindowInhibition() = default;

void TActiveWindowInhibition::Follow(Qt::ApplicationState state) {
  if (state == Qt::ApplicationActive) {
    // A repeated active state keeps the present inhibitor instead of asking for a second cookie.
    if (!FInhibitor) FInhibitor = std::make_unique<TScreenSaverInhibitor>(FApplication, FReason, FBus);
  } else {
    FInhibitor.reset();
  }
}
