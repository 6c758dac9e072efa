#include "platform/skin/Skin.h"

#include <QApplication>
#include <QFile>
#include <QStyleFactory>

void ApplySkin(QApplication& app) {
  Q_INIT_RESOURCE(Skin);
  app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QFile sheet(QStringLiteral(":/skin/Skin.qss"));
  if (sheet.open(QIODevice::ReadOnly)) app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
}
