#pragma once
// TCueBurner: reads a cue file and its image or wave files, builds the MMC cue sheet and the read
// queue, and writes the disc Disc-At-Once on a writer thread fed by the read-ahead cache.

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "drivelib/DrvLib.h"

enum TTrackType : std::uint8_t {
  ttAudio = 0, ttCDG = 1, ttMode1_2048 = 2, ttMode1_2352 = 3, ttMode2_2336 = 4, ttMode2_2352 = 5,
  ttCDI2336 = 6, ttCDI2352 = 7, ttNone = 8,
};
enum TFileType : std::uint8_t {
  ftWave = 0, ftMP3 = 1, ftBinary = 2, ftMotorola = 3, ftAIFF = 4, ftPreGap = 5, ftPostGap = 6, ftNone = 7,
};

struct TTrack {
  TTrackType TrackType = ttNone;
  bool DCP = false;
  bool FourChannel = false;
  bool PreEmphasis = false;
  std::int32_t PreGap = 0;
  std::int32_t PostGap = 0;
  std::int8_t IndexCount = 0;
  QString Title, Performer, SongWriter, Composer, Arranger, Message, ISRC;
};

inline constexpr int kMaxFileIndexes = 10000;
inline constexpr int kMaxTrackIndexes = 100;
inline constexpr int kMaxTracks = 99;

struct TFiles {
  QString FileName;
  TFileType FileType = ftBinary;
  std::int64_t Sectors = 0;
  std::int32_t DataOffset = 0;
  std::vector<TTrack> Tracks;
  std::int32_t IndexCount = 0;
  std::vector<std::int32_t> IndexAddress;  // sectors from the start of the file
  std::vector<std::int32_t> IndexLength;
};

struct TFilesQue {
  QString FileName;  // empty: silence
  TFileType FileType = ftNone;
  TTrackType TrackType = ttNone;
  std::int64_t Offset = 0;
  std::int64_t Length = 0;
  bool EndOfTrack = false;
};

inline constexpr int kQueueEntries = 256;
inline constexpr int kCueEntries = 256;
using TCueSheet = std::array<std::array<std::uint8_t, 8>, kCueEntries>;

// One burner at a time works with the list, the queue and the cue sheet.
extern std::vector<std::unique_ptr<TFiles>> FFiles;
extern TFiles* LastFile;
extern std::array<TFilesQue, kQueueEntries> Que;
extern int QueIndex;
extern TCueSheet CueSheet;
extern int CueIndex;
extern std::atomic<bool> AbortWrite;

QString LBA2MSFStr(std::int32_t sector);

class TCueBurner;
class TCueCacheThread;
using TWriteDoneEvent = std::function<void(TCueBurner* sender, const QString& error)>;

class TThreadedWrite {
 public:
  TThreadedWrite(TCueBurner* burner, std::int64_t cacheSize, std::int64_t totalBytes);
  ~TThreadedWrite();
  void Start();
  void WaitFor();
  bool Running() const { return FRunning; }
  std::thread::id Id() const { return FThread.get_id(); }

 private:
  void Execute();
  TCueBurner* FBurner;
  std::int64_t FCacheSize;
  std::int64_t FTotalBytes;
  std::atomic<bool> FRunning{false};
  std::thread FThread;
};

class TCueBurner : public TSCSIDevice {
 public:
  explicit TCueBurner(QObject* owner = nullptr);
  ~TCueBurner() override;

  // Reading the cue file and building the cue sheet.
  bool LoadCueFile(const QString& cuePath);
  bool ClearAll();
  bool AddFile(const QString& path, TFileType type);
  bool AddTrack(TTrackType type);
  bool AddIndexMSF(std::uint8_t minutes, std::uint8_t seconds, std::uint8_t frames);
  bool AddIndexLBA(std::uint32_t sector);
  bool SetPreGap(std::uint32_t sectors);
  bool SetPostGap(std::uint32_t sectors);
  bool SetGapsMSF(std::uint8_t pm, std::uint8_t ps, std::uint8_t pf, std::uint8_t qm, std::uint8_t qs, std::uint8_t qf);
  bool SetFlags(bool DCP, bool PRE, bool FourCH);
  bool ValidWave(const QString& path);
  std::int32_t AudioFileSize(const QString& path, std::int32_t& dataOffset);
  std::uint16_t AddToCueSheet(std::uint8_t ctlAdr, std::uint8_t tno, std::uint8_t index, std::uint8_t dataForm,
                              std::uint8_t scms, std::uint8_t minutes, std::uint8_t seconds, std::uint8_t frames);
  // 0; -2 when a file has no track; -3 when the queue or the cue sheet would overflow; -4 when
  // the disc would run past 99:59:74.
  std::int16_t BuildCueSheet();

  // Writing.
  bool BurnCD();
  bool Writable();
  bool DoBurn();
  void Abort();
  std::int32_t BufferProgress();
  bool SetWriteParamsAudio(bool BUFE, bool Multisession, std::uint16_t unused, bool Audio, bool Copy,
                           std::uint8_t SessionFormat);

  // The sectors the loaded image puts after the disc's first 150: what must fit the free blocks.
  std::int64_t ImageBlocks() const;
  // The loaded image against the disc's free blocks, in one unit.
  bool ImageFitsOnDisc();
  bool Burning() const;
  // Waits until a running write has raised OnWriteDone (not from the writer thread itself).
  void WaitForWriteEnd();

  std::int64_t CacheSize() const { return FCacheSize; }
  void SetCacheSize(std::int64_t size);
  QString Version() const { return FVersion; }
  void SetVersion(const QString&) {}

  bool PerformOPC = false;
  TWriteDoneEvent OnWriteDone;
  QString CDTitle, CDSongWriter, CDPerformer, CDCatalog;
  std::atomic<std::int64_t> BytesWritten{0};
  std::int64_t TotalBytes = 0;
  QString CueErrorText;
  std::int32_t CueLineNumber = 0;
  TTrack* CurrentTrack = nullptr;
  std::int32_t LastIndexAddress = 0;

 private:
  friend class TThreadedWrite;
  bool CheckLoadedImage();
  void FinishPriming();

  std::int64_t FCacheSize = 2 * 1024 * 1024;
  QString FVersion = QStringLiteral("1.20.0");
  std::unique_ptr<TThreadedWrite> FWriter;
  std::unique_ptr<TCueCacheThread> FCache;
};
