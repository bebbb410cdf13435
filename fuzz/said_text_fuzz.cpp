// Reads arbitrary bytes as a message whose reasons are to be said in the
// program's language, as a reason carrying outside text (a database's
// constraint, a server's address) would arrive: it never crashes, keeps its
// lines, and an English program gets it unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/vcl/language.h"

namespace {

size_t Breaks(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += c == '\r' || c == '\n';
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string message(reinterpret_cast<const char*>(data), size);
  vcl::SetLanguage(vcl::TLanguage::kItalian);
  const std::string said = vcl::SaidText(message);
  if (Breaks(said) != Breaks(message)) abort();
  vcl::SetLanguage(vcl::TLanguage::kEnglish);
  if (vcl::SaidText(message) != message) abort();
  vcl::SetLanguage(vcl::TLanguage::kItalian);
  return 0;
}
