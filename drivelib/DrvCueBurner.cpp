/*
 * Loads a cue sheet into a list of image files, tracks and indexes, and burns that list to a CD.
 * LoadCueFile fills FFiles and checks the result; BuildCueSheet then turns it into byte ranges to
 * read (Que) and the drive's timetable (CueSheet). BurnCD holds the drive, rebuilds both, waits
 * until the cache thread is primed and starts TThreadedWrite. That thread takes blocks from the
 * cache, strips the bytes the drive makes itself, writes them and runs the end sequence. Que,
 * CueSheet, FFiles and AbortWrite are globals, so burner objects share one loaded image and one
 * abort flag.
 */
#include "drivelib/DrvCueBurner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

#include "drivelib/DrvConst.h"
#include "drivelib/DrvCueCache.h"
#include "drivelib/DrvSpti.h"
#include "platform/scsi/ScsiClock.h"

// Holds pointers rather than objects, so LastFile stays valid while more files are added.
std::vector<std::unique_ptr<TFiles>> FFiles;
TFiles* LastFile = nullptr;
std::array<TFilesQue, kQueueEntries> Que;
int QueIndex = 0;
TCueSheet CueSheet{};
int CueIndex = 0;
// Set by Abort() and the destructor from other threads and polled by the writer between blocks and
// between retries. BurnCD clears it, since a flag left from an earlier burn would end the new one
// at its first block.
std::atomic<bool> AbortWrite{false};

