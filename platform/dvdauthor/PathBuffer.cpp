/*
 * Copies a path as UTF-8 into a fixed buffer; 512 bytes hold 511 at most, counted after encoding.
 */
#include "platform/dvdauthor/PathBuffer.h"

#include <QByteArray>
#include <cstring>

bool CopyPathToBuffer(const QString& path, char* buffer, std::size_t size) {
  std::memset(buffer, 0, size);
  const QByteArray bytes = path.toUtf8();
  if (size == 0 || std::size_t(bytes.size()) >= size) return false;
  std::memcpy(buffer, bytes.constData(), std::size_t(bytes.size()));
  return true;
}
