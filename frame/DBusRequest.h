#pragma once
// One asynchronous call to a desktop or system service whose answer the caller takes once, either
// when it arrives or when the caller waits for it (bounded by the call's time-out).

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QObject>
#include <functional>

class TDBusRequest : public QObject {
  Q_OBJECT

 public:
  // Services are never waited on long: a missing one must not hold up start-up, exit or a run.
  static constexpr int CallTimeoutMs = 2000;

  // Nothing is asked on a bus that is not connected; the handler then never runs.
  TDBusRequest(const QDBusConnection& bus, const QDBusMessage& call,
               std::function<void(const QDBusPendingCall& answer)> onAnswer, QObject* parent = nullptr);
  void WaitForAnswer();

 private:
  void TakeAnswer();

  QDBusPendingCallWatcher* FPending = nullptr;
  std::function<void(const QDBusPendingCall&)> FOnAnswer;
};