namespace {

// What one track type means for the image and the disc. BytesPerSector is the stride in the image
// file; CtlAdr, LeadForm and TrackForm go as they are into cue sheet entries.
struct TrackTypeInfo {
  // Null for a type that no cue keyword can select.
  const char* Keyword;
  int BytesPerSector;
  std::uint8_t CtlAdr;
  std::uint8_t LeadForm;
  std::uint8_t TrackForm;
  bool Writable;  // the writer's repacking matches the image's sectors
};

// The rows are indexed by the enum value, so they must keep the order of TTrackType. Values past
// ttNone are clamped to the last row, which has no sectors to write and is not Writable.
const TrackTypeInfo& Info(TTrackType t) {
  static const TrackTypeInfo table[] = {
      {"AUDIO", 2352, 0x01, 0x01, 0x00, true},        {"CDG", 2352, 0x01, 0x01, 0x00, false},
      {"MODE1/2048", 2048, 0x41, 0x14, 0x10, false},  {"MODE1/2352", 2352, 0x41, 0x14, 0x10, true},
      {nullptr, 2336, 0x41, 0x00, 0x00, false},       {"MODE2/2352", 2352, 0x41, 0x24, 0x20, true},
      {"CDI/2336", 2336, 0x41, 0x24, 0x20, false},    {"CDI/2352", 2336, 0x41, 0x24, 0x21, false},
      {nullptr, 2352, 0x00, 0x00, 0x00, false},
  };
  return table[std::min<int>(t, ttNone)];
}

bool KeywordType(const QString& keyword, TTrackType& type) {
  if (keyword == QStringLiteral("MODE2/2048")) {
    type = ttMode2_2352;
    return true;
  }
  for (int t = ttAudio; t < ttNone; ++t) {
    const char* k = Info(TTrackType(t)).Keyword;
    if (k && keyword == QLatin1String(k)) {
      type = TTrackType(t);
      return true;
    }
  }
  return false;
}

// The low four bits are the address mode and the high four the control flags. An audio track with
// copying permitted gives 0x01 | 0x20 = 0x21.
std::uint8_t CtlAdrOf(const TTrack& t) {
  std::uint8_t c = Info(t.TrackType).CtlAdr;
  if (t.PreEmphasis) c |= 0x10;
  if (t.DCP) c |= 0x20;
  if (t.FourChannel) c |= 0x80;
  return c;
}

// Bytes per sector the writer sends for a track: the image sector less what the drive makes.
int WriterSectorSize(TFileType file, TTrackType track) {
  // Decided before the track type: a wave file holds raw audio samples whatever its TRACK line
  // says.
  if (file == ftWave) return 2352;
  if (track == ttMode1_2352) return 2048;
  if (track == ttAudio) return 2352;
  return 2336;
}

// Session format of the write parameters page: CD-ROM XA for mode 2 tracks, CD-I for CD-I
// tracks, CD-DA or CD-ROM otherwise.
std::uint8_t SessionFormatOf(TTrackType t) {
  switch (t) {
    case ttMode2_2336: case ttMode2_2352: return 0x20;
    case ttCDI2336: case ttCDI2352: return 0x10;
    default: return 0x00;
  }
}

// The last time a cue sheet can hold: 99:59:74.
constexpr std::int64_t kLastMsfSector = 99 * 4500 + 59 * 75 + 74;

// Strips every character up to and including the blank at both ends, control characters too. A
// line of nothing else comes back empty, which LoadCueFile skips.
QString TrimControls(const QString& s) {
  int from = 0, to = s.size();
  while (from < to && s[from].unicode() <= ' ') ++from;
  while (to > from && s[to - 1].unicode() <= ' ') --to;
  return s.mid(from, to - from);
}

// Tabs separate fields like blanks, except inside a quoted name.
QString BlanksForTabs(QString line) {
  bool quoted = false;
  for (QChar& c : line) {
    if (c == QLatin1Char('"')) quoted = !quoted;
    else if (c == QLatin1Char('\t') && !quoted) c = QLatin1Char(' ');
  }
  return line;
}

// The cue file's lines: UTF-8 when the whole file is, else Latin-1 (what older tools write).
QStringList CueLines(QByteArray bytes) {
  // The mark must go before decoding, or the Latin-1 fallback would turn it into three visible
  // characters in front of the first command.
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  // Stateless makes a multi-byte sequence that is cut off at the end of the file count as an
  // error, so such a file also falls back to Latin-1.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(bytes);
  if (utf8.hasError()) text = QString::fromLatin1(bytes);
  // The pairs go first: replacing single carriage returns first would make two line ends of each
  // pair and double the line numbers reported with errors.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines = text.split(QLatin1Char('\n'));
  // A final line end leaves one empty piece after it, which is not a line of the file.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// A FILE name: as written when absolute, else in the cue file's folder (with its folders, then
// its file-name part alone), and only then in the current folder.
QString FindCueFile(const QString& folder, const QString& name) {
  const auto isFile = [](const QString& p) { return QFileInfo(p).isFile(); };
  if (QFileInfo(name).isAbsolute()) {
    if (isFile(name)) return name;
  } else if (isFile(folder + QLatin1Char('/') + name)) {
    return QDir::cleanPath(folder + QLatin1Char('/') + name);
  }
  // Both separators count, so a path written on Windows still works here: for C:\img\a.bin only
  // a.bin is looked up beside the cue file.
  const int cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
  const QString beside = folder + QLatin1Char('/') + name.mid(cut + 1);
  if (isFile(beside)) return beside;
  if (!QFileInfo(name).isAbsolute() && isFile(name)) return QFileInfo(name).absoluteFilePath();
  return QString();
}

QStringList Words(const QString& s) {
  return s.split(QRegularExpression(QStringLiteral("[ \\t]+")), Qt::SkipEmptyParts);
}

// "mm:ss:ff": two decimal digits each, seconds below 60 and frames below 75.
bool ParseTime(const QString& text, std::uint32_t& sectors) {
  if (text.size() != 8 || text[2] != QLatin1Char(':') || text[5] != QLatin1Char(':')) return false;
  for (int i : {0, 1, 3, 4, 6, 7})
    if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9')) return false;
  const int m = text.mid(0, 2).toInt(), s = text.mid(3, 2).toInt(), f = text.mid(6, 2).toInt();
  if (s >= 60 || f >= 75) return false;
  sectors = std::uint32_t(m * 4500 + s * 75 + f);
  return true;
}

int TotalTracks() {
  int n = 0;
  for (const auto& f : FFiles) n += static_cast<int>(f->Tracks.size());
  return n;
}

// Each byte is made unsigned before it is widened; a plain char of 0x80 or more could otherwise
// sign-extend and set all the higher bits.
std::uint32_t Le32(const char* p) {
  return std::uint32_t(std::uint8_t(p[0])) | std::uint32_t(std::uint8_t(p[1])) << 8 |
         std::uint32_t(std::uint8_t(p[2])) << 16 | std::uint32_t(std::uint8_t(p[3])) << 24;
}
std::uint16_t Le16(const char* p) { return std::uint16_t(std::uint8_t(p[0]) | std::uint8_t(p[1]) << 8); }

// Returns false and stores nothing once the queue is full. BuildCueSheet collects that result in
// its overflow flag instead of stopping at once.
bool QueueAdd(const TFilesQue& entry) {
  if (QueIndex >= kQueueEntries) return false;
  Que[QueIndex++] = entry;
  return true;
}

}  // namespace

// Formats a plain sector count without adding the 150-sector lead pause. 4650 gives 01:02:00: one
// minute is 4500 sectors, and the remaining 150 are two seconds.
QString LBA2MSFStr(std::int32_t sector) {
  const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
  return two(sector / 4500) + QLatin1Char(':') + two((sector / 75) % 60) + QLatin1Char(':') + two(sector % 75);
}

// ---------------------------------------------------------------------------------------------

TCueBurner::TCueBurner(QObject* owner) : TSCSIDevice(owner) {
  WriteMethod = wmTAO;
  UnderrunProtection = true;
  TestWrite = false;
  FinalizeDisc = false;
  SetCacheSize(0);
}

// The writer thread uses this object and its cache through plain pointers, so it must have ended
// before either goes. Setting AbortWrite first makes its loop leave early instead of burning to
// the end.
TCueBurner::~TCueBurner() {
  if (FWriter && FWriter->Running()) {
    AbortWrite = true;
    WaitForWriteEnd();
  }
  FWriter.reset();
  FCache.reset();
}

// Rounds down to whole MiB with a floor of 2 MiB: 5.5 MiB becomes 5 MiB, and 0 becomes 2 MiB. The
// floor also keeps the divisor in BufferProgress above zero.
void TCueBurner::SetCacheSize(std::int64_t size) {
  constexpr std::int64_t MiB = 1024 * 1024;
  FCacheSize = size < 2 * MiB ? 2 * MiB : size / MiB * MiB;
}

// LastFile and CurrentTrack point into FFiles, so they are cleared together with it.
// LastIndexAddress is left alone because AddFile resets it.
bool TCueBurner::ClearAll() {
  FFiles.clear();
  LastFile = nullptr;
  CurrentTrack = nullptr;
  QueIndex = 0;
  CueIndex = 0;
  return true;
}

// Accepts only stereo, 44100 Hz, 16-bit files, the sample layout of an audio CD. The fields are
// read at fixed offsets, so the format chunk must be the first one in the file.
bool TCueBurner::ValidWave(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray h = f.read(57);
  if (h.size() < 57) return false;
  const char* p = h.constData();
  return std::memcmp(p, "RIFF", 4) == 0 && std::memcmp(p + 8, "WAVE", 4) == 0 && Le16(p + 22) == 2 &&
         Le32(p + 24) == 44100 && Le16(p + 34) == 16;
}

std::int32_t TCueBurner::AudioFileSize(const QString& path, std::int32_t& dataOffset) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QByteArray h = f.read(20);
  const std::uint32_t fmt = h.size() >= 20 ? Le32(h.constData() + 16) : 0;
  dataOffset = fmt == 18 ? 50 : fmt == 16 ? 44 : 36;
  const std::int64_t data = f.size() - dataOffset - 8;
  // A partial last sector counts as a whole one: 2353 bytes of sound give 2 sectors. A file with
  // no sound after the header gives 0.
  return data <= 0 ? 0 : static_cast<std::int32_t>((data + 2351) / 2352);
}

