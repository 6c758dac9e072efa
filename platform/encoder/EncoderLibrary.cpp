/*
 * Keeps one encoding job for the whole process and runs it on a background thread. A caller copies
 * its parameters into a shared slot, may narrow the time range, and starts the run, which first
 * checks the target and the output path. The worker stores its result in the job, marks it
 * finished and then posts the answer to the window. Progress and failure queries read the same
 * slot. Parameters must come before the time range, because setting them resets the range to the
 * whole clip.
 */
#include "platform/encoder/EncoderLibrary.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/encoder/ClipEncoder.h"
#include "platform/encoder/EncoderTesting.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

// Kept per thread: a job set up on another thread does not see this window.
thread_local HWND t_initWindow = 0;

// The error and failure fields are plain, so other threads may read them only after seeing
// finished set.
struct Job {
  std::unique_ptr<ClipEncoder> encoder;
  std::thread thread;
  HWND window = 0;
  std::atomic<bool> dropAnswer{false};
  std::atomic<bool> finished{false};
  std::string error;  // written before finished
  EncoderFailure failure = EncoderFailure::None;
  std::chrono::steady_clock::time_point started;
};

// The lock guards the fields except segmentFrames, which is atomic because it is set without the
// lock.
struct JobSlot {
  std::mutex lock;
  bool haveParams = false;
  EncoderParams params;
  std::string input, output;
  HWND window = 0;
  double start = 0, end = 0;
  std::shared_ptr<Job> job;
  std::string lastError;
  EncoderFailure lastFailure = EncoderFailure::None;
  std::atomic<int> segmentFrames{0};

  // Ends the job: stops it when asked, waits for its thread.
  void EndJob(bool stop, bool dropAnswer) {
    std::shared_ptr<Job> j = job;
    if (!j || !j->thread.joinable()) return;
    // Set before the cancel, so the worker sees it by the time it decides whether to post.
    if (dropAnswer) j->dropAnswer = true;
    if (stop && !j->finished) j->encoder->Cancel();
    j->thread.join();
  }
  // Destroying a std::thread that is still joinable ends the process, so the worker is joined
  // first.
  ~JobSlot() { EndJob(true, true); }
};

JobSlot& Slot() {
  static JobSlot slot;
  return slot;
}

void QuietLibraries() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

// Comparing device and inode also catches links and different spellings of one path; a file that
// cannot be examined counts as different.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The output must be a new file name in an existing folder, and never the source itself.
bool CheckOutputPath(const std::string& output, const std::string& input, std::string* why, EncoderFailure* kind) {
  if (output.empty() || output.back() == '/') {
    *why = "no output file named";
    return false;
  }
  const auto slash = output.rfind('/');
  // The slash is kept so that "/a.mpg" gives "/" and not an empty name; "a.mpg" gives ".".
  const std::string folder = slash == std::string::npos ? "." : output.substr(0, slash + 1);
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *kind = EncoderFailure::FolderNotWritable;
    *why = "the output folder " + folder + " does not exist";
    return false;
  }
  if (::stat(output.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    *why = output + " is a folder";
    return false;
  }
  if (output == input || SameFile(output, input)) {
    *why = "the output would overwrite the source " + input;
    return false;
  }
  return true;
}

std::string Text(const char* buffer) { return buffer ? std::string(buffer) : std::string(); }

}  // namespace

void EncoderTesting::SetSegmentFrames(int frames) { Slot().segmentFrames = frames; }

EncoderTesting::JobPlan EncoderTesting::LastJobPlan() {
  JobSlot& s = Slot();
  std::lock_guard guard(s.lock);
  JobPlan plan;
  if (!s.job) return plan;
  const SegmentPlan used = s.job->encoder->PlanUsed();
  // The last bound only closes the last segment: bounds 0, 300, 600 give starts 0 and 300.
  if (!used.bounds.empty()) plan.segmentStarts.assign(used.bounds.begin(), used.bounds.end() - 1);
  plan.workers = used.workers;
  plan.decoderThreads = used.decoderThreads;
  plan.cores = s.job->encoder->CoresUsed();
  return plan;
}

std::string EncoderTesting::LastJobError() {
  std::string detail;
  GetEncoderFailure(&detail);
  return detail;
}

EncoderFailure GetEncoderFailure(std::string* detail) {
  JobSlot& s = Slot();
  std::lock_guard guard(s.lock);
  const bool running = s.job && !s.job->finished;
  // Without a job, the answer comes from the last run refused before it started.
  if (detail) *detail = running ? std::string() : s.job ? s.job->error : s.lastError;
  return running ? EncoderFailure::None : s.job ? s.job->failure : s.lastFailure;
}

