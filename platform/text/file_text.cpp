// A file's text, by its byte-order mark, as Windows-1252.
#include "platform/text/file_text.h"

#include <string>

#include "platform/text/text.h"

namespace qarntext {
namespace {

// UTF-16 as UTF-8; false with the offset in units of the first unit that
// cannot be read.
bool Utf16ToUtf8(std::string_view units, bool bigEndian, std::string& out, size_t& badAt) {
  // Each two-byte unit becomes at most three UTF-8 bytes, and a surrogate pair four from two
  // units, so this bound is enough for the whole output.
  out.reserve(units.size() / 2 * 3);
  // Reads bytes i and i + 1 without a bounds check; the loop makes sure both exist before each
  // call.
  auto unit = [&](size_t i) {
    const auto a = static_cast<unsigned char>(units[i]), b = static_cast<unsigned char>(units[i + 1]);
    return static_cast<char32_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
  };
  for (size_t i = 0; i < units.size(); i += 2) {
    if (i + 1 >= units.size()) {
      badAt = i;
      return false;
    }
    char32_t cp = unit(i);
    // A high surrogate at the very end has no partner to read, so cp stays as it is and the range
    // check below refuses it.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 3 < units.size()) {
      const char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    if (cp >= 0xD800 && cp < 0xE000) {
      badAt = i;
      return false;
    }
    AppendUtf8(out, cp);
  }
  return true;
}

// Well-formed UTF-8 text to Windows-1252, counting what it cannot hold.
void Utf8Into(std::string_view utf8, tagFileText& result) {
  result.text.reserve(utf8.size());
  while (!utf8.empty()) {
    // lost must point into utf8 itself, since its offset is found by subtracting pointers.
    const std::string_view lost = FirstNotInCp1252(utf8);
    const size_t at = lost.empty() ? utf8.size() : static_cast<size_t>(lost.data() - utf8.data());
    result.text += Utf8ToCp1252(utf8.substr(0, at));
    if (lost.empty()) break;
    if (result.lost++ == 0) {
      result.firstLost = std::string(lost);
      // Taken before the '?' is appended, so it is the offset of that '?': with one unmappable
      // character between "a" and "b", text is "a?b" and firstLostAt is 1.
      result.firstLostAt = result.text.size();
    }
    result.text += '?';
    utf8.remove_prefix(at + lost.size());
  }
}

// Whether text is well-formed UTF-8 (shortest forms, no surrogates, at most
// U+10FFFF); the offset of the first byte that is not in badAt.
bool IsUtf8(std::string_view text, size_t& badAt) {
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    int extra;
    // least is the smallest code point that needs this length; C0 80 decodes to 0, below 0x80, and
    // is refused as overlong.
    char32_t cp, least;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1, cp = b & 0x1F, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2, cp = b & 0x0F, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3, cp = b & 0x07, least = 0x10000;
    } else {
      badAt = i;
      return false;
    }
    // i + extra is the index of the last continuation byte: E2 82 alone has size 2 and needs index
    // 2, so it is cut short.
    if (i + static_cast<size_t>(extra) >= text.size()) {
      badAt = i;
      return false;
    }
    for (int k = 1; k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) {
        badAt = i;
        return false;
      }
      // E2 82 AC builds up as 0x2, 0x82, 0x20AC.
      cp = cp << 6 | (c & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) {
      badAt = i;
      return false;
    }
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

}  // namespace

tagFileText FileTextToCp1252(std::string_view bytes) {
  tagFileText result;
  // substr stops at the end of bytes, so a file shorter than the mark simply does not match.
  auto begins = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
  if (begins("\xFF\xFE") || begins("\xFE\xFF")) {
    const bool bigEndian = begins("\xFE\xFF");
    result.encoding = bigEndian ? "UTF-16BE" : "UTF-16LE";
    std::string utf8;
    size_t badAt = 0;
    if (!Utf16ToUtf8(bytes.substr(2), bigEndian, utf8, badAt)) {
      // badAt counts from after the two-byte mark, which is added back to give an offset in the
      // file.
      result.malformedAt = 2 + badAt;
      return result;
    }
    Utf8Into(utf8, result);
    return result;
  }
  const bool marked = begins("\xEF\xBB\xBF");
  if (marked) bytes.remove_prefix(3);
  size_t badAt = 0;
  // Plain ASCII and an empty file pass too, so they are reported as UTF-8.
  if (IsUtf8(bytes, badAt)) {
    result.encoding = "UTF-8";
    Utf8Into(bytes, result);
  } else if (marked) {
    result.encoding = "UTF-8";
    result.malformedAt = 3 + badAt;
  } else {
    // Without a mark nothing promised UTF-8, so a failed check is no error and the bytes are kept
    // unchanged.
    result.encoding = "Windows-1252";
    result.text = std::string(bytes);
  }
  return result;
}

}  // namespace qarntext
