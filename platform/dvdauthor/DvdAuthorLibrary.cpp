/*
 * Runs spumux and dvdauthor as child processes behind plain functions that are looked up by name.
 * Each job checks its paths, fills a tools::ToolJob and lets RunTool call back for every piece of
 * output; the callback takes the progress lines and stores them in atomic cells that another
 * thread may poll. Output is protected in two ways: spumux writes to a PartialFile that is renamed
 * at the end, while dvdauthor writes into its folder directly and a DestSnapshot taken beforehand
 * lets a failed run be undone. The counters, the last log and the stop switch belong to the
 * process, not to a library handle.
 */
#include "platform/dvdauthor/DvdAuthorLibrary.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QXmlStreamReader>
#include <algorithm>

#include "platform/dvdauthor/ToolProcess.h"

namespace {

// The callers hand over 512-byte buffers.
constexpr std::size_t kPathLimit = 512;

std::atomic<int> vobsMB{0};
std::atomic<int> muxPercent{0};
std::atomic<bool> defaultPal{true};
tools::StopSwitch stopSwitch;

tools::ToolLog lastLog;

void SetLastLog(const QString& text) { lastLog.Set(text); }

// The standard found in the video wins; an empty path or an answer of -1 falls back to the
// default. The result is an environment entry such as "VIDEO_FORMAT=PAL".
QString VideoFormatFor(const QString& videoFile) {
  int format = videoFile.isEmpty() ? -1 : dvdauthor::VideoFormatOfFile(videoFile);
  if (format < 0) format = defaultPal.load() ? 1 : 0;
  return QStringLiteral("VIDEO_FORMAT=") + (format == 1 ? QStringLiteral("PAL") : QStringLiteral("NTSC"));
}

// The leading number of a piece of text, or -1.
long long NumberAt(const QByteArray& text, qsizetype at) {
  // Starting at -1 tells "no digit here" from a real 0: "34MB" gives 34, "MB" gives -1.
  long long value = -1;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
    value = (value < 0 ? 0 : value * 10) + (text[at] - '0');
  return value;
}

// What author_main needs of its control file: the output folder and the first VOB.
struct AuthorControl {
  QString Dest;
  QString FirstVob;
};

// Takes the first non-empty dest and the first non-empty vob file. A control file that cannot be
// opened gives two empty paths, which the callers of the result accept.
AuthorControl ReadAuthorControl(const QString& path) {
  AuthorControl control;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return control;
  QXmlStreamReader xml(&file);
  // Relative paths are resolved against the control file's folder, because dvdauthor is run with
  // that as its working folder.
  const QDir base = QFileInfo(path).absoluteDir();
  // atEnd() also turns true after a parse error, so a damaged file ends the loop with what was
  // found so far.
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == QLatin1String("dvdauthor") && control.Dest.isEmpty()) {
      const QString dest = xml.attributes().value(QLatin1String("dest")).toString();
      if (!dest.isEmpty()) control.Dest = base.absoluteFilePath(dest);
    } else if (xml.name() == QLatin1String("vob") && control.FirstVob.isEmpty()) {
      const QString vob = xml.attributes().value(QLatin1String("file")).toString();
      if (!vob.isEmpty()) control.FirstVob = base.absoluteFilePath(vob);
    }
  }
  return control;
}

