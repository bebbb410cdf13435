// Windows-1252 to and from UTF-8, and library paths as the OS names them.
#include "platform/text/text.h"

#include <cstdint>

namespace qarntext {
namespace {

// Code points of the bytes 0x80..0x9F; the rest of Windows-1252 is Latin-1.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char32_t ByteToCodePoint(unsigned char b) { return (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : b; }

int CodePointToByte(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == cp) return 0x80 + i;
  return -1;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (unsigned char b : text) AppendUtf8(out, ByteToCodePoint(b));
  return out;
}

namespace {

// Walks UTF-8 text character by character: each(byte, at, length) gets the
// Windows-1252 byte of the character at byte offset at (-1 when Windows-1252
// cannot hold it, or the sequence is malformed) and its length in bytes.
// A false from each ends the walk.
template <class Each>
void EachCp1252(std::string_view text, Each each) {
  size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0) {  // a stray continuation byte or an invalid lead byte
      if (!each(-1, i, size_t{1})) return;
      ++i;
      continue;
    }
    char32_t cp = extra == 0 ? b : (b & (0x3F >> extra));
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= text.size()) {
        ok = false;
        break;
      }
      unsigned char c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!ok) {
      if (!each(-1, i, size_t{1})) return;
      ++i;
      continue;
    }
    if (!each(CodePointToByte(cp), i, static_cast<size_t>(extra + 1))) return;
    i += extra + 1;
  }
}

}  // namespace

std::string Utf8ToCp1252(std::string_view text) {
  // Plain ASCII is the same in both: copied whole, the rest walked.
  size_t ascii = 0;
  while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80) ++ascii;
  std::string out(text.substr(0, ascii));
  if (ascii == text.size()) return out;
  out.reserve(text.size());
  EachCp1252(text.substr(ascii), [&](int byte, size_t, size_t) {
    out += byte < 0 ? '?' : static_cast<char>(byte);
    return true;
  });
  return out;
}

std::string_view FirstNotInCp1252(std::string_view text) {
  std::string_view found;
  EachCp1252(text, [&](int byte, size_t at, size_t length) {
    if (byte >= 0) return true;
    found = text.substr(at, length);
    return false;
  });
  return found;
}

std::string OsPath(std::string_view libraryPath) {
  std::string out = Cp1252ToUtf8(libraryPath);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

}  // namespace qarntext
