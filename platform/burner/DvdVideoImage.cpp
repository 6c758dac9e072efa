/*
 * Turns a folder into a genisoimage argument list and an image size, and later runs genisoimage
 * again to stream that image through a pipe. StarBurn_DVDVideo_Create measures with -print-size
 * and keeps the list in the tree; SdkTreeStream::Start passes the same list, so size and stream
 * come from the same options. Start comes before Poll and Finish, and whichever of these two
 * collects the child stores its exit status for later calls. The tree owns the temporary folder
 * its arguments may point into, so it has to outlive the streaming.
 */
#include "platform/burner/BurnerLibrary.h"
#include "platform/burner/BurnerTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/win/RunLog.h"

extern char** environ;

namespace {

// Bytes per sector counted by -print-size: 2,295,104 sectors make 4,700,372,992 bytes, which needs
// 64 bits.
constexpr int kBlock = 2048;

bool IsVideoTsName(const QString& name) { return name.compare("VIDEO_TS", Qt::CaseInsensitive) == 0; }
bool IsAudioTsName(const QString& name) { return name.compare("AUDIO_TS", Qt::CaseInsensitive) == 0; }

// genisoimage's own complaints; libdvdread's banners around them say nothing about the fault.
QString MakerMessages(const QByteArray& output) {
  // When no line carries the program's name the whole output is answered instead, so a failure of
  // another kind still has a text.
  const QStringList lines = QString::fromLocal8Bit(output).split('\n', Qt::SkipEmptyParts);
  QStringList own;
  for (const QString& line : lines)
    if (line.contains("genisoimage:")) own << line.trimmed();
  return own.isEmpty() ? QString::fromLocal8Bit(output).trimmed() : own.join("; ");
}

QString ExitText(int status) {
  if (WIFSIGNALED(status)) return QString("ended by signal %1").arg(WTERMSIG(status));
  return QString("exit code %1").arg(WEXITSTATUS(status));
}

// The streaming maker's whole error output and its end, for the run log.
void LogMakerEnd(int errors, int status) {
  QByteArray output;
  char buffer[4096];
  // The maker's error descriptor shares its file offset with this one, so pread reads from its own
  // position: it starts at 0 whatever was written and moves nothing. With no memory file (-1) the
  // loop is skipped and just the end is logged.
  for (off_t at = 0; errors >= 0;) {
    const ssize_t n = pread(errors, buffer, sizeof buffer, at);
    if (n <= 0) break;
    output.append(buffer, n);
    at += n;
  }
  if (!output.isEmpty()) RunLogWrite(QString::fromLocal8Bit(output));
  RunLogEnd("genisoimage", ExitText(status));
}

}  // namespace