// The files of the two disc folders under dest, so that a failed run can take back what it wrote.
class DestSnapshot {
 public:
  // Has to be built before the tool starts, as whatever is listed here counts as older than the
  // run. An empty dest records nothing and makes TakeBack do nothing.
  explicit DestSnapshot(const QString& dest) : FDest(dest) {
    if (FDest.isEmpty()) return;
    FDestExisted = QFileInfo::exists(FDest);
    for (const QString& sub : Subfolders()) {
      const QDir dir(FDest + QLatin1Char('/') + sub);
      FFolderExisted[sub] = dir.exists();
      for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden))
        FFiles.insert(info.absoluteFilePath(), Stamp(info));
    }
  }

  // Removes files that are new or whose stamp changed and keeps the others. The snapshot holds no
  // contents, so a file the run overwrote is removed, not restored.
  void TakeBack() const {
    if (FDest.isEmpty()) return;
    for (const QString& sub : Subfolders()) {
      QDir dir(FDest + QLatin1Char('/') + sub);
      for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden)) {
        const auto before = FFiles.constFind(info.absoluteFilePath());
        if (before == FFiles.constEnd() || before.value() != Stamp(info)) QFile::remove(info.absoluteFilePath());
      }
      // rmdir removes empty folders only, so one that still holds something stays. The subfolders
      // go first, since dest cannot be empty before them.
      if (!FFolderExisted.value(sub)) dir.rmdir(dir.absolutePath());
    }
    if (!FDestExisted) QDir().rmdir(FDest);
  }

 private:
  static QStringList Subfolders() { return {QStringLiteral("VIDEO_TS"), QStringLiteral("AUDIO_TS")}; }
  // Size and time together, such as "2048@1700000000000": a change in either marks the file as
  // written since.
  static QString Stamp(const QFileInfo& info) {
    return QString::number(info.size()) + QLatin1Char('@') +
           QString::number(info.lastModified().toMSecsSinceEpoch());
  }

  QString FDest;
  bool FDestExisted = false;
  QMap<QString, bool> FFolderExisted;
  QMap<QString, QString> FFiles;
};

}  // namespace

int spumux_main(const char* controlFile, const char* inputVob, const char* outputVob) {
  muxPercent.store(0);
  QString control, input, output;
  // The limit counts the closing NUL, so a path of up to 511 bytes passes.
  if (!tools::CopyPathArgument(controlFile, kPathLimit, &control) ||
      !tools::CopyPathArgument(inputVob, kPathLimit, &input) ||
      !tools::CopyPathArgument(outputVob, kPathLimit, &output)) {
    SetLastLog(QStringLiteral("spumux: missing or overlong path"));
    throw SpumuxError("spumux: missing or overlong path");
  }
  // Stores the text for LastAuthorLog before raising, so both tell the same. Nothing after a call
  // to it runs.
  auto fail = [](const QString& why) {
    SetLastLog(why);
    throw SpumuxError(why.toStdString());
  };
  if (!QFileInfo(control).isFile()) fail(QStringLiteral("spumux: no control file ") + control);
  if (!QFileInfo(input).isFile()) fail(QStringLiteral("spumux: no input ") + input);
  const QString program = tools::FindTool(QStringLiteral("spumux"));
  if (program.isEmpty()) fail(QStringLiteral("spumux: program not found"));

  const QFileInfo outInfo(output);
  // Made before the tool starts, so a folder that cannot be written is found early. On each raise
  // below, its destructor deletes the unfinished file.
  tools::PartialFile partial(output);
  if (!partial.Created()) fail(QStringLiteral("spumux: cannot write in ") + outInfo.absolutePath());

  const long long inputSize = QFileInfo(input).size();
  tools::ToolJob job;
  job.Program = program;
  // The option -P turns on the progress lines that OnPiece reads.
  job.Args = {QStringLiteral("-P"), control};
  job.WorkFolder = QFileInfo(control).absolutePath();
  job.Environment = {VideoFormatFor(input)};
  job.InputFile = input;
  job.OutputFile = partial.Path();
  job.ShouldStop = stopSwitch.StopsJobOf(stopSwitch.Current());
  // One "INFO: <n> bytes of data written" per pack: only a change of the percent is stored.
  job.OnPiece = [inputSize](tools::ToolChannel, const QByteArray& piece) {
    // Answering true takes the piece as progress and keeps it out of the log; false leaves it to
    // be logged.
    static const QByteArray head = "INFO: ", tail = " bytes of data written";
    if (!piece.startsWith(head) || !piece.endsWith(tail)) return false;
    const long long written = NumberAt(piece, head.size());
    if (written >= 0 && inputSize > 0) {
      // With 200,000,000 bytes of input, 50,000,000 written give 25. The output can grow larger
      // than the input, and 100 is reserved for a finished file, hence the cap at 99.
      const int percent = int(std::min<long long>(99, written * 100 / inputSize));
      if (percent > muxPercent.load(std::memory_order_relaxed)) muxPercent.store(percent);
    }
    return true;
  };
  const tools::ToolResult result = tools::RunTool(job);
  SetLastLog(result.Log);
  if (!result.Succeeded()) fail(result.Describe(QStringLiteral("spumux")) + QLatin1Char('\n') + result.Log);
  // An empty result counts as a failure even when spumux ended well, and the older output file
  // stays.
  if (QFileInfo(partial.Path()).size() == 0) fail(QStringLiteral("spumux wrote nothing\n") + result.Log);
  if (!partial.Commit()) fail(QStringLiteral("spumux: cannot write ") + output);
  // Stored after the rename, so a poller that sees 100 finds the output under its final name.
  muxPercent.store(100);
  return 0;
}