// A file that fails its checks is not added, and LastFile still names the one before it. On
// success index addresses start again from zero, because they are relative to their own file.
bool TCueBurner::AddFile(const QString& path, TFileType type) {
  auto file = std::make_unique<TFiles>();
  file->FileName = path;
  file->FileType = type;
  if (type == ftWave) {
    if (!ValidWave(path)) return false;
    file->Sectors = AudioFileSize(path, file->DataOffset);
  } else {
    const QFileInfo info(path);
    if (!info.isFile()) return false;
    // 64-bit sizes: images of 2 GiB and more count right.
    file->Sectors = (info.size() + 2351) / 2352;
  }
  file->Tracks.reserve(kMaxTracks + 1);  // CurrentTrack points into it
  FFiles.push_back(std::move(file));
  LastFile = FFiles.back().get();
  LastIndexAddress = 0;
  return true;
}

bool TCueBurner::AddTrack(TTrackType type) {
  if (!LastFile || TotalTracks() >= kMaxTracks) return false;
  TTrack track;
  track.TrackType = type;
  LastFile->Tracks.push_back(track);
  CurrentTrack = &LastFile->Tracks.back();
  return false;
}

bool TCueBurner::AddIndexMSF(std::uint8_t minutes, std::uint8_t seconds, std::uint8_t frames) {
  // The arguments are not range-checked here; LoadCueFile does that through ParseTime and calls
  // AddIndexLBA directly.
  return AddIndexLBA(minutes * 4500u + seconds * 75u + frames);
}

// Adds an index at a sector of the current file, counted from its start. IndexAddress and
// IndexLength belong to the file and run on across its tracks, while each track only keeps a
// count; BuildCueSheet relies on that to hand the lengths out again in order.
bool TCueBurner::AddIndexLBA(std::uint32_t sector) {
  if (!LastFile || !CurrentTrack) return false;
  TFiles& f = *LastFile;
  const std::int32_t a = static_cast<std::int32_t>(sector);
  if (LastIndexAddress != 0 && (a <= LastIndexAddress || CurrentTrack->IndexCount >= kMaxTrackIndexes)) return false;
  if (CurrentTrack->IndexCount >= kMaxTrackIndexes || f.IndexCount >= kMaxFileIndexes) return false;
  const int k = f.IndexCount;
  f.IndexAddress.push_back(a);
  // The newest index first gets everything up to the end of the file, and the next index cuts it
  // back. In a file of 1000 sectors, index 0 gets length 1000; adding index 400 makes the lengths
  // 400 and 600.
  f.IndexLength.push_back(static_cast<std::int32_t>(f.Sectors - a));
  if (k > 0) f.IndexLength[k - 1] = a - LastIndexAddress;
  ++CurrentTrack->IndexCount;
  ++f.IndexCount;
  LastIndexAddress = a;
  return true;
}

// Without a current track the gap is dropped and the result is still true. A second call for the
// same track replaces the first value; gaps do not add up.
bool TCueBurner::SetPreGap(std::uint32_t sectors) {
  if (CurrentTrack) CurrentTrack->PreGap = static_cast<std::int32_t>(sectors);
  return true;
}

bool TCueBurner::SetPostGap(std::uint32_t sectors) {
  if (CurrentTrack) CurrentTrack->PostGap = static_cast<std::int32_t>(sectors);
  return true;
}

bool TCueBurner::SetGapsMSF(std::uint8_t pm, std::uint8_t ps, std::uint8_t pf, std::uint8_t qm, std::uint8_t qs,
                            std::uint8_t qf) {
  SetPreGap(pm * 4500u + ps * 75u + pf);
  SetPostGap(qm * 4500u + qs * 75u + qf);
  return true;
}

bool TCueBurner::SetFlags(bool DCP, bool PRE, bool FourCH) {
  // All three flags are replaced, so a second FLAGS line for a track clears what the first one set
  // and does not repeat.
  if (CurrentTrack) {
    CurrentTrack->DCP = DCP;
    CurrentTrack->PreEmphasis = PRE;
    CurrentTrack->FourChannel = FourCH;
  }
  return true;
}

// Each entry takes eight bytes, and SendCueSheet later gets CueIndex * 8 of them. When the sheet
// is full the entry is dropped and the count returned unchanged, so BuildCueSheet tests for room
// before it calls.
std::uint16_t TCueBurner::AddToCueSheet(std::uint8_t ctlAdr, std::uint8_t tno, std::uint8_t index, std::uint8_t dataForm,
                                        std::uint8_t scms, std::uint8_t minutes, std::uint8_t seconds, std::uint8_t frames) {
  if (CueIndex >= kCueEntries) return static_cast<std::uint16_t>(CueIndex);
  CueSheet[CueIndex] = {ctlAdr, tno, index, dataForm, scms, minutes, seconds, frames};
  return static_cast<std::uint16_t>(++CueIndex);
}

