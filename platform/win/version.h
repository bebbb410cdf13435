// The program's version information, fixed when the program is built (the
// stand-in for the version block of a Windows program file): one translation
// (language 0x0410, code page 1252) holding the usual string values.
//
// Thread-safe: the block is constant.
#pragma once

#include <string>
#include <string_view>

namespace win {

// The language and code page of the block's one translation.
constexpr unsigned kVersionLanguage = 0x0410, kVersionCodePage = 0x04E4;

// The string value name ("FileVersion", "ProductVersion", "ProductName",
// "CompanyName", "FileDescription", "InternalName", "LegalCopyright",
// "OriginalFilename") of the block, looked up by its translation path
// "\StringFileInfo\041004E4\<name>" (letter case of the path ignored). False
// when the path names no value.
bool VerQueryString(std::string_view path, std::string& value);

// "\VarFileInfo\Translation": the translations of the block.
bool VerQueryTranslation(unsigned& language, unsigned& codePage);

}  // namespace win
