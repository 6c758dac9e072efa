// How a clip is cut for the workers and the cores shared out: segments on the source's key
// pictures where it lists them, no worker left with much more than the others, never more
// workers than a third of the cores (at least four), and every core given work.

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/encoder/SegmentPlan.h"

namespace {

std::vector<int64_t> Every(int64_t step, int64_t frames) {
  std::vector<int64_t> keys;
  for (int64_t k = step; k < frames; k += step) keys.push_back(k);
  return keys;
}

struct PlanCase {
  const char* name;
  int64_t frames;
  unsigned cores;
  bool indexed;
  std::vector<int64_t> keys;
  int fixedFrames;
  int workers;           // expected
  int64_t longestAtMost;  // frames of the longest segment
  // Each stretch between key pictures coded in two parts from one decoder: expected where a
  // worker has cores to spare and decodes faster than one coder codes.
  bool halves = false;
  double decodeCost = 2;
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class SegmentPlans : public ::testing::TestWithParam<PlanCase> {};

TEST_P(SegmentPlans, CutTheClipForTheCores) {
  const PlanCase& c = GetParam();
  SegmentPlanInput in;
  in.frames = c.frames;
  in.gop = 15;
  in.cores = c.cores;
  in.keysKnown = c.indexed;
  in.keyFrames = c.keys;
  in.fixedFrames = c.fixedFrames;
  in.decodeCost = c.decodeCost;
  const SegmentPlan p = PlanSegments(in);
  ASSERT_GE(p.bounds.size(), 2u);
  EXPECT_EQ(p.bounds.front(), 0);
  EXPECT_EQ(p.bounds.back(), c.frames);
  ASSERT_EQ(p.atKey.size(), p.bounds.size() - 1);
  ASSERT_EQ(p.sameDecoder.size(), p.bounds.size() - 1);
  const bool byKeys = c.indexed && c.fixedFrames == 0;
  int64_t longest = 0;
  int halves = 0;
  for (size_t k = 0; k + 1 < p.bounds.size(); ++k) {
    const int64_t length = p.bounds[k + 1] - p.bounds[k];
    ASSERT_GT(length, 0) << "segment " << k;
    longest = std::max(longest, length);
    const bool onKey = std::count(c.keys.begin(), c.keys.end(), p.bounds[k]) > 0;
    const bool second = p.sameDecoder[k];
    halves += second;
    // A second part follows the first part of its stretch, which is decoded from its start. The
    // second coder starts only when the decoder reaches it, so the first part is the longer one,
    // though at most three quarters: with a decoder twice as fast as a coder, both end together
    // at two thirds.
    if (second) {
      ASSERT_GT(k, 0u);
      EXPECT_FALSE(p.sameDecoder[k - 1]) << "segment " << k;
      const int64_t firstPart = p.bounds[k] - p.bounds[k - 1];
      EXPECT_GE(firstPart, length) << "segment " << k;
      EXPECT_LE(firstPart, 3 * (firstPart + length) / 4) << "segment " << k;
      EXPECT_GE(length, 2 * in.gop) << "segment " << k;
    }
    // With an index, a later segment starts nowhere but on a key picture, or within the stretch.
    if (k > 0) {
      EXPECT_EQ(bool(p.atKey[k]), byKeys && !second) << "segment " << k;
    }
    if (k > 0 && byKeys && !second) {
      EXPECT_TRUE(onKey) << "segment " << k;
    }
    // Long enough that a warm-up GOP costs little.
    if (byKeys && k + 2 < p.bounds.size()) {
      EXPECT_GE(length, 2 * in.gop) << "segment " << k;
    }
  }
  EXPECT_EQ(halves > 0, c.halves);
  EXPECT_EQ(p.codersPerWorker, c.halves ? 2 : 1);
  EXPECT_EQ(p.runAhead > 0, c.halves);
  EXPECT_LE(p.runAhead, 4 * in.gop) << "pictures in flight grow with the clip";
  EXPECT_EQ(p.workers, c.workers);
  EXPECT_LE(p.workers, int(std::min(c.cores, std::max(4u, c.cores / 3))));
  EXPECT_LE(longest, c.longestAtMost);
  EXPECT_GE(p.workers * p.decoderThreads, std::min(int(c.cores), 8 * p.workers)) << "a core is left without work";
  EXPECT_LE(p.decoderThreads, 8);
  EXPECT_GE(p.encoderThreads, 1);
  EXPECT_GE(p.scalerThreads, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Clips, SegmentPlans,
    ::testing::Values(
        // 30 s with a key picture every 10 s: one worker per key, the cores shared among three,
        // each worker coding its stretch in two parts.
        PlanCase{"ThreeKeysOnFifteenCores", 750, 15, true, {251, 501}, 0, 3, 188, true},
        // The same, where decoding a picture costs eight times its coding: one coder keeps up.
        PlanCase{"ThreeKeysCostlyDecoding", 750, 15, true, {251, 501}, 0, 3, 251, false, 8},
        // Keys every 8.3 s: a worker for each, although two with more threads would decode as
        // fast, since each worker codes its pictures on one thread.
        PlanCase{"FourKeysOnFifteenCores", 750, 15, true, {209, 418, 626}, 0, 4, 209},
        // Five minutes, a key every 10 s: no more workers than a third of the cores, each with
        // three decoder threads.
        PlanCase{"ManyKeysOnFifteenCores", 7500, 15, true, Every(250, 7500), 0, 5, 1500},
        // The same clip sized to four cores.
        PlanCase{"ManyKeysOnFourCores", 7500, 4, true, Every(250, 7500), 0, 4, 2000},
        // Key pictures closer than two GOPs: segments still long enough for their warm-up; a
        // short clip goes to fewer workers with more threads each.
        PlanCase{"KeysCloseTogether", 600, 15, true, Every(10, 600), 0, 5, 120},
        // A key picture at the start only: one worker with as many threads as help.
        PlanCase{"OneKeyOnly", 750, 15, true, {}, 0, 1, 563, true},
        // On four cores a second coder would have no core of its own.
        PlanCase{"OneKeyOnFourCores", 750, 4, true, {}, 0, 1, 750},
        PlanCase{"OneCore", 7500, 1, true, Every(250, 7500), 0, 1, 7500},
        // No index: even stretches, each decoded on from the key before it.
        PlanCase{"NoIndex", 7500, 15, false, {}, 0, 5, 750},
        PlanCase{"NoIndexShortClip", 100, 15, false, {}, 0, 1, 100},
        PlanCase{"FixedSegments", 200, 4, false, {}, 45, 4, 45}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
