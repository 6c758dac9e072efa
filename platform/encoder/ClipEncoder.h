#pragma once
// One clip's encode. The source is read and decoded once; the frames the target's rate picks are
// scaled into the letter box on a pool of threads and encoded as closed-GOP segments by several
// encoders at once; the audio is resampled and encoded beside them; the segments are joined in
// order with the audio into one program stream.

#include <atomic>
#include <memory>
#include <string>

#include "platform/encoder/EncoderLibrary.h"
#include "platform/encoder/EncoderTarget.h"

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

  struct State;

 private:
  ClipJob FJob;
  std::unique_ptr<State> FState;
};
