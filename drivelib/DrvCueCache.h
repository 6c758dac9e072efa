#pragma once
// TCueCacheThread: reads the stretches of the burner's read queue (image data or silence) into
// blocks of whole sectors ahead of the writer thread, which takes them one by one.

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

inline constexpr std::int32_t kCacheBlockData = 63504;   // 27 sectors of 2352 bytes
inline constexpr std::int32_t kCacheBlockBytes = 65856;  // what a block counts against the cache

struct TCacheBlock {
  char Data[kCacheBlockBytes];
  std::int32_t Length;
  std::uint8_t FileType;
  std::uint8_t TrackType;
  std::uint8_t Rsvd1[2];
  std::uint8_t EndOfTrack;
  std::uint8_t Rsvd2[3];
};
static_assert(sizeof(TCacheBlock) == 65868);

// Set while the cache thread adds or clears blocks, and while the writer takes one.
extern std::atomic<bool> CacheAdding;
extern std::atomic<bool> CacheTaking;

class TCueCacheThread {
 public:
  // Starts reading at once: queueCount entries of the burner's queue, totalBytes to deliver.
  TCueCacheThread(std::int32_t cacheSize, std::int64_t totalBytes, std::uint32_t unused, std::uint32_t queueCount);
  // Stops the thread, waits for it and drops what is still cached.
  ~TCueCacheThread();
  TCueCacheThread(const TCueCacheThread&) = delete;
  TCueCacheThread& operator=(const TCueCacheThread&) = delete;

  // The front block into buffer (room for kCacheBlockBytes): its length, 0 at the end or after
  // an abort, -1 while nothing is cached yet.
  std::int32_t GetFirst(char* buffer, std::uint16_t& unused, bool& endOfTrack, std::uint8_t& fileType,
                        std::uint8_t& trackType);
  void Abort();
  // Records the reason the burn stops (unless one is recorded already) and aborts.
  void AbortWith(const QString& error);
  void Lock();
  void unLock();

  // Waits at most ms for the cache to be primed, to fail or to finish.
  void WaitPrimed(int ms);
  // Waits at most ms for a block, the end or an abort.
  void WaitForData(int ms);

  QString ErrorText() const;
  void SetErrorText(const QString& text);
  bool Primed() const { return FPrimed; }
  bool Finished() const { return FFinished; }
  bool Aborted() const { return FAborted; }
  std::int64_t BytesInCache() const { return FBytesInCache; }
  std::int32_t CacheSize() const { return FCacheSize; }
  std::int32_t MaximumBlocks() const { return FMaximumBlocks; }
  std::uint8_t PriorityState() const { return FPriorityState; }
  int BlockCount();

 private:
  void Execute();
  void On_Terminate();
  void AbortStep(int& fd);
  void AdjustPriority(int count);

  std::int32_t FCacheSize;
  std::int32_t FMaximumBlocks;
  std::uint32_t FQueueCount;
  std::atomic<std::uint8_t> FPriorityState{2};
  std::atomic<bool> FAborted{false};
  std::atomic<bool> FFinished{false};
  std::atomic<bool> FPrimed{false};
  std::atomic<std::int64_t> FBytesInCache{0};
  std::atomic<std::int64_t> FRemaining;
  QString FCurrentFile;
  QString FErrorText;

  mutable std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<std::unique_ptr<TCacheBlock>> FBlocks;
  std::unique_ptr<char[]> FStaging;
  std::thread FThread;
};
