// Text helpers shared by the XML, JSON and form-text readers. Internal to the
// base library: not part of qarnbase.h.
#pragma once

#include <cstring>

#include "QarnBase/ascii.h"
#include "QarnBase/string.h"

namespace qarnbase {

// Whole-text equality with letter case ignored: names, keywords and tags.
inline bool SameText(const clsString& a, const clsString& b) {
  return a.Length() == b.Length() && a.Compare(b) == 0;
}
// The same against a keyword, without building a string for it.
inline bool SameText(const char* a, int n, const char* keyword) {
  return static_cast<size_t>(n) == std::strlen(keyword) && AsciiEqualNoCase(a, keyword, n);
}
inline bool SameText(const clsString& a, const char* keyword) {
  return SameText(a.c_str(), a.Length(), keyword);
}

// Appends text escaped with clsString::XmlEscape (both options off); a text
// without any of the five escaped bytes goes in as it is, without a copy.
inline void AppendEscaped(clsString& out, const clsString& text) {
  const char* d = text.c_str();
  for (int i = 0, n = text.Length(); i < n; ++i) {
    const char c = d[i];
    if (c == '&' || c == '\'' || c == '"' || c == '<' || c == '>') {
      out.Append(text.XmlEscape(/*enclose=*/false, /*numericReferences=*/false));
      return;
    }
  }
  out.Append(text);
}

// A copy without leading and trailing blanks.
inline clsString Trimmed(const clsString& s) {
  clsString t(s);
  t.Trim(' ', /*alsoRight=*/true, /*rightOnly=*/false);
  return t;
}

}  // namespace qarnbase
