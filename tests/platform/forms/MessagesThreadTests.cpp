/*
 * Checks how window messages and TThread callbacks from worker threads reach the main thread. The
 * tests run on the main thread, which has to serve its queues itself: nothing posted arrives until
 * a pump helper or WaitFor gets to run. A recording window notes what was delivered and on which
 * thread, and a small worker thread does the same for its own steps. Most flags start with the
 * value that would fail the test, so a callback that did not run is noticed.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>

#include "platform/forms/Messages.h"
#include "platform/forms/Thread.h"

namespace {

// Serves the main thread's events until done() or a few seconds have passed.
template <class F>
bool PumpUntil(F done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Serves the calls that workers hand over through Synchronize, in addition to the Qt events
    // above.
    CheckSynchronize();
  }
  // Asks once more, so a condition met in the last round before the time limit still counts.
  return done();
}

// Runs for the full time whatever happens, which suits tests that something does not arrive.
// Unlike PumpUntil it serves Qt events alone and makes no CheckSynchronize call.
void Pump(int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

constexpr UINT WM_TEST = WM_USER + 7;

// Counts and keeps the last WM_TEST message. The handler holds a pointer to this object, so a
// Recorder must stay where it was built. The result 77 is what a SendMessage caller gets back.
struct Recorder : TMessageReceiver {
  Recorder() {
    SetMessageHandler(WM_TEST, [this](TMessage& m) {
      Calls++;
      OnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
      WParam = m.WParam;
      LParam = m.LParam;
      m.Result = 77;
    });
  }
  int Calls = 0;
  bool OnMainThread = false;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
};

// The worker is joined before anything is checked, so the message is certainly queued while Calls
// is still 0. The negative LParam shows that its sign survives the queue.
TEST(Messages, PostedFromAWorkerArrivesOnTheMainThread) {
  Recorder window;
  bool posted = false;
  std::thread worker([&] { posted = PostMessage(window.Handle(), WM_TEST, 5, -6); });
  worker.join();
  ASSERT_TRUE(posted);
  EXPECT_EQ(window.Calls, 0);  // not before the main thread serves its queue
  ASSERT_TRUE(PumpUntil([&] { return window.Calls == 1; }));
  EXPECT_TRUE(window.OnMainThread);
  EXPECT_EQ(window.WParam, 5u);
  EXPECT_EQ(window.LParam, -6);
}

TEST(Messages, MessageToADestroyedWindowIsDropped) {
  auto window = std::make_unique<Recorder>();
  const HWND handle = window->Handle();
  int calls = 0;
  // Replaces the recording handler by one that counts in a local variable, because the window's
  // own counter is gone after the reset.
  window->SetMessageHandler(WM_TEST, [&](TMessage&) { calls++; });
  ASSERT_TRUE(PostMessage(handle, WM_TEST, 0, 0));
  window.reset();  // gone while the message waits in the queue
  Pump(50);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(IsWindow(handle));
  EXPECT_FALSE(PostMessage(handle, WM_TEST, 0, 0));
  // A new window never gets the old handle.
  Recorder other;
  EXPECT_NE(other.Handle(), handle);
}

TEST(Messages, SendFromAWorkerRunsOnTheMainThreadAndAnswers) {
  Recorder window;
  std::atomic<LRESULT> answer{0};
  std::atomic<bool> done{false};
  // SendMessage holds the worker until the main thread has run the handler. The main thread must
  // therefore pump before it joins; joining first would leave each waiting for the other. The
  // answer is stored before done is set, so it is complete once the pump ends.
  std::thread worker([&] {
    answer = SendMessage(window.Handle(), WM_TEST, 1, 2);
    done = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(answer.load(), 77);
  EXPECT_TRUE(window.OnMainThread);
}

TEST(Messages, HookMarksMessagesHandled) {
  Recorder window;
  // The hook is asked before the window. It claims the message with WParam 1, which then never
  // reaches the handler, and lets the one with WParam 2 through.
  SetApplicationMessageHook([](TMessage& m, bool& handled) { handled = m.WParam == 1; });
  PostMessage(window.Handle(), WM_TEST, 1, 0);
  PostMessage(window.Handle(), WM_TEST, 2, 0);
  ASSERT_TRUE(PumpUntil([&] { return window.Calls == 1; }));
  Pump(20);
  // The hook belongs to the whole application and would swallow messages of later tests if it
  // stayed.
  SetApplicationMessageHook(nullptr);
  EXPECT_EQ(window.Calls, 1);
  EXPECT_EQ(window.WParam, 2u);
}

// Records on which thread its steps run. ExecuteOnMain starts as true, so only an Execute that ran
// off the main thread can clear it. The deleted flag is owned by the caller and must outlive the
// thread.
class Worker : public TThread {
 public:
  explicit Worker(bool* deleted = nullptr) : TThread(true), FDeleted(deleted) {}
  ~Worker() override {
    if (FDeleted) *FDeleted = true;
  }
  bool SyncOnMain = false;
  bool ExecuteOnMain = true;
  bool Throw = false;

 protected:
  void Execute() override {
    ExecuteOnMain = IsMainThread();
    Synchronize([this] { SyncOnMain = IsMainThread(); });
    if (Throw) throw std::runtime_error("boom");
  }

 private:
  bool* FDeleted;
};

TEST(Thread, SynchronizeAndOnTerminateRunOnTheMainThread) {
  Worker worker;
  bool terminated = false, terminateOnMain = false;
  worker.OnTerminate = [&](TThread* sender) {
    terminated = sender == &worker;
    terminateOnMain = IsMainThread();
  };
  worker.Start();
  ASSERT_TRUE(PumpUntil([&] { return terminated; }));
  EXPECT_FALSE(worker.ExecuteOnMain);
  EXPECT_TRUE(worker.SyncOnMain);
  EXPECT_TRUE(terminateOnMain);
  EXPECT_TRUE(worker.Finished());
}

TEST(Thread, FreeOnTerminateDeletesAfterOnTerminate) {
  bool deleted = false, deletedBeforeTerminate = true;
  // Created with new because the thread deletes itself; the pointer must not be used once the flag
  // is set.
  auto* worker = new Worker(&deleted);
  worker->FreeOnTerminate = true;
  worker->OnTerminate = [&](TThread*) { deletedBeforeTerminate = deleted; };
  worker->Start();
  ASSERT_TRUE(PumpUntil([&] { return deleted; }));
  EXPECT_FALSE(deletedBeforeTerminate);
}

TEST(Thread, WaitForServesSynchronizeOnTheMainThread) {
  Worker worker;
  worker.Start();
  worker.WaitFor();  // would hang if the worker's Synchronize were not served here
  EXPECT_TRUE(worker.SyncOnMain);
  EXPECT_TRUE(worker.Finished());
}

TEST(Thread, WaitForServesAWorkersSendMessage) {
  Recorder window;
  struct Sender : TThread {
    HWND Target = 0;
    LRESULT Answer = 0;
    void Execute() override { Answer = SendMessage(Target, WM_TEST, 3, 4); }
  } sender;
  sender.Target = window.Handle();
  sender.Start();
  sender.WaitFor();  // would hang if a worker's SendMessage waited on the Qt event loop
  EXPECT_EQ(sender.Answer, 77);
  EXPECT_TRUE(window.OnMainThread);
}

TEST(Thread, AnExceptionInExecuteIsKeptNotThrown) {
  Worker worker;
  worker.Throw = true;
  worker.Start();
  worker.WaitFor();
  ASSERT_TRUE(worker.FatalException());
  EXPECT_THROW(std::rethrow_exception(worker.FatalException()), std::runtime_error);
}

TEST(Thread, OnTerminateOfADeletedThreadIsDropped) {
  int terminated = 0;
  {
    Worker worker;
    worker.OnTerminate = [&](TThread*) { terminated++; };
    worker.Start();
    worker.WaitFor();
  }  // deleted before the main thread served the termination
  // Gives a leftover OnTerminate call time to arrive and be counted.
  Pump(50);
  EXPECT_EQ(terminated, 0);
}

// A free-on-terminate thread still running when the application ends (a stopped job that has not
// noticed yet) is stopped and freed with it, not left running on freed objects.
TEST(ThreadDeathTest, TheApplicationsEndStopsAndFreesRunningFreeOnTerminateThreads) {
  // The threadsafe style starts the test program anew for the child process, so no threads or
  // locks of this process are carried into it by a plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static std::atomic<bool> freedAfterStop{false};
        struct Looper : TThread {
          std::atomic<bool> Stopped{false};
          // Stops and waits before the members go, since Execute still writes to Stopped. If the
          // object is never deleted, the flag stays false and the child exits with 3.
          ~Looper() override {
            Terminate();
            WaitFor();
            freedAfterStop = Stopped.load();
          }
          void Execute() override {
            while (!Terminated()) Sleep(5);
            Stopped = true;
          }
        };
        auto* looper = new Looper;
        looper->FreeOnTerminate = true;
        looper->Start();
        QCoreApplication::instance()->~QCoreApplication();
        std::_Exit(freedAfterStop ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
