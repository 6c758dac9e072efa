#include "platform/skin/Skin.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QStyleFactory>

void ApplySkin(QApplication& app) {
  Q_INIT_RESOURCE(Skin);
  app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QFont font(QStringLiteral("Liberation Sans"), 9);
  font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
  app.setFont(font);
  QFile sheet(QStringLiteral(":/skin/Skin.qss"));
  if (sheet.open(QIODevice::ReadOnly)) app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
}
