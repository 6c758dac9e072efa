#pragma once
// The burner message log: the drive wrapper's messages fan out to the sinks of their channel.
// Channels: 0 developer trace, 1 user lines. Levels: 0 information, 2 warning, 3 error.

#include <vector>

using TLogCallback = void (*)(int level, char* text);

struct TLogImp {
  TLogCallback Callback;
  int Channel;
};

// In registration order. Change it only through the functions below: they guard it, because a
// device arriving during a burn re-registers the sinks while the burn thread logs.
extern std::vector<TLogImp> g_LogSinks;

void BurnLogAddSink(TLogCallback callback, int channel);
void BurnLogClearSinks();
// printf rules into a 4096-byte buffer (longer texts are cut at 4095 characters); "%I64d" is a
// signed 64-bit integer as in the Windows C library.
void BurnLogPrint(int channel, int level, const char* format, ...);
void BurnLogDispatch(int channel, int level, char* text);
bool SameLogSink(const TLogImp& a, const TLogImp& b);
