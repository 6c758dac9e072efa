#include "frame/ScreenSaverInhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingReply>

namespace {
// Start-up and exit never wait long for a desktop service.
constexpr int CallTimeoutMs = 2000;
}  // namespace

TScreenSaverInhibitor::TScreenSaverInhibitor(const QString& application, const QString& reason,
                                             const QDBusConnection& bus)
    : FBus(bus) {
  if (!FBus.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Inhibit"));
  call << application << reason;
  FPending = new QDBusPendingCallWatcher(FBus.asyncCall(call, CallTimeoutMs), this);
  connect(FPending, &QDBusPendingCallWatcher::finished, this, [this] { TakeAnswer(); });
}

void TScreenSaverInhibitor::TakeAnswer() {
  if (!FPending) return;
  QDBusPendingReply<quint32> reply = *FPending;
  FPending->deleteLater();
  FPending = nullptr;
  if (reply.isError()) return;
  FCookie = reply.value();
  FInhibited = true;
}

void TScreenSaverInhibitor::WaitForAnswer() {
  if (!FPending) return;
  FPending->waitForFinished();
  TakeAnswer();
}

TScreenSaverInhibitor::~TScreenSaverInhibitor() {
  WaitForAnswer();
  if (!FInhibited) return;
  QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("UnInhibit"));
  call << FCookie;
  FBus.call(call, QDBus::Block, CallTimeoutMs);
}
