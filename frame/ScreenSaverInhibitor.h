#pragma once
// Keeps the desktop's screen saver from starting while the program runs: the freedesktop
// ScreenSaver Inhibit call on the session bus, released when this object goes. Without a session
// bus, or without a screen saver service on it, nothing happens.

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QObject>
#include <QString>

class TScreenSaverInhibitor : public QObject {
  Q_OBJECT

 public:
  explicit TScreenSaverInhibitor(const QString& application, const QString& reason,
                                 const QDBusConnection& bus = QDBusConnection::sessionBus());
  ~TScreenSaverInhibitor() override;

  // True once the service has answered the request with a cookie.
  bool Inhibited() const { return FInhibited; }
  quint32 Cookie() const { return FCookie; }
  // Waits (bounded) for the service's answer to the request.
  void WaitForAnswer();

  static inline const QString Service = QStringLiteral("org.freedesktop.ScreenSaver");
  static inline const QString Path = QStringLiteral("/org/freedesktop/ScreenSaver");
  static inline const QString Interface = QStringLiteral("org.freedesktop.ScreenSaver");

 private:
  void TakeAnswer();

  QDBusConnection FBus;
  QDBusPendingCallWatcher* FPending = nullptr;  // the request not answered yet
  bool FInhibited = false;
  quint32 FCookie = 0;
};
