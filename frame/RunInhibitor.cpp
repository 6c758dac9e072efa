/*
 * Asks logind for the lock when constructed and gives it up when destroyed, by closing the
 * descriptor.
 */
#include "frame/RunInhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <unistd.h>

TSleepInhibitor::TSleepInhibitor(const QString& application, const QString& reason, const QDBusConnection& bus) {
  QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Inhibit"));
  call << What << application << reason << QStringLiteral("block");
  FRequest = new TDBusRequest(bus, call, [this](const QDBusPendingCall& answer) {
    QDBusPendingReply<QDBusUnixFileDescriptor> reply = answer;
    // An error or an invalid descriptor leaves FLock at -1: Inhibited() stays false and the
    // destructor closes nothing.
    if (reply.isError() || !reply.value().isValid()) return;
    // The reply's descriptor closes with the reply: the lock needs a copy of its own.
    FLock = ::dup(reply.value().fileDescriptor());
  }, this);
}

void TSleepInhibitor::WaitForAnswer() { FRequest->WaitForAnswer(); }

TSleepInhibitor::~TSleepInhibitor() {
  // The answer may still be on its way; FLock is only final once the wait is over.
  WaitForAnswer();
  if (FLock >= 0) ::close(FLock);
}
