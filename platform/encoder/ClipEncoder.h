#pragma once
// One clip's encode. The clip is cut into segments of whole GOPs; each worker opens the source
// itself, seeks to its segment, picks the frames the target's rate needs, scales them into the
// letter box and encodes them, so that every step spreads over the cores. The sound has a reader
// and encoder of its own; the segments are joined in order with it into one program stream.

#include <atomic>
#include <memory>
#include <string>

#include "platform/encoder/EncoderLibrary.h"
#include "platform/encoder/EncoderTarget.h"
#include "platform/encoder/SegmentPlan.h"

struct ClipJob {
  std::string input, output;
  TargetSpec spec;
  double start = 0, end = 0;  // seconds of the source; end 0 runs to the end
  unsigned threads = 0;       // 0: every core
  int segmentFrames = 0;      // 0: chosen from the clip
};

class ClipEncoder {
 public:
  explicit ClipEncoder(ClipJob job);
  ~ClipEncoder();
  ClipEncoder(const ClipEncoder&) = delete;
  ClipEncoder& operator=(const ClipEncoder&) = delete;

  // Runs the job on the calling thread; true when the output is complete and in place. Nothing
  // is left behind otherwise.
  bool Run(std::string* why);
  // From any thread: Run ends soon after with false.
  void Cancel();

  int64_t FramesEncoded() const;
  // Why Run failed (None after a success).
  EncoderFailure Failure() const;
  double FrameSeconds() const { return FJob.spec.FrameSeconds(); }
  // How the clip was cut and the cores shared out (empty bounds until Run has planned it).
  SegmentPlan PlanUsed() const;
  unsigned CoresUsed() const;

  struct State;

 private:
  ClipJob FJob;
  std::unique_ptr<State> FState;
};
