// The text of a file, in whatever encoding it came, as the library's
// Windows-1252: the byte-order mark at its start names the encoding (UTF-16
// little- or big-endian, UTF-8); without one, bytes that are well-formed
// UTF-8 are taken as UTF-8 and any other bytes as Windows-1252 already.
//
// What cannot come through is counted and pointed at, never dropped without
// a word: a character Windows-1252 cannot hold becomes '?', and a sequence
// that is not of the encoding its mark names is malformed.
//
// Pure and thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qarntext {

struct tagFileText {
  std::string text;           // Windows-1252
  const char* encoding = "";  // "UTF-16LE", "UTF-16BE", "UTF-8" or "Windows-1252"
  // Characters that Windows-1252 cannot hold (each a '?' in text), the
  // first of them in UTF-8 and its offset in text.
  size_t lost = 0;
  std::string firstLost;
  size_t firstLostAt = 0;
  // A sequence not of the encoding the mark named (an odd last byte, a lone
  // surrogate, malformed UTF-8): its byte offset in the file; npos when none.
  // text is then empty.
  size_t malformedAt = std::string::npos;
};

tagFileText FileTextToCp1252(std::string_view bytes);

}  // namespace qarntext
