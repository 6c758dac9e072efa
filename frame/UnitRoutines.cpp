/*
 * Rewrites file names in place and prints formatted traces. Both renaming routines cut the name
 * into base, extension and version suffix with SplitName, change what follows the base, and join
 * the parts again in the same order.
 */
#include "frame/UnitRoutines.h"

#include <QDebug>
#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

struct TNameParts {
  QString Base, Extension, Suffix;
};

// The version suffix is ";" and one character at the end; the extension starts at the last "."
// among the last 4 characters before it.
TNameParts SplitName(const QString& name) {
  TNameParts parts;
  QString rest = name;
  if (rest.size() >= 2 && rest.at(rest.size() - 2) == QLatin1Char(';')) {
    parts.Suffix = rest.right(2);
    rest.chop(2);
  }
  const int dot = rest.lastIndexOf(QLatin1Char('.'));
  // "a.mpg;1" first loses ";1" and then gives ".mpg". In "a.jpeg" the dot is too far from the end
  // (1 < 6 - 4), so the whole name stays in Base.
  if (dot >= 0 && dot >= rest.size() - 4) {
    parts.Extension = rest.mid(dot);
    rest.truncate(dot);
  }
  parts.Base = rest;
  return parts;
}

bool IsBlankOrControl(QChar c) { return c.unicode() <= 0x20 || c.unicode() == 0x7F; }

}  // namespace

void MakeShortUniqueName(QString& name) {
  static std::atomic<int> counter{0};
  QString padded = name;
  while (padded.size() < 2) padded += QLatin1Char('0');
  TNameParts parts = SplitName(padded);
  // A base of exactly 8 stays whole; "longfilename.mpg" becomes "longfil0.mpg" on the first call.
  if (parts.Base.size() > 8) parts.Base.truncate(7);
  name = parts.Base + QString::number(counter++) + parts.Extension + parts.Suffix;
}

void MakeTimeStampedName(QString& name, std::time_t when) {
  const TNameParts parts = SplitName(name);
  char buffer[64] = {};
  ctime_r(&when, buffer);
  // ctime_r ends its text with a newline, which would otherwise become a stray "_" before the
  // extension.
  QString stamp = QString::fromLatin1(buffer);
  while (!stamp.isEmpty() && IsBlankOrControl(stamp.back())) stamp.chop(1);
  QString tail = QStringLiteral("_") + stamp + parts.Extension + parts.Suffix;
  for (QChar& c : tail)
    if (IsBlankOrControl(c) || c == QLatin1Char(':')) c = QLatin1Char('_');
  name = parts.Base + tail;
}

void DebugTrace(const char* format, ...) {
  char buffer[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  qDebug().noquote() << QString::fromLocal8Bit(buffer);
}
