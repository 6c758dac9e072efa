/*
 * Passes pictures through a queue, one or more scaling threads and a single coding thread, which
 * share counters and containers under FLock. Push numbers each picture, a scaler takes the oldest
 * waiting one and files the result under its number, and the coder picks the number equal to
 * FCoded. A failure or the abort flag ends all the loops. After the last Push, Finish waits for
 * the coder; the destructor joins the threads.
 */
#include "platform/encoder/PictureStages.h"

#include <chrono>

namespace {
// Waits are bounded so that a stopped run is noticed without a wake-up of its own.
constexpr auto kPoll = std::chrono::milliseconds(50);
}  // namespace

// Two scalers give a depth of 3: one picture in each scaler and one waiting.
PictureStages::PictureStages(const std::atomic<bool>& abort, int scalers, Scale scale, Code code, int ahead)
    : FAbort(abort), FScale(std::move(scale)), FCode(std::move(code)), FDepth(std::max(1, scalers) + 1),
      FAhead(std::max(0, ahead)) {
  for (int i = 0; i < std::max(1, scalers); ++i) FThreads.emplace_back([this] { ScaleLoop(); });
  FThreads.emplace_back([this] { CodeLoop(); });
}

PictureStages::~PictureStages() {
  {
    std::lock_guard guard(FLock);
    FDone = true;
    if (FCoded < FPushed) FFailed = true;  // left early: what is in flight is not wanted
    FChanged.notify_all();
  }
  // The lock is released by now, since the threads need it to leave their loops.
  for (auto& t : FThreads)
    if (t.joinable()) t.join();
}

bool PictureStages::Push(const AVFrame* picture, int64_t from, int64_t upTo) {
  Frame ref(av_frame_clone(picture));
  std::unique_lock guard(FLock);
  // A failed clone stops the whole run, so the loop below does not wait and the call returns
  // false.
  if (!ref) FFailed = true;
  // Decoded pictures are large: only a few wait to be scaled; scaled ones are a fraction of that.
  while ((FPushed - FScaledCount >= FDepth || FPushed - FCoded >= FDepth + FAhead) && !Stopped())
    FChanged.wait_for(guard, kPoll);
  if (Stopped()) return false;
  FWaiting.push_back(Job{FPushed++, from, upTo, std::move(ref)});
  FChanged.notify_all();
  return true;
}

void PictureStages::SetAhead(int ahead) {
  std::lock_guard guard(FLock);
  FAhead = std::max(0, ahead);
  FChanged.notify_all();
}

bool PictureStages::Finish() {
  std::unique_lock guard(FLock);
  FDone = true;
  FChanged.notify_all();
  while (FCoded < FPushed && !Stopped()) FChanged.wait_for(guard, kPoll);
  return !Stopped();
}

void PictureStages::ScaleLoop() {
  SwsContext* scaler = nullptr;
  for (;;) {
    Job job;
    {
      std::unique_lock guard(FLock);
      while (FWaiting.empty() && !FDone && !Stopped()) FChanged.wait_for(guard, kPoll);
      // FDone alone does not end the loop: pictures still waiting are scaled first.
      if (Stopped() || FWaiting.empty()) break;
      job = std::move(FWaiting.front());
      FWaiting.pop_front();
    }
    Frame scaled(FScale(&scaler, job.picture.get()));
    job.picture = std::move(scaled);
    std::lock_guard guard(FLock);
    if (!job.picture) {
      FScaleFailed = true;
      FFailed = true;
    } else {
      FScaled.emplace(job.number, std::move(job));
      ++FScaledCount;
    }
    FChanged.notify_all();
  }
  sws_freeContext(scaler);
}

void PictureStages::CodeLoop() {
  for (;;) {
    Job job;
    {
      // Picture 3 may be scaled before picture 2; it then stays in the map until FCoded reaches 3.
      std::unique_lock guard(FLock);
      while (!FScaled.count(FCoded) && !(FDone && FCoded == FPushed) && !Stopped()) FChanged.wait_for(guard, kPoll);
      if (Stopped() || !FScaled.count(FCoded)) return;
      auto it = FScaled.find(FCoded);
      job = std::move(it->second);
      FScaled.erase(it);
    }
    const bool ok = FCode(job.picture.get(), job.from, job.upTo);
    std::lock_guard guard(FLock);
    if (!ok) FFailed = true;
    // Counted after the coding call has returned, so Finish cannot report success while a picture
    // is still being coded.
    ++FCoded;
    FChanged.notify_all();
    if (!ok) return;
  }
}
