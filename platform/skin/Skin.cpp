#include "platform/skin/Skin.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QPalette>
#include <QStyleFactory>

void ApplySkin(QApplication& app) {
  Q_INIT_RESOURCE(Skin);
  app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QFont font(QStringLiteral("Liberation Sans"), 9);
  font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
  app.setFont(font);
  // The text colour lives in the palette, not the style sheet, so that a label given a colour of
  // its own (the menu designer's title and captions) keeps it.
  const QColor ink(0x1b, 0x2a, 0x3a);
  QPalette palette = app.palette();
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) palette.setColor(group, role, ink);
  app.setPalette(palette);
  QFile sheet(QStringLiteral(":/skin/Skin.qss"));
  if (sheet.open(QIODevice::ReadOnly)) app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
}
