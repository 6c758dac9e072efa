#pragma once
// How one clip's output frames are cut into segments that workers encode side by side, and how
// many threads each worker's decoder, scaler and encoder get.

#include <cstdint>
#include <vector>

struct SegmentPlanInput {
  int64_t frames = 1;  // output frames the clip should have
  int gop = 15;        // output frames per GOP
  unsigned cores = 1;  // cores the process may use
  // Whether the source lists its key pictures, and the output frames after the first from
  // which a worker can start decoding at one of them, in order.
  bool keysKnown = false;
  std::vector<int64_t> keyFrames;
  int fixedFrames = 0;  // frames per segment asked for (0: planned here)
  // What decoding a source picture costs against coding an output picture; the two run side by
  // side in a worker, so the slower one sets its pace.
  double decodeCost = 2;
};

struct SegmentPlan {
  std::vector<int64_t> bounds;  // first frame of each segment, then the clip's end
  std::vector<bool> atKey;      // the segment starts on a key picture: nothing before it is decoded
  // The segment is coded beside the one before it, from the pictures of the same decoder.
  std::vector<bool> sameDecoder;
  int workers = 1, codersPerWorker = 1;
  // Scaled pictures a segment followed by one from its decoder may hold beyond the usual few, so
  // that the decoder goes on to the next one while its coder works behind.
  int runAhead = 0;
  // Threads of each worker's decoder, and of each coder's encoder and scalers.
  int decoderThreads = 1, encoderThreads = 1, scalerThreads = 1;
};

SegmentPlan PlanSegments(const SegmentPlanInput& in);
