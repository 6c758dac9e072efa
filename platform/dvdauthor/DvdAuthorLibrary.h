#pragma once
// The authoring library: DVD-Video folders and subpicture multiplexing over the dvdauthor and
// spumux programs. Paths are UTF-8 C strings (the callers' 512-byte buffers); relative paths are
// taken from the current folder, and each tool runs in its control file's folder.
//
// Progress counters are std::atomic<int> cells owned by the library; a poller on another thread
// reads them through the pointer without a lock (`int mb = *getVOBsMB();` loads atomically). A
// counter restarts at 0 when its job starts and keeps its last value after the job.

#include <QString>
#include <QStringList>
#include <atomic>
#include <stdexcept>

#include "platform/dvdauthor/ToolProcess.h"

// Raised by spumux_main when no output VOB was written.
class SpumuxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes outputVob: inputVob with the subpictures of the control file. The output appears only
// when the job succeeded (an older file of that name is replaced then, and kept otherwise); any
// "ERR:" line of spumux counts as a failure. Raises SpumuxError on failure, answers 0 otherwise.
int spumux_main(const char* controlFile, const char* inputVob, const char* outputVob);

// Builds the DVD-Video folder named by the control file's dest. Answers 0 on success; on
// failure 1, after removing the files this run wrote, so that no half-written folder looks done.
// Never raises: the authoring thread has to report its end either way.
int author_main(const char* controlFile);

// Megabytes of VOB written so far by author_main.
const std::atomic<int>* getVOBsMB();
// Percent done (0..100) of the running spumux_main; 100 only once its output is in place.
const std::atomic<int>* getSubtitleMuxPercent();

using TSpumuxMain = int (*)(const char*, const char*, const char*);
using TAuthorMain = int (*)(const char*);
using TGetVOBsMB = const std::atomic<int>* (*)();
using TGetSubtitleMuxPercent = const std::atomic<int>* (*)();

namespace dvdauthor {

using TAuthorLibrary = tools::ToolLibrary*;

// Null when dvdauthor or spumux is found neither in the tool folder (tools::SetToolFolder) nor
// on PATH. Each load gives its own handle, released by FreeAuthorLibrary.
TAuthorLibrary LoadAuthorLibrary();
// The export of that name ("spumux_main", "author_main", "getVOBsMB", "getSubtitleMuxPercent"),
// cast by the caller to its type above; null for a null handle or an unknown name.
void* GetAuthorProc(TAuthorLibrary library, const char* name);
bool FreeAuthorLibrary(TAuthorLibrary library);

// The television standard for a job whose video does not tell (no readable MPEG sequence header
// in the first VOB). The standard of the video itself always wins. PAL until set.
void SetDefaultVideoFormatPal(bool pal);

// Kills the running dvdauthor and spumux children; their calls then fail as above.
void StopAuthorJobs();

// The log of the last finished job of either call: its error lines and the tool's error output
// (the last 64 KB), progress lines left out.
QString LastAuthorLog();

// The "WARN:" lines of a job's log that mean the disc differs from what was asked (an aspect
// ratio skipped, buttons that may not show right, ...), each once, in order; the notes dvdauthor
// writes for every program-stream input are left out.
QStringList UserWarnings(const QString& log);

// The standard of an MPEG video file: 1 PAL, 0 NTSC, -1 unknown (no sequence header near the
// start, or a frame rate and size of neither).
int VideoFormatOfFile(const QString& path);

}  // namespace dvdauthor
