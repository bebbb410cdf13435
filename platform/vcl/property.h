// SetProperty: the setter of a published property in one call.
//
// A property setter does nothing when the value is the one it holds, and
// otherwise stores it and tells what depends on it (a repaint, a Changed
// notice, a new layout). SetProperty is that rule:
//
//   void TPen::SetColor(TColor c) { SetProperty(color_, c, [this] { Changed(); }); }
#pragma once

#include <utility>

namespace vcl {

// Stores value in field and calls changed, unless value already equals
// field (compared as given, before any conversion to the field's type).
// Returns whether it changed.
template <class T, class U, class Changed>
bool SetProperty(T& field, const U& value, Changed&& changed) {
  if (value == field) return false;
  field = value;
  std::forward<Changed>(changed)();
  return true;
}

}  // namespace vcl
