// The engine log: the archive's last messages, kept in memory and rewritten
// whole into "orvante_log.txt" at every message.
#include <string_view>

#include "QarnBase/ascii.h"
#include "QarnOrvante/archive/archive.h"

namespace orvante {

namespace {

constexpr const char* kLogFile = "orvante_log.txt";
constexpr const char* kRedacted = "***";

bool IsWordByte(char c) { return qarnbase::IsAsciiAlnum(c) || c == '_'; }

// When the whole word (upper case) stands at at, after blanks, moves at past
// it and returns true; otherwise leaves at alone.
bool TakeWord(std::string_view upper, size_t& at, std::string_view word) {
  size_t start = at;
  while (start < upper.size() && upper[start] == ' ') ++start;
  const size_t end = start + word.size();
  if (upper.substr(start, word.size()) != word || (end < upper.size() && IsWordByte(upper[end])))
    return false;
  at = end;
  return true;
}

}  // namespace

clsString RedactLogLine(const clsString& message) {
  const clsString upperText = message.Upper();
  const std::string_view upper(upperText.Data(), static_cast<size_t>(upperText.Length()));
  const size_t first = upper.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return message;
  const std::string_view text = upper.substr(first);

  // "set option NAME=value": the value of a password option stays out.
  constexpr std::string_view kSetOption = "SET OPTION ";
  if (text.starts_with(kSetOption)) {
    const size_t equal = upper.find('=', first + kSetOption.size());
    const std::string_view name =
        upper.substr(first + kSetOption.size(),
                     equal == std::string_view::npos ? upper.npos : equal - first - kSetOption.size());
    if (name.find("PASSWORD") != std::string_view::npos) {
      if (equal == std::string_view::npos) return message;
      clsString kept = message.Left(static_cast<int>(equal) + 1);
      kept.Append(kRedacted);
      return kept;
    }
    return message;
  }

  // A statement writing ZSYSODBC carries connection texts, passwords among
  // them: keep the statement up to the table name only.
  for (std::string_view verb : {"INSERT", "UPDATE", "DELETE", "REPLACE"}) {
    size_t at = 0;
    if (!TakeWord(text, at, verb)) continue;
    if (!TakeWord(text, at, "INTO")) TakeWord(text, at, "FROM");
    if (!TakeWord(text, at, "ZSYSODBC")) return message;
    clsString kept = message.Left(static_cast<int>(first + at));
    kept.Append(" ");
    kept.Append(kRedacted);
    return kept;
  }
  return message;
}

clsString clsArchivio::GetLogPath() const {
  if (logFolder_.IsEmpty()) return clsString(kLogFile);
  return clsString::CombinePath(logFolder_, clsString(kLogFile));
}

void clsArchivio::Log(const clsString& message) {
  // The check comes before the append: at most 101 lines afterwards.
  if (logLines_.Count() >= kLogLines) logLines_.Delete(0, /*removeSlot=*/true);
  logLines_.AddCopy(RedactLogLine(message));
  // A log that cannot be written loses nothing but the file.
  logLines_.SaveToFile(GetLogPath(), clsString("\r\n"), /*overwrite=*/true);
}

}  // namespace orvante
