/*
 * Wraps dlopen, dlsym and dlclose, and passes a path on only once it matches the given folder and
 * names a file.
 */
#include "platform/scsi/AspiLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

namespace scsi {

void* LoadAspiLibrary(const QString& path, const QString& folder) {
  const QFileInfo file(path);
  if (path.isEmpty() || folder.isEmpty() || !file.isAbsolute() || !QFileInfo(folder).isAbsolute()) return nullptr;
  // Both sides are normalised as text first, so /opt/a/../b/x.so matches the folder /opt/b.
  if (QDir::cleanPath(file.absolutePath()) != QDir::cleanPath(folder) || !file.isFile()) return nullptr;
  return dlopen(QFile::encodeName(QDir::cleanPath(path)).constData(), RTLD_NOW | RTLD_LOCAL);
}

void* AspiEntryPoint(void* library, const char* name) {
  return library ? dlsym(library, name) : nullptr;
}

bool FreeAspiLibrary(void* library) { return library && dlclose(library) == 0; }

}  // namespace scsi