// Parses line by line and stops at the first error, leaving its text in CueErrorText and its
// position in CueLineNumber. The old image is cleared first, so a failed load leaves at most a
// partly read one, never the previous one.
bool TCueBurner::LoadCueFile(const QString& cuePath) {
  ClearAll();
  const QString folder = QFileInfo(cuePath).absolutePath();
  QFile file(cuePath);
  CueLineNumber = 0;
  const auto error = [&](const QString& text) {
    CueErrorText = text;
    return false;
  };
  if (!file.open(QIODevice::ReadOnly)) return error(_CUEFILE_ERR_3);
  const QStringList lines = CueLines(file.readAll());
  bool sawTrack = false;
  for (const QString& raw : lines) {
    const QString line = TrimControls(BlanksForTabs(raw));
    // Counted before blank lines are skipped, so the number matches what a text editor shows.
    ++CueLineNumber;
    if (line.isEmpty()) continue;
    const int blank = line.indexOf(QLatin1Char(' '));
    const QString command = (blank < 0 ? line : line.left(blank)).toUpper();
    const QString rest = blank < 0 ? QString() : line.mid(blank + 1);

    if (command == QStringLiteral("FILE")) {
      const QString param = rest.trimmed();
      QString name, after;
      if (param.startsWith(QLatin1Char('"'))) {
        const int close = param.indexOf(QLatin1Char('"'), 1);
        if (close < 0) return error(_CUEFILE_ERR_1);
        name = param.mid(1, close - 1);
        after = param.mid(close + 1);
      } else {
        const int b = param.indexOf(QLatin1Char(' '));
        if (b < 0) return error(_CUEFILE_ERR_1);
        name = param.left(b);
        after = param.mid(b + 1);
      }
      after = after.trimmed();
      // The type ends at a blank or a semicolon, so a remark may follow it on the same line.
      int end = 0;
      while (end < after.size() && after[end] != QLatin1Char(' ') && after[end] != QLatin1Char(';')) ++end;
      const QString type = after.left(end).toUpper();
      const QString path = FindCueFile(folder, name);
      if (path.isEmpty()) return error(_CUEFILE_ERR_3);
      const bool added = (type == QStringLiteral("BINARY") && AddFile(path, ftBinary)) ||
                         (type == QStringLiteral("WAVE") && AddFile(path, ftWave));
      if (!added) {
        const QString text = QStringLiteral("ERROR: GETTING FILE INFO \"") + name + QLatin1Char('"');
        DebugMsg(QStringLiteral(">>> ") + text, 4);
        return error(text);
      }
    } else if (command == QStringLiteral("TRACK")) {
      // Only the last word is read. The track number in the line is ignored; tracks are numbered
      // by their order in the file.
      const QString keyword = line.mid(line.lastIndexOf(QLatin1Char(' ')) + 1).toUpper();
      TTrackType type;
      if (!KeywordType(keyword, type)) return error(FormatText(_CUEFILE_ERR_2, keyword));
      if (!Info(type).Writable) return error(FormatText(_CUEFILE_ERR_8, keyword));
      // A TRACK line before the first FILE is skipped, but only after its type has been checked,
      // so a bad type is still an error.
      if (!LastFile) continue;
      // AddTrack has the same limit; testing it here gives the user a message.
      if (TotalTracks() >= kMaxTracks) return error(_CUEFILE_ERR_5);
      AddTrack(type);
      sawTrack = true;
    } else if (command == QStringLiteral("INDEX")) {
      // sawTrack is set only once a TRACK has been added to a FILE, so LastFile and CurrentTrack
      // are both set from here on.
      if (!sawTrack) continue;
      const QStringList w = Words(rest);
      if (w.size() < 2) return error(_CUEFILE_ERR_1);
      std::uint32_t a = 0;
      // Only the time is used. The index number in w[0] is not read, because BuildCueSheet numbers
      // the indexes by position.
      if (!ParseTime(w[1], a)) return error(FormatText(_CUEFILE_ERR_2, w[1]));
      TFiles& f = *LastFile;
      // Data before a file's first index would be written where that index claims to start.
      if (f.IndexCount == 0 && a != 0) return error(FormatText(_CUEFILE_ERR_6, f.FileName));
      if (std::int64_t(a) >= f.Sectors) return error(FormatText(_CUEFILE_ERR_7, f.FileName));
      if (CurrentTrack->IndexCount >= kMaxTrackIndexes || f.IndexCount >= kMaxFileIndexes) return error(_CUEFILE_ERR_5);
      AddIndexLBA(a);  // an index not after the previous one is dropped
    } else if (command == QStringLiteral("FLAGS")) {
      if (!sawTrack) continue;
      const QStringList w = Words(rest.toUpper()).mid(0, 3);
      SetFlags(w.contains(QStringLiteral("DCP")), w.contains(QStringLiteral("PRE")), w.contains(QStringLiteral("4CH")));
    } else if (command == QStringLiteral("PREGAP") || command == QStringLiteral("POSTGAP")) {
      if (!sawTrack) continue;
      const QStringList w = Words(rest);
      if (w.isEmpty()) return error(_CUEFILE_ERR_1);
      std::uint32_t gap = 0;
      if (!ParseTime(w[0], gap)) return error(FormatText(_CUEFILE_ERR_2, w[0]));
      if (command == QStringLiteral("PREGAP"))
        SetPreGap(gap);
      else
        SetPostGap(gap);
    } else if (command == QStringLiteral("TITLE") || command == QStringLiteral("PERFORMER") ||
               command == QStringLiteral("SONGWRITER") || command == QStringLiteral("ISRC")) {
      const QString param = rest.trimmed();
      if (param.startsWith(QLatin1Char('"')) && param.indexOf(QLatin1Char('"'), 1) < 0) return error(_CUEFILE_ERR_1);
      DebugMsg(QStringLiteral(">>>  \"") + command + QStringLiteral("\" COMMAND NOT SUPPORTED YET"), 0);
    } else if (command == QStringLiteral("REM") || command == QStringLiteral("CATALOG")) {
      // Remarks and the disc's catalogue number change nothing that is written.
    } else {
      return error(FormatText(_CUEFILE_ERR_4, command));
    }
  }
  return CheckLoadedImage();
}

// Checks what can only be judged with the whole cue file read. An image without files passes;
// BurnCD refuses it later because its queue is empty.
bool TCueBurner::CheckLoadedImage() {
  const auto error = [&](const QString& text) {
    CueErrorText = text;
    return false;
  };
  int sectorSize = 0;
  int trackNumber = 0;
  for (const auto& f : FFiles) {
    if (f->Tracks.empty()) return error(FormatText(_CUEFILE_ERR_11, f->FileName));
    // A cut image ends inside a sector; its tail would be written as zeros.
    if (f->FileType == ftBinary && QFileInfo(f->FileName).size() % 2352 != 0)
      return error(FormatText(_CUEFILE_ERR_12, f->FileName));
    for (const TTrack& t : f->Tracks) {
      ++trackNumber;
      if (t.IndexCount == 0) return error(FormatText(_CUEFILE_ERR_10, QString::number(trackNumber)));
      const int s = WriterSectorSize(f->FileType, t.TrackType);
      // In Disc-At-Once the writer takes one sector size from the first queue entry and keeps it
      // for the whole disc. Audio (2352) together with MODE1/2352 (2048) would be cut wrongly, so
      // the mix is refused.
      if (sectorSize && s != sectorSize) return error(_CUEFILE_ERR_9);
      sectorSize = s;
    }
  }
  // Built here only to find images that are too long or have too many parts. BurnCD builds again,
  // so a WriteMethod changed after loading still takes effect.
  const std::int16_t built = BuildCueSheet();
  if (built == -3) return error(_CUEFILE_ERR_5);
  if (built == -4) return error(_CUEFILE_ERR_13);
  return true;
}

