#pragma once
// Window handles and posted messages: a handle is an opaque id; a message posted to it from any
// thread is delivered on the main thread to the receiver's message map, or dropped when the
// receiver is gone.

#include <cstdint>
#include <functional>
#include <map>

using HWND = std::uintptr_t;
using UINT = unsigned int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr WPARAM SC_SCREENSAVE = 0xF140;

struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

// Anything living on the main thread that has a handle and a message map.
class TMessageReceiver {
 public:
  using Handler = std::function<void(TMessage&)>;

  TMessageReceiver();
  virtual ~TMessageReceiver();
  TMessageReceiver(const TMessageReceiver&) = delete;
  TMessageReceiver& operator=(const TMessageReceiver&) = delete;

  HWND Handle() const { return FHandle; }

  // Adds or replaces the handler of one message number.
  void SetMessageHandler(UINT msg, Handler handler);

  // Dispatches through the message map; messages without a handler are ignored.
  virtual void WndProc(TMessage& message);

 private:
  HWND FHandle;
  std::map<UINT, Handler> FMessageMap;
};

// Queues a message for the window; false when no window has that handle (it is then dropped).
bool PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

// Delivers at once on the main thread; from a worker it waits until the main thread has run it.
// Answers 0 for a window that is gone.
LRESULT SendMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

bool IsWindow(HWND window);

// The application-wide hook that sees every posted message before its window does; a message it
// marks handled is not dispatched.
using TMessageHook = std::function<void(TMessage& message, bool& handled)>;
void SetApplicationMessageHook(TMessageHook hook);

// Runs fn on the main thread after the messages already queued.
void PostToMainThread(std::function<void()> fn);
bool IsMainThread();
