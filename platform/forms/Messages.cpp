/*
 * Maps opaque handles to live receivers and carries messages to them. A receiver registers itself
 * when constructed and unregisters when destroyed, so a handle is looked up afresh at each
 * delivery. Posted messages travel as events to one dispatcher object, pass the hook and then
 * reach WndProc; sent messages go to WndProc directly, without the hook. The registry and the hook
 * have separate locks, and neither is held while a hook or a handler runs.
 */
#include "platform/forms/Messages.h"

#include "platform/forms/Thread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <atomic>
#include <mutex>
#include <unordered_map>

namespace {

std::mutex g_registryLock;
std::unordered_map<HWND, TMessageReceiver*> g_receivers;
// Handles count up from 0x1000 and are not handed out again, so a stale handle finds nothing
// rather than a newer receiver.
std::atomic<HWND> g_nextHandle{0x1000};

std::mutex g_hookLock;
TMessageHook g_hook;

TMessageReceiver* Lookup(HWND window) {
  std::lock_guard lock(g_registryLock);
  auto it = g_receivers.find(window);
  return it == g_receivers.end() ? nullptr : it->second;
}

void Deliver(HWND window, TMessage& message) {
  // Receivers are destroyed on the main thread only, so one found here stays alive while it runs.
  TMessageReceiver* receiver = Lookup(window);
  if (!receiver) return;
  bool handled = false;
  TMessageHook hook;
  {
    // The hook is copied out so that it runs unlocked and may itself call
    // SetApplicationMessageHook without a deadlock.
    std::lock_guard lock(g_hookLock);
    hook = g_hook;
  }
  if (hook) hook(message, handled);
  if (!handled) receiver->WndProc(message);
}

class CallEvent : public QEvent {
 public:
  explicit CallEvent(std::function<void()> fn) : QEvent(QEvent::User), Fn(std::move(fn)) {}
  std::function<void()> Fn;
};

class Dispatcher : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) {
      static_cast<CallEvent*>(e)->Fn();
      return true;
    }
    return QObject::event(e);
  }
};

Dispatcher* MainDispatcher() {
  static Dispatcher* dispatcher = [] {
    auto* d = new Dispatcher;
    if (auto* app = QCoreApplication::instance()) d->moveToThread(app->thread());
    return d;
  }();
  return dispatcher;
}

}  // namespace

TMessageReceiver::TMessageReceiver() : FHandle(g_nextHandle.fetch_add(1)) {
  // The dispatcher is made here, on the main thread: one first made by a worker's post was not
  // always served by the main thread's event loop.
  if (IsMainThread()) MainDispatcher();
  std::lock_guard lock(g_registryLock);
  g_receivers[FHandle] = this;
}

TMessageReceiver::~TMessageReceiver() {
  std::lock_guard lock(g_registryLock);
  g_receivers.erase(FHandle);
}

void TMessageReceiver::SetMessageHandler(UINT msg, Handler handler) { FMessageMap[msg] = std::move(handler); }

void TMessageReceiver::WndProc(TMessage& message) {
  auto it = FMessageMap.find(message.Msg);
  if (it != FMessageMap.end() && it->second) it->second(message);
}

bool IsMainThread() {
  auto* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

void PostToMainThread(std::function<void()> fn) {
  // Without an application object there is no event loop to run fn, so it is dropped uncalled.
  if (!QCoreApplication::instance()) return;
  QCoreApplication::postEvent(MainDispatcher(), new CallEvent(std::move(fn)));
}

bool IsWindow(HWND window) { return Lookup(window) != nullptr; }

bool PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!QCoreApplication::instance() || !IsWindow(window)) return false;
  // Only the handle is captured, not the receiver, which may be destroyed before delivery; Deliver
  // then drops the message although true was returned here.
  PostToMainThread([window, msg, wParam, lParam] {
    TMessage message{msg, wParam, lParam, 0};
    Deliver(window, message);
  });
  return true;
}

LRESULT SendMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  TMessage message{msg, wParam, lParam, 0};
  if (IsMainThread()) {
    if (TMessageReceiver* receiver = Lookup(window)) receiver->WndProc(message);
    return message.Result;
  }
  // Capturing by reference works because this call blocks until the lambda has run, so Result is
  // filled in before it is read.
  RunOnMainThreadAndWait([&] {
    if (TMessageReceiver* receiver = Lookup(window)) receiver->WndProc(message);
  });
  return message.Result;
}

void SetApplicationMessageHook(TMessageHook hook) {
  std::lock_guard lock(g_hookLock);
  g_hook = std::move(hook);
}