void DLL_InitEncoderDLL(HWND window) {
  QuietLibraries();
  t_initWindow = window;
}

void DLL_CreateParam(EncoderParams params) {
  JobSlot& s = Slot();
  std::lock_guard guard(s.lock);
  s.params = params;
  s.input = Text(params.InputFile);
  s.output = Text(params.OutputFile);
  // The paths were copied above; dropping the pointers keeps the slot from reaching into the
  // caller's buffers later.
  s.params.InputFile = nullptr;
  s.params.OutputFile = nullptr;
  s.window = params.NotifyWindow ? params.NotifyWindow : t_initWindow;
  s.start = 0;
  s.end = 0;
  s.haveParams = true;
}

void DLL_SetStartEndTime(double start, double end) {
  JobSlot& s = Slot();
  std::lock_guard guard(s.lock);
  s.start = start;
  s.end = end;
}

int DLL_Run(std::uint32_t threads) {
  QuietLibraries();
  JobSlot& s = Slot();
  std::lock_guard guard(s.lock);
  // A job still running belongs to a clip its window has given up on.
  s.EndJob(true, true);
  // With the old job gone, a refusal below is reported from lastError and lastFailure.
  s.job.reset();

  const HWND window = s.haveParams ? s.window : t_initWindow;
  std::string why;
  EncoderFailure kind = EncoderFailure::Other;
  ClipJob clip;
  if (!s.haveParams) {
    why = "no job was set";
  } else if (MakeTargetSpec(s.params, &clip.spec, &why) && CheckOutputPath(s.output, s.input, &why, &kind)) {
    clip.input = s.input;
    clip.output = s.output;
    clip.start = s.start;
    clip.end = s.end;
    clip.threads = threads;
    clip.segmentFrames = s.segmentFrames;
  }
  // An empty text means success here, so a check that returns false must also fill it.
  s.lastError = why;
  s.lastFailure = why.empty() ? EncoderFailure::None : kind;
  if (!why.empty()) {
    PostMessage(window, WM_ENCODER_NOTIFY, 0, ENCODER_FAILED);
    return -1;
  }
  auto job = std::make_shared<Job>();
  job->encoder = std::make_unique<ClipEncoder>(std::move(clip));
  job->window = window;
  job->started = std::chrono::steady_clock::now();
  // A shared pointer in the thread could make the worker destroy its own Job while still joinable.
  // The raw one stays valid because the slot joins before letting go.
  Job* raw = job.get();
  job->thread = std::thread([raw] {
    std::string error;
    const bool ok = raw->encoder->Run(&error);
    raw->error = ok ? std::string() : error;
    raw->failure = ok ? EncoderFailure::None : raw->encoder->Failure();
    if (!ok && raw->failure == EncoderFailure::None) raw->failure = EncoderFailure::Other;
    // Set after the result and before the post, so a window that handles the message can already
    // read the failure.
    raw->finished = true;
    if (!raw->dropAnswer) PostMessage(raw->window, WM_ENCODER_NOTIFY, 0, ok ? ENCODER_DONE : ENCODER_FAILED);
  });
  s.job = std::move(job);
  return 0;
}

void DLL_GetInfo(EncoderProgress* progress) {
  if (!progress) return;
  JobSlot& s = Slot();
  std::shared_ptr<Job> job;
  {
    std::lock_guard guard(s.lock);
    // The copy keeps the job alive if a new run replaces it meanwhile.
    job = s.job;
  }
  if (!job) return;
  const int64_t frames = job->encoder->FramesEncoded();
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - job->started).count();
  progress->FrameNumber = std::int32_t(frames);
  progress->Position = double(frames) * job->encoder->FrameSeconds();
  // An average since the start; after the end it is left alone, since elapsed time would keep
  // pulling it down.
  if (!job->finished) progress->FramesPerSecond = elapsed > 0 ? float(double(frames) / elapsed) : 0.0f;
}

void DLL_Stop() {
  JobSlot& s = Slot();
  // The thread takes the lock to record its result: wait for it outside.
  std::shared_ptr<Job> job;
  {
    std::lock_guard guard(s.lock);
    job = s.job;
  }
  if (!job || !job->thread.joinable()) return;
  // Unlike EndJob for a new run, this leaves dropAnswer unset, so the window still gets its
  // message.
  if (!job->finished) job->encoder->Cancel();
  job->thread.join();
}
