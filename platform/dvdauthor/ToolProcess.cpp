/*
 * Finds external programs, runs one to its end while sorting its output, and provides the export
 * table and the temporary output file used around such runs. RunTool wakes every 50 ms, splits
 * what arrived on each channel into pieces and sends each to the error lines, to the job's
 * callback or to the log. It works in the calling thread and returns after the child has ended or
 * failed to start. The tool folder is shared between threads and is read and set under a lock.
 */
#include "platform/dvdauthor/ToolProcess.h"

#include <sys/prctl.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/win/RunLog.h"

namespace tools {

namespace {

std::mutex folderLock;
QString toolFolder;

constexpr qsizetype kLogLimit = 64 * 1024;

// Splits one output channel into pieces at CR and LF; the unfinished tail waits for more.
class PieceSplitter {
 public:
  template <typename Fn>
  void Feed(const QByteArray& data, Fn&& onPiece) {
    // Fed "ab\r\ncd" it passes on "ab" and keeps "cd"; a following "e\n" completes "cde". Empty
    // pieces are dropped, so CR LF counts as one break.
    FTail += data;
    qsizetype start = 0;
    for (qsizetype i = 0; i < FTail.size(); ++i) {
      const char c = FTail[i];
      if (c != '\r' && c != '\n') continue;
      if (i > start) onPiece(FTail.mid(start, i - start));
      start = i + 1;
    }
    FTail.remove(0, start);
  }
  // Passes on a last line that had no line end; call it after the final Feed.
  template <typename Fn>
  void Finish(Fn&& onPiece) {
    if (!FTail.isEmpty()) onPiece(FTail);
    FTail.clear();
  }

 private:
  QByteArray FTail;
};

}  // namespace

void SetToolFolder(const QString& folder) {
  std::lock_guard lock(folderLock);
  toolFolder = folder;
}

QString ToolFolder() {
  std::lock_guard lock(folderLock);
  return toolFolder;
}

// The set folder comes before PATH, and the search is made anew on each call, so a changed folder
// counts from the next one.
QString FindTool(const QString& name) {
  const QString folder = ToolFolder();
  if (!folder.isEmpty()) {
    const QString found = QStandardPaths::findExecutable(name, {folder});
    if (!found.isEmpty()) return found;
  }
  return QStandardPaths::findExecutable(name);
}

QString ToolResult::Describe(const QString& what) const {
  QString text;
  // The order matters: a stopped or crashed child also has ExitCode -1 and would otherwise be
  // reported by that number. The last case is a tool that exited with 0 but wrote error lines.
  if (!Started) text = what + QStringLiteral(" could not be started");
  else if (Stopped) text = what + QStringLiteral(" was stopped");
  else if (Crashed) text = what + QStringLiteral(" crashed");
  else if (ExitCode != 0) text = what + QStringLiteral(" failed with exit code %1").arg(ExitCode);
  else text = what + QStringLiteral(" reported an error");
  if (!ErrLines.isEmpty()) text += QStringLiteral(": ") + ErrLines.join(QStringLiteral("; "));
  return text;
}

ToolResult RunTool(const ToolJob& job) {
  ToolResult result;
  QProcess child;
  if (!job.WorkFolder.isEmpty()) child.setWorkingDirectory(job.WorkFolder);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Split at the first "=" only: "A=b=c" sets A to "b=c". An entry replaces an inherited variable
  // of the same name.
  for (const QString& entry : job.Environment) env.insert(entry.section('=', 0, 0), entry.section('=', 1));
  child.setProcessEnvironment(env);
  if (!job.InputFile.isEmpty()) child.setStandardInputFile(job.InputFile);
  else child.setStandardInputFile(QProcess::nullDevice());
  // The child writes to the file directly, so its output does not pass through this program and
  // drain reads only the error channel.
  if (!job.OutputFile.isEmpty()) child.setStandardOutputFile(job.OutputFile);
  // A tool must not outlive a program that dies while it runs.
  child.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });

  // Written to the run log to show the whole command; the child is not given these words.
  QStringList redirections;
  if (!job.InputFile.isEmpty()) redirections << QStringLiteral("<") << job.InputFile;
  if (!job.OutputFile.isEmpty()) redirections << QStringLiteral(">") << job.OutputFile;
  RunLogCommand(job.Program, job.Args + redirections, job.Environment);

  PieceSplitter outSplit, errSplit;
  QByteArray log;
  int progressPieces = 0;
  QByteArray lastProgress;
  auto keep = [&](const QByteArray& piece) {
    RunLogWrite(QString::fromUtf8(piece));
    log += piece;
    log += '\n';
    // Cuts from the front, so the newest output survives; the first line left may be a partial
    // one.
    if (log.size() > kLogLimit) log.remove(0, log.size() - kLogLimit);
  };
  // Error lines are tested first, so a job's callback cannot take one as progress.
  auto handler = [&](ToolChannel channel) {
    return [&, channel](const QByteArray& piece) {
      // dvdauthor and spumux write "ERR:  " (two blanks), at times after a CR-less STAT line.
      if (piece.startsWith("ERR:") || piece.contains("ERR:  ")) {
        result.ErrLines << QString::fromUtf8(piece).trimmed();
        keep(piece);
        return;
      }
      if (job.OnPiece && job.OnPiece(channel, piece)) {
        ++progressPieces;
        lastProgress = piece;
        return;
      }
      keep(piece);
    };
  };
  auto drain = [&] {
    if (job.OutputFile.isEmpty()) outSplit.Feed(child.readAllStandardOutput(), handler(ToolChannel::Out));
    errSplit.Feed(child.readAllStandardError(), handler(ToolChannel::Err));
  };

  child.start(job.Program, job.Args, QIODevice::ReadOnly);
  if (!child.waitForStarted(30000)) {
    result.Log = child.errorString();
    RunLogEnd(job.Program, QStringLiteral("could not be started: ") + result.Log);
    return result;
  }
  result.Started = true;
  // The wait is also the polling step: output is collected and a stop request noticed about every
  // 50 ms.
  while (!child.waitForFinished(50)) {
    // waitForFinished also answers false for a process that has already ended, and without this
    // test the loop would go on.
    if (child.state() == QProcess::NotRunning) break;
    drain();
    if (job.ShouldStop && job.ShouldStop()) {
      // A killed child reports CrashExit, so this flag is what keeps a requested stop from being
      // called a crash below.
      result.Stopped = true;
      child.kill();
      child.waitForFinished(-1);
      break;
    }
  }
  // Output written just before the end is still buffered; it is fed first, then the unfinished
  // tails are passed on.
  drain();
  outSplit.Finish(handler(ToolChannel::Out));
  errSplit.Finish(handler(ToolChannel::Err));
  result.Crashed = !result.Stopped && child.exitStatus() == QProcess::CrashExit;
  result.ExitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
  result.Log = QString::fromUtf8(log);
  // Progress lines are only counted while the tool runs; the run log gets their number and the
  // last one.
  if (progressPieces > 0)
    RunLogWrite(QStringLiteral("(%1 progress lines, the last: %2)").arg(progressPieces).arg(QString::fromUtf8(lastProgress)));
  RunLogEnd(job.Program, result.Stopped   ? QStringLiteral("stopped")
                         : result.Crashed ? QStringLiteral("crashed")
                                          : QStringLiteral("exit code %1").arg(result.ExitCode));
  return result;
}

