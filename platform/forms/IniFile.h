#pragma once
// Profile (INI) files with the Windows profile-file rules. Every read sees the file as it is on disk
// (a file is parsed again only when it has changed); every write rewrites it, keeping the bytes of
// every other line, and reaches the disk before it returns. Only regular files are read: anything
// else (a FIFO, a device, a folder) reads as a missing file.

#include <QString>
#include <QStringList>
#include <stdexcept>

class EIniFileException : public std::runtime_error {
 public:
  explicit EIniFileException(const QString& message)
      : std::runtime_error(message.toStdString()), Message(message) {}
  QString Message;
};

class TIniFile {
 public:
  static constexpr int MaxValueLength = 2047;

  explicit TIniFile(QString fileName) : FFileName(std::move(fileName)) {}
  const QString& FileName() const { return FFileName; }

  // Section and key names match without regard to case. A value is the text after "=", trimmed,
  // without one pair of enclosing quotes, at most MaxValueLength characters. An existing empty
  // value reads as empty; only a missing file, section or key reads as the default.
  QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
  // Decimal, "$" hexadecimal or "0x" hexadecimal; anything else reads as the default.
  int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
  // An integer that is not 0 is yes.
  bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;

  bool SectionExists(const QString& section) const;
  bool ValueExists(const QString& section, const QString& key) const;
  QStringList ReadSection(const QString& section) const;  // the key names, in file order
  QStringList ReadSections() const;

  // Replaces the key's line in place or appends it to its section (the section to the file); every
  // other line is kept. Raises EIniFileException naming the file when the file cannot be written.
  void WriteString(const QString& section, const QString& key, const QString& value);
  void WriteInteger(const QString& section, const QString& key, int value);
  void WriteBool(const QString& section, const QString& key, bool value);
  void DeleteKey(const QString& section, const QString& key);
  void EraseSection(const QString& section);

  // True when a write can reach the file: a writable regular file in a writable folder (a write
  // replaces the file), or a missing file in a writable folder.
  static bool CanWrite(const QString& fileName);
  // From now on writes to the file change only what this process reads from it; the file on disk
  // stays as it is. For settings that cannot be saved but must not stop the program.
  static void KeepChangesInMemory(const QString& fileName);

  // The integer rules on their own: true and the value when text is a number.
  static bool ParseInteger(const QString& text, int& value);

 private:
  QString FFileName;
};