// Returns 0 when built or when there are no files, -2 for a file without tracks, -3 when the queue
// or the sheet is full and -4 when the lead-out lies past 99:59:74. TotalBytes stays 0 on every
// failure.
std::int16_t TCueBurner::BuildCueSheet() {
  // Built afresh each time: a second burn of the same load must not append to the first sheet.
  QueIndex = 0;
  CueIndex = 0;
  TotalBytes = 0;
  if (FFiles.empty()) return 0;
  const bool tao = WriteMethod == wmTAO;
  bool overflow = false;
  const auto queue = [&](const TFilesQue& e) { overflow |= !QueueAdd(e); };
  const auto cue = [&](std::uint8_t c, std::uint8_t tno, std::uint8_t idx, std::uint8_t form, std::int64_t p) {
    if (CueIndex >= kCueEntries) overflow = true;
    AddToCueSheet(c, tno, idx, form, 0, std::uint8_t(p / 4500), std::uint8_t((p / 75) % 60), std::uint8_t(p % 75));
  };
  const TFiles& firstFile = *FFiles.front();
  const TTrack* T = firstFile.Tracks.empty() ? nullptr : &firstFile.Tracks.front();
  // The pause before track 1: 150 sectors of 2352 bytes, with no file name. It carries the first
  // track's types because the writer takes the session format and sector size from entry 0.
  // Track-At-Once has no such entry, so entry 0 is then the first track itself.
  if (!tao) queue({QString(), firstFile.FileType, T ? T->TrackType : ttNone, 0, 352800, false});
  std::uint8_t leadOutForm = 0;
  if (T) {
    // The sheet opens with the lead-in as track 0, then the pause of track 1 as its index 0, both
    // at 00:00:00.
    cue(CtlAdrOf(*T), 0x00, 0x00, Info(T->TrackType).LeadForm, 0);
    cue(CtlAdrOf(*T), 0x01, 0x00, Info(T->TrackType).TrackForm, 0);
    leadOutForm = Info(T->TrackType).LeadForm;
  }
  // p is the disc time in sectors, counted from the start of the pause. With one track of 1000
  // sectors and no gaps, index 1 lands at 150 (00:02:00) and the lead-out at 1150 (00:15:25).
  std::int64_t p = 150;
  int tno = 0;
  const TTrack* last = T;
  std::int64_t taoBytes = 0;
  for (const auto& fp : FFiles) {
    const TFiles& f = *fp;
    // r is the byte position in the file; a wave file's samples start after its header.
    std::int64_t r = f.FileType == ftWave ? f.DataOffset : 0;
    if (f.Tracks.empty()) return -2;
    int k = 0;
    std::int64_t covered = 0;
    for (const TTrack& t : f.Tracks) {
      ++tno;
      last = &t;
      const bool first = tno == 1;
      const int s = Info(t.TrackType).BytesPerSector;
      const std::uint8_t c = CtlAdrOf(t);
      const std::uint8_t form = Info(t.TrackType).TrackForm;
      int i;
      if (t.PreGap > 0) {
        if (!tao) queue({QString(), ftPreGap, ttNone, 0, std::int64_t(t.PreGap) * s, false});
        // Track 1 already has its index 0 at time zero, so its gap only moves index 1 further
        // back.
        if (!first) cue(c, std::uint8_t(tno), 0, form, p);
        i = 1;
        p += t.PreGap;
      } else {
        // Picks the number of the track's first index. In a binary image, a later track with two
        // or more indexes starts at 0, so its first stretch is its pause; with a single index it
        // starts at 1.
        i = (first || f.FileType == ftWave) ? 1 : (t.IndexCount == 1 ? 1 : 0);
      }
      const std::int64_t trackStart = r;
      std::int64_t trackBytes = 0;
      // j counts within the track while k runs on through the file, matching the way AddIndexLBA
      // stored the lengths.
      for (int j = 0; j < t.IndexCount; ++j, ++k) {
        const std::int64_t n = f.IndexLength[k];
        if (!tao) queue({f.FileName, ftNone, t.TrackType, r, n * s, false});
        cue(c, std::uint8_t(tno), std::uint8_t(i), form, p);
        p += n;
        r += n * s;
        trackBytes += n * s;
        covered += n;
        ++i;
      }
      if (tao) {
        // In Track-At-Once each track after the first starts 150 sectors (352800 bytes) further
        // into its data and is queued that much shorter.
        const std::int64_t skip = first ? 0 : 352800;
        queue({f.FileName, f.FileType, t.TrackType, trackStart + skip, trackBytes - skip, false});
        taoBytes += trackBytes;
      }
      if (t.PostGap > 0) {
        p += t.PostGap;
        if (!tao) queue({QString(), ftPostGap, t.TrackType, 0, std::int64_t(t.PostGap) * s, false});
      }
      // Marks the last entry queued so far, which in Disc-At-Once is the post-gap when the track
      // has one.
      if (QueIndex > 0) Que[QueIndex - 1].EndOfTrack = true;
    }
    // Sectors ahead of the file's first index are in no index length. LoadCueFile demands a first
    // index at 0, so for its images this adds nothing.
    p += f.Sectors - covered;
  }
  if (last) cue(CtlAdrOf(*last), 0xAA, 0x01, leadOutForm, p);
  if (overflow) {
    QueIndex = std::min(QueIndex, kQueueEntries);
    return -3;
  }
  // Minutes past 99 do not fit the sheet's time bytes: they would wrap to an earlier time.
  if (p > kLastMsfSector) return -4;
  // Both methods count 150 sectors more than the image, which ImageBlocks takes off again. Three
  // Track-At-Once tracks of 10000 sectors together lose 150 twice: the total is 10000 - 150 = 9850
  // sectors, and ImageBlocks gives 9700.
  TotalBytes = tao ? taoBytes - std::int64_t(tno - 2) * 352800 : p * 2352;
  return 0;
}

