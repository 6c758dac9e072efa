#pragma once
// The project held in process-wide globals, the small helpers every window shares, and the
// settings helpers over Config.ini (settings folder) and Language.ini (program folder).

#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "frame/DVDChapter.h"

class TKvr_MovieImage;
class GraphGroup;
class HandleMovieThread;
struct TVolumeFacts;

// Output target passed between windows; tables indexed by it have four entries.
enum TDiscTarget : int { dtDvdWithMenu = 0, dtDvd = 1, dtSvcd = 2, dtVcd = 3 };
// Task given to the target selection window.
enum TSelectMode : int { smMakeDisc = 0, smMakeFiles = 1, smBurnFiles = 2 };

// ---- Globals ----------------------------------------------------------------------------------

extern std::vector<TKvr_MovieImage*> MyMovieImage;  // the clips in disc order
extern TKvr_MovieImage* OldMovieImage;              // the selected clip, or null
extern QString s_WorkFolderPath;                    // ends in "/"
extern GraphGroup* GRAPH;                           // the one preview graph, or null
extern std::vector<DVDChapter> MyDVDChapter;        // one chapter page per clip
extern QStringList RegionLanguage;
extern QStringList LanguageCode;
extern QStringList CharacterSet;
extern int g_i_LanguageIndex;
extern int i_FileSize[4];    // disc capacity in MB, by TDiscTarget
extern int i_SizePerMin[4];  // output MB per minute of video, by TDiscTarget
// The interface language file inside "Lang". Belongs with the main window; kept here until that
// window exists.
extern QString s_LanguageFile;
// The one authoring thread, or null. Belongs with the authoring thread's unit once it exists.
extern HandleMovieThread* handleMovieThread;

// The built-in sizes, never changed: DVD and CD capacity, DVD, SVCD and VCD output per minute (MB).
inline constexpr int DefaultDiscSizes[5] = {4700, 600, 30, 20, 11};
enum TDefaultDiscSize : int { dsDvdCapacity = 0, dsCdCapacity, dsDvdPerMinute, dsSvcdPerMinute, dsVcdPerMinute };

// Media time units per second (100 ns each).
inline constexpr std::int64_t UNITS = 10000000;

// ---- Texts, files and pictures ------------------------------------------------------------------

// True when the last 8 characters, upper-cased, are "VIDEO_TS" (a path with a trailing "/" is not).
bool IsVideoTsFolder(const QString& path);
// folder (no trailing "/") + "/" + name of every entry matching "*." + extension, folders included,
// in the file system's order. The list is emptied first.
void GetFilesByExtension(const QString& folder, const QString& extension, QStringList& list);
// The bare names of the folder's sub-folders, in the file system's order; the list is emptied first.
void GetSubFolders(const QString& folder, QStringList& list);
// The size in MB with two decimals in the user's locale, at least 0.01; "Unknow" when unreadable.
QString GetFileSizeText(const QString& fileName);
// Removes the element at index; false (and the list unchanged) when the index is not in the list.
bool DeleteArrayItem(int index, QStringList& list);
// "hh:mm:ss"; negative seconds count as 0; above one day "More than 1 day".
QString FormatDuration(int seconds);
// The decimal number, with a leading "0" for 0 to 9.
QString TwoDigits(int number);
// The text after the last "/", or the whole text.
QString GetFileNameOnly(const QString& path);
// Deletes the files of a work folder inside the data folder (with recursive set, also those of its
// sub-folders at any depth); folders stay. Refuses (false, nothing deleted) an empty path, the data
// folder itself, a folder outside it and a folder that is a symbolic link. Symbolic links inside are
// deleted as links and never followed. A file that cannot be deleted is left without notice.
bool ClearFolderFiles(const QString& folder, bool recursive);
// Sizes of a file; 0 when it cannot be read.
std::int64_t GetFileSizeBytes(const QString& fileName);
std::int64_t GetFileSizeMB(const QString& fileName);  // whole megabytes, rounded down
// The name without the extension of its last path component; a name without one is returned whole.
QString RemoveFileExtension(const QString& fileName);
void DoNothing();
bool CheckMediaFile(const QString& fileName);  // every file is accepted
// True when the file exists and reads as a Windows bitmap.
bool CanLoadBitmap(const QString& fileName);
// A W x H thumbnail of the snapshot: black, with the whole snapshot drawn centred at its own aspect
// ratio (fast, unfiltered scaling). A null image when W or H is not positive.
QImage FitPictureToThumbnail(const QImage& snapshot, int W, int H);

