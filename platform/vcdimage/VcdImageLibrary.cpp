/*
 * Builds a video CD image by running vcdxbuild on an XML control file and offers this through a
 * library-style table of named functions. A build checks its paths, makes the control file
 * readable for the tool, runs it and turns its progress lines into two percentages, one for
 * scanning and one for writing. These go to a caller's cell, to a window as messages and to anyone
 * polling. Once the paths are accepted, a failed build removes the cue and bin files and leaves
 * its reason in the last log.
 */
#include "platform/vcdimage/VcdImageLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <algorithm>
#include <atomic>

#include "platform/dvdauthor/ToolProcess.h"

namespace {

constexpr std::size_t kPathLimit = sizeof(VcdBuildParams::ControlFile);

// One pair for the whole process, reset to 0 at the start of each build. They are atomic so that
// another thread can poll them while the tool runs.
std::atomic<int> scanPercent{0};
std::atomic<int> writePercent{0};
tools::StopSwitch stopSwitch;

tools::ToolLog lastLog;

void SetLastLog(const QString& text) { lastLog.Set(text); }

// The MPEG files vcdxbuild scans one after another, each from 0 to 100 percent.
int CountScannedItems(const QString& controlFile) {
  QFile file(controlFile);
  if (!file.open(QIODevice::ReadOnly)) return 1;
  QXmlStreamReader xml(&file);
  int items = 0;
  // A parse error also ends the loop, and the items seen so far count. The result is at least 1
  // because it serves as a divisor.
  while (!xml.atEnd())
    if (xml.readNext() == QXmlStreamReader::StartElement &&
        (xml.name() == QLatin1String("sequence-item") || xml.name() == QLatin1String("segment-item")))
      ++items;
  return std::max(items, 1);
}

// "<done>/<total>" after the colon of a progress line: the clamped percent, or -1.
int PercentOf(const QByteArray& piece) {
  // Searching for "]: " skips the slash inside the brackets: "#write[1/2]: 300/1200" yields
  // "300/1200", which is 25. A total of 0 or less is refused before the division.
  const qsizetype colon = piece.indexOf("]: ");
  if (colon < 0) return -1;
  const QList<QByteArray> parts = piece.mid(colon + 3).split(' ').value(0).split('/');
  if (parts.size() != 2) return -1;
  bool okDone = false, okTotal = false;
  const long long done = parts[0].toLongLong(&okDone), total = parts[1].toLongLong(&okTotal);
  if (!okDone || !okTotal || total <= 0) return -1;
  return int(std::clamp<long long>(done * 100 / total, 0, 100));
}

void RaiseTo(std::atomic<int>& cell, int value) {
  // Keeps a percentage from falling back. The load and the store are separate steps, so this
  // relies on a single writer.
  if (value > cell.load(std::memory_order_relaxed)) cell.store(value);
}

// Reads "#scan[<id>]: ..." and "#write[<i>/<n>]: ..." lines of vcdxbuild -p.
class ProgressReader {
 public:
  ProgressReader(int items, int* cell, HWND window) : FItems(items), FCell(cell), FWindow(window) {}

  // True marks the piece as progress output, even when its numbers cannot be read; false leaves it
  // as ordinary text.
  bool Read(const QByteArray& piece) {
    if (piece.trimmed().isEmpty()) return true;  // the blank line that wipes the scan line
    const bool scan = piece.startsWith("#scan[");
    if (!scan && !piece.startsWith("#write[")) return false;
    const int percent = PercentOf(piece);
    if (percent < 0) return true;
    if (scan) {
      const QByteArray id = piece.mid(6, piece.indexOf(']') - 6);
      if (id != FItem) {
        // A new id means the item before it is finished; the first id has none before it.
        if (!FItem.isEmpty()) ++FDoneItems;
        FItem = id;
      }
      // Should more ids turn up than were counted, the divisor grows with them. With 4 items, 1
      // done and the current one at 50, the scan stands at (100 + 50) / 4 = 37.
      const int items = std::max(FItems, FDoneItems + 1);
      RaiseTo(scanPercent, std::min(100, (FDoneItems * 100 + percent) / items));
    } else {
      // Writing starts after scanning, so the first write line completes the scan even if its last
      // line fell short.
      scanPercent.store(100);
      RaiseTo(writePercent, percent);
    }
    Report();
    return true;
  }

