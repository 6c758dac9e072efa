#include "production/BurnLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include <QString>

#include "platform/win/RunLog.h"

std::vector<TLogImp> g_LogSinks;

namespace {

std::mutex& SinksMutex() {
  static std::mutex mutex;
  return mutex;
}

// The Windows length prefix "I64" becomes glibc's "ll"; everything else passes unchanged.
std::string PosixFormat(const char* format) {
  std::string result;
  for (const char* p = format; *p; ++p) {
    result += *p;
    if (*p != '%') continue;
    ++p;
    while (*p && std::strchr("-+ #0123456789.*", *p)) result += *p++;
    if (std::strncmp(p, "I64", 3) == 0) {
      result += "ll";
      p += 3;
    }
    if (!*p) break;
    result += *p;
  }
  return result;
}

}  // namespace

bool SameLogSink(const TLogImp& a, const TLogImp& b) {
  return a.Callback == b.Callback && a.Channel == b.Channel;
}

void BurnLogAddSink(TLogCallback callback, int channel) {
  std::lock_guard lock(SinksMutex());
  TLogImp sink{callback, channel};
  for (const TLogImp& existing : g_LogSinks)
    if (SameLogSink(existing, sink)) return;
  g_LogSinks.push_back(sink);
}

void BurnLogClearSinks() {
  std::lock_guard lock(SinksMutex());
  g_LogSinks.clear();
}

void BurnLogDispatch(int channel, int level, char* text) {
  // The drive wrapper's trace has no window; a run's log keeps it, for the burn's full account.
  if (channel == 0 && text && RunLogOpen()) RunLogWrite(QString::fromLocal8Bit(text).trimmed());
  // Sinks are called outside the lock, on a copy, so a sink may log or re-register.
  std::vector<TLogImp> sinks;
  {
    std::lock_guard lock(SinksMutex());
    sinks = g_LogSinks;
  }
  for (const TLogImp& sink : sinks)
    if (sink.Channel == channel && sink.Callback) sink.Callback(level, text);
}

void BurnLogPrint(int channel, int level, const char* format, ...) {
  char buffer[4096];
  std::memset(buffer, 0, sizeof buffer);
  std::string posix = PosixFormat(format ? format : "");
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(buffer, sizeof buffer, posix.c_str(), arguments);
  va_end(arguments);
  BurnLogDispatch(channel, level, buffer);
}
