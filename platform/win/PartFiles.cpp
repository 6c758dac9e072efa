/*
 * Names hidden temporary files for writers and sweeps away those whose writer has gone. The
 * process id that PartFileFor puts into the name is what RemoveOrphanPartFiles reads back with its
 * pattern, so the two must change together. Nothing else records who owns a file.
 */
#include "platform/win/PartFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

std::atomic<unsigned> g_partCounter{0};

// Signal 0 delivers nothing and only asks whether the process exists. The range check comes first
// because kill takes 0 and negative ids as process groups; 9999999999 fits the name pattern but no
// pid, so it counts as not running.
bool ProcessRuns(qint64 pid) {
  if (pid <= 0 || pid > INT32_MAX) return false;
  // EPERM: it runs under another user.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

std::string PartFileFor(const std::string& target) {
  const auto slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  return folder + "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(++g_partCounter) + ".part";
}

int RemoveOrphanPartFiles(const QString& folder) {
  static const QRegularExpression partName(QStringLiteral(R"(^\..+\.(\d{1,10})-\d{1,10}\.part$)"));
  QDir dir(folder);
  if (folder.isEmpty() || !dir.exists()) return 0;
  int removed = 0;
  const QFileInfoList entries =
      dir.entryInfoList(QStringList{QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden | QDir::System);
  for (const QFileInfo& entry : entries) {
    if (entry.isSymLink()) continue;
    const QRegularExpressionMatch m = partName.match(entry.fileName());
    if (!m.hasMatch() || ProcessRuns(m.captured(1).toLongLong())) continue;
    if (QFile::remove(entry.absoluteFilePath())) ++removed;
  }
  return removed;
}
