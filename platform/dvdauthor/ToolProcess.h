#pragma once
// The disc tools (dvdauthor, spumux, vcdxbuild) run as child processes: one runner that starts a
// tool from an argument vector, feeds its progress output to the caller piece by piece, keeps the
// rest for the log and can be stopped from another thread. Also the stand-in for "load a library,
// find an export, release it": a library loads when its programs can be found.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <utility>
#include <vector>

namespace tools {

// Searched before PATH; empty means PATH only. Process-wide, read at every lookup.
void SetToolFolder(const QString& folder);
QString ToolFolder();
// Full path of the program, or empty when it is in neither place.
QString FindTool(const QString& name);

enum class ToolChannel { Out, Err };

struct ToolJob {
  QString Program;  // a name found by FindTool, or a full path
  QStringList Args;
  QString WorkFolder;
  QStringList Environment;  // "NAME=value" set over the program's own environment
  QString InputFile;        // becomes the child's standard input when set
  QString OutputFile;       // receives the child's standard output when set (then not read)
  // Each piece of output ended by CR or LF, without the ending. Answer true for progress
  // pieces, which stay out of the log.
  std::function<bool(ToolChannel, const QByteArray&)> OnPiece;
  // Polled while the child runs; true kills it.
  std::function<bool()> ShouldStop;
};

struct ToolResult {
  bool Started = false;
  bool Stopped = false;   // killed because ShouldStop said so
  bool Crashed = false;   // ended by a signal
  int ExitCode = -1;
  QStringList ErrLines;   // pieces holding "ERR:", kept whole
  QString Log;            // error output and unread output, the last 64 KB
  bool Succeeded() const { return Started && !Stopped && !Crashed && ExitCode == 0 && ErrLines.isEmpty(); }
  // A short account of a failure for exceptions and logs.
  QString Describe(const QString& what) const;
};

// Blocks until the child has ended. Safe on any thread; no event loop needed.
ToolResult RunTool(const ToolJob& job);

// A counter that stops every job started before it was bumped.
class StopSwitch {
 public:
  unsigned Current() const { return FGeneration.load(); }
  void StopAll() { FGeneration.fetch_add(1); }
  std::function<bool()> StopsJobOf(unsigned generation) const {
    return [this, generation] { return FGeneration.load() != generation; };
  }

 private:
  std::atomic<unsigned> FGeneration{0};
};

// The log of a layer's last job, written by its worker and read by anyone.
class ToolLog {
 public:
  void Set(const QString& text) {
    std::lock_guard lock(FLock);
    FText = text;
  }
  QString Get() const {
    std::lock_guard lock(FLock);
    return FText;
  }

 private:
  mutable std::mutex FLock;
  QString FText;
};

// The loaded-library stand-in: a handle to the export table of one layer.
struct ToolExport {
  const char* Name;
  void* Proc;
};
struct ToolLibrary;
// Null when one of the programs cannot be found.
ToolLibrary* LoadToolLibrary(const QStringList& programs, std::vector<ToolExport> exports);
// Null for a null handle or a name the library does not export.
void* FindToolExport(ToolLibrary* library, const char* name);
// False for a null handle.
bool FreeToolLibrary(ToolLibrary* library);

// Reads a UTF-8 path handed over as a C string: false when it is null, empty, or not
// terminated within limit bytes (the terminator counts). Relative paths are made absolute, so
// that no argument of a tool can start with "-".
bool CopyPathArgument(const char* text, std::size_t limit, QString* path);

// A hidden file beside the final one that a tool writes into; it takes the final name only when
// committed, and is deleted otherwise. Created with the permissions of any new file.
class PartialFile {
 public:
  explicit PartialFile(const QString& finalPath);
  ~PartialFile();
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;

  bool Created() const { return !FPath.isEmpty(); }
  QString Path() const { return FPath; }
  // Replaces the final file; an older one goes only when the new one is in place.
  bool Commit();

 private:
  QString FFinal, FPath;
};

}  // namespace tools
