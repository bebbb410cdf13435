// The sorted table of the built-in function names of the formula language, searched by name.
#include "QarnOrvante/formula/functions.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "QarnBase/ascii.h"

namespace orvante {

namespace {

// Sorted once at compile time: every parser (one per session) shares it.
constexpr std::array<clsFunctionName, kFunctionCount> MakeSorted() {
  std::array<clsFunctionName, kFunctionCount> names{{
#define QARN_FUNCTION_ENTRY(name, code) {#name, code},
      QARN_FORMULA_FUNCTIONS(QARN_FUNCTION_ENTRY)
#undef QARN_FUNCTION_ENTRY
  }};
  std::sort(names.begin(), names.end(), [](const clsFunctionName& a, const clsFunctionName& b) {
    return std::string_view(a.Name) < std::string_view(b.Name);
  });
  return names;
}

constexpr std::array<clsFunctionName, kFunctionCount> kSorted = MakeSorted();

// Names are upper-case letters and digits: folding the other side to upper
// case makes the byte order the case-insensitive order.
int CompareFolded(const char* upper, const char* name) {
  for (;; ++upper, ++name) {
    const unsigned char a = static_cast<unsigned char>(*upper);
    const unsigned char b = static_cast<unsigned char>(qarnbase::AsciiUpper(*name));
    if (a != b || a == 0) return a < b ? -1 : (a > b ? 1 : 0);
  }
}

}  // namespace

const clsFunctionName* SortedFunctionNames() { return kSorted.data(); }

int32_t FindFunctionCode(const char* name) {
  if (!name) return -1;
  int low = 0;
  int high = kFunctionCount - 1;
  while (low <= high) {
    const int middle = low + (high - low) / 2;
    const int c = CompareFolded(kSorted[middle].Name, name);
    if (c == 0) return kSorted[middle].Code;
    if (c < 0)
      low = middle + 1;
    else
      high = middle - 1;
  }
  return -1;
}

}  // namespace orvante