int author_main(const char* controlFile) {
  vobsMB.store(0);
  QString control;
  // Problems are answered with 1 and a log text here, where spumux_main raises.
  if (!tools::CopyPathArgument(controlFile, kPathLimit, &control) || !QFileInfo(control).isFile()) {
    SetLastLog(QStringLiteral("dvdauthor: no control file"));
    return 1;
  }
  const QString program = tools::FindTool(QStringLiteral("dvdauthor"));
  if (program.isEmpty()) {
    SetLastLog(QStringLiteral("dvdauthor: program not found"));
    return 1;
  }
  const AuthorControl read = ReadAuthorControl(control);
  // Taken after the control file is read, which names the folder, and before dvdauthor can touch
  // it.
  const DestSnapshot before(read.Dest);

  tools::ToolJob job;
  job.Program = program;
  job.Args = {QStringLiteral("-x"), control};
  job.WorkFolder = QFileInfo(control).absolutePath();
  job.Environment = {VideoFormatFor(read.FirstVob)};
  job.ShouldStop = stopSwitch.StopsJobOf(stopSwitch.Current());
  // "STAT: VOBU <n> at <m>MB, ..." counts within one VOB set (a menu or a title set), and
  // "STAT: fixed <n> VOBUs" ends the set: the sets are added up.
  long long finishedSets = 0, currentSet = 0;
  // The callback refers to locals, which is sound because RunTool returns only after the child has
  // ended. A menu of 120 MB followed by titles of 300 MB counts up to 120, then from 120 to 420.
  job.OnPiece = [&finishedSets, &currentSet](tools::ToolChannel, const QByteArray& piece) {
    static const QByteArray vobu = "STAT: VOBU ", fixed = "STAT: fixed ";
    if (piece.startsWith(fixed)) {
      finishedSets += currentSet;
      // Cleared so that a second "fixed" line for the same set adds nothing.
      currentSet = 0;
      return true;
    }
    if (!piece.startsWith(vobu)) return false;
    const qsizetype at = piece.indexOf(" at ", vobu.size());
    // The 4 skips " at ": "STAT: VOBU 12 at 34MB" gives 34. A line without a number is still taken
    // as progress, but moves no counter.
    const long long mb = at < 0 ? -1 : NumberAt(piece, at + 4);
    if (mb < 0) return true;
    currentSet = mb;
    const long long total = std::min<long long>(finishedSets + currentSet, INT_MAX);
    if (total > vobsMB.load(std::memory_order_relaxed)) vobsMB.store(int(total));
    return true;
  };
  const tools::ToolResult result = tools::RunTool(job);
  if (result.Succeeded()) {
    SetLastLog(result.Log);
    return 0;
  }
  SetLastLog(result.Describe(QStringLiteral("dvdauthor")) + QLatin1Char('\n') + result.Log);
  // The child is gone by now, so nothing is written behind the clean-up.
  before.TakeBack();
  return 1;
}

