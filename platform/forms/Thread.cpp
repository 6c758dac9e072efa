/*
 * Runs worker threads and lets them have calls executed on the main thread while they wait. Such a
 * call is queued as a pointer to a record on the worker's stack, and CheckSynchronize runs it,
 * either from a posted event or from a main thread inside WaitFor. The end of a thread is posted
 * as well, by id, and looked up among the live objects before OnTerminate and a possible delete.
 * The call queue and the live table have a lock each, released before calls, handlers or deletes
 * run.
 */
#include "platform/forms/Thread.h"

#include <QCoreApplication>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/forms/Messages.h"

namespace {

struct SyncCall {
  const std::function<void()>* Fn;
  bool Done = false;
  std::exception_ptr Error;
};

std::mutex g_syncLock;
std::condition_variable g_syncDone;
std::deque<SyncCall*> g_syncQueue;

// Live thread objects by id, so that a termination posted for an object already deleted is dropped.
std::mutex g_liveLock;
std::unordered_map<std::uint64_t, TThread*> g_live;
std::uint64_t g_nextId = 1;

// A free-on-terminate thread frees itself on a turn of the main loop after it ended. When the loop
// has stopped for good, the application's end asks those still running to stop, waits for them and
// frees them all, so none outlives the objects it works on.
void FreeEndedThreads() {
  std::vector<TThread*> owned;
  {
    std::lock_guard lock(g_liveLock);
    for (const auto& [id, thread] : g_live)
      if (thread->FreeOnTerminate) owned.push_back(thread);
  }
  // All are asked to stop before the first is waited for, so they wind down side by side. The
  // destructor takes g_liveLock itself, hence the separate list.
  for (TThread* thread : owned) thread->Terminate();
  for (TThread* thread : owned) delete thread;
}

}  // namespace

void CheckSynchronize() {
  for (;;) {
    SyncCall* call;
    {
      std::lock_guard lock(g_syncLock);
      if (g_syncQueue.empty()) return;
      call = g_syncQueue.front();
      g_syncQueue.pop_front();
    }
    try {
      (*call->Fn)();
    } catch (...) {
      call->Error = std::current_exception();
    }
    {
      std::lock_guard lock(g_syncLock);
      // Set under the lock so that the waiter cannot miss the notification between its test and
      // its sleep. From here on the record may be gone with the worker's stack frame.
      call->Done = true;
    }
    g_syncDone.notify_all();
  }
}

void Sleep(unsigned milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

TThread::TThread(bool createSuspended) {
  static const bool freedAtTheEnd = (qAddPostRoutine(FreeEndedThreads), true);
  Q_UNUSED(freedAtTheEnd)
  {
    std::lock_guard lock(g_liveLock);
    FId = g_nextId++;
    g_live[FId] = this;
  }
  if (!createSuspended) Start();
}

TThread::~TThread() {
  {
    std::lock_guard lock(g_liveLock);
    g_live.erase(FId);
  }
  Terminate();
  if (FThread.joinable()) {
    if (FThread.get_id() == std::this_thread::get_id())
      FThread.detach();
    else
      WaitFor();
  }
}

void TThread::Start() {
  // A thread object starts once; later calls return here, even after Execute has ended.
  if (FStarted.exchange(true)) return;
  FThread = std::thread([this] { Run(); });
}

void TThread::Run() {
  try {
    Execute();
  } catch (...) {
    FFatal = std::current_exception();
  }
  FFinished = true;
  const std::uint64_t id = FId;
  PostToMainThread([id] {
    TThread* self;
    {
      std::lock_guard lock(g_liveLock);
      auto it = g_live.find(id);
      if (it == g_live.end()) return;
      self = it->second;
    }
    self->DoTerminate();
  });
}

void TThread::DoTerminate() {
  if (OnTerminate) OnTerminate(this);
  if (FreeOnTerminate) delete this;
}

void TThread::WaitFor() {
  if (!FThread.joinable()) return;
  if (IsMainThread()) {
    // A plain join would deadlock with a worker blocked in Synchronize, so queued calls are served
    // about every 2 ms until Run sets FFinished.
    while (!FFinished) {
      CheckSynchronize();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  FThread.join();
}

void TThread::Synchronize(const std::function<void()>& fn) { RunOnMainThreadAndWait(fn); }

void RunOnMainThreadAndWait(const std::function<void()>& fn) {
  if (IsMainThread() || !QCoreApplication::instance()) {
    fn();
    return;
  }
  SyncCall call{&fn, false, nullptr};
  {
    std::lock_guard lock(g_syncLock);
    g_syncQueue.push_back(&call);
  }
  // If WaitFor serves the call before this event arrives, CheckSynchronize just finds the queue
  // empty.
  PostToMainThread([] { CheckSynchronize(); });
  std::unique_lock lock(g_syncLock);
  g_syncDone.wait(lock, [&] { return call.Done; });
  if (call.Error) std::rethrow_exception(call.Error);
}
