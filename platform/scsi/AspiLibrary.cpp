#include "platform/scsi/AspiLibrary.h"

#include <QFile>
#include <dlfcn.h>

namespace scsi {

void* LoadAspiLibrary(const QString& path) {
  if (path.isEmpty()) return nullptr;
  return dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
}

void* AspiEntryPoint(void* library, const char* name) {
  return library ? dlsym(library, name) : nullptr;
}

bool FreeAspiLibrary(void* library) { return library && dlclose(library) == 0; }

}  // namespace scsi