std::int64_t TCueBurner::ImageBlocks() const { return TotalBytes > 0 ? TotalBytes / 2352 - 150 : 0; }

bool TCueBurner::ImageFitsOnDisc() {
  // Both sides in sectors: the disc's free blocks of a CD are sectors whatever their mode.
  return ImageBlocks() > 0 && ImageBlocks() <= std::int64_t(FreeBlocksOnDisc());
}

// ---------------------------------------------------------------------------------------------
// Writing

bool TCueBurner::Writable() {
  if (!ReadDiscInformation()) return false;
  // The low two bits are the disc status: 0 is empty, 1 can be appended to and 2 is complete.
  const int status = DiscInfo()[2] & 3;
  // Disc-At-Once writes from LBA -150: only an empty disc takes it.
  return status == 0 || (WriteMethod == wmTAO && status == 1);
}

void TCueBurner::Abort() { AbortWrite = true; }

std::int32_t TCueBurner::BufferProgress() {
  if (!FCache) return 0;
  return static_cast<std::int32_t>(std::llround(double(FCache->BytesInCache()) / double(FCacheSize) * 100.0));
}

bool TCueBurner::Burning() const { return FWriter && FWriter->Running(); }

void TCueBurner::WaitForWriteEnd() {
  // A call from the writer's own thread, for instance inside OnWriteDone, returns at once, since a
  // thread that joins itself would never finish.
  if (FWriter && FWriter->Id() != std::this_thread::get_id()) FWriter->WaitFor();
}

// Reads the drive's write parameters page, changes the fields this burn needs and sends it back,
// so the other fields keep the drive's values. The method, TestWrite and the drive's capabilities
// come from the object, so those must be set before the call.
bool TCueBurner::SetWriteParamsAudio(bool BUFE, bool Multisession, std::uint16_t, bool Audio, bool Copy,
                                     std::uint8_t SessionFormat) {
  std::uint8_t answer[512];
  if (!ModeSense10(0x05, answer, 511, 512, false, sizeof answer)) return false;
  // The mode header is 8 bytes long. A drive that puts an 8-byte block descriptor behind it has
  // the page, recognised by its code 0x05, at 16 instead of 8.
  const int offset = answer[16] == 0x05 ? 16 : 8;
  std::memcpy(WriteParamsPage, answer + offset, sizeof WriteParamsPage);
  std::uint8_t* p = WriteParamsPage;
  const bool tao = WriteMethod == wmTAO;
  std::memset(p + 10, 0, 4);
  // Write type: 1 is Track-At-Once, 2 is Disc-At-Once. The bits added below are buffer underrun
  // protection (0x40) and the test write (0x10).
  p[2] = tao ? 0x01 : 0x02;
  if (BUFE && Capabilities.Contains(dcUnderrunProtection))
    p[2] |= 0x40;
  else
    p[2] &= ~0x40;
  p[3] = 0x04;
  p[4] = tao ? 13 : 0;
  if (!tao) p[8] = Audio ? 0 : SessionFormat;
  p[9] = 0;
  p[14] = 0;
  p[15] = 150;
  if (tao) {
    if (Audio) {
      p[3] = std::uint8_t(0xC0 | (Copy ? 0x10 : 0));
      p[8] = 0;
      p[4] = 0;
    } else {
      p[8] = SessionFormat;
      p[3] = 0x04;
      p[4] = 13;
    }
  }
  if (!TestWrite) {
    // The top two bits tell whether a further session may follow. The audio branch above sets
    // them, so they must be cleared again for a burn that closes the disc.
    if (Multisession)
      p[3] |= 0xC0;
    else if ((p[3] & 0xC0) == 0xC0)
      p[3] &= ~0xC0;
  } else {
    p[2] |= 0x10;
  }
  // The page as long as the drive reports it, never read past the stored copy.
  std::uint8_t list[8 + 257] = {};
  // The length byte is at most 255, so the page is at most 257 bytes and fits the list. Bytes
  // beyond the stored copy go out as zeros.
  const int pageLength = p[1] + 2;
  std::memcpy(list + 8, p, std::min<int>(sizeof WriteParamsPage, pageLength));
  // The top bit of the page code has a meaning only in the drive's answer and must be zero when
  // the page is sent back.
  list[8] &= 0x7F;
  return ModeSelect10(list, 8 + pageLength);
}

// Blocks the caller until the cache is primed, then returns true with the burn running; its
// outcome comes through OnWriteDone. A drive that cannot be held and a cache that fails are also
// reported there, but an unsuitable disc or an empty image only gives false and a debug message.
// Each failure after the hold releases the drive.
bool TCueBurner::BurnCD() {
  if (FWriter) {
    // The second test covers a call from inside OnWriteDone: the burn no longer counts as running,
    // but its thread is still in the handler and must not have its object replaced.
    if (FWriter->Running() || FWriter->Id() == std::this_thread::get_id()) return false;
    FWriter.reset();
  }
  FCache.reset();
  // One handle for the whole burn, held until the end sequence is done: no other burning
  // program can send the drive commands in between.
  if (const int held = HoldDevice()) {
    const QString error = held == EBUSY ? FormatText(_ERR_DEVICEINUSE, DeviceName()) : OpenFailure(held);
    DebugMsg(QStringLiteral(">>> ") + error, 4);
    Lock();
    if (OnWriteDone) OnWriteDone(this, error);
    Unlock();
    return false;
  }
  if (!Writable()) {
    ReleaseDevice();
    DebugMsg(QStringLiteral(">>> DISC IS NOT WRITABLE"), 4);
    if (DiscInfo()[2] & 0x10) DebugMsg(QStringLiteral(">>> BUT DISC IS ERASABLE, ERASE IT FIRST"), 4);
    return false;
  }
  if (BuildCueSheet() != 0 || QueIndex == 0 || TotalBytes <= 0) {
    ReleaseDevice();
    DebugMsg(QStringLiteral(">>> ") + _ERR_NOTHINGTOWRITE, 4);
    return false;
  }
  AbortWrite = false;
  FCache = std::make_unique<TCueCacheThread>(static_cast<std::int32_t>(FCacheSize), TotalBytes, 352800, QueIndex);
  for (;;) {
    FCache->WaitPrimed(100);
    // A failure is looked at first: a cache that failed after priming must not start the writer.
    const QString error = FCache->ErrorText();
    // A cache that ended without an error text and without being primed was stopped, so it is
    // reported as aborted. A small image may be finished and primed together, and that one goes on
    // to the writer.
    if (!error.isEmpty() || (FCache->Finished() && !FCache->Primed())) {
      FCache.reset();
      ReleaseDevice();
      CacheAdding = false;
      CacheTaking = false;
      Lock();
      if (OnWriteDone) OnWriteDone(this, error.isEmpty() ? _ERR_ABORTED : error);
      Unlock();
      return false;
    }
    if (FCache->Primed()) return DoBurn();
  }
}

