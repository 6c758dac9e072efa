#include "platform/forms/IniFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <cerrno>
#include <climits>
#include <memory>
#include <mutex>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One line of the file as its bytes: where it starts, its length without the line end, and the
// length of its line end ("\n", "\r\n" or none for a last line without one).
struct LineSpan {
  qsizetype Start = 0;
  qsizetype Length = 0;
  qsizetype EolLength = 0;
};

struct KeyLine {
  QString Name;
  int Line = 0;
  qsizetype ValueStart = 0;  // offset of the text after "=" within the file
};

struct SectionKeys {
  std::vector<KeyLine> Keys;  // in file order
  QHash<QString, int> Index;  // lower-case name -> first entry of Keys
};

struct Section {
  QString Name;
  int Header = 0;
  int End = 0;  // exclusive
  // The keys are found on the first look into the section: a large file is mostly sections
  // nobody asks for.
  std::unique_ptr<std::once_flag> Once = std::make_unique<std::once_flag>();
  mutable std::unique_ptr<SectionKeys> Keys;
};

struct Parsed;
void FindKeys(const Parsed& file, const Section& section);

// The file parsed once: its bytes as read, the lines over them and the sections.
// Writes change single lines and keep every other byte.
struct Parsed {
  QByteArray Data;
  qsizetype BodyStart = 0;  // after a UTF-8 byte order mark
  std::vector<LineSpan> Lines;
  std::vector<Section> Sections;
  QHash<QString, int> SectionIndex;  // lower-case name -> first section of that name

  QByteArray LineBytes(int i) const { return Data.mid(Lines[i].Start, Lines[i].Length); }
  QByteArrayView LineView(int i) const { return QByteArrayView(Data.constData() + Lines[i].Start, Lines[i].Length); }
  const Section* Find(const QString& name) const {
    const auto it = SectionIndex.constFind(name.toLower());
    return it == SectionIndex.constEnd() ? nullptr : &Sections[*it];
  }
  const SectionKeys& KeysOf(const Section& section) const {
    std::call_once(*section.Once, [&] { FindKeys(*this, section); });
    return *section.Keys;
  }
  const KeyLine* Find(const Section& section, const QString& key) const {
    const SectionKeys& keys = KeysOf(section);
    const auto it = keys.Index.constFind(key.toLower());
    return it == keys.Index.constEnd() ? nullptr : &keys.Keys[*it];
  }
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The section name of a "[name]" line, or nothing.
std::optional<QString> SectionOf(QByteArrayView line) {
  qsizetype i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i < line.size() && static_cast<unsigned char>(line[i]) >= 0x80) {
    // Unicode blanks before the bracket count as blanks too.
    const QString t = QString::fromUtf8(line).trimmed();
    if (!t.startsWith(QLatin1Char('['))) return std::nullopt;
    const int end = t.indexOf(QLatin1Char(']'));
    if (end < 0) return std::nullopt;
    return t.mid(1, end - 1).trimmed();
  }
  if (i >= line.size() || line[i] != '[') return std::nullopt;
  const qsizetype end = line.indexOf(']', i);
  if (end < 0) return std::nullopt;
  return QString::fromUtf8(line.sliced(i + 1, end - i - 1)).trimmed();
}

std::shared_ptr<Parsed> Parse(QByteArray data) {
  auto parsed = std::make_shared<Parsed>();
  parsed->Data = std::move(data);
  const QByteArray& d = parsed->Data;
  if (d.startsWith("\xEF\xBB\xBF")) parsed->BodyStart = 3;
  qsizetype at = parsed->BodyStart;
  while (at < d.size()) {
    const qsizetype lf = d.indexOf('\n', at);
    LineSpan span;
    span.Start = at;
    if (lf < 0) {
      span.Length = d.size() - at;
      at = d.size();
    } else {
      const bool crlf = lf > at && d[lf - 1] == '\r';
      span.Length = lf - at - (crlf ? 1 : 0);
      span.EolLength = crlf ? 2 : 1;
      at = lf + 1;
    }
    parsed->Lines.push_back(span);
  }
  Section* current = nullptr;
  for (int i = 0; i < static_cast<int>(parsed->Lines.size()); ++i) {
    auto name = SectionOf(parsed->LineView(i));
    if (!name) continue;
    if (current) current->End = i;
    Section section;
    section.Name = *name;
    section.Header = i;
    section.End = i + 1;
    parsed->Sections.push_back(std::move(section));
    current = &parsed->Sections.back();
    const QString lower = name->toLower();
    if (!parsed->SectionIndex.contains(lower))
      parsed->SectionIndex.insert(lower, static_cast<int>(parsed->Sections.size()) - 1);
  }
  if (current) current->End = static_cast<int>(parsed->Lines.size());
  return parsed;
}

