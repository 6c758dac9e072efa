#include "platform/forms/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <cerrno>
#include <climits>
#include <optional>
#include <fcntl.h>
#include <unistd.h>

namespace {

struct Lines {
  QStringList Items;
  bool Crlf = false;
  bool Exists = false;
};

Lines Load(const QString& fileName) {
  Lines lines;
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return lines;
  lines.Exists = true;
  QByteArray data = file.readAll();
  if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
  lines.Crlf = data.contains("\r\n");
  QString text = QString::fromUtf8(data);
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  lines.Items = text.split(QLatin1Char('\n'));
  if (!lines.Items.isEmpty() && lines.Items.last().isEmpty()) lines.Items.removeLast();
  return lines;
}

// The section name of a "[name]" line, or nothing.
std::optional<QString> SectionOf(const QString& line) {
  QString t = line.trimmed();
  if (!t.startsWith(QLatin1Char('['))) return std::nullopt;
  int end = t.indexOf(QLatin1Char(']'));
  if (end < 0) return std::nullopt;
  return t.mid(1, end - 1).trimmed();
}

bool KeyOf(const QString& line, QString& key, QString& value) {
  QString t = line.trimmed();
  if (t.isEmpty() || t.startsWith(QLatin1Char(';'))) return false;
  int eq = line.indexOf(QLatin1Char('='));
  if (eq < 0) return false;
  key = line.left(eq).trimmed();
  value = line.mid(eq + 1);
  return true;
}

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// First line index of the section's header, or -1.
int FindSection(const QStringList& lines, const QString& section) {
  for (int i = 0; i < lines.size(); ++i) {
    auto name = SectionOf(lines[i]);
    if (name && SameName(*name, section)) return i;
  }
  return -1;
}

// The end (exclusive) of the section that starts at header.
int SectionEnd(const QStringList& lines, int header) {
  int i = header + 1;
  while (i < lines.size() && !SectionOf(lines[i])) ++i;
  return i;
}

int FindKey(const QStringList& lines, int header, const QString& key, QString* rawValue = nullptr) {
  const int end = SectionEnd(lines, header);
  for (int i = header + 1; i < end; ++i) {
    QString k, v;
    if (KeyOf(lines[i], k, v) && SameName(k, key)) {
      if (rawValue) *rawValue = v;
      return i;
    }
  }
  return -1;
}

QString CleanValue(QString value) {
  value = value.trimmed();
  if (value.size() >= 2) {
    const QChar first = value.front();
    if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
      value = value.mid(1, value.size() - 2);
  }
  if (value.size() > TIniFile::MaxValueLength) value.truncate(TIniFile::MaxValueLength);
  return value;
}

void Save(const QString& fileName, const Lines& lines) {
  const QString failure = QStringLiteral("Unable to write to %1").arg(fileName);
  QFileInfo info(fileName);
  // Write through a symbolic link to its target, and refuse a file the user made read-only.
  const QString target = info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
  QFileInfo targetInfo(target);
  // A file without any write permission is read-only even to a user who may override that (root),
  // as a read-only attribute is on the system the settings come from.
  constexpr auto anyWrite = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
  if (targetInfo.exists() && (!targetInfo.isWritable() || !(targetInfo.permissions() & anyWrite)))
    throw EIniFileException(failure);

  QByteArray data;
  const QByteArray eol = lines.Crlf ? "\r\n" : "\n";
  for (const QString& line : lines.Items) data += line.toUtf8() + eol;

  QTemporaryFile temp(targetInfo.absolutePath() + QStringLiteral("/.ini-XXXXXX"));
  temp.setAutoRemove(true);
  if (!temp.open()) throw EIniFileException(failure);
  if (temp.write(data) != data.size() || !temp.flush() || ::fsync(temp.handle()) != 0)
    throw EIniFileException(failure);
  if (targetInfo.exists()) temp.setPermissions(QFile(target).permissions());
  else temp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                           QFileDevice::ReadOther);
  temp.close();
  if (::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
    throw EIniFileException(failure);
  temp.setAutoRemove(false);
  // The rename itself reaches the disk with the folder.
  const int dir = ::open(QFile::encodeName(targetInfo.absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace


bool TIniFile::ParseInteger(const QString& text, int& value) {
  QString t = text.trimmed();
  if (t.isEmpty()) return false;
  bool negative = false;
  if (t.front() == QLatin1Char('-') || t.front() == QLatin1Char('+')) {
    negative = t.front() == QLatin1Char('-');
    t.remove(0, 1);
  }
  int base = 10;
  if (t.startsWith(QLatin1Char('$'))) {
    base = 16;
    t.remove(0, 1);
  } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    base = 16;
    t.remove(0, 2);
  }
  if (t.isEmpty()) return false;
  for (QChar c : t) {
    const bool ok = base == 10 ? c.isDigit() && c.unicode() < 128 : QStringLiteral("0123456789abcdefABCDEF").contains(c);
    if (!ok) return false;
  }
  bool ok = false;
  const qlonglong magnitude = t.toLongLong(&ok, base);
  if (!ok) return false;
  if (base == 16) {
    // Hexadecimal texts name the 32 bits of the number, as "$FFFFFFFF" is -1.
    if (magnitude > 0xFFFFFFFFLL) return false;
    qint32 bits = static_cast<qint32>(static_cast<quint32>(magnitude));
    value = negative ? -bits : bits;
    return true;
  }
  const qlonglong v = negative ? -magnitude : magnitude;
  if (v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
  const Lines lines = Load(FFileName);
  const int header = FindSection(lines.Items, section);
  if (header < 0) return defaultValue;
  QString raw;
  if (FindKey(lines.Items, header, key, &raw) < 0) return defaultValue;
  return CleanValue(raw);
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const {
  int value = 0;
  return ParseInteger(ReadString(section, key, QString()), value) ? value : defaultValue;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool TIniFile::SectionExists(const QString& section) const {
  return FindSection(Load(FFileName).Items, section) >= 0;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const {
  const Lines lines = Load(FFileName);
  const int header = FindSection(lines.Items, section);
  return header >= 0 && FindKey(lines.Items, header, key) >= 0;
}

QStringList TIniFile::ReadSection(const QString& section) const {
  QStringList keys;
  const Lines lines = Load(FFileName);
  const int header = FindSection(lines.Items, section);
  if (header < 0) return keys;
  const int end = SectionEnd(lines.Items, header);
  for (int i = header + 1; i < end; ++i) {
    QString k, v;
    if (KeyOf(lines.Items[i], k, v)) keys << k;
  }
  return keys;
}

QStringList TIniFile::ReadSections() const {
  QStringList sections;
  for (const QString& line : Load(FFileName).Items)
    if (auto name = SectionOf(line)) sections << *name;
  return sections;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  // A line break would end the line early and let the rest of the text read as other keys.
  static const QRegularExpression lineBreak(QStringLiteral("[\\r\\n]"));
  if (section.contains(lineBreak) || key.contains(lineBreak) || value.contains(lineBreak))
    throw EIniFileException(QStringLiteral("Unable to write to %1: line break in [%2] %3").arg(FFileName, section, key));
  Lines lines = Load(FFileName);
  const QString line = key + QLatin1Char('=') + value;
  int header = FindSection(lines.Items, section);
  if (header < 0) {
    if (!lines.Items.isEmpty() && !lines.Items.last().trimmed().isEmpty()) lines.Items << QString();
    lines.Items << QLatin1Char('[') + section + QLatin1Char(']') << line;
  } else if (int at = FindKey(lines.Items, header, key); at >= 0) {
    lines.Items[at] = line;
  } else {
    // After the section's last non-empty line, so that blank separators stay where they were.
    int insert = SectionEnd(lines.Items, header);
    while (insert > header + 1 && lines.Items[insert - 1].trimmed().isEmpty()) --insert;
    lines.Items.insert(insert, line);
  }
  Save(FFileName, lines);
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value) {
  WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value) {
  WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::DeleteKey(const QString& section, const QString& key) {
  Lines lines = Load(FFileName);
  const int header = FindSection(lines.Items, section);
  if (header < 0) return;
  const int at = FindKey(lines.Items, header, key);
  if (at < 0) return;
  lines.Items.removeAt(at);
  Save(FFileName, lines);
}

void TIniFile::EraseSection(const QString& section) {
  Lines lines = Load(FFileName);
  const int header = FindSection(lines.Items, section);
  if (header < 0) return;
  const int end = SectionEnd(lines.Items, header);
  for (int i = end - 1; i >= header; --i) lines.Items.removeAt(i);
  Save(FFileName, lines);
}
