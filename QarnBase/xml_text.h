// Text helpers shared by the XML, JSON and form-text readers. Internal to the
// base library: not part of qarnbase.h.
#pragma once

#include "QarnBase/string.h"

namespace qarnbase {

// Whole-text equality with letter case ignored: names, keywords and tags.
inline bool SameText(const clsString& a, const clsString& b) {
  return a.Length() == b.Length() && a.Compare(b) == 0;
}
inline bool SameText(const clsString& a, const char* b) { return SameText(a, clsString(b)); }

// A copy without leading and trailing blanks.
inline clsString Trimmed(const clsString& s) {
  clsString t(s);
  t.Trim(' ', true, false);
  return t;
}

}  // namespace qarnbase
