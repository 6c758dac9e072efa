#pragma once
// The libraries take each path through a zero-filled fixed-size byte buffer. A path that does
// not fit with its terminating NUL is refused rather than cut: a cut path names another file.

#include <QString>
#include <cstddef>

// Copies path (UTF-8) into buffer[size], zero-filled; false (buffer all zero) when it does not fit.
bool CopyPathToBuffer(const QString& path, char* buffer, std::size_t size);

template <std::size_t N = 512>
struct TPathBuffer {
  char Text[N] = {};
  bool Fits = true;
  explicit TPathBuffer(const QString& path) : Fits(CopyPathToBuffer(path, Text, N)) {}
};
