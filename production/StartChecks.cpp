/*
 * Answers what has to be settled before a run may start: which outside programs it needs and
 * whether they are found, whether the tools can take each name, and whether the clips' subtitle
 * files can be read. Each search stops at the first problem and hands back just that one. The text
 * functions turn a found problem into the wording of a message box. Nothing is kept between calls.
 */
#include "production/StartChecks.h"

#include <QFileInfo>

#include "frame/Burnpubfunction.h"
#include "frame/ClipRecord.h"
#include "frame/LanguageLoader.h"
#include "frame/XmlEscape.h"
#include "platform/dvdauthor/ToolProcess.h"

QStringList ToolsForRun(bool author, bool spumux, bool dvdFileSystem, bool cdImage) {
  QStringList tools;
  if (author) tools << QStringLiteral("dvdauthor");
  if (spumux) tools << QStringLiteral("spumux");
  if (dvdFileSystem) tools << QStringLiteral("genisoimage");
  if (cdImage) tools << QStringLiteral("vcdxbuild");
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

// Positions count UTF-16 units. For a CD run "Café" gives 3, because é lies above 0x7E; for a DVD
// run the same name passes.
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
  // A blank counts as printable, so it is sent on to the code form: a space reads U+0020, a tab
  // U+0009. A surrogate pair is quoted whole; a lone half shows its code.
  if (c.isPrint() && !c.isSpace() && !c.isSurrogate())
    return QStringLiteral("\"") + c + QStringLiteral("\"");
  if (c.isHighSurrogate() && at + 1 < name.size() && name[at + 1].isLowSurrogate())
    return QStringLiteral("\"") + name.mid(at, 2) + QStringLiteral("\"");
  return QStringLiteral("U+") + QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
}

TUnusableName FirstUnusableName(const QStringList& names, TNameUse use) {
  for (const QString& name : names) {
    const qsizetype at = UnusableNameCharacter(name, use);
    if (at >= 0) return TUnusableName{name, at};
  }
  return TUnusableName{};
}

QString UnusableNameText(const TUnusableName& name) {
  // Both values go in with one arg call, so a "%2" inside the name is not taken for a placeholder.
  return GetLangText(406).arg(name.Name, DescribeCharacter(name.Name, name.At));
}

QString MissingToolText(const QString& program) { return GetLangText(407).arg(program, ToolPackage(program)); }

TSubRipText ReadClipSubtitle(const TClipRecord& clip) {
  const int language = clip.SubtitleLanguage;
  return TSubRipFile::Read(clip.SubtitleFile,
                           language >= 0 && language < CharacterSet.size() ? CharacterSet[language] : QString());
}

int FirstUnusableSubtitle(const std::vector<TClipRecord*>& clips, TSubRipText* text) {
  for (int i = 0; i < static_cast<int>(clips.size()); ++i) {
    const TClipRecord* clip = clips[i];
    // A skipped clip still counts, so the result is an index into clips. *text changes only when a
    // fault is found.
    if (!clip || clip->SubtitleFile.isEmpty() || !QFileInfo::exists(clip->SubtitleFile)) continue;
    TSubRipText read = ReadClipSubtitle(*clip);
    if (read.Fault == TSubRipFault::None) continue;
    if (text) *text = std::move(read);
    return i;
  }
  return -1;
}