bool TCueBurner::DoBurn() {
  // FWriter is set before the thread starts, so a handler called from that thread already finds
  // it.
  FWriter = std::make_unique<TThreadedWrite>(this, FCacheSize, TotalBytes);
  FWriter->Start();
  return true;
}

// ---------------------------------------------------------------------------------------------

TThreadedWrite::TThreadedWrite(TCueBurner* burner, std::int64_t cacheSize, std::int64_t totalBytes)
    : FBurner(burner), FCacheSize(cacheSize), FTotalBytes(totalBytes) {}

// A joinable std::thread must not be destroyed. If the object goes away on its own thread, joining
// is impossible, so the thread is detached.
TThreadedWrite::~TThreadedWrite() {
  if (FThread.joinable()) {
    if (FThread.get_id() == std::this_thread::get_id())
      FThread.detach();
    else
      FThread.join();
  }
}

void TThreadedWrite::Start() {
  // Set before the thread exists, so Running() is already true when Start returns.
  FRunning = true;
  FThread = std::thread([this] {
    // The writer asks for a higher priority than the cache thread's; without the right to it,
    // it runs as it is. (No real-time class: a drive that hangs must not stall the machine.)
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -10);
    Execute();
  });
}

void TThreadedWrite::WaitFor() {
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

// The whole burn on the writer thread: prepare the drive, write the blocks, then close. An error
// skips the remaining writes but not the end sequence, so the drive is always flushed and
// released. The first error is kept, and the cache is told of it so that it stops reading.
void TThreadedWrite::Execute() {
  TCueBurner& b = *FBurner;
  TCueCacheThread* cache = b.FCache.get();
  const bool tao = b.WriteMethod == wmTAO;
  // Track-At-Once sends no pause, yet TotalBytes counts 150 sectors for it; starting there lets
  // the progress end at the total.
  b.BytesWritten = tao ? 352800 : 0;
  QString error;

  const std::uint8_t discType = b.DiscType();
  b.TestUnitReady(5000);
  b.LoadMedium(false);
  b.TestUnitReady(5000);
  b.Rewind();
  b.SetCDSpeed(b.ReadSpeed(), b.WriteSpeed());
  const std::uint16_t speed = b.CurrentWriteSpeed();
  const std::uint8_t sessionFormat = SessionFormatOf(Que[0].TrackType);
  b.SetWriteParamsAudio(b.UnderrunProtection, false, 0, false, false, sessionFormat);
  // A drive that refuses the write parameters would take no cue sheet; say why it refused.
  if (!b.SetWriteParamsAudio(b.UnderrunProtection, false, 0, false, false, sessionFormat)) {
    error = b.WriteFailure(_ERR_WRITEPARAMS);
    cache->AbortWith(error);
  }
  b.ReadDiscInformation();
  b.DebugMsg(QStringLiteral(">>> ") + FormatText(_MSG_WRITESTART, DiscTypeString[std::min<int>(discType, 14)],
                                                 QString::number(std::lround(speed / 176.4)) + QStringLiteral("X ")),
             1);
  if (b.TestWrite) b.DebugMsg(QStringLiteral(">>> ") + _MSG_TESTWRITE, 1);

  int s = 2352;
  std::int32_t a = 0;
  if (!error.isEmpty()) {
    b.DebugMsg(QStringLiteral(">>> BURN PROCESS START FAILED"), 1);
  } else if (!tao) {
    b.ReadTrackInformation(255);
    // The pause before track 1 lies at addresses -150 to -1 and is sent by the host in this mode.
    a = -150;
    s = WriterSectorSize(Que[0].FileType, Que[0].TrackType);
    if (!b.SendCueSheet(&CueSheet[0][0], CueIndex * 8)) {
      b.DebugMsg(QStringLiteral(">>> BURN PROCESS START FAILED"), 1);
      error = _CUESEND_ERR;
      cache->AbortWith(error);
      scsi::SleepMs(1000);
    } else {
      b.DebugMsg(QStringLiteral(">>> BURN PROCESS STARTED"), 1);
    }
  } else {
    const bool wave = Que[0].FileType == ftWave;
    // The earlier call asked for a data track; audio needs its own track mode, so the page is sent
    // again once the first track's type is known.
    b.SetWriteParamsAudio(b.UnderrunProtection, false, 0, wave, false, sessionFormat);
    s = wave ? 2352 : 2332;
    a = 0;
  }

  if (error.isEmpty()) {
    CloseFH = false;
    std::vector<char> buffer(sizeof(TCacheBlock));
    char* buf = buffer.data();
    std::uint16_t unused = 0;
    bool endOfTrack = false;
    std::uint8_t fileType = 0, trackType = 0;
    // GetFirst gives the byte count of a block, 0 at the end of the data, or -1 when nothing is
    // ready yet.
    std::int32_t n = cache->GetFirst(buf, unused, endOfTrack, fileType, trackType);
    if (tao && b.PerformOPC) b.SendOPC();
    int block = 0;
    bool readBuffer = true;
    while (n != 0 && error.isEmpty()) {
      if (n != -1) {
        // Counted before repacking, because TotalBytes is in 2352-byte sectors too, and outside
        // the retry loop, so that a repeated write counts once.
        b.BytesWritten += n;
        if (s == 2336 || s == 2048 || (tao && s == 2332)) {
          const int sectors = n / 2352;
          // Drops the 16 bytes of sync and header and closes the sectors up in place. With s =
          // 2048, sector 1 moves from 2368 to 2048. Going upwards, no copy reaches a sector that
          // has not been moved yet; memmove is needed because source and target can overlap.
          for (int i = 0; i < sectors; ++i) std::memmove(buf + i * s, buf + i * 2352 + 16, s);
          n = sectors * s;
        }
        ++block;
        // Asks at blocks 6, 11, 16 and so on, and stops for the rest of the burn once the drive
        // refuses.
        if (readBuffer && block >= 6 && (block - 6) % 5 == 0) {
          std::uint32_t size = 0, free = 0;
          readBuffer = b.ReadBufferCapacity(size, free);
        }
        for (int tries = 0;;) {
          // Tested on every try, so an abort also gets through while the drive keeps answering
          // busy.
          if (AbortWrite) {
            error = _ERR_ABORTED;
            cache->AbortWith(error);
            scsi::SleepMs(100);
            break;
          }
          if (b.Write10(static_cast<std::uint32_t>(a), static_cast<std::uint16_t>(n / s), reinterpret_cast<std::uint8_t*>(buf),
                        static_cast<std::uint32_t>(n), 0x50)) {
            // The address moves on only after a successful write, so a retry sends the same block
            // to the same place.
            a += n / s;
            break;
          }
          // Waiting is for a drive that says it is busy; a drive that is gone or gave no sense is not.
          const bool senseValid = (b.LastSense[0] & 0x7E) == 0x70;
          const bool busy = b.TargetBusy || (senseValid && (b.LastSense[12] == 0x04 || b.LastSense[12] == 0x00));
          // Up to 5000 tries with 100 ms between them, so a busy drive gets a little over eight
          // minutes for one block.
          if (busy && ++tries < 5000) {
            scsi::SleepMs(100);
            continue;
          }
          error = busy ? _ERR_DEVICEBUSY : _ERR_WRITEERROR + QStringLiteral(" [") + b.ErrorText + QStringLiteral("]");
          cache->AbortWith(error);
          break;
        }
        if (!error.isEmpty()) break;
        // Flushing ends the track on the disc. The drive then decides where the next one begins,
        // so the address is asked for instead of counted on.
        if (tao && endOfTrack) {
          const bool wave = fileType == ftWave;
          b.FlushCache(300000, false);
          b.TestUnitReady(5000);
          b.Rewind();
          b.ReadDiscInformation();
          if (wave) b.SetWriteParamsAudio(b.UnderrunProtection, false, 0, true, false, sessionFormat);
          if (b.ReadTrackInformation(255)) {
            std::uint32_t nwa;
            std::memcpy(&nwa, b.TrackInfo + 12, 4);
            a = static_cast<std::int32_t>(nwa);
          }
          if (b.PerformOPC) b.SendOPC();
          s = wave ? 2352 : 2332;
        }
      }
      // Needed besides the test in the write loop, because a round that got -1 writes nothing and
      // would not notice the abort.
      if (AbortWrite) {
        error = _ERR_ABORTED;
        cache->AbortWith(error);
        break;
      }
      for (;;) {
        n = cache->GetFirst(buf, unused, endOfTrack, fileType, trackType);
        const QString cacheError = cache->ErrorText();
        // Looked at before n, so a failed read is not taken for the normal end of the data.
        if (!cacheError.isEmpty()) {
          error = cacheError;
          break;
        }
        if (n != -1) break;
        cache->WaitForData(1);
      }
    }
  }

  // The end: flush, close, release the tray, whatever happened before.
  CloseFH = true;
  const bool flushed = b.FlushCache(120000, true);
  // Copied at once, because the commands that follow overwrite ErrorText.
  const QString flushError = b.ErrorText;
  if (tao) {
    // Unless the disc is to be finalized, the page now allows a further session before the track
    // is closed.
    b.SetWriteParamsAudio(b.UnderrunProtection, !b.FinalizeDisc, 0, true, false, sessionFormat);
    // A drive that is still busy is asked once a second, up to 1000 times; after any other refusal
    // the close is sent one last time and its result ignored.
    for (int tries = 0; tries < 1000; ++tries) {
      if (b.CloseTrack(false, false, false, 0)) break;
      if (b.TargetBusy || b.LastSense[12] == 0x04) {
        scsi::SleepMs(1000);
        continue;
      }
      b.CloseTrack(false, false, false, 0);
      break;
    }
  }
  const bool ready = b.WaitForReady(240000, 5000);
  const QString readyError = b.ErrorText.isEmpty() ? _ERR_NOTREADY : b.ErrorText;
  const int status = b.DiscStatus();
  b.SetWriteParams(false, false, false, 1);
  b.LoadMedium(false);
  b.LockMedium(true);
  if (discType != dtDVDR && discType != dtDVDRAM && discType != dtDVDRWRestricted && discType != dtDVDRWSequential &&
      discType != dtDVDPLUSRW)
    b.Rewind();

  // The writer's own error comes first, then the cache's; the closing steps are judged only when
  // both are empty, so a follow-up failure cannot hide the cause.
  if (error.isEmpty()) error = cache->ErrorText();
  if (error.isEmpty()) {
    // Success is a flushed drive that became ready with a closed disc.
    const QString bracket = QStringLiteral(" [%1]");
    if (!flushed)
      error = _ERR_WRITEERROR + bracket.arg(flushError);
    else if (!ready)
      error = _ERR_WRITEERROR + bracket.arg(readyError);
    else if (!tao && !b.TestWrite && status != 2)
      error = _ERR_WRITEERROR + bracket.arg(_ERR_DISCNOTCLOSED);
  }
  b.FCache.reset();
  CacheAdding = false;
  CacheTaking = false;

  // The drive is released and FRunning cleared before the handler is called, so the handler finds
  // the drive free and Burning() false. It runs on this thread and inside the lock.
  b.ReleaseDevice();
  b.Lock();
  if (InternalLayerActive()) _ReInitializeASPI();
  FRunning = false;
  if (b.OnWriteDone) b.OnWriteDone(&b, error);
  b.Unlock();
}
