#pragma once
// Loading an ASPI library at run time. None is normally installed; the drive library then uses
// its own pass-through layer.

#include <QString>

namespace scsi {

// Null when the library cannot be loaded, and for any path that is not an absolute path of a
// file directly in folder: nothing is looked up on a search path or in the current folder.
void* LoadAspiLibrary(const QString& path, const QString& folder);
void* AspiEntryPoint(void* library, const char* name);
bool FreeAspiLibrary(void* library);

}  // namespace scsi
