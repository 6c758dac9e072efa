/*
 * Hands out message numbers from one mutex-guarded map that never shrinks, so its size yields the
 * next number.
 */
#include "platform/win/RegisteredMessage.h"

#include <map>
#include <mutex>
#include <string>

UINT RegisterWindowMessage(const char* name) {
  if (!name || !*name) return 0;
  static std::mutex lock;
  static std::map<std::string, UINT> numbers;
  std::lock_guard guard(lock);
  auto [it, added] = numbers.try_emplace(name, UINT(0xC000 + numbers.size()));
  return it->second;
}
