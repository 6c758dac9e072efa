/*
 * Defines the shared project globals and the helpers that work on files, pictures and settings.
 * The settings functions open the ini file anew on each call and keep no copy of it; only
 * ReadDiscSizeConfig and ReadLanguageRegions leave their results in globals, so they have to run
 * before those globals are used. GetWorkingFolder leads the start-up path: it may write a default
 * configuration, which in turn picks the volume with the most room. Deleting is confined to
 * folders below the data folder, and the checks for that sit in ClearFolderFiles, not in the
 * helper that deletes.
 */
#include "frame/Burnpubfunction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sys/stat.h>

#include "frame/LanguageLoader.h"
#include "platform/forms/IniFile.h"
#include "platform/win/AppPaths.h"
#include "platform/win/FileSearch.h"
#include "platform/win/Locale.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Volumes.h"

std::vector<TKvr_MovieImage*> MyMovieImage;
TKvr_MovieImage* OldMovieImage = nullptr;
QString s_WorkFolderPath;
GraphGroup* GRAPH = nullptr;
std::vector<DVDChapter> MyDVDChapter;
QStringList RegionLanguage;
QStringList LanguageCode;
QStringList CharacterSet;
int g_i_LanguageIndex = 0;
// Both tables hold zeros until ReadDiscSizeConfig has run, so neither may be used as a divisor
// before that.
int i_FileSize[4] = {0, 0, 0, 0};
int i_SizePerMin[4] = {0, 0, 0, 0};
QString s_LanguageFile = QStringLiteral("English.ini");
HandleMovieThread* handleMovieThread = nullptr;

