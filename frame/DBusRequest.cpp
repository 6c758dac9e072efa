/*
 * Sends one D-Bus call and hands over its answer at most once: the finished signal and
 * WaitForAnswer both lead to TakeAnswer, which clears FPending before it runs the handler.
 */
#include "frame/DBusRequest.h"

TDBusRequest::TDBusRequest(const QDBusConnection& bus, const QDBusMessage& call,
                           std::function<void(const QDBusPendingCall& answer)> onAnswer, QObject* parent)
    : QObject(parent), FOnAnswer(std::move(onAnswer)) {
  // FPending stays null here, so WaitForAnswer returns at once.
  if (!bus.isConnected()) return;
  FPending = new QDBusPendingCallWatcher(bus.asyncCall(call, CallTimeoutMs), this);
  connect(FPending, &QDBusPendingCallWatcher::finished, this, [this] { TakeAnswer(); });
}

void TDBusRequest::TakeAnswer() {
  if (!FPending) return;
  const QDBusPendingCall answer = *FPending;
  // Deletion is deferred because this may be running inside the watcher's own signal.
  FPending->deleteLater();
  FPending = nullptr;
  if (FOnAnswer) FOnAnswer(answer);
}

void TDBusRequest::WaitForAnswer() {
  if (!FPending) return;
  FPending->waitForFinished();
  TakeAnswer();
}