int StarBurn_DVDVideo_Create(SdkTree* tree, const char* folder, int dvdVideo, char* exceptionText,
                             size_t exceptionTextSize, uint32_t* status, const char* volumeLabel,
                             const char* publisher, const char* application, int year, int month,
                             int day, int hour, int minute, int second, int hundredths) {
  auto fail = [&](int code, uint32_t statusCode, const QString& message) {
    return SdkFail(exceptionText, exceptionTextSize, status, code, statusCode, message);
  };
  if (!tree || !folder) return fail(EXCEPTION_INVALID_PARAMETER, 0, "No folder or tree");
  *tree = nullptr;
  // Trailing separators go, because QFileInfo answers an empty fileName() for "/x/VIDEO_TS/" and
  // the name tests below would miss it. A lone "/" is kept.
  QString path = QString::fromLocal8Bit(folder);
  while (path.size() > 1 && (path.endsWith('/') || path.endsWith('\\'))) path.chop(1);
  QFileInfo source(path);
  if (!source.isDir()) return fail(EXCEPTION_FILE_SYSTEM, 0, "No such folder: " + path);

  // Until release() at the end the unique_ptr owns the tree, so each early return frees it
  // together with its staging folder.
  auto object = std::make_unique<SdkTreeObject>();
  // The tree stays at this heap address when it is handed over, so the back pointer remains good.
  object->root.tree = object.get();

  // The root of the disc: the folder holding VIDEO_TS. A VIDEO_TS folder given itself is
  // placed under a root of its own (a link, no copy), so nothing beside it comes along.
  // A VIDEO_TS folder whose parent holds nothing else is burned from that parent as it is.
  if (dvdVideo && IsVideoTsName(source.fileName())) {
    // Hidden entries are listed too, so a hidden file beside VIDEO_TS also counts as something
    // else in the parent.
    const QFileInfoList beside =
        QDir(source.absolutePath()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // The name must be in exact capitals to use the parent as it is; "video_ts" goes through the
    // staged link, which gives it the right name. A parent with VIDEO_TS and AUDIO_TS passes, one
    // that also holds notes.txt does not.
    bool alone = source.fileName() == "VIDEO_TS";
    for (const QFileInfo& entry : beside)
      alone = alone && entry.isDir() &&
              (entry.fileName() == "VIDEO_TS" || entry.fileName().compare("AUDIO_TS", Qt::CaseInsensitive) == 0);
    if (alone) source = QFileInfo(source.absolutePath());
  }
  QString root = source.absoluteFilePath();
  QString audioTs;  // a graft point for an empty AUDIO_TS folder, when the source has none
  QStringList arguments;
  if (dvdVideo) {
    if (IsVideoTsName(source.fileName())) {
      // Kept in the tree and not in a local: the folder is deleted with its QTemporaryDir, and
      // genisoimage reads it again when the image is streamed.
      object->staging = std::make_unique<QTemporaryDir>();
      QString staged = object->staging->isValid() ? object->staging->filePath("root") : QString();
      // Players look for an AUDIO_TS folder beside VIDEO_TS, empty on a video disc.
      if (staged.isEmpty() || !QDir().mkpath(staged) || !QDir().mkpath(QDir(staged).filePath("AUDIO_TS")) ||
          !QFile::link(source.absoluteFilePath(), QDir(staged).filePath("VIDEO_TS")))
        return fail(EXCEPTION_FILE_SYSTEM, 0,
                    "Cannot stage the VIDEO_TS folder in " + QDir::tempPath());
      root = staged;
      // VIDEO_TS is a symbolic link here, and its files belong on the disc, not the link.
      arguments << "-follow-links";
    } else {
      const QStringList entries = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
      // The search ignores case so that a wrongly cased folder gets its own message instead of
      // being reported as absent.
      QString found;
      for (const QString& entry : entries)
        if (IsVideoTsName(entry)) found = entry;
      if (found.isEmpty()) return fail(EXCEPTION_FILE_SYSTEM, 0, "No VIDEO_TS folder in " + path);
      if (found != "VIDEO_TS")
        return fail(EXCEPTION_FILE_SYSTEM, 0, "The VIDEO_TS folder must be named in capitals");
      // An AUDIO_TS of any case counts as present; otherwise an empty one is made elsewhere and
      // grafted in, which leaves the source folder untouched.
      if (std::none_of(entries.begin(), entries.end(), IsAudioTsName)) {
        object->staging = std::make_unique<QTemporaryDir>();
        const QString empty = object->staging->isValid() ? object->staging->filePath("AUDIO_TS") : QString();
        if (empty.isEmpty() || !QDir().mkpath(empty))
          return fail(EXCEPTION_FILE_SYSTEM, 0, "Cannot make an AUDIO_TS folder in " + QDir::tempPath());
        audioTs = empty;
      }
    }
    arguments << "-dvd-video";
  } else {
    arguments << "-udf" << "-r" << "-J";
  }
  // genisoimage has no option for the volume date: it takes the time of the run.
  Q_UNUSED(year) Q_UNUSED(month) Q_UNUSED(day) Q_UNUSED(hour) Q_UNUSED(minute) Q_UNUSED(second)
  Q_UNUSED(hundredths)
  QString label = volumeLabel ? QString::fromLocal8Bit(volumeLabel).left(32) : QString();
  // The label was cut to 32 characters, the length of the ISO 9660 volume identifier. A null or
  // empty text leaves its option out, here and in the next two lines.
  if (!label.isEmpty()) arguments << "-V" << label;
  if (publisher && *publisher) arguments << "-publisher" << QString::fromLocal8Bit(publisher);
  if (application && *application) arguments << "-A" << QString::fromLocal8Bit(application);
  if (audioTs.isEmpty()) {
    arguments << "-quiet" << "--" << root;
  } else {
    // With graft points "=" and "\\" in a path are escaped.
    auto escaped = [](QString path) { return path.replace("\\", "\\\\").replace("=", "\\="); };
    // The bare "=" parts the place on the disc from the folder on disk; "/v/a=b" is passed as
    // "/v/a\=b". Backslashes are doubled first, or the one put before "=" would be doubled too.
    arguments << "-graft-points" << "-quiet" << "--" << escaped(root) << "AUDIO_TS/=" + escaped(audioTs);
  }
  object->arguments = arguments;

  // The size first, so that the image can stream straight to the writer.
  QProcess process;
  // The size is read from standard output, so warnings must not mix into it.
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.setStandardInputFile(QProcess::nullDevice());
  RunLogCommand("genisoimage", QStringList{"-print-size"} + arguments);
  process.start("genisoimage", QStringList{"-print-size"} + arguments);
  if (!process.waitForStarted(30000)) {
    RunLogEnd("genisoimage", "could not be started: " + process.errorString());
    return fail(EXCEPTION_FILE_SYSTEM, 0, "Cannot start genisoimage: " + process.errorString());
  }
  // No time limit: the caller is blocked until genisoimage has gone through the whole folder.
  process.waitForFinished(-1);
  const QByteArray output = process.readAllStandardOutput().trimmed();
  const QByteArray errorOutput = process.readAllStandardError();
  RunLogWrite(QString::fromLocal8Bit(errorOutput + output));
  RunLogEnd("genisoimage", process.exitStatus() == QProcess::NormalExit ? QString("exit code %1").arg(process.exitCode()) : "crashed");
  const QString errors = MakerMessages(errorOutput);
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return fail(EXCEPTION_FILE_SYSTEM, uint32_t(process.exitCode()),
                "genisoimage failed: " + (errors.isEmpty() ? process.errorString() : errors));
  bool ok = false;
  // The number is taken from the last line, so earlier lines do no harm: "12345" gives 12345 *
  // 2048 = 25,282,560 bytes. Text that is no number, zero and negative values are refused.
  const qlonglong sectors = output.split('\n').last().trimmed().toLongLong(&ok);
  if (!ok || sectors <= 0)
    return fail(EXCEPTION_FILE_SYSTEM, 0, "genisoimage gave no image size: " + QString(output));
  object->bytes = int64_t(sectors) * kBlock;
  if (status) *status = 0;
  if (exceptionText && exceptionTextSize) exceptionText[0] = 0;
  *tree = object.release();
  return EXCEPTION_NONE;
}

// Answers the size measured at creation; files changed since then are not counted again.
int SdkGetTreeSize(SdkTree tree, int64_t* bytes) {
  if (!tree || !bytes) return EXCEPTION_INVALID_PARAMETER;
  *bytes = tree->bytes;
  return EXCEPTION_NONE;
}

// The node lies inside the tree, so the pointer ends with SdkTreeRelease.
int SdkGetTreeRootNode(SdkTree tree, SdkTreeNode* node) {
  if (!tree || !node) return EXCEPTION_INVALID_PARAMETER;
  *node = &tree->root;
  return EXCEPTION_NONE;
}

// Clearing the caller's handle makes a second release through the same variable do nothing.
// Deleting the tree also deletes its temporary folder.
void SdkTreeRelease(SdkTree* tree) {
  if (!tree || !*tree) return;
  delete *tree;
  *tree = nullptr;
}

SdkTreeStream::~SdkTreeStream() {
  if (FPid > 0) {
    kill(FPid, SIGKILL);
    int status = 0;
    // The wait collects the killed child so that no zombie stays; a signal arriving meanwhile just
    // repeats it.
    while (waitpid(FPid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (FErrors >= 0) close(FErrors);
}

// One object serves one run: once a maker runs or has ended, a further Start is refused. After a
// failed spawn FPid is -1 again and FEnded still false, so Start may be repeated.
int SdkTreeStream::Start(const SdkTreeObject& tree, QString* error) {
  if (FPid > 0 || FEnded) {
    *error = "The file system is already being written";
    return -1;
  }
  int pipeEnds[2] = {-1, -1};
  // With close-on-exec the maker does not inherit the read end, which would keep its pipe from
  // ever breaking. The copy made by dup2 as its standard output loses the flag and stays open.
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    *error = QString("Cannot make a pipe: %1").arg(strerror(errno));
    return -1;
  }
  // A memory file does not fill up like a pipe, so nobody has to read the errors while the maker
  // runs. If it cannot be made, the maker keeps this program's error output and ErrorText stays
  // empty.
  if (FErrors < 0) FErrors = memfd_create("genisoimage-errors", MFD_CLOEXEC);

  std::vector<QByteArray> texts{"genisoimage"};
  for (const QString& argument : tree.arguments) texts.push_back(QFile::encodeName(argument));
  // argv borrows the buffers in texts, so texts is complete before the first pointer is taken and
  // lives past the spawn.
  std::vector<char*> argv;
  for (QByteArray& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  if (FErrors >= 0) posix_spawn_file_actions_adddup2(&actions, FErrors, 2);
  // The maker must see a broken pipe when the writer stops reading.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // An ignored SIGPIPE would be inherited through exec; this set puts it back to its default
  // action in the child.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  RunLogCommand("genisoimage", tree.arguments);
  const int spawned = posix_spawnp(&FPid, "genisoimage", &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // The reader sees the end of the image only when no write end is open, so this copy is closed
  // whether or not the spawn worked.
  close(pipeEnds[1]);
  // posix_spawnp answers the error number itself, hence strerror(spawned) and not errno.
  if (spawned != 0) {
    // The value is not defined after a failed spawn, and the destructor would kill whatever
    // process it named.
    FPid = -1;
    close(pipeEnds[0]);
    *error = QString("Cannot start genisoimage: %1").arg(strerror(spawned));
    RunLogEnd("genisoimage", "could not be started: " + QString(strerror(spawned)));
    return -1;
  }
  return pipeEnds[0];
}

int SdkTreeStream::Poll(QString* error) {
  if (!FEnded) {
    if (FPid <= 0) return -1;
    int status = 0;
    // WNOHANG answers 0 while the maker runs. A child can be collected just once, so its status is
    // stored and later calls do not wait again.
    if (waitpid(FPid, &status, WNOHANG) != FPid) return -1;
    FPid = -1;
    FEnded = true;
    FStatus = status;
    LogMakerEnd(FErrors, status);
  }
  return Ended(FStatus, error) ? 0 : 1;
}

// The pipe has to be read to its end or closed before this call, since a maker blocked on a full
// pipe does not end. After Poll has seen the end, the stored status is answered without waiting.
bool SdkTreeStream::Finish(QString* error) {
  if (!FEnded) {
    if (FPid <= 0) {
      *error = "genisoimage was not started";
      return false;
    }
    int status = 0;
    while (waitpid(FPid, &status, 0) < 0 && errno == EINTR) {
    }
    FPid = -1;
    FEnded = true;
    FStatus = status;
    LogMakerEnd(FErrors, status);
  }
  return Ended(FStatus, error);
}

// Success is a normal exit with code 0; any other code or a signal fills *error, which is left
// alone on success.
bool SdkTreeStream::Ended(int status, QString* error) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  const QString messages = ErrorText();
  *error = messages.isEmpty() ? ExitText(status) : ExitText(status) + ": " + messages;
  return false;
}

QString SdkTreeStream::ErrorText() const {
  if (FErrors < 0) return {};
  QByteArray output;
  char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t n = pread(FErrors, buffer, sizeof buffer, at);
    if (n <= 0) break;
    output.append(buffer, n);
    at += n;
    // Reading stops once more than 64 KB are held: with full reads that is after the 17th, at
    // 69,632 bytes. The message is built from the beginning of the output, while the run log gets
    // all of it.
    if (output.size() > 65536) break;
  }
  return MakerMessages(output);
}
