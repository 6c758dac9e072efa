/*
 * Lists the paths a run is about to create and deletes them on request; each must be announced
 * before it is made, since the check for an existing one looks at the disk at that moment.
 */
#include "production/RunLeftovers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void TRunLeftovers::Begin() {
  FFiles.clear();
  FFolders.clear();
}

void TRunLeftovers::WillMake(const QString& file, bool overwrite) {
  if (file.isEmpty() || FFiles.contains(file)) return;
  if (!overwrite && QFileInfo::exists(file)) return;
  FFiles << file;
}

void TRunLeftovers::WillMakeFolder(const QString& folder) {
  if (folder.isEmpty() || FFolders.contains(folder) || QFileInfo::exists(folder)) return;
  FFolders << folder;
}

void TRunLeftovers::Keep() { Begin(); }

void TRunLeftovers::Keep(const QStringList& files) {
  for (const QString& file : files) FFiles.removeAll(file);
}

QStringList TRunLeftovers::RemoveAll() {
  QStringList failed;
  for (const QString& file : FFiles) {
    const QFileInfo info(file);
    // exists() follows links, so a link whose target is gone needs the second test to be removed.
    if (!info.exists() && !info.isSymLink()) continue;
    // A file made read-only by a tool still goes.
    QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::WriteOwner);
    if (!QFile::remove(file)) failed << file;
  }
  for (const QString& folder : FFolders)
    if (QFileInfo(folder).isDir() && !QDir(folder).removeRecursively()) failed << folder;
  // Failed paths are dropped too, so a second call does not retry them.
  Begin();
  return failed;
}
