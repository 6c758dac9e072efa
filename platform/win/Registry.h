#pragma once
// Registry reads. Only HKEY_LOCAL_MACHINE exists, and its keys live in an INI file of our own:
// KELVARO_REGISTRY_FILE, else the program folder's "Registry.ini". One section per key path, named
// without the leading "\" ("[Software\Orvanta\Kelvaro]"); a missing file or section means the key
// does not open. Nothing is ever written.

#include <QString>

enum class HKEY { HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER };
using enum HKEY;

// The file that holds HKEY_LOCAL_MACHINE.
QString RegistryFileName();

class TRegistry {
 public:
  explicit TRegistry(HKEY rootKey = HKEY_LOCAL_MACHINE) : RootKey(rootKey) {}

  HKEY RootKey;

  // Opens an existing key for reading; false when it does not exist (it is never created).
  bool OpenKeyReadOnly(const QString& key);
  void CloseKey();
  bool KeyOpen() const { return !FSection.isEmpty(); }

  bool ValueExists(const QString& name) const;
  // A missing value, or no open key, reads as empty.
  QString ReadString(const QString& name) const;

  // The section name that stands for a key path: separators as "\", none at either end.
  static QString KeySection(const QString& key);

 private:
  QString FFileName;
  QString FSection;
};
