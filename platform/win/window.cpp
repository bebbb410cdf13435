// Window style words kept per window, for GetWindowLong and SetWindowLong.
#include "platform/win/window.h"

#include <map>
#include <mutex>
#include <utility>

namespace win {
namespace {

// Created at first use, so it is ready even for a call made while other static objects are being
// constructed.
std::mutex& Lock() {
  static std::mutex m;
  return m;
}
// Callers must hold Lock() for as long as they use the map or a reference into it.
std::map<std::pair<HWND, int>, int32_t>& Values() {
  static std::map<std::pair<HWND, int>, int32_t> v;
  return v;
}

}  // namespace

int32_t GetWindowLong(HWND window, int index) {
  if (!window) return 0;
  std::lock_guard<std::mutex> guard(Lock());
  auto it = Values().find({window, index});
  return it == Values().end() ? 0 : it->second;
}

int32_t SetWindowLong(HWND window, int index, int32_t value) {
  if (!window) return 0;
  std::lock_guard<std::mutex> guard(Lock());
  // A missing entry is created as 0, so the first write returns 0 as the previous value.
  int32_t& slot = Values()[{window, index}];
  return std::exchange(slot, value);
}

void ForgetWindow(HWND window) {
  std::lock_guard<std::mutex> guard(Lock());
  auto& v = Values();
  // Keys sort by window first and index second, so this range covers exactly the window's entries.
  v.erase(v.lower_bound({window, INT32_MIN}), v.upper_bound({window, INT32_MAX}));
}

}  // namespace win