void FindKeys(const Parsed& file, const Section& section) {
  auto keys = std::make_unique<SectionKeys>();
  for (int i = section.Header + 1; i < section.End; ++i) {
    const QByteArrayView line = file.LineView(i);
    const qsizetype eq = line.indexOf('=');
    if (eq < 0) continue;
    qsizetype first = 0;
    while (first < line.size() && IsBlank(line[first])) ++first;
    if (first < line.size() && line[first] == ';') continue;
    const QString key = QString::fromUtf8(line.first(eq)).trimmed();
    if (key.startsWith(QLatin1Char(';'))) continue;
    keys->Keys.push_back(KeyLine{key, i, file.Lines[i].Start + eq + 1});
    const QString lower = key.toLower();
    if (!keys->Index.contains(lower)) keys->Index.insert(lower, static_cast<int>(keys->Keys.size()) - 1);
  }
  section.Keys = std::move(keys);
}

// What tells one version of a file from the next without reading it.
struct Stamp {
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = -1;
  timespec Modified{};
  timespec Changed{};
  bool operator==(const Stamp& o) const {
    return Device == o.Device && Inode == o.Inode && Size == o.Size && Modified.tv_sec == o.Modified.tv_sec &&
           Modified.tv_nsec == o.Modified.tv_nsec && Changed.tv_sec == o.Changed.tv_sec &&
           Changed.tv_nsec == o.Changed.tv_nsec;
  }
};

Stamp StampOf(const struct stat& st) { return Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim}; }

// Reads a regular file only: a FIFO, device or folder reads as missing and never blocks.
std::optional<QByteArray> ReadRegularFile(const QString& fileName, Stamp& stamp) {
  const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  stamp = StampOf(st);
  QByteArray data;
  data.reserve(static_cast<qsizetype>(st.st_size));
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buffer, n);
  }
  ::close(fd);
  return data;
}

// Parsed files by name. A file is parsed again only when it changed: its stamp differs, or it
// changed so recently that the file system's clock cannot tell two versions apart, in which case
// its bytes are read and compared.
class ParseCache {
 public:
  static ParseCache& Instance() {
    static ParseCache cache;
    return cache;
  }

  std::shared_ptr<const Parsed> Get(const QString& fileName) {
    {
      std::lock_guard lock(FMutex);
      if (FInMemory.contains(fileName)) {
        const auto it = FEntries.constFind(fileName);
        if (it != FEntries.constEnd()) return it->File;
      }
    }
    struct stat st {};
    const QByteArray native = QFile::encodeName(fileName);
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
      Forget(fileName);
      return nullptr;
    }
    {
      std::lock_guard lock(FMutex);
      const auto it = FEntries.constFind(fileName);
      if (it != FEntries.constEnd() && it->FileStamp == StampOf(st) && !Racy(*it)) return it->File;
    }
    Stamp stamp;
    std::optional<QByteArray> data = ReadRegularFile(fileName, stamp);
    if (!data) {
      Forget(fileName);
      return nullptr;
    }
    std::lock_guard lock(FMutex);
    Entry& entry = FEntries[fileName];
    if (!entry.File || entry.File->Data != *data) entry.File = Parse(std::move(*data));
    entry.FileStamp = stamp;
    entry.Checked = Now();
    return entry.File;
  }

  void Put(const QString& fileName, std::shared_ptr<Parsed> file) {
    struct stat st {};
    std::lock_guard lock(FMutex);
    if (FInMemory.contains(fileName)) {
      FEntries[fileName] = Entry{std::move(file), Stamp{}, Now()};
      return;
    }
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0) {
      FEntries.remove(fileName);
      return;
    }
    FEntries[fileName] = Entry{std::move(file), StampOf(st), Now()};
  }

  void Forget(const QString& fileName) {
    std::lock_guard lock(FMutex);
    if (!FInMemory.contains(fileName)) FEntries.remove(fileName);
  }

  void KeepInMemory(const QString& fileName) {
    std::lock_guard lock(FMutex);
    FInMemory.insert(fileName);
  }
  bool InMemory(const QString& fileName) {
    std::lock_guard lock(FMutex);
    return FInMemory.contains(fileName);
  }

 private:
  struct Entry {
    std::shared_ptr<const Parsed> File;
    Stamp FileStamp;
    timespec Checked{};
  };

  static timespec Now() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
  }
  // Modification times move in clock ticks of the file system (a scheduler tick on most, whole
  // seconds or two on some): a file that changed within a tick of the last check may change again
  // under the same stamp. Whole-second times get a window of two seconds.
  static bool Racy(const Entry& e) {
    const timespec& m = e.FileStamp.Modified;
    const qint64 window = m.tv_nsec == 0 ? 2'000'000'000LL : 50'000'000LL;
    const qint64 sinceChange = (e.Checked.tv_sec - m.tv_sec) * 1'000'000'000LL + (e.Checked.tv_nsec - m.tv_nsec);
    return sinceChange < window;
  }

  std::mutex FMutex;
  QHash<QString, Entry> FEntries;
  QSet<QString> FInMemory;  // files whose changes stay in this process
};

