// The read-ahead cache: blocks of the queue's stretches, priming, taking and aborting.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <thread>
#include <sys/stat.h>

#include "drivelib/DrvConst.h"
#include "drivelib/DrvCueBurner.h"
#include "drivelib/DrvCueCache.h"
#include "tests/drivelib/DrvTestSupport.h"

namespace {

// Checks that the read-ahead thread delivers the queued stretches in order, in blocks of at most
// 63504 bytes, stops on request and reports a bad file. Queue fills the global table Que, whose
// count QueIndex goes to the TCueCacheThread constructor, so the stretches are queued before the
// cache is made. The tests then play the writer: they wait for priming, take blocks with GetFirst
// and compare sizes, flags and error texts. SetUp resets the count because the table is shared
// between tests.
class CacheTest : public ::testing::Test {
 protected:
  void SetUp() override { QueIndex = 0; }
  void Queue(const QString& file, qint64 offset, qint64 length, bool end = false) {
    Que[QueIndex++] = TFilesQue{file, file.isEmpty() ? ftBinary : ftNone, ttMode2_2352, offset, length, end};
  }
  // Takes blocks until the end, waiting for the thread as the writer does.
  std::vector<std::int32_t> TakeAll(TCueCacheThread& cache, QByteArray* data = nullptr) {
    std::vector<std::int32_t> sizes;
    std::vector<char> buffer(sizeof(TCacheBlock));
    for (;;) {
      std::uint16_t unused;
      bool end;
      std::uint8_t file, track;
      const std::int32_t n = cache.GetFirst(buffer.data(), unused, end, file, track);
      if (n == 0) return sizes;
      // A negative count means nothing is cached yet although more may come, so only 0 may end the
      // loop.
      if (n < 0) {
        cache.WaitForData(1);
        continue;
      }
      sizes.push_back(n);
      if (data) data->append(buffer.data(), n);
    }
  }
  // Polls for up to 2000 passes of 1 ms and then returns without failing, so a caller that depends
  // on the end must check Finished itself.
  static void WaitFinished(TCueCacheThread& cache) {
    for (int i = 0; i < 2000 && !cache.Finished(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  QTemporaryDir Dir;
};

TEST_F(CacheTest, SilenceComesInBlocksOfWholeSectors) {
  Queue(QString(), 0, 352800, true);
  TCueCacheThread cache(4194304, 352800, 352800, QueIndex);
  QByteArray data;
  const auto sizes = TakeAll(cache, &data);
  // 352800 bytes are 150 sectors: five full blocks of 27 sectors and a last one of 15 (35280
  // bytes).
  EXPECT_EQ(sizes, (std::vector<std::int32_t>{63504, 63504, 63504, 63504, 63504, 35280}));
  EXPECT_EQ(data, QByteArray(352800, 0));
  EXPECT_TRUE(cache.ErrorText().isEmpty());
}

TEST_F(CacheTest, PrimesAtOneBlockBelowItsSize) {
  Queue(QString(), 0, 100LL * 63504);
  TCueCacheThread cache(4194304, 100LL * 63504, 352800, QueIndex);
  EXPECT_EQ(cache.MaximumBlocks(), 63);
  while (!cache.Primed()) cache.WaitPrimed(100);
  // Leaves the thread time to go past its limit; the count must still be 62, one below the 63
  // allowed.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(cache.BlockCount(), 62);
  EXPECT_EQ(cache.PriorityState(), 0) << "idle while full";
  EXPECT_EQ(cache.BytesInCache(), 62LL * 63504);
  // Taking blocks makes room, so the idle thread has to go on and deliver the other 38.
  EXPECT_EQ(TakeAll(cache).size(), 100u);
  TCueCacheThread small(2097152, 63504, 352800, QueIndex);
  EXPECT_EQ(small.MaximumBlocks(), 31);
}

TEST_F(CacheTest, FileStretchesInOrderThenTheEnd) {
  const QString image = WriteModeTwoImage(Dir.path(), QStringLiteral("image.bin"), 60);
  Queue(QString(), 0, 2352);
  Queue(image, 2352 * 10, 2352 * 50, true);
  TCueCacheThread cache(4194304, 2352 * 51, 352800, QueIndex);
  std::vector<char> buffer(sizeof(TCacheBlock));
  std::uint16_t unused;
  bool end = true;
  std::uint8_t file = 0, track = 0;
  cache.WaitPrimed(5000);
  ASSERT_TRUE(cache.Primed());
  EXPECT_EQ(cache.GetFirst(buffer.data(), unused, end, file, track), 2352);
  EXPECT_FALSE(end);
  EXPECT_EQ(file, ftBinary);
  // A block does not run over the end of a stretch: the single sector of silence came by itself,
  // and the file's 50 sectors come as 27 and 23.
  EXPECT_EQ(cache.GetFirst(buffer.data(), unused, end, file, track), 63504);
  // Byte 14 is the frame field of the sector header, in BCD: 10 + 150 = 160 frames, which is 2
  // seconds and 10 frames.
  EXPECT_EQ(static_cast<unsigned char>(buffer[14]), 0x10) << "sector 10 (address 00:02:10)";
  EXPECT_FALSE(end);
  EXPECT_EQ(cache.GetFirst(buffer.data(), unused, end, file, track), 2352 * 23);
  EXPECT_TRUE(end) << "the last block of the track";
  WaitFinished(cache);
  EXPECT_EQ(cache.GetFirst(buffer.data(), unused, end, file, track), 0);
}

TEST_F(CacheTest, NothingYetThenAbortWhileTheWriterWaits) {
  // Opening a named pipe waits for a writer: the thread runs and has nothing cached.
  const QString fifo = Dir.path() + QStringLiteral("/fifo");
  ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  Queue(fifo, 0, 63504);
  TCueCacheThread cache(4194304, 63504, 352800, QueIndex);
  std::vector<char> buffer(sizeof(TCacheBlock));
  std::uint16_t unused;
  bool end;
  std::uint8_t file, track;
  EXPECT_EQ(cache.GetFirst(buffer.data(), unused, end, file, track), -1);
  EXPECT_FALSE(cache.Primed());
  // The thread is still held in its open call here, so GetFirst has to turn from -1 to 0 without
  // waiting for it.
  cache.Abort();
  EXPECT_EQ(cache.GetFirst(buffer.data(), unused, end, file, track), 0);
  QFile writer(fifo);
  ASSERT_TRUE(writer.open(QIODevice::WriteOnly));  // lets the thread's open return
  writer.close();
  WaitFinished(cache);
  EXPECT_TRUE(cache.Finished());
}

TEST_F(CacheTest, AbortEndsAFullCache) {
  Queue(QString(), 0, 200LL * 63504);
  auto cache = std::make_unique<TCueCacheThread>(2097152, 200LL * 63504, 352800, QueIndex);
  while (!cache->Primed()) cache->WaitPrimed(100);
  cache->AbortWith(_ERR_DEVICEBUSY);
  WaitFinished(*cache);
  EXPECT_TRUE(cache->Finished()) << "the wait while full ends on an abort";
  EXPECT_EQ(cache->ErrorText(), _ERR_DEVICEBUSY) << "the first reason stays";
  EXPECT_EQ(cache->BlockCount(), 0);
  // The two flags are globals that outlive the cache, so they are checked after its destruction.
  cache.reset();
  EXPECT_FALSE(CacheAdding);
  EXPECT_FALSE(CacheTaking);
}

TEST_F(CacheTest, MissingAndShortFiles) {
  Queue(QString(), 0, 352800);
  Queue(Dir.path() + QStringLiteral("/gone.bin"), 0, 2352);
  TCueCacheThread missing(4194304, 352800 + 2352, 352800, QueIndex);
  missing.WaitPrimed(5000);
  EXPECT_EQ(missing.ErrorText(),
            QStringLiteral("CAN'T OPEN FILE \"%1\" OR FILE IS IN USES BY OTHER SOFTWARE").arg(Dir.path() + QStringLiteral("/gone.bin")));

  // Starts the table again; otherwise the second cache would meet the missing file first.
  QueIndex = 0;
  const QString image = WriteModeTwoImage(Dir.path(), QStringLiteral("short.bin"), 10);
  Queue(image, 0, 2352 * 20);
  TCueCacheThread shortFile(4194304, 2352 * 20, 352800, QueIndex);
  shortFile.WaitPrimed(5000);
  EXPECT_EQ(shortFile.ErrorText(), QStringLiteral("CAN'T READ FILE \"%1\"").arg(image)) << "never padded with zeros";
}

}  // namespace
