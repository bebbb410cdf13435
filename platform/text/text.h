// The one place where the library's single-byte text (Windows-1252) meets the
// operating system's UTF-8: file-system paths, window titles, drawn text, the
// clipboard and terminal output convert here and nowhere else.
//
// All functions are pure and thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace qarntext {

// Windows-1252 bytes to UTF-8. The five bytes that Windows-1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same
// value, as Windows itself does, so every byte string survives a round trip.
// Appends one code point (below 0x110000) to out as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);
std::string Cp1252ToUtf8(std::string_view text);

// UTF-8 to Windows-1252. A character that Windows-1252 cannot hold, and any
// malformed UTF-8 sequence, becomes '?'.
std::string Utf8ToCp1252(std::string_view text);

// The first character of UTF-8 text that Windows-1252 cannot hold (or the
// first byte of a malformed sequence), as a view into text; empty when
// Utf8ToCp1252 would keep every character.
std::string_view FirstNotInCp1252(std::string_view text);

// Turns a library path (joined with '\', Windows-1252) into a path the
// operating system takes: every '\' becomes '/', the text becomes UTF-8.
// Every call that reaches the file system goes through this function.
std::string OsPath(std::string_view libraryPath);

}  // namespace qarntext