QString Key(const QString& fileName) { return QFileInfo(fileName).absoluteFilePath(); }

std::shared_ptr<const Parsed> Load(const QString& fileName) { return ParseCache::Instance().Get(Key(fileName)); }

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

// The bytes of the file after replacing lines [at, at + removeCount) by the given lines: every
// other line exactly as read. A replacing line keeps the replaced line's end; a new line ends like
// the nearest line before it that has an end (or the file's first, or "\n").
QByteArray Edited(const Parsed* f, int at, int removeCount, const QList<QByteArray>& insert) {
  const QByteArray empty;
  const QByteArray& d = f ? f->Data : empty;
  const int count = f ? static_cast<int>(f->Lines.size()) : 0;
  auto eolOf = [&](int i) { return d.mid(f->Lines[i].Start + f->Lines[i].Length, f->Lines[i].EolLength); };
  auto newEol = [&]() -> QByteArray {
    for (int i = std::min(at, count) - 1; i >= 0; --i)
      if (f->Lines[i].EolLength) return eolOf(i);
    for (int i = 0; i < count; ++i)
      if (f->Lines[i].EolLength) return eolOf(i);
    return QByteArrayLiteral("\n");
  };
  QByteArray out;
  out.reserve(d.size() + 64);
  out += d.left(f ? f->BodyStart : 0);
  bool open = false;  // the last line put has no end, and another follows
  auto put = [&](const QByteArray& line, const QByteArray& eol) {
    if (open) out += newEol();
    out += line;
    out += eol;
    open = eol.isEmpty();
  };
  for (int i = 0; i <= count; ++i) {
    if (i == at)
      for (int n = 0; n < insert.size(); ++n)
        put(insert[n], n == 0 && removeCount > 0 && f->Lines[i].EolLength ? eolOf(i) : newEol());
    if (i == count) break;
    if (i >= at && i < at + removeCount) continue;
    put(f->LineBytes(i), eolOf(i));
  }
  return out;
}

void Save(const QString& fileName, const QByteArray& data) {
  if (ParseCache::Instance().InMemory(Key(fileName))) {
    ParseCache::Instance().Put(Key(fileName), Parse(data));
    return;
  }
  const QString failure = QStringLiteral("Unable to write to %1").arg(fileName);
  QFileInfo info(fileName);
  // Write through a symbolic link to its target, and refuse a file the user made read-only.
  const QString target = info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
  QFileInfo targetInfo(target);
  // A file without any write permission is read-only even to a user who may override that (root),
  // as a read-only attribute is on the system the settings come from.
  constexpr auto anyWrite = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
  if (targetInfo.exists() &&
      (!targetInfo.isFile() || !targetInfo.isWritable() || !(targetInfo.permissions() & anyWrite)))
    throw EIniFileException(failure);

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
  ParseCache::Instance().Put(Key(fileName), Parse(data));
}

