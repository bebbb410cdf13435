// Text that another program put on the clipboard, as UTF-8 bytes of any
// shape: it must become the library's Windows-1252 without a crash, never
// longer than it came, and a second pass through both conversions must
// change nothing; the library's own bytes must survive the way out and back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string pasted = qarntext::Utf8ToCp1252(bytes);
  if (pasted.size() > size) __builtin_trap();
  if (qarntext::Utf8ToCp1252(qarntext::Cp1252ToUtf8(pasted)) != pasted) __builtin_trap();
  if (qarntext::Utf8ToCp1252(qarntext::Cp1252ToUtf8(bytes)) != bytes) __builtin_trap();
  return 0;
}