namespace {

const QString kConfig = QStringLiteral("Config");
const QString kWorkingFolder = QStringLiteral("Working Folder");

constexpr std::int64_t kMegabyte = 1048576;

bool IsSymLink(const QString& path) {
  // The trailing "/" has to go first: with it, lstat would follow the link and report the folder
  // behind it.
  struct stat st {};
  return ::lstat(QFile::encodeName(ExcludeTrailingPathDelimiter(path)).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The path the folder really names, or empty when it does not exist.
QString CanonicalFolder(const QString& folder) { return QFileInfo(folder).canonicalFilePath(); }

// The folder must end in "/", because names are appended to it directly. No check of the location
// is made here; the caller has to have done that.
void DeleteFilesIn(const QString& folder, bool recursive) {
  TSearchRec rec;
  for (int found = FindFirst(folder + QStringLiteral("*"), faAnyFile, rec); found == 0; found = FindNext(rec)) {
    const QString path = folder + rec.Name;
    // A link to a folder takes the other branch, so the link itself is removed and the files
    // behind it stay.
    if ((rec.Attr & faDirectory) && !(rec.Attr & faSymLink)) {
      if (recursive) DeleteFilesIn(path + QLatin1Char('/'), true);
    } else {
      DeleteFile(path);
    }
  }
  FindClose(rec);
}

// The working folder as used: absolute, cleaned, ending in "/"; empty for no usable folder.
QString NormaliseWorkingFolder(const QString& value) {
  const QString v = value.trimmed();
  // A relative value is refused rather than resolved against the current directory. An absolute
  // one is tidied: " /data//a/../DVDTemp " becomes "/data/DVDTemp/".
  if (v.isEmpty() || !QDir::isAbsolutePath(v)) return QString();
  return IncludeTrailingPathDelimiter(QDir::cleanPath(v));
}

// Partitions around the first element and repeats on what is left. With 5 2 8 1 the pivot 5
// changes places with 1, then with 8, giving 1 2 5 8 and p = 2; the right side is the smaller one
// and is recursed into, and the loop goes on with the first two elements. Sorted input still takes
// quadratic time, as the pivot then splits off one element per round.
void QuickSortRange(std::vector<int>& a, int first, int last) {
  // Recurse into the smaller side only, so that the depth stays logarithmic on sorted input.
  while (first < last) {
    const int pivot = a[first];
    int lo = first, hi = last;
    // The pivot always sits at lo or hi, and the scan from hi comes first because it starts at lo.
    // Both scans step over values equal to the pivot; if they stopped there, two equal values
    // would be swapped for ever.
    while (lo < hi) {
      while (lo < hi && a[hi] >= pivot) --hi;
      std::swap(a[lo], a[hi]);
      while (lo < hi && a[lo] <= pivot) ++lo;
      std::swap(a[lo], a[hi]);
    }
    // The pivot is now in its final place and belongs to neither side, so every round shrinks the
    // range.
    const int p = lo;
    if (p - first < last - p) {
      QuickSortRange(a, first, p - 1);
      first = p + 1;
    } else {
      QuickSortRange(a, p + 1, last);
      last = p - 1;
    }
  }
}

bool MakeWorkFolder(const QString& folder, const QString& error) {
  const QFileInfo info(folder);
  // mkpath also makes missing parent folders. It fails when a plain file already has the name, and
  // the error box is then shown.
  if (info.isDir() || QDir().mkpath(folder)) return true;
  ShowMessageBox(TMsgDlgType::mtError, error, TMsgDlgButtons::mbOK);
  return false;
}

}  // namespace

// ---- Texts, files and pictures ------------------------------------------------------------------

bool IsVideoTsFolder(const QString& path) { return path.right(8).toUpper() == QLatin1String("VIDEO_TS"); }

void GetFilesByExtension(const QString& folder, const QString& extension, QStringList& list) {
  list.clear();
  TSearchRec rec;
  const QString prefix = folder + QLatin1Char('/');
  for (int found = FindFirst(prefix + QStringLiteral("*.") + extension, faAnyFile, rec); found == 0;
       found = FindNext(rec))
    list << prefix + rec.Name;
  FindClose(rec);
}

void GetSubFolders(const QString& folder, QStringList& list) {
  list.clear();
  TSearchRec rec;
  for (int found = FindFirst(IncludeTrailingPathDelimiter(folder) + QStringLiteral("*.*"), faAnyFile, rec);
       found == 0; found = FindNext(rec))
    if (rec.Attr & faDirectory) list << rec.Name;
  FindClose(rec);
}

QString GetFileSizeText(const QString& fileName) {
  QFile file(fileName);
  // The file is opened only to prove that it can be read; its size alone would not show that.
  if (QFileInfo(fileName).isDir() || !file.open(QIODevice::ReadOnly)) return QStringLiteral("Unknow");
  const qint64 size = file.size();
  if (size < 0) return QStringLiteral("Unknow");
  // 1572864 bytes give 1.50, and an empty file gives 0.01 because of the lower bound.
  const double megabytes = std::max(0.01, static_cast<double>(size) / kMegabyte);
  QLocale locale;
  // Without this option 4700 MB would carry a thousands separator in many locales.
  locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
  return locale.toString(megabytes, 'f', 2);
}

bool DeleteArrayItem(int index, QStringList& list) {
  if (index < 0 || index >= list.size()) return false;
  list.removeAt(index);
  return true;
}

QString TwoDigits(int number) {
  const QString text = QString::number(number);
  return number >= 0 && number <= 9 ? QLatin1Char('0') + text : text;
}

QString FormatDuration(int seconds) {
  // Exactly 86400 seconds is still formatted, as "24:00:00"; only more than that gives the text.
  // 3725 seconds give "01:02:05".
  if (seconds > 86400) return GetLangText(302);
  seconds = std::max(seconds, 0);
  return TwoDigits(seconds / 3600) + QLatin1Char(':') + TwoDigits(seconds % 3600 / 60) + QLatin1Char(':') +
         TwoDigits(seconds % 60);
}

// Without a "/" lastIndexOf gives -1, so mid starts at 0 and returns the whole text.
QString GetFileNameOnly(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

bool ClearFolderFiles(const QString& folder, bool recursive) {
  // The link test has to look at the path as given, since the canonical path below has its links
  // already resolved.
  if (folder.trimmed().isEmpty() || IsSymLink(folder)) return false;
  const QString target = CanonicalFolder(folder);
  const QString data = CanonicalFolder(DataFolder());
  // A canonical path is empty when the folder does not exist. An empty data path has to stop here,
  // as it would leave nothing to compare the target with.
  if (target.isEmpty() || data.isEmpty() || !QFileInfo(target).isDir()) return false;
  // Comparing canonical paths keeps ".." and linked parent folders from leading outside. The added
  // "/" keeps "/data2" from passing as part of "/data", and also rules out the data folder itself.
  if (!target.startsWith(IncludeTrailingPathDelimiter(data))) return false;
  DeleteFilesIn(IncludeTrailingPathDelimiter(target), recursive);
  return true;
}

std::int64_t GetFileSizeBytes(const QString& fileName) {
  const QFileInfo info(fileName);
  return info.isFile() ? info.size() : 0;
}

std::int64_t GetFileSizeMB(const QString& fileName) { return GetFileSizeBytes(fileName) / kMegabyte; }

QString RemoveFileExtension(const QString& fileName) {
  const int dot = fileName.lastIndexOf(QLatin1Char('.'));
  // A dot before the last "/" belongs to a folder: "/v1.2/clip" is returned whole, while
  // "/v1.2/clip.tar.gz" loses only ".gz".
  if (dot < 0 || dot < fileName.lastIndexOf(QLatin1Char('/'))) return fileName;
  return fileName.left(dot);
}

void DoNothing() {}

bool CheckMediaFile(const QString&) { return true; }

bool CanLoadBitmap(const QString& fileName) {
  if (!QFileInfo(fileName).isFile()) return false;
  QImage bitmap;
  return bitmap.load(fileName, "BMP");
}

QImage FitPictureToThumbnail(const QImage& snapshot, int W, int H) {
  if (W <= 0 || H <= 0) return QImage();
  QImage thumbnail(W, H, QImage::Format_RGB32);
  thumbnail.fill(Qt::black);
  const int w = snapshot.width(), h = snapshot.height();
  // A null snapshot still gives a black thumbnail of the wanted size, so only a bad W or H yields
  // a null image.
  if (snapshot.isNull() || w <= 0 || h <= 0) return thumbnail;
  const float control = static_cast<float>(W) / static_cast<float>(H);
  const float picture = static_cast<float>(w) / static_cast<float>(h);
  int dw, dh;
  // The wider of the two shapes decides which side is filled. For a 160 x 120 thumbnail and a 1920
  // x 1080 snapshot the picture is wider (1.78 against 1.33), so dw = 160 and dh = 90, which
  // leaves 15 black rows above and below.
  if (control > picture) {
    dh = H;
    dw = static_cast<int>(static_cast<float>(H) * picture);
  } else {
    dw = W;
    dh = static_cast<int>(static_cast<float>(W) / picture);
  }
  // A QRect made from two points includes both of them, hence the - 1: in the example above it
  // runs from (0, 15) to (159, 104).
  const QRect target(QPoint((W - dw) / 2, (H - dh) / 2), QPoint((W + dw) / 2 - 1, (H + dh) / 2 - 1));
  QPainter painter(&thumbnail);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(target, snapshot);
  return thumbnail;
}

QString OutputFileName(const QString& base, int index, int target) {
  const bool dvd = target == dtDvdWithMenu || target == dtDvd;
  return base + QLatin1Char('_') + QString::number(index + 1) + (dvd ? QStringLiteral(".vob") : QStringLiteral(".mpg"));
}

void QuickSortInts(std::vector<int>& a, int first, int last) {
  // QuickSortRange indexes without checks, so the bounds are tested here once. A first greater
  // than last passes and sorts nothing.
  if (first < 0 || last < 0 || static_cast<std::size_t>(last) >= a.size()) return;
  QuickSortRange(a, first, last);
}

QString ResFolder() { return DataFolder() + QStringLiteral("RES/"); }
QString SnapshotFolder() { return DataFolder() + QStringLiteral("Snapshot/"); }

bool CreateAppFolders() {
  // When the first folder fails the second is not tried, so the user sees at most one error box.
  return MakeWorkFolder(ResFolder(), GetLangText(3)) && MakeWorkFolder(SnapshotFolder(), GetLangText(379));
}

// ---- Settings -----------------------------------------------------------------------------------

QString ConfigFileName() { return SettingsFolder() + QStringLiteral("Config.ini"); }
QString LanguageRegionsFileName() { return ProgramFolder() + QStringLiteral("Language.ini"); }

std::int64_t WorkDriveFreeCount(const TVolumeFacts& facts) {
  // Counted in 512-byte sectors, whatever the file system's block size: whole steps of 512 MB.
  constexpr std::uint64_t sector = 512;
  // 1048576 sectors of 512 bytes are 512 MB, so dividing by kMegabyte counts whole steps and
  // multiplying by 512 turns them into megabytes. 3000000 free blocks of 4096 bytes are 24000000
  // sectors, 22 whole steps, and give 11264. The division has to come first, or the rounding down
  // to steps is lost.
  const std::uint64_t sectors = facts.FreeBlocks * facts.BlockSize / sector;
  return static_cast<std::int64_t>(sectors / kMegabyte * sector);
}

QString ChooseWorkDrive() {
  const QStringList candidates = CandidateFolders();
  // The fallback when no candidate reaches a count above 0: the first one, or the home folder when
  // there are no candidates at all.
  QString best = candidates.isEmpty() ? IncludeTrailingPathDelimiter(QDir::homePath()) : candidates.first();
  std::int64_t bestCount = 0;
  for (const QString& candidate : candidates) {
    TVolumeFacts facts;
    // A folder whose volume cannot be queried is passed over, though as the first candidate it can
    // still be the fallback.
    if (!GetVolumeFacts(candidate, facts)) continue;
    const std::int64_t count = WorkDriveFreeCount(facts);
    if (count > bestCount) {
      best = candidate;
      bestCount = count;
    }
  }
  return best;
}

QString WorkFolderOn(const QString& candidate) {
  return IncludeTrailingPathDelimiter(candidate) + QStringLiteral("DVDTemp/");
}

QString GetWorkingFolder() {
  TIniFile ini(ConfigFileName());
  QString value = ini.ReadString(kConfig, kWorkingFolder, DVDFOLDER);
  // The sentinel is also the default passed to ReadString, so a missing key and a stored
  // "DVDFOLDER" are treated alike. If it comes back after the defaults were written, the write did
  // not take effect and the answer is empty.
  if (value == DVDFOLDER) {
    WriteDefaultConfig();
    value = ini.ReadString(kConfig, kWorkingFolder, DVDFOLDER);
    if (value == DVDFOLDER) return QString();
  } else if (value == NOFOLDER) {
    // The choice is stored at once, so later calls return the same folder even when another volume
    // has more free space by then.
    value = WorkFolderOn(ChooseWorkDrive());
    ini.WriteString(kConfig, kWorkingFolder, value);
  }
  return NormaliseWorkingFolder(value);
}

// Replaces all nine values whatever they were. As GetWorkingFolder calls this when the working
// folder is missing, the disc sizes and options stored beside it go back to their built-in values
// too.
void WriteDefaultConfig() {
  const QString folder = WorkFolderOn(ChooseWorkDrive());
  TIniFile ini(ConfigFileName());
  ini.WriteString(kConfig, kWorkingFolder, folder);
  ini.WriteString(kConfig, QStringLiteral("Convert Engine"), QStringLiteral("0"));
  ini.WriteString(kConfig, QStringLiteral("Output Setup"), QStringLiteral("1"));
  ini.WriteString(kConfig, QStringLiteral("Add DVD Menu"), QStringLiteral("1"));
  ini.WriteString(kConfig, QStringLiteral("DVDSize"), QString::number(DefaultDiscSizes[dsDvdCapacity]));
  ini.WriteString(kConfig, QStringLiteral("VCDSize"), QString::number(DefaultDiscSizes[dsCdCapacity]));
  ini.WriteString(kConfig, QStringLiteral("DVDSPM"), QString::number(DefaultDiscSizes[dsDvdPerMinute]));
  ini.WriteString(kConfig, QStringLiteral("SVCDSPM"), QString::number(DefaultDiscSizes[dsSvcdPerMinute]));
  ini.WriteString(kConfig, QStringLiteral("VCDSPM"), QString::number(DefaultDiscSizes[dsVcdPerMinute]));
}

bool ReadOutputSetup() {
  // A missing key reads as "1", which is PAL. Any number other than 0 counts as PAL as well, so
  // "2x" does, while "abc" does not.
  const QByteArray text = TIniFile(ConfigFileName()).ReadString(kConfig, QStringLiteral("Output Setup"),
                                                                QStringLiteral("1")).toLatin1();
  // The leading decimal integer, as atol reads it; no number reads 0 (NTSC).
  return std::strtoll(text.constData(), nullptr, 10) != 0;
}

int ReadConvertEngine() { return TIniFile(ConfigFileName()).ReadInteger(kConfig, QStringLiteral("Convert Engine"), 1); }

void WriteAddDvdMenu(bool flag) {
  TIniFile(ConfigFileName()).WriteString(kConfig, QStringLiteral("Add DVD Menu"),
                                         flag ? QStringLiteral("1") : QStringLiteral("0"));
}

void WriteWorkConfig(const QString& folder, int engine, int pal) {
  TIniFile ini(ConfigFileName());
  // An empty folder is stored as it is, so that adding a "/" cannot turn it into the root folder;
  // NormaliseWorkingFolder later reports it as no folder.
  ini.WriteString(kConfig, kWorkingFolder, folder.isEmpty() ? folder : IncludeTrailingPathDelimiter(folder));
  ini.WriteString(kConfig, QStringLiteral("Convert Engine"), QString::number(engine));
  ini.WriteString(kConfig, QStringLiteral("Output Setup"), QString::number(pal));
}

void ReadDiscSizeConfig() {
  const TIniFile ini(ConfigFileName());
  auto read = [&](const char* key, int builtIn) {
    const int value = ini.ReadInteger(kConfig, QLatin1String(key), builtIn);
    return value > 0 ? value : builtIn;
  };
  // Both DVD targets share one capacity, and SVCD and VCD share the other; only the output per
  // minute differs between those two. The built-in values give 4700, 4700, 600, 600 and 30, 30,
  // 20, 11.
  i_FileSize[0] = i_FileSize[1] = read("DVDSize", DefaultDiscSizes[dsDvdCapacity]);
  i_FileSize[2] = i_FileSize[3] = read("VCDSize", DefaultDiscSizes[dsCdCapacity]);
  i_SizePerMin[0] = i_SizePerMin[1] = read("DVDSPM", DefaultDiscSizes[dsDvdPerMinute]);
  i_SizePerMin[2] = read("SVCDSPM", DefaultDiscSizes[dsSvcdPerMinute]);
  i_SizePerMin[3] = read("VCDSPM", DefaultDiscSizes[dsVcdPerMinute]);
}

void ReadLanguageRegions() {
  const TIniFile ini(LanguageRegionsFileName());
  // At least one region is read even when the file is missing, so the three lists are never empty
  // afterwards and g_i_LanguageIndex points into them.
  const int n = std::clamp(ini.ReadInteger(QStringLiteral("Region"), QStringLiteral("RegionCount"), 1), 1,
                           MaxRegionCount);
  RegionLanguage.clear();
  LanguageCode.clear();
  CharacterSet.clear();
  // Region 1 is the choice when several exist and none matches the user's language. The loop below
  // does not stop at a match, so the last matching region wins.
  g_i_LanguageIndex = n > 1 ? 1 : 0;
  const QString userLanguage = GetUserDefaultLanguageName();
  for (int i = 0; i < n; ++i) {
    const QString section = QStringLiteral("Region") + QString::number(i);
    // Each key has its own default, so all three lists grow by one entry per region and stay
    // aligned by index.
    RegionLanguage << ini.ReadString(section, QStringLiteral("RegionLanguage"), QStringLiteral("English"));
    LanguageCode << ini.ReadString(section, QStringLiteral("LanguageCode"), QStringLiteral("EN"));
    CharacterSet << ini.ReadString(section, QStringLiteral("CharacterSet"), QStringLiteral("ISO-8859-1"));
    if (userLanguage == RegionLanguage.last()) g_i_LanguageIndex = i;
  }
}

QString ReadRegionFontFile(int region) {
  // The region number is not checked: one without a section in the file, such as -1, ends at the
  // default font.
  const QString value = TIniFile(LanguageRegionsFileName())
                            .ReadString(QStringLiteral("Region") + QString::number(region),
                                        QStringLiteral("RegionFontFileName"), QString());
  return value.isEmpty() || value == QLatin1String("0") ? DefaultRegionFontFile : value;
}
