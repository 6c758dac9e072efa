#pragma once
// Worker threads as the windows expect them: Execute on a thread of its own, Synchronize to run a
// call on the main thread, OnTerminate raised on the main thread, and free-on-terminate.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <thread>

class TThread {
 public:
  explicit TThread(bool createSuspended = true);
  // Asks the thread to stop and waits for it.
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  void Start();
  void Resume() { Start(); }
  void Terminate() { FTerminated = true; }
  bool Terminated() const { return FTerminated; }
  bool Finished() const { return FFinished; }
  bool Started() const { return FStarted; }
  // Waits for Execute to end; on the main thread it keeps serving Synchronize calls meanwhile.
  void WaitFor();

  // An exception that escaped Execute, or null.
  std::exception_ptr FatalException() const { return FFatal; }

  bool FreeOnTerminate = false;
  // Runs on the main thread after Execute has ended, before a free-on-terminate thread is deleted.
  std::function<void(TThread* sender)> OnTerminate;

 protected:
  virtual void Execute() = 0;
  // Runs fn on the main thread and waits for it; called on the main thread it runs at once.
  void Synchronize(const std::function<void()>& fn);

 private:
  void Run();
  void DoTerminate();

  std::thread FThread;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFinished{false};
  std::atomic<bool> FStarted{false};
  std::exception_ptr FFatal;
  std::uint64_t FId;
};

// Runs the Synchronize calls that workers are waiting on; the main thread's idle loops call it.
void CheckSynchronize();

// Runs fn on the main thread and waits for it, through the same queue as Synchronize, so that a
// main thread inside WaitFor serves it too. On the main thread it runs at once.
void RunOnMainThreadAndWait(const std::function<void()>& fn);

void Sleep(unsigned milliseconds);
