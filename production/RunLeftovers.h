#pragma once
// The files and folders a production run makes in the working folder, so that a stopped run can
// take them away again. What was there before the run (the user's files, the results of earlier
// runs) is never listed, so it stays.

#include <QString>
#include <QStringList>

class TRunLeftovers {
 public:
  // A new run: nothing made yet.
  void Begin();
  // The run is about to write this file. A file that exists already is listed only when
  // overwrite is set (the run replaces it; what it held is gone either way).
  void WillMake(const QString& file, bool overwrite = true);
  // The run is about to make this folder and everything in it; a folder that exists already is
  // not listed.
  void WillMakeFolder(const QString& folder);
  // The run ended well: what it made is its result.
  void Keep();
  // These files are results, not leftovers.
  void Keep(const QStringList& files);
  // Deletes what was listed and still exists; answers the paths that could not be deleted.
  QStringList RemoveAll();

  const QStringList& Files() const { return FFiles; }
  const QStringList& Folders() const { return FFolders; }

 private:
  QStringList FFiles;
  QStringList FFolders;
};
