/*
 * Fills a bounded queue of blocks from the burner's Que on its own thread, while GetFirst empties
 * it for the writer. FLock guards the queue and the error text, and FChanged wakes both sides: the
 * reader when room appears, the writer when data, an end or an error arrives. The reader stops on
 * the end of the queue, a read failure or an abort, and sets FFinished in each case. Que must stay
 * unchanged while the thread runs, because its entries are read in place.
 */
#include "drivelib/DrvCueCache.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "drivelib/DrvConst.h"
#include "drivelib/DrvCueBurner.h"

std::atomic<bool> CacheAdding{false};
std::atomic<bool> CacheTaking{false};

namespace {

// Reads exactly n bytes at offset; false on an error or a file that ends first.
bool ReadAt(int fd, char* into, std::int64_t n, std::int64_t offset) {
  // pread may deliver less than asked, so the loop goes on from where it stopped; a result of 0
  // means the file ended early.
  while (n > 0) {
    const ssize_t got = ::pread(fd, into, static_cast<std::size_t>(n), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    into += got;
    n -= got;
    offset += got;
  }
  return true;
}

}  // namespace

// The 2 MiB default gives 2097152 / 65856 = 31 blocks. The minimum of 2 keeps the fill limit, one
// below the maximum, at 1 or more; with a limit of 0 the reader would wait for a queue shorter
// than empty.
TCueCacheThread::TCueCacheThread(std::int32_t cacheSize, std::int64_t totalBytes, std::uint32_t, std::uint32_t queueCount)
    : FCacheSize(cacheSize),
      FMaximumBlocks(std::max<std::int32_t>(2, cacheSize / kCacheBlockBytes)),
      FQueueCount(std::min<std::uint32_t>(queueCount, kQueueEntries)),
      FRemaining(totalBytes),
      FStaging(new char[kCacheBlockData]) {
  CacheAdding = false;
  CacheTaking = false;
  FThread = std::thread([this] { Execute(); });
}

TCueCacheThread::~TCueCacheThread() {
  // The abort must come before the join, since the reader may be asleep on a full cache.
  Abort();
  if (FThread.joinable()) FThread.join();
  std::lock_guard lock(FLock);
  FBlocks.clear();
  CacheAdding = false;
  CacheTaking = false;
}

void TCueCacheThread::Lock() { FLock.lock(); }
void TCueCacheThread::unLock() { FLock.unlock(); }

void TCueCacheThread::Abort() {
  {
    std::lock_guard lock(FLock);
    // Set under the lock so that a waiter between its test and its sleep can't miss the wake-up.
    FAborted = true;
  }
  FChanged.notify_all();
}

void TCueCacheThread::AbortWith(const QString& error) {
  // The text goes first: AbortStep puts in its own text if it finds none.
  SetErrorText(error);
  Abort();
}

QString TCueCacheThread::ErrorText() const {
  std::lock_guard lock(FLock);
  return FErrorText;
}

void TCueCacheThread::SetErrorText(const QString& text) {
  {
    std::lock_guard lock(FLock);
    // The first error stays; an empty text clears it.
    if (FErrorText.isEmpty() || text.isEmpty()) FErrorText = text;
  }
  FChanged.notify_all();
}

int TCueCacheThread::BlockCount() {
  std::lock_guard lock(FLock);
  return static_cast<int>(FBlocks.size());
}

void TCueCacheThread::WaitPrimed(int ms) {
  std::unique_lock lock(FLock);
  FChanged.wait_for(lock, std::chrono::milliseconds(ms),
                    [&] { return FPrimed || FFinished || FAborted || !FErrorText.isEmpty(); });
}

void TCueCacheThread::WaitForData(int ms) {
  std::unique_lock lock(FLock);
  FChanged.wait_for(lock, std::chrono::milliseconds(ms),
                    [&] { return !FBlocks.empty() || FFinished || FAborted || !FErrorText.isEmpty(); });
}

void TCueCacheThread::AdjustPriority(int count) {
  // The state only: an unprivileged process cannot raise a thread's priority again once lowered.
  const int m = FMaximumBlocks;
  // With 31 blocks the limits are 7 and 15: 5 cached blocks give state 3, 10 give 2 and 20 give 1.
  // Execute sets 0 when the cache is full.
  const std::uint8_t state = count < m / 4 ? 3 : count < m / 2 ? 2 : 1;
  if (state != FPriorityState) FPriorityState = state;
}

void TCueCacheThread::AbortStep(int& fd) {
  {
    std::lock_guard lock(FLock);
    CacheAdding = true;
    FBlocks.clear();
    FBytesInCache = 0;
    if (FErrorText.isEmpty()) FErrorText = _ERR_ABORTED;
    FFinished = true;
    CacheAdding = false;
  }
  if (fd >= 0) ::close(fd);
  fd = -1;
  FChanged.notify_all();
}

void TCueCacheThread::On_Terminate() {
  // The thread has ended; the lock lives as long as the object, blocks not taken are dropped.
  std::lock_guard lock(FLock);
  // After a normal end or a read failure the cached blocks stay, and GetFirst can still hand them
  // out.
  if (FAborted) FBlocks.clear();
  CacheAdding = false;
}

void TCueCacheThread::Execute() {
  int fd = -1;
  const auto fail = [&](const QString& text) {
    {
      std::lock_guard lock(FLock);
      if (FErrorText.isEmpty()) FErrorText = text;
      FFinished = true;
    }
    if (fd >= 0) ::close(fd);
    fd = -1;
    FChanged.notify_all();
    On_Terminate();
  };

  for (std::uint32_t q = 0; q < FQueueCount; ++q) {
    const TFilesQue& entry = Que[q];
    {
      std::lock_guard lock(FLock);
      FCurrentFile = entry.FileName;
    }
    // An empty name leaves fd at -1, which the loop below takes as silence.
    if (!entry.FileName.isEmpty()) {
      fd = ::open(QFile::encodeName(entry.FileName).constData(), O_RDONLY | O_CLOEXEC);
      if (fd < 0 || ::lseek(fd, entry.Offset, SEEK_SET) < 0) {
        fail(FormatText(_ERR_FILEINUSE, entry.FileName));
        return;
      }
      ::posix_fadvise(fd, entry.Offset, entry.Length, POSIX_FADV_SEQUENTIAL);
    }
    std::int64_t left = entry.Length;
    std::int64_t offset = entry.Offset;
    while (left > 0) {
      const std::int32_t n = static_cast<std::int32_t>(std::min<std::int64_t>(kCacheBlockData, left));
      auto block = std::make_unique<TCacheBlock>();
      if (fd >= 0) {
        // A file that ends before its stretch would leave a hole in the disc: stop instead.
        if (!ReadAt(fd, block->Data, n, offset)) {
          fail(FormatText(_ERR_FILEREAD, entry.FileName));
          return;
        }
      } else {
        std::memset(block->Data, 0, n);
      }
      if (FAborted) {
        AbortStep(fd);
        On_Terminate();
        return;
      }
      block->Length = n;
      block->FileType = entry.FileType;
      block->TrackType = entry.TrackType;
      // 100 sectors of 2352 bytes become blocks of 27, 27, 27 and 19 sectors, and just the last
      // one can carry the mark.
      block->EndOfTrack = (left == n && entry.EndOfTrack) ? 1 : 0;
      int count;
      {
        std::lock_guard lock(FLock);
        CacheAdding = true;
        FBlocks.push_back(std::move(block));
        FBytesInCache += n;
        count = static_cast<int>(FBlocks.size());
        CacheAdding = false;
      }
      FChanged.notify_all();
      left -= n;
      offset += n;
      AdjustPriority(count);
      {
        std::unique_lock lock(FLock);
        if (static_cast<int>(FBlocks.size()) >= FMaximumBlocks - 1) {
          FPriorityState = 0;
          FPrimed = true;
          FChanged.notify_all();
          // Also ends when the burn is aborted: nobody takes blocks any more then.
          FChanged.wait(lock, [&] { return static_cast<int>(FBlocks.size()) < FMaximumBlocks - 1 || FAborted; });
        }
      }
      if (FAborted) {
        AbortStep(fd);
        On_Terminate();
        return;
      }
    }
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  {
    std::lock_guard lock(FLock);
    // A queue too short to fill the cache counts as primed here, or WaitPrimed callers would
    // depend on FFinished alone.
    FPrimed = true;
  }
  FChanged.notify_all();
  {
    std::unique_lock lock(FLock);
    while (FRemaining > 0 && !FAborted) {
      FChanged.wait_for(lock, std::chrono::milliseconds(20));
      // An empty queue ends the wait even if totalBytes promised more than the entries held.
      if (FBlocks.empty()) FRemaining = 0;
    }
    FFinished = true;
  }
  FChanged.notify_all();
  On_Terminate();
}

std::int32_t TCueCacheThread::GetFirst(char* buffer, std::uint16_t&, bool& endOfTrack, std::uint8_t& fileType,
                                       std::uint8_t& trackType) {
  std::unique_ptr<TCacheBlock> block;
  {
    std::lock_guard lock(FLock);
    if (FAborted) return 0;
    if (FRemaining <= 0 && FFinished) return 0;
    if (FBlocks.empty()) return FFinished ? 0 : -1;
    CacheTaking = true;
    // The block changes owner under the lock, so the copy into the caller's buffer can run without
    // holding up the reader.
    block = std::move(FBlocks.front());
    FBlocks.pop_front();
    FBytesInCache -= block->Length;
    FRemaining -= block->Length;
    CacheTaking = false;
  }
  FChanged.notify_all();
  endOfTrack = block->EndOfTrack != 0;
  fileType = block->FileType;
  trackType = block->TrackType;
  std::memcpy(buffer, block->Data, block->Length);
  return block->Length;
}
