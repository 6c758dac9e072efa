#include "platform/encoder/SegmentPlan.h"

#include <algorithm>
#include <cmath>

namespace {

// Frame-threaded decoding gains less than a core per thread, and little past eight threads.
double ThreadSpeed(int threads) { return std::pow(std::clamp(threads, 1, 8), 0.8); }

// The fewest stretches of whole chunks, each at most limit frames long (a chunk longer than the
// limit stands alone); the bounds between them.
std::vector<int64_t> Partition(const std::vector<int64_t>& cuts, int64_t limit) {
  std::vector<int64_t> bounds{cuts.front()};
  for (size_t i = 1; i < cuts.size(); ++i)
    if (cuts[i] - bounds.back() > limit && cuts[i - 1] > bounds.back()) bounds.push_back(cuts[i - 1]);
  bounds.push_back(cuts.back());
  return bounds;
}

int64_t Longest(const std::vector<int64_t>& bounds) {
  int64_t longest = 0;
  for (size_t i = 1; i < bounds.size(); ++i) longest = std::max(longest, bounds[i] - bounds[i - 1]);
  return longest;
}

// Stretches of whole chunks, at most parts of them, with the longest as short as it can be.
std::vector<int64_t> Balanced(const std::vector<int64_t>& cuts, int parts) {
  int64_t low = 1, high = cuts.back() - cuts.front();
  while (low < high) {
    const int64_t mid = (low + high) / 2;
    if (int(Partition(cuts, mid).size()) - 1 <= parts)
      high = mid;
    else
      low = mid + 1;
  }
  return Partition(cuts, low);
}

// Each worker decodes, scales and codes on threads of its own (several for decoding and coding),
// so a third as many workers as cores keep every core busy; more would only hold more pictures
// in memory.
int64_t MostWorkers(unsigned cores) { return std::min<int64_t>(cores, std::max<int64_t>(4, cores / 3)); }

// Slightly more threads than cores, so that a worker that finishes early leaves no core idle.
int DecoderThreads(double share) { return int(std::clamp(std::ceil(share), 1.0, 8.0)); }

void SetThreads(SegmentPlan& plan, unsigned cores) {
  const double share = double(cores) / plan.workers;
  plan.decoderThreads = DecoderThreads(share);
  const double perCoder = share / 2 / plan.codersPerWorker;
  // A coder's slice threads wait for each other at every picture: one more than its share of the
  // cores costs more in waiting than it gains.
  plan.encoderThreads = int(std::clamp(std::round(perCoder), 1.0, 4.0));
  plan.scalerThreads = int(std::clamp(std::ceil(perCoder), 1.0, 4.0));
}

// A coder codes one picture after another, and its slices gain little on a busy machine: where a
// worker's decoder is half as fast again as one coder and the worker has cores to spare, each
// stretch is coded in two parts side by side. The second part starts within a source GOP; its
// warm-up pictures come from the same decoder, so nothing is decoded twice. A decoder only a
// little faster would leave the second coder waiting, and the second coder needs a core of its
// own beside a decoder of four threads; otherwise the parts gain nothing, and the second part's
// fresh rate control costs quality and overshoots the asked rate at its start.
//
// The second coder starts only once the decoder reaches its part, so the first part is the longer
// one: the first coder works on behind the decoder through pictures held for it, and both end
// together when the first part is 1 / (2 - r) of the stretch, r being a coder's pace against the
// decoder's.
void SplitForCoders(SegmentPlan& plan, unsigned cores, const SegmentPlanInput& in, int64_t gop) {
  const double share = double(cores) / plan.workers;
  const double r = in.decodeCost / ThreadSpeed(DecoderThreads(share));
  if (share < 5 || r > 2.0 / 3) return;
  const double first = 1 / (2 - r);
  std::vector<int64_t> bounds{plan.bounds.front()};
  std::vector<bool> atKey, same;
  for (size_t k = 0; k + 1 < plan.bounds.size(); ++k) {
    const int64_t from = plan.bounds[k], to = plan.bounds[k + 1];
    atKey.push_back(plan.atKey[k]);
    same.push_back(false);
    if (to - from >= 4 * gop) {
      // Never the shorter part, and the second long enough that a warm-up GOP costs little.
      bounds.push_back(from + std::clamp(int64_t(double(to - from) * first), (to - from) / 2, to - from - 2 * gop));
      atKey.push_back(false);
      same.push_back(true);
    }
    bounds.push_back(to);
  }
  if (bounds.size() == plan.bounds.size()) return;
  plan.bounds = std::move(bounds);
  plan.atKey = std::move(atKey);
  plan.sameDecoder = std::move(same);
  plan.codersPerWorker = 2;
  // Enough for the first coder's lag behind the decoder, on the clips short enough to be split.
  plan.runAhead = int(4 * gop);
}

}  // namespace

SegmentPlan PlanSegments(const SegmentPlanInput& in) {
  SegmentPlan plan;
  const int64_t frames = std::max<int64_t>(1, in.frames);
  const unsigned cores = std::max(1u, in.cores);
  const int64_t gop = std::max(1, in.gop);
  if (in.fixedFrames > 0 || !in.keysKnown) {
    // Even stretches; each later one decodes on from the key picture before it.
    int64_t count;
    if (in.fixedFrames > 0) {
      count = (frames + in.fixedFrames - 1) / in.fixedFrames;
    } else {
      const int64_t workers = std::clamp<int64_t>(frames / (8 * gop), 1, MostWorkers(cores));
      count = workers * std::clamp<int64_t>(frames / (workers * 40 * gop), 1, 3);
    }
    for (int64_t k = 0; k < count; ++k) plan.bounds.push_back(in.fixedFrames > 0 ? k * in.fixedFrames : frames * k / count);
    plan.bounds.push_back(frames);
    plan.atKey.assign(size_t(count), false);
    plan.sameDecoder.assign(size_t(count), false);
    plan.workers = int(std::min<int64_t>(count, MostWorkers(cores)));
    SetThreads(plan, cores);
    return plan;
  }
  // Segments start on the source's key pictures, so no worker decodes what it does not encode;
  // chunks between keys shorter than two GOPs go with the one before.
  std::vector<int64_t> cuts{0};
  for (int64_t k : in.keyFrames)
    if (k - cuts.back() >= 2 * gop && frames - k >= 2 * gop) cuts.push_back(k);
  cuts.push_back(frames);
  // As many workers as make the longest stretch quickest, the cores shared out between them.
  int best = 1;
  double bestWall = 0;
  const int most = int(std::min<int64_t>(MostWorkers(cores), int64_t(cuts.size()) - 1));
  for (int w = 1; w <= most; ++w) {
    const double pace = std::max(1.0, in.decodeCost / ThreadSpeed(int(cores) / w));
    const double wall = double(Longest(Balanced(cuts, w))) * pace;
    if (w == 1 || wall < bestWall * 0.97) best = w, bestWall = wall;
  }
  plan.bounds = Balanced(cuts, best);
  plan.atKey.assign(plan.bounds.size() - 1, true);
  plan.atKey[0] = false;
  plan.sameDecoder.assign(plan.bounds.size() - 1, false);
  plan.workers = int(plan.bounds.size()) - 1;
  SplitForCoders(plan, cores, in, gop);
  SetThreads(plan, cores);
  return plan;
}
