#pragma once
// Hooks for tests and benchmarks; the program never calls them.

#include <cstdint>
#include <string>
#include <vector>

namespace EncoderTesting {

// Output writes fail with "no space left" once this many bytes were written (-1: no limit).
void SetWriteLimit(std::int64_t bytes);
// Why the last finished job failed (empty after a success).
std::string LastJobError();
// Frames per parallel segment for the next jobs (0: chosen from the clip).
void SetSegmentFrames(int frames);

// How the last job cut its clip and shared out the cores it found.
struct JobPlan {
  std::vector<std::int64_t> segmentStarts;  // first output frame of each segment
  int workers = 0, decoderThreads = 0;
  unsigned cores = 0;
};
JobPlan LastJobPlan();

}  // namespace EncoderTesting
