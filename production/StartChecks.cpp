#include "production/StartChecks.h"

#include "frame/XmlEscape.h"
#include "platform/dvdauthor/ToolProcess.h"

QStringList ToolsForRun(bool dvd, bool spumux, bool burn) {
  QStringList tools;
  if (dvd) {
    tools << QStringLiteral("dvdauthor");
    if (spumux) tools << QStringLiteral("spumux");
    if (burn) tools << QStringLiteral("genisoimage");
  } else if (burn) {
    tools << QStringLiteral("vcdxbuild");
  }
  return tools;
}

QString ToolPackage(const QString& program) {
  if (program == QLatin1String("dvdauthor") || program == QLatin1String("spumux")) return QStringLiteral("dvdauthor");
  if (program == QLatin1String("vcdxbuild")) return QStringLiteral("vcdimager");
  return program;
}

QString FirstMissingTool(const QStringList& programs) {
  for (const QString& program : programs)
    if (tools::FindTool(program).isEmpty()) return program;
  return QString();
}

qsizetype UnusableNameCharacter(const QString& name, TNameUse use) {
  const qsizetype xml = XmlCannotHold(name);
  if (xml >= 0) return xml;
  // A character the file system gave us as no text (an undecodable byte) cannot be named back.
  const qsizetype replaced = name.indexOf(QChar(QChar::ReplacementCharacter));
  if (replaced >= 0) return replaced;
  if (use == TNameUse::Cd)
    for (qsizetype i = 0; i < name.size(); ++i)
      if (name[i].unicode() < 0x20 || name[i].unicode() > 0x7E || name[i] == QLatin1Char('"')) return i;
  return -1;
}

QString DescribeCharacter(const QString& name, qsizetype at) {
  if (at < 0 || at >= name.size()) return QString();
  const QChar c = name[at];
  if (c.isPrint() && !c.isSpace() && !c.isSurrogate())
    return QStringLiteral("\"") + c + QStringLiteral("\"");
  if (c.isHighSurrogate() && at + 1 < name.size() && name[at + 1].isLowSurrogate())
    return QStringLiteral("\"") + name.mid(at, 2) + QStringLiteral("\"");
  return QStringLiteral("U+") + QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
}
