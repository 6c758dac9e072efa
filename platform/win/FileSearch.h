#pragma once
// File search over one folder with a wildcard pattern, in the manner of FindFirst / FindNext, and
// file deletion. Patterns match names without regard to case, as on the file systems the program
// came from; "*.*" matches every name, with or without a dot. "." and ".." are never returned.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

// Attribute bits of a found entry and of the search's attribute filter.
constexpr int faReadOnly = 0x01;
constexpr int faHidden = 0x02;  // a name that begins with "."
constexpr int faSysFile = 0x04;
constexpr int faVolumeID = 0x08;
constexpr int faDirectory = 0x10;
constexpr int faArchive = 0x20;
constexpr int faSymLink = 0x40;
constexpr int faAnyFile = 0x3F;

struct TSearchState;

struct TSearchRec {
  QString Name;  // the bare name
  std::int64_t Size = 0;
  int Attr = 0;
  QDateTime Time;

  std::shared_ptr<TSearchState> State;
};

// path: folder + pattern ("/data/VIDEO_TS/*.VOB"). Entries with faHidden or faDirectory are found
// only when attr asks for them, as with the original attribute filter. Answers 0 when an entry was
// found and placed in rec, otherwise an error number (ENOENT when nothing matches).
int FindFirst(const QString& path, int attr, TSearchRec& rec);
int FindNext(TSearchRec& rec);
void FindClose(TSearchRec& rec);

// True when the name matches the wildcard pattern ("*", "?") in the search's sense.
bool MatchesWildcard(const QString& name, const QString& pattern);

// Deletes a file (a symbolic link itself, never what it points at); never a folder.
bool DeleteFile(const QString& fileName);
