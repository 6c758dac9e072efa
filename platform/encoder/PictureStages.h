#pragma once
// The steps after decoding for one worker: pictures are scaled on a few threads side by side and
// coded on one more thread in their order, while the worker reads and decodes the next ones. A
// fixed number of pictures is in flight, whatever the clip.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

class PictureStages {
 public:
  // Scales a decoded picture with the thread's own scaler (kept between calls); null on failure.
  using Scale = std::function<AVFrame*(SwsContext** scaler, const AVFrame* picture)>;
  // Codes a scaled picture as output frames from .. upTo-1; false on failure.
  using Code = std::function<bool(AVFrame* scaled, int64_t from, int64_t upTo)>;

  // ahead: scaled pictures that may wait for the coder beyond the usual few, so that decoding
  // goes on while the coder works through a burst of its own.
  PictureStages(const std::atomic<bool>& abort, int scalers, Scale scale, Code code, int ahead = 0);
  ~PictureStages();
  PictureStages(const PictureStages&) = delete;
  PictureStages& operator=(const PictureStages&) = delete;

  // Takes a reference to the decoded picture for output frames from .. upTo-1; waits while too
  // many are in flight. False once a step has failed or the run is stopped.
  bool Push(const AVFrame* picture, int64_t from, int64_t upTo);
  // Sets how many scaled pictures may run ahead from now on.
  void SetAhead(int ahead);
  // Waits until every picture is coded; false when one could not be.
  bool Finish();
  // Which step failed: a picture that could not be scaled, or not coded.
  bool ScaleFailed() const { return FScaleFailed; }

 private:
  struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
  };
  using Frame = std::unique_ptr<AVFrame, FrameFree>;
  struct Job {
    int64_t number = 0, from = 0, upTo = 0;
    Frame picture;
  };
  void ScaleLoop();
  void CodeLoop();
  bool Stopped() const { return FFailed || FAbort; }

  const std::atomic<bool>& FAbort;
  Scale FScale;
  Code FCode;
  int64_t FDepth, FAhead;
  std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<Job> FWaiting;          // decoded, not yet scaled
  std::map<int64_t, Job> FScaled;    // scaled, by number, until their turn to be coded
  int64_t FPushed = 0, FScaledCount = 0, FCoded = 0;  // jobs handed in, scaled, coded
  bool FDone = false;
  std::atomic<bool> FFailed{false}, FScaleFailed{false};
  std::vector<std::thread> FThreads;
};
