#pragma once
// Loading an ASPI library at run time. None is normally installed; the drive library then uses
// its own pass-through layer.

#include <QString>

namespace scsi {

// Null when the library cannot be loaded.
void* LoadAspiLibrary(const QString& path);
void* AspiEntryPoint(void* library, const char* name);
bool FreeAspiLibrary(void* library);

}  // namespace scsi
