// The steps between decoding and coding hold a bounded number of pictures, whatever the coder's
// pace: a few decoded ones, and only as many scaled ones as they are allowed to run ahead.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/encoder/PictureStages.h"

namespace {

// Scaler threads, and scaled pictures allowed to wait beyond the usual few.
struct StagesCase {
  const char* name;
  int scalers, ahead;
};

class StagesInFlight : public ::testing::TestWithParam<StagesCase> {};

TEST_P(StagesInFlight, TheDecoderWaitsOnceTheCoderIsThatFarBehind) {
  const StagesCase& c = GetParam();
  std::atomic<bool> abort{false};
  std::mutex lock;
  std::condition_variable changed;
  bool release = false;
  int coded = 0;
  AVFrame* picture = av_frame_alloc();
  picture->format = AV_PIX_FMT_GRAY8;
  picture->width = picture->height = 16;
  ASSERT_EQ(av_frame_get_buffer(picture, 0), 0);
  {
    PictureStages stages(
        abort, c.scalers, [](SwsContext**, const AVFrame* p) { return av_frame_clone(p); },
        [&](AVFrame*, int64_t, int64_t) {
          std::unique_lock guard(lock);
          // The coder is stuck on its first picture until the test lets it go.
          changed.wait(guard, [&] { return release; });
          ++coded;
          return true;
        },
        c.ahead);
    std::atomic<int> pushed{0};
    std::thread decoder([&] {
      for (int i = 0; i < 100; ++i) {
        if (!stages.Push(picture, i, i + 1)) return;
        ++pushed;
      }
    });
    // One picture in the coder's hands, the rest waiting for it.
    const int expected = c.scalers + 1 + c.ahead;
    for (int i = 0; i < 500 && pushed < expected; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Had the decoder not been made to wait, more would be in by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(pushed.load(), expected);
    {
      std::lock_guard guard(lock);
      release = true;
    }
    changed.notify_all();
    decoder.join();
    EXPECT_EQ(pushed.load(), 100);
    EXPECT_TRUE(stages.Finish());
  }
  EXPECT_EQ(coded, 100);
  av_frame_free(&picture);
}

INSTANTIATE_TEST_SUITE_P(Stages, StagesInFlight,
                         ::testing::Values(StagesCase{"OneScaler", 1, 0}, StagesCase{"ThreeScalers", 3, 0},
                                           StagesCase{"AGopAhead", 2, 15}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