void Change(const QString& fileName, const std::shared_ptr<const Parsed>& file, int at, int removeCount,
            const QList<QByteArray>& insert) {
  Save(fileName, Edited(file.get(), at, removeCount, insert));
}

}  // namespace

bool TIniFile::CanWrite(const QString& fileName) {
  const QFileInfo info(fileName);
  const QFileInfo target(info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath());
  if (!target.exists()) {
    const QFileInfo folder(target.absolutePath());
    return folder.isDir() && folder.isWritable();
  }
  constexpr auto anyWrite = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
  return target.isFile() && target.isWritable() && (target.permissions() & anyWrite) &&
         QFileInfo(target.absolutePath()).isWritable();
}

void TIniFile::KeepChangesInMemory(const QString& fileName) {
  // What the file holds now is what this process goes on from.
  ParseCache::Instance().Get(Key(fileName));
  ParseCache::Instance().KeepInMemory(Key(fileName));
}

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
  const auto file = Load(FFileName);
  const Section* s = file ? file->Find(section) : nullptr;
  const KeyLine* k = s ? file->Find(*s, key) : nullptr;
  if (!k) return defaultValue;
  const LineSpan& line = file->Lines[k->Line];
  return CleanValue(QString::fromUtf8(file->Data.mid(k->ValueStart, line.Start + line.Length - k->ValueStart)));
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const {
  int value = 0;
  return ParseInteger(ReadString(section, key, QString()), value) ? value : defaultValue;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool TIniFile::SectionExists(const QString& section) const {
  const auto file = Load(FFileName);
  return file && file->Find(section);
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const {
  const auto file = Load(FFileName);
  const Section* s = file ? file->Find(section) : nullptr;
  return s && file->Find(*s, key);
}

QStringList TIniFile::ReadSection(const QString& section) const {
  QStringList keys;
  const auto file = Load(FFileName);
  const Section* s = file ? file->Find(section) : nullptr;
  if (s)
    for (const KeyLine& k : file->KeysOf(*s).Keys) keys << k.Name;
  return keys;
}

QStringList TIniFile::ReadSections() const {
  QStringList sections;
  if (const auto file = Load(FFileName))
    for (const Section& s : file->Sections) sections << s.Name;
  return sections;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  // A line break would end the line early and let the rest of the text read as other keys.
  static const QRegularExpression lineBreak(QStringLiteral("[\\r\\n]"));
  if (section.contains(lineBreak) || key.contains(lineBreak) || value.contains(lineBreak))
    throw EIniFileException(QStringLiteral("Unable to write to %1: line break in [%2] %3").arg(FFileName, section, key));
  const auto file = Load(FFileName);
  const QByteArray line = (key + QLatin1Char('=') + value).toUtf8();
  const Section* s = file ? file->Find(section) : nullptr;
  if (!s) {
    // A new section at the end, after a blank line unless the file ends with one.
    const int end = file ? static_cast<int>(file->Lines.size()) : 0;
    QList<QByteArray> lines;
    if (end > 0 && !QString::fromUtf8(file->LineBytes(end - 1)).trimmed().isEmpty()) lines << QByteArray();
    lines << '[' + section.toUtf8() + ']' << line;
    Change(FFileName, file, end, 0, lines);
    return;
  }
  if (const KeyLine* k = file->Find(*s, key)) {
    Change(FFileName, file, k->Line, 1, {line});
    return;
  }
  // After the section's last non-empty line, so that blank separators stay where they were.
  int insert = s->End;
  while (insert > s->Header + 1 && QString::fromUtf8(file->LineBytes(insert - 1)).trimmed().isEmpty()) --insert;
  Change(FFileName, file, insert, 0, {line});
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value) {
  WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value) {
  WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::DeleteKey(const QString& section, const QString& key) {
  const auto file = Load(FFileName);
  const Section* s = file ? file->Find(section) : nullptr;
  const KeyLine* k = s ? file->Find(*s, key) : nullptr;
  if (k) Change(FFileName, file, k->Line, 1, {});
}

void TIniFile::EraseSection(const QString& section) {
  const auto file = Load(FFileName);
  const Section* s = file ? file->Find(section) : nullptr;
  if (s) Change(FFileName, file, s->Header, s->End - s->Header, {});
}