// The output file name of clip index (from 0): base + "_" + (index + 1) + ".vob" for targets 0 and 1,
// ".mpg" for 2 and 3.
QString OutputFileName(const QString& base, int index, int target);
// Names every clip's output; clips without a record are skipped.
template <class Clip = TKvr_MovieImage>
void SetOutputFileNames(const QString& base, int target, std::vector<Clip*>& clips = MyMovieImage) {
  for (std::size_t i = 0; i < clips.size(); ++i)
    if (clips[i]) clips[i]->OutputName = OutputFileName(base, static_cast<int>(i), target);
}

// Sorts a[first .. last] ascending in place; does nothing unless 0 <= first and last < a.size().
void QuickSortInts(std::vector<int>& a, int first, int last);

// The work folders "RES" and "Snapshot" in the data folder, ending in "/".
QString ResFolder();
QString SnapshotFolder();
// True when both work folders exist or were made; otherwise the folder's error box, and false.
bool CreateAppFolders();

// ---- Settings -----------------------------------------------------------------------------------

QString ConfigFileName();        // settings folder + "Config.ini"
QString LanguageRegionsFileName();  // program folder + "Language.ini"

// Sentinels of "Working Folder" and "DefaultLanguageFile".
inline const QString DVDFOLDER = QStringLiteral("DVDFOLDER");
inline const QString NOFOLDER = QStringLiteral("NOFOLDER");
inline const QString NOLANG = QStringLiteral("NOLANG");

// The working folder from Config.ini, writing the default [Config] section first when it has no
// "Working Folder" and choosing the work folder anew for "NOFOLDER". The answer is an absolute
// path ending in "/", or empty when the value names no usable folder (empty or relative): callers
// treat empty as "no working folder, the user chooses one" and never use it as a path prefix, so the
// current directory is never taken for it. The folder may not exist yet; callers create it.
QString GetWorkingFolder();
// Chooses the work folder, then writes the nine [Config] keys in their order.
void WriteDefaultConfig();
bool ReadOutputSetup();   // true for PAL
int ReadConvertEngine();
void WriteAddDvdMenu(bool flag);
void WriteWorkConfig(const QString& folder, int engine, int pal);
// i_FileSize and i_SizePerMin from Config.ini; a size of 0 or less takes the built-in value.
void ReadDiscSizeConfig();
// The disc-language regions into RegionLanguage, LanguageCode and CharacterSet, and the chosen
// region into g_i_LanguageIndex. "RegionCount" is clamped to 1 .. MaxRegionCount.
void ReadLanguageRegions();
inline constexpr int MaxRegionCount = 256;

// The work folder choice: the candidate folder with the most free space in whole steps of 512 MB
// (ties go to the earlier one; less than 512 MB counts 0); the first candidate when none counts.
QString ChooseWorkDrive();
// The count of one folder: free megabytes rounded down to a multiple of 512.
std::int64_t WorkDriveFreeCount(const TVolumeFacts& facts);
// candidate folder + "DVDTemp/".
QString WorkFolderOn(const QString& candidate);

// The subtitle font of a region: the full path of a font file, from the region's section of
// Language.ini (key "RegionFontFileName"); missing, empty or "0" gives DefaultRegionFontFile.
QString ReadRegionFontFile(int region);
inline const QString DefaultRegionFontFile =
    QStringLiteral("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf");
