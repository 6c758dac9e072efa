#pragma once
// For the whole of an encode, authoring or burn run: no screen saver (session bus) and no system
// sleep or idle action (logind's Inhibit on the system bus, "sleep:idle" in block mode), both
// released when the run's inhibitor goes. A desktop without either service runs as before.

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include "frame/ScreenSaverInhibitor.h"

// logind's inhibitor lock: held as long as the descriptor logind hands out stays open.
class TSleepInhibitor : public QObject {
  Q_OBJECT

 public:
  TSleepInhibitor(const QString& application, const QString& reason,
                  const QDBusConnection& bus = QDBusConnection::systemBus());
  ~TSleepInhibitor() override;

  // True once logind has answered with a lock.
  bool Inhibited() const { return FLock >= 0; }
  // Waits (bounded) for logind's answer.
  void WaitForAnswer();

  static inline const QString Service = QStringLiteral("org.freedesktop.login1");
  static inline const QString Path = QStringLiteral("/org/freedesktop/login1");
  static inline const QString Interface = QStringLiteral("org.freedesktop.login1.Manager");
  static inline const QString What = QStringLiteral("sleep:idle");

 private:
  TDBusRequest* FRequest = nullptr;
  int FLock = -1;
};

class TRunInhibitor {
 public:
  TRunInhibitor(const QString& application, const QString& reason,
                const QDBusConnection& session = QDBusConnection::sessionBus(),
                const QDBusConnection& system = QDBusConnection::systemBus())
      : ScreenSaver(application, reason, session), Sleep(application, reason, system) {}

  TScreenSaverInhibitor ScreenSaver;
  TSleepInhibitor Sleep;
};
