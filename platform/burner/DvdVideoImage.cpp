#include "platform/burner/BurnerLibrary.h"
#include "platform/burner/BurnerTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <memory>

namespace {

bool IsVideoTsName(const QString& name) { return name.compare("VIDEO_TS", Qt::CaseInsensitive) == 0; }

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
  QString path = QString::fromLocal8Bit(folder);
  while (path.size() > 1 && (path.endsWith('/') || path.endsWith('\\'))) path.chop(1);
  QFileInfo source(path);
  if (!source.isDir()) return fail(EXCEPTION_FILE_SYSTEM, 0, "No such folder: " + path);

  auto object = std::make_unique<SdkTreeObject>();
  QString base = qEnvironmentVariable("KELVARO_BURNER_TEMP");
  object->folder = base.isEmpty()
                       ? std::make_unique<QTemporaryDir>()
                       : std::make_unique<QTemporaryDir>(QDir(base).filePath("kelvaro-burn-XXXXXX"));
  if (!object->folder->isValid())
    return fail(EXCEPTION_FILE_SYSTEM, 0, "Cannot make a folder for the file-system image");
  object->imagePath = object->folder->filePath("image.iso");
  object->imagePathText = QFile::encodeName(object->imagePath);
  object->root.tree = object.get();

  // The root of the disc: the folder holding VIDEO_TS. A VIDEO_TS folder given itself is
  // placed under a root of its own, so nothing beside it comes along.
  QString root = source.absoluteFilePath();
  QStringList arguments;
  if (dvdVideo) {
    if (IsVideoTsName(source.fileName())) {
      QString staged = object->folder->filePath("root");
      if (!QDir().mkpath(staged) ||
          !QFile::link(source.absoluteFilePath(), QDir(staged).filePath("VIDEO_TS")))
        return fail(EXCEPTION_FILE_SYSTEM, 0, "Cannot stage the VIDEO_TS folder");
      root = staged;
      arguments << "-follow-links";
    } else {
      const QStringList entries = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
      QString found;
      for (const QString& entry : entries)
        if (IsVideoTsName(entry)) found = entry;
      if (found.isEmpty()) return fail(EXCEPTION_FILE_SYSTEM, 0, "No VIDEO_TS folder in " + path);
      if (found != "VIDEO_TS")
        return fail(EXCEPTION_FILE_SYSTEM, 0, "The VIDEO_TS folder must be named in capitals");
    }
    arguments << "-dvd-video";
  } else {
    arguments << "-udf" << "-r" << "-J";
  }
  // genisoimage has no option for the volume date: it takes the time of the run.
  Q_UNUSED(year) Q_UNUSED(month) Q_UNUSED(day) Q_UNUSED(hour) Q_UNUSED(minute) Q_UNUSED(second)
  Q_UNUSED(hundredths)
  QString label = volumeLabel ? QString::fromLocal8Bit(volumeLabel).left(32) : QString();
  if (!label.isEmpty()) arguments << "-V" << label;
  if (publisher && *publisher) arguments << "-publisher" << QString::fromLocal8Bit(publisher);
  if (application && *application) arguments << "-A" << QString::fromLocal8Bit(application);
  arguments << "-quiet" << "-o" << object->imagePath << "--" << root;

  QProcess process;
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.start("genisoimage", arguments);
  if (!process.waitForStarted(30000))
    return fail(EXCEPTION_FILE_SYSTEM, 0, "Cannot start genisoimage: " + process.errorString());
  process.closeWriteChannel();
  process.waitForFinished(-1);
  QString errors = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return fail(EXCEPTION_FILE_SYSTEM, uint32_t(process.exitCode()),
                "genisoimage failed: " + (errors.isEmpty() ? process.errorString() : errors));
  object->bytes = QFileInfo(object->imagePath).size();
  if (object->bytes <= 0) return fail(EXCEPTION_FILE_SYSTEM, 0, "genisoimage wrote no image");
  if (status) *status = 0;
  if (exceptionText && exceptionTextSize) exceptionText[0] = 0;
  *tree = object.release();
  return EXCEPTION_NONE;
}

int SdkGetTreeSize(SdkTree tree, int64_t* bytes) {
  if (!tree || !bytes) return EXCEPTION_INVALID_PARAMETER;
  *bytes = tree->bytes;
  return EXCEPTION_NONE;
}

int SdkGetTreeRootNode(SdkTree tree, SdkTreeNode* node) {
  if (!tree || !node) return EXCEPTION_INVALID_PARAMETER;
  *node = &tree->root;
  return EXCEPTION_NONE;
}

void SdkTreeRelease(SdkTree* tree) {
  if (!tree || !*tree) return;
  delete *tree;
  *tree = nullptr;
}

const char* SdkGetTreeImagePath(SdkTree tree) { return tree ? tree->imagePathText.constData() : ""; }
