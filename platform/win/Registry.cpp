/*
 * Answers registry reads from an INI file that is looked up anew on each call. An open key is only
 * a remembered file name and section.
 */
#include "platform/win/Registry.h"

#include <QFileInfo>

#include "platform/forms/IniFile.h"
#include "platform/win/AppPaths.h"

QString RegistryFileName() {
  const QString env = qEnvironmentVariable("KELVARO_REGISTRY_FILE");
  if (!env.isEmpty()) return env;
  return ProgramFolder() + QStringLiteral("Registry.ini");
}

// "/Software/Orvanta/" becomes "Software\Orvanta". A path made of separators alone becomes empty,
// which OpenKeyReadOnly refuses.
QString TRegistry::KeySection(const QString& key) {
  QString section = key;
  section.replace(QLatin1Char('/'), QLatin1Char('\\'));
  while (section.startsWith(QLatin1Char('\\'))) section.remove(0, 1);
  while (section.endsWith(QLatin1Char('\\'))) section.chop(1);
  return section;
}

bool TRegistry::OpenKeyReadOnly(const QString& key) {
  // Closing first means that a failed open leaves no key open, so later reads cannot answer from
  // the previous one.
  CloseKey();
  if (RootKey != HKEY_LOCAL_MACHINE) return false;
  const QString section = KeySection(key);
  const QString file = RegistryFileName();
  if (section.isEmpty() || !QFileInfo(file).isFile()) return false;
  if (!TIniFile(file).SectionExists(section)) return false;
  FFileName = file;
  FSection = section;
  return true;
}

void TRegistry::CloseKey() {
  FFileName.clear();
  FSection.clear();
}

bool TRegistry::ValueExists(const QString& name) const {
  return KeyOpen() && TIniFile(FFileName).ValueExists(FSection, name);
}

QString TRegistry::ReadString(const QString& name) const {
  if (!KeyOpen()) return QString();
  return TIniFile(FFileName).ReadString(FSection, name, QString());
}
