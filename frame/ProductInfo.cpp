#include "frame/ProductInfo.h"

#include <QDate>
#include <QLocale>

QString ProductInfo::BuildDate() {
  // __DATE__ reads "Mmm dd yyyy", with a blank before a one-digit day.
  const QString compiled = QString::fromLatin1(__DATE__).simplified();
  const QDate date = QLocale::c().toDate(compiled, QStringLiteral("MMM d yyyy"));
  return date.isValid() ? date.toString(QStringLiteral("yyyyMMdd")) : QString();
}