  // The cell follows every step; the window hears of each whole percent once.
  void Report() {
    // Each phase is half of the whole: scan at 100 and write at 40 give 70.
    const int percent = (scanPercent.load() + writePercent.load()) / 2;
    if (FCell) std::atomic_ref<int>(*FCell).store(percent);
    if (FWindow && percent > FPosted) {
      FPosted = percent;
      PostMessage(FWindow, WM_IMAGE_PROGRESS, WPARAM(percent) * kProgressScale / 100, 0);
    }
  }

 private:
  int FItems;
  int* FCell;
  HWND FWindow;
  // Starts below 0 so that 0 percent is posted too.
  int FPosted = -1;
  QByteArray FItem;
  int FDoneItems = 0;
};

bool IsAscii(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

QString XmlAttributeValue(const QString& escaped) {
  // The XML reader itself resolves the entities, on a small element built around the value. A
  // value it cannot parse is returned as it stands.
  QXmlStreamReader xml(QStringLiteral("<a v=\"") + escaped + QStringLiteral("\"/>"));
  while (!xml.atEnd())
    if (xml.readNext() == QXmlStreamReader::StartElement) return xml.attributes().value(QLatin1String("v")).toString();
  return escaped;
}

QString XmlEscaped(QString text) {
  // The ampersand goes first; later it would escape the ampersands of the other replacements
  // again.
  return text.replace('&', QLatin1String("&amp;")).replace('<', QLatin1String("&lt;")).replace('"', QLatin1String("&quot;"));
}

// vcdxbuild reads the control file's file names as Latin-1 and finds no file under a UTF-8 name.
// Such names become relative to the control file's folder (where vcdxbuild runs) or, when that
// is not plain ASCII either, ASCII-named links in the scratch folder. Answers the control file
// to hand vcdxbuild (the original when nothing needs changing), or empty with the reason.
QString ReadableControlFile(const QString& control, QTemporaryDir& scratch, QString* why) {
  QFile file(control);
  if (!file.open(QIODevice::ReadOnly)) return control;
  const QString text = QString::fromUtf8(file.readAll());
  static const QRegularExpression src(QStringLiteral("\\bsrc=\"([^\"]*)\""));
  const QDir folder = QFileInfo(control).absoluteDir();
  QString rewritten;
  qsizetype done = 0;
  int links = 0;
  for (auto it = src.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    // A relative name counts from the control file's folder, and names that are already ASCII stay
    // untouched in the text.
    const QString path = folder.absoluteFilePath(XmlAttributeValue(m.captured(1)));
    if (IsAscii(XmlAttributeValue(m.captured(1)))) continue;
    // For a control file in "/home/ü/disc", the source "/home/ü/disc/a.mpg" becomes "a.mpg". A
    // result that climbs out of the folder or is still not ASCII gets a link instead.
    QString readable = QDir::cleanPath(folder.relativeFilePath(path));
    if (!IsAscii(readable) || readable.startsWith(QLatin1String(".."))) {
      if (!scratch.isValid() || !IsAscii(scratch.path())) {
        *why = QStringLiteral("vcdxbuild: no folder with a plain name for a link to ") + path;
        return {};
      }
      readable = scratch.filePath(QStringLiteral("item%1.mpg").arg(++links));
      if (!QFile::link(path, readable)) {
        *why = QStringLiteral("vcdxbuild: cannot link ") + path;
        return {};
      }
    }
    // Copies the text since the last change up to the value, then the new value. Positions refer
    // to the original text, so a different length does no harm.
    rewritten += text.mid(done, m.capturedStart(1) - done) + XmlEscaped(readable);
    done = m.capturedEnd(1);
  }
  // A replaced value always ends past position 0, so 0 means that nothing was changed.
  if (done == 0) return control;
  rewritten += text.mid(done);
  const QString copy = scratch.filePath(QStringLiteral("control.xml"));
  QFile out(copy);
  if (!scratch.isValid() || !out.open(QIODevice::WriteOnly) || out.write(rewritten.toUtf8()) < 0 || !out.flush()) {
    *why = QStringLiteral("vcdxbuild: cannot write a copy of ") + control;
    return {};
  }
  return copy;
}

}  // namespace

void GetSWP(int* a, int* b) {
  if (a) *a = scanPercent.load();
  if (b) *b = writePercent.load();
}

int OrvantaBuildVCD(HWND notifyWindow, const char*, VcdBuildParams* params, int* progressCell) {
  // Reset before the arguments are checked, so a refused build does not show the figures of the
  // last one.
  scanPercent.store(0);
  writePercent.store(0);
  if (progressCell) std::atomic_ref<int>(*progressCell).store(0);
  QString control, cue, bin;
  if (!params || !tools::CopyPathArgument(params->ControlFile, kPathLimit, &control) ||
      !tools::CopyPathArgument(params->CueFile, kPathLimit, &cue) ||
      !tools::CopyPathArgument(params->BinFile, kPathLimit, &bin)) {
    SetLastLog(QStringLiteral("vcdxbuild: missing or overlong path"));
    return VCD_BUILD_BAD_REQUEST;
  }
  // This also deletes an image left under the same names by an earlier build, even when the tool
  // was never started.
  auto removeImage = [&] {
    QFile::remove(cue);
    QFile::remove(bin);
  };
  const QString program = tools::FindTool(QStringLiteral("vcdxbuild"));
  if (program.isEmpty() || !QFileInfo(control).isFile()) {
    SetLastLog(program.isEmpty() ? QStringLiteral("vcdxbuild: program not found")
                                 : QStringLiteral("vcdxbuild: no control file ") + control);
    removeImage();
    return VCD_BUILD_FAILED;
  }

  // Holds the links and the control file copy, and is deleted when this function returns; it has
  // to outlive the run.
  QTemporaryDir scratch(QDir::temp().filePath(QStringLiteral("kelvaro-vcd-XXXXXX")));
  QString why;
  const QString readable = ReadableControlFile(control, scratch, &why);
  if (readable.isEmpty()) {
    SetLastLog(why);
    removeImage();
    return VCD_BUILD_FAILED;
  }

  ProgressReader progress(CountScannedItems(control), progressCell, notifyWindow);
  tools::ToolJob job;
  job.Program = program;
  job.Args = {QStringLiteral("-p"), QStringLiteral("--cue-file=") + cue, QStringLiteral("--bin-file=") + bin, readable};
  // Stays the original folder even when the control file is a copy, because the relative names in
  // it count from here.
  job.WorkFolder = QFileInfo(control).absolutePath();
  job.ShouldStop = stopSwitch.StopsJobOf(stopSwitch.Current());
  // Only standard output carries progress. The lambda refers to the local reader, which lives
  // until the run is over.
  job.OnPiece = [&progress](tools::ToolChannel channel, const QByteArray& piece) {
    return channel == tools::ToolChannel::Out && progress.Read(piece);
  };
  const tools::ToolResult result = tools::RunTool(job);
  // vcdxbuild leaves a partial image behind when it fails: only its exit status tells.
  if (!result.Started || result.Stopped || result.Crashed || result.ExitCode != 0 || !QFileInfo(cue).isFile() ||
      !QFileInfo(bin).isFile()) {
    SetLastLog(result.Describe(QStringLiteral("vcdxbuild")) + QLatin1Char('\n') + result.Log);
    removeImage();
    return VCD_BUILD_FAILED;
  }
  SetLastLog(result.Log);
  // The tool's last line may stop short of 100, so success sets both figures; the window gets the
  // final message only if 100 was not posted already.
  scanPercent.store(100);
  writePercent.store(100);
  progress.Report();
  return VCD_BUILD_OK;
}

namespace vcdimage {

TImageLibrary LoadImageLibrary() {
  // The functions are stored as untyped pointers, so whoever looks one up by name must cast it
  // back to its exact signature.
  return tools::LoadToolLibrary({QStringLiteral("vcdxbuild")}, {{"GetSWP", reinterpret_cast<void*>(&GetSWP)},
                                                             {"OrvantaBuildVCD", reinterpret_cast<void*>(&OrvantaBuildVCD)}});
}

void* GetImageProc(TImageLibrary library, const char* name) { return tools::FindToolExport(library, name); }

bool FreeImageLibrary(TImageLibrary library) { return tools::FreeToolLibrary(library); }

void StopVcdBuild() { stopSwitch.StopAll(); }

QString LastVcdLog() {
  return lastLog.Get();
}

}  // namespace vcdimage
