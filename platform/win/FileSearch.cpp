/*
 * Reads a folder once, filters its entries and hands them out one at a time. FindFirst collects
 * every match into a state held by the search record, and FindNext only steps through it, so files
 * created later do not turn up. FindClose lets go of that state, after which FindNext answers
 * ENOENT.
 */
#include "platform/win/FileSearch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

// Copies of a search record share this state and therefore its position: stepping one copy moves
// the others on.
struct TSearchState {
  QFileInfoList Entries;
  int Next = 0;
};

namespace {

int AttributesOf(const QFileInfo& info) {
  int attr = 0;
  // isDir follows symbolic links, so a link to a folder carries both faDirectory and faSymLink.
  if (info.isDir()) attr |= faDirectory;
  else attr |= faArchive;
  if (info.fileName().startsWith(QLatin1Char('.'))) attr |= faHidden;
  if (!info.isWritable()) attr |= faReadOnly;
  if (info.isSymLink()) attr |= faSymLink;
  return attr;
}

// Needs a state in rec, which FindNext checks first. At the end of the list the fields keep the
// last entry's values.
bool Take(TSearchRec& rec) {
  TSearchState& state = *rec.State;
  if (state.Next >= state.Entries.size()) return false;
  const QFileInfo& info = state.Entries[state.Next++];
  rec.Name = info.fileName();
  rec.Size = info.isDir() ? 0 : info.size();
  rec.Attr = AttributesOf(info);
  rec.Time = info.lastModified();
  return true;
}

}  // namespace

bool MatchesWildcard(const QString& name, const QString& pattern) {
  if (pattern == QLatin1String("*.*") || pattern == QLatin1String("*")) return true;
  // The expression is anchored at both ends: "*.VOB" matches "vts_01.vob" but not "a.vob.bak".
  const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern),
                              QRegularExpression::CaseInsensitiveOption);
  return re.match(name).hasMatch();
}

int FindFirst(const QString& path, int attr, TSearchRec& rec) {
  rec = TSearchRec{};
  // Without a slash this is -1, so mid(0) below takes the whole path as the pattern and the search
  // runs in ".".
  const int slash = path.lastIndexOf(QLatin1Char('/'));
  const QString folder = slash < 0 ? QStringLiteral(".") : path.left(slash + 1);
  const QString pattern = path.mid(slash + 1);
  QDir dir(folder);
  if (pattern.isEmpty() || !dir.exists()) return ENOENT;
  rec.State = std::make_shared<TSearchState>();
  const QFileInfoList all = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                              QDir::Unsorted);
  for (const QFileInfo& info : all) {
    const int a = AttributesOf(info);
    // Only folders and hidden names are filtered by attr; other bits, such as faReadOnly, exclude
    // nothing.
    if ((a & faDirectory) && !(attr & faDirectory)) continue;
    if ((a & faHidden) && !(attr & faHidden)) continue;
    if (!MatchesWildcard(info.fileName(), pattern)) continue;
    rec.State->Entries << info;
  }
  if (!Take(rec)) {
    // A search that finds nothing holds no state, so it needs no FindClose.
    FindClose(rec);
    return ENOENT;
  }
  return 0;
}

int FindNext(TSearchRec& rec) {
  if (!rec.State || !Take(rec)) return ENOENT;
  return 0;
}

void FindClose(TSearchRec& rec) { rec.State.reset(); }

bool DeleteFile(const QString& fileName) {
  const QByteArray path = QFile::encodeName(fileName);
  struct stat st {};
  // Because lstat does not follow links, a link to a folder is not taken for a folder, and a
  // dangling link can still be deleted.
  if (fileName.isEmpty() || ::lstat(path.constData(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(path.constData()) == 0;
}