// The cells are static, so the pointers stay good after FreeAuthorLibrary.
const std::atomic<int>* getVOBsMB() { return &vobsMB; }
const std::atomic<int>* getSubtitleMuxPercent() { return &muxPercent; }

namespace dvdauthor {

TAuthorLibrary LoadAuthorLibrary() {
  // Each function is stored as a plain pointer without its type, so a changed signature also needs
  // its matching alias in the header changed: the caller's cast is not checked.
  return tools::LoadToolLibrary(
      {QStringLiteral("dvdauthor"), QStringLiteral("spumux")},
      {{"spumux_main", reinterpret_cast<void*>(&spumux_main)},
       {"author_main", reinterpret_cast<void*>(&author_main)},
       {"getVOBsMB", reinterpret_cast<void*>(&getVOBsMB)},
       {"getSubtitleMuxPercent", reinterpret_cast<void*>(&getSubtitleMuxPercent)}});
}

void* GetAuthorProc(TAuthorLibrary library, const char* name) { return tools::FindToolExport(library, name); }

bool FreeAuthorLibrary(TAuthorLibrary library) { return tools::FreeToolLibrary(library); }

// Read when a job is prepared, so a running job keeps the standard it started with.
void SetDefaultVideoFormatPal(bool pal) { defaultPal.store(pal); }

void StopAuthorJobs() { stopSwitch.StopAll(); }

QString LastAuthorLog() {
  return lastLog.Get();
}

QStringList UserWarnings(const QString& log) {
  // Notes on the input's form that change nothing on the disc: dvdauthor makes the navigation
  // packs itself, skips the sectors before the first one, and is given the standard.
  static const char* const notes[] = {"Skipping sector, waiting for first VOBU",
                                      "System header found, but PCI/DSI information is not where expected",
                                      "no default video format, must explicitly specify NTSC or PAL"};
  QStringList warnings;
  for (const QString& raw : log.split(QLatin1Char('\n'))) {
    // Text in front of "WARN:" is dropped, as the mark need not begin the line.
    const qsizetype at = raw.indexOf(QLatin1String("WARN:"));
    if (at < 0) continue;
    // Runs of blanks become one, so the notes match and repeats that differ only in spacing count
    // as the same warning.
    const QString line = raw.mid(at).simplified();
    if (std::any_of(std::begin(notes), std::end(notes), [&](const char* n) { return line.contains(QLatin1String(n)); }))
      continue;
    if (!warnings.contains(line)) warnings << line;
  }
  return warnings;
}

int VideoFormatOfFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  // Looks at the first 2 MB only; a sequence header further in gives -1.
  const QByteArray head = file.read(2 * 1024 * 1024);
  // The length is given because the pattern starts with zero bytes, which would end a C string at
  // once.
  const qsizetype at = head.indexOf(QByteArray("\x00\x00\x01\xB3", 4));
  // All four bytes after the start code must have been read, as the lines below use up to byte(3).
  if (at < 0 || at + 8 > head.size()) return -1;
  const auto byte = [&](int i) { return int(static_cast<unsigned char>(head[at + 4 + i])); };
  // Width and height are packed as 12 bits each: the bytes 2D 02 40 hold 0x2D0 = 720 and 0x240 =
  // 576.
  const int height = ((byte(1) & 0x0F) << 8) | byte(2);
  const int rateCode = byte(3) & 0x0F;
  // The frame rate decides before the height: a last byte of 0x23 has rate code 3 and answers PAL
  // whatever the size.
  if (rateCode == 3 || rateCode == 6) return 1;                                     // 25, 50
  if (rateCode == 1 || rateCode == 4 || rateCode == 5 || rateCode == 7 || rateCode == 8)
    return 0;  // 23.976, 29.97, 30, 59.94, 60
  // Reached by code 2 (24 frames) and codes outside the table, where only the height can tell: 480
  // lines at 24 frames answer 0.
  if (height == 576 || height == 288) return 1;
  if (height == 480 || height == 240) return 0;
  return -1;
}

}  // namespace dvdauthor