// The handle is just a table of names and addresses in this program; each load allocates its own.
struct ToolLibrary {
  std::vector<ToolExport> Exports;
};

ToolLibrary* LoadToolLibrary(const QStringList& programs, std::vector<ToolExport> exports) {
  // One missing program is enough to refuse the load.
  for (const QString& program : programs)
    if (FindTool(program).isEmpty()) return nullptr;
  return new ToolLibrary{std::move(exports)};
}

void* FindToolExport(ToolLibrary* library, const char* name) {
  if (!library || !name) return nullptr;
  for (const ToolExport& entry : library->Exports)
    if (std::strcmp(entry.Name, name) == 0) return entry.Proc;
  return nullptr;
}

bool FreeToolLibrary(ToolLibrary* library) {
  if (!library) return false;
  delete library;
  return true;
}

bool CopyPathArgument(const char* text, std::size_t limit, QString* path) {
  if (!text) return false;
  // Reads no more than limit bytes: without a NUL among them the length equals limit and the text
  // is refused.
  const std::size_t length = ::strnlen(text, limit);
  if (length == 0 || length >= limit) return false;
  *path = QFileInfo(QString::fromUtf8(text, qsizetype(length))).absoluteFilePath();
  return true;
}

// Creates a hidden file beside the final one, named like ".movie.vob.k3f9". NewOnly refuses an
// existing name, so no other file is taken over; a clash tries a new number, up to 100 times,
// while a missing folder ends the search. FPath stays empty when nothing was created.
PartialFile::PartialFile(const QString& finalPath) : FFinal(finalPath) {
  const QFileInfo info(finalPath);
  for (int attempt = 0; attempt < 100 && FPath.isEmpty(); ++attempt) {
    const QString candidate = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') +
                              QString::number(QRandomGenerator::global()->generate(), 36);
    QFile file(candidate);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) FPath = candidate;
    else if (!info.absoluteDir().exists()) break;
  }
}

PartialFile::~PartialFile() {
  if (!FPath.isEmpty()) QFile::remove(FPath);
}

// Both names lie in one folder, so rename replaces an older file in a single step. On failure
// FPath is kept and the destructor removes the temporary file.
bool PartialFile::Commit() {
  if (FPath.isEmpty() ||
      std::rename(QFile::encodeName(FPath).constData(), QFile::encodeName(FFinal).constData()) != 0)
    return false;
  // Clearing the path leaves the destructor nothing to delete.
  FPath.clear();
  return true;
}

}  // namespace tools
