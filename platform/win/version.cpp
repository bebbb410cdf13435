// The program's version information, fixed when the program is built.
#include "platform/win/version.h"

#include <cstdio>

#ifndef QARN_FILE_VERSION
// Used when the build defines no version; it keeps the four-part form that the version test counts
// dots in.
#define QARN_FILE_VERSION "0.0.0.0"
#endif
#ifndef QARN_PRODUCT_NAME
#define QARN_PRODUCT_NAME "Qarn"
#endif

namespace win {
namespace {

struct Entry {
  const char* name;
  const char* value;
};

constexpr Entry kStrings[] = {
    {"CompanyName", "Qarn"},
    {"FileDescription", "Kestro"},
    {"FileVersion", QARN_FILE_VERSION},
    {"InternalName", "Kestro"},
    {"LegalCopyright", "Qarn"},
    {"OriginalFilename", "kestro"},
    {"ProductName", QARN_PRODUCT_NAME},
    {"ProductVersion", QARN_FILE_VERSION},
};

// Folds only the ASCII letters, so the result does not depend on the locale and other bytes must
// be equal as they are.
bool EqualFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool VerQueryTranslation(unsigned& language, unsigned& codePage) {
  language = kVersionLanguage;
  codePage = kVersionCodePage;
  return true;
}

bool VerQueryString(std::string_view path, std::string& value) {
  char prefix[40];
  // %04X pads with zeros, so 0x04E4 becomes "04E4"; the prefix is 25 characters long and fits the
  // buffer.
  std::snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%04X%04X\\", kVersionLanguage, kVersionCodePage);
  std::string_view p(prefix);
  // A path no longer than the prefix has no name after it and is refused here. On every false
  // return value keeps what it held.
  if (path.size() <= p.size() || !EqualFolded(path.substr(0, p.size()), p)) return false;
  std::string_view name = path.substr(p.size());
  for (const Entry& e : kStrings)
    if (EqualFolded(name, e.name)) {
      value = e.value;
      return true;
    }
  return false;
}

}  // namespace win
