#pragma once
// Keeps the desktop's screen saver from starting: the freedesktop ScreenSaver Inhibit call on the
// session bus, released when the inhibitor goes. Without a session bus, or without a screen saver
// service on it, nothing happens. The program holds one while one of its windows is the active
// window, and one for the whole of a run (see RunInhibitor).

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <memory>

#include "frame/DBusRequest.h"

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
  QDBusConnection FBus;
  TDBusRequest* FRequest = nullptr;
  bool FInhibited = false;
  quint32 FCookie = 0;
};

// Holds a screen saver inhibitor exactly while the application is active (one of its windows has
// the focus): the user is at the program, not away from an idle desktop.
class TActiveWindowInhibition : public QObject {
  Q_OBJECT

 public:
  TActiveWindowInhibition(const QString& application, const QString& reason,
                          const QDBusConnection& bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
  ~TActiveWindowInhibition() override;

  // Follows a change of the application's state; the constructor follows the present one.
  void Follow(Qt::ApplicationState state);
  TScreenSaverInhibitor* Inhibitor() const { return FInhibitor.get(); }

 private:
  QString FApplication, FReason;
  QDBusConnection FBus;
  std::unique_ptr<TScreenSaverInhibitor> FInhibitor;
};
