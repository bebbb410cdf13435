// The engine log: the archive's last messages, kept in memory and appended
// to the archive's log file, each cut to its start.
#include <string>
#include <string_view>

#include "QarnBase/ascii.h"
#include "QarnOrvante/archive/archive.h"
#include "platform/text/log_file.h"
#include "platform/text/text.h"

namespace orvante {

namespace {

constexpr const char* kLogFile = "orvante_log.txt";
constexpr const char* kRedacted = "***";

bool IsWordByte(char c) { return qarnbase::IsAsciiAlnum(c) || c == '_'; }

// Blanks, tabs, line breaks and every other control byte part words alike:
// the statement clean-up turns line breaks into blanks, so a statement split
// over lines still runs, and its words must still be recognised here.
bool IsGap(char c) { return static_cast<unsigned char>(c) <= ' '; }

// When the whole word (upper case) stands at at, after gaps, moves at past it
// and returns true; otherwise leaves at alone.
bool TakeWord(std::string_view upper, size_t& at, std::string_view word) {
  size_t start = at;
  while (start < upper.size() && IsGap(upper[start])) ++start;
  const size_t end = start + word.size();
  if (upper.substr(start, word.size()) != word || (end < upper.size() && IsWordByte(upper[end])))
    return false;
  at = end;
  return true;
}

// The end of the first whole word ZSYSODBC outside single quotes, where a
// statement names the table; npos when it names it nowhere.
size_t EndOfOdbcTableName(std::string_view upper) {
  constexpr std::string_view kTable = "ZSYSODBC";
  bool quoted = false;
  for (size_t i = 0; i < upper.size(); ++i) {
    const char c = upper[i];
    if (c == '\'') {
      quoted = !quoted;
    } else if (!quoted && upper.substr(i, kTable.size()) == kTable && (i == 0 || !IsWordByte(upper[i - 1]))) {
      const size_t end = i + kTable.size();
      if (end >= upper.size() || !IsWordByte(upper[end])) return end;
    }
  }
  return std::string_view::npos;
}

clsString ShortLogLine(const clsString& message) {
  if (message.Length() <= clsArchivio::kLogLineBytes) return message;
  clsString line = message.Left(clsArchivio::kLogLineBytes);
  line.Append("... (");
  line.Append(clsString().SetInt(message.Length()));
  line.Append(" bytes)");
  return line;
}

}  // namespace

clsString RedactLogLine(const clsString& message) {
  const clsString upperText = message.Upper();
  const std::string_view upper(upperText.Data(), static_cast<size_t>(upperText.Length()));
  size_t first = 0;
  while (first < upper.size() && IsGap(upper[first])) ++first;
  if (first == upper.size()) return message;
  const std::string_view text = upper.substr(first);

  // "set option NAME=value": the value of a password option stays out.
  size_t at = 0;
  if (TakeWord(text, at, "SET") && TakeWord(text, at, "OPTION")) {
    const size_t equal = upper.find('=', first + at);
    const std::string_view name =
        upper.substr(first + at, equal == std::string_view::npos ? upper.npos : equal - first - at);
    if (name.find("PASSWORD") != std::string_view::npos) {
      if (equal == std::string_view::npos) return message;
      clsString kept = message.Left(static_cast<int>(equal) + 1);
      kept.Append(kRedacted);
      return kept;
    }
    return message;
  }

  // A statement writing ZSYSODBC carries connection texts, passwords among
  // them: keep the statement up to the table name only. The engine picks a
  // statement's kind by its first letter and finds the table name wherever
  // it stands, so the words between are not trusted to be the usual ones.
  const char kind = text[0];
  if (kind != 'I' && kind != 'U' && kind != 'D' && kind != 'R') return message;
  const size_t end = EndOfOdbcTableName(upper);
  if (end == std::string_view::npos) return message;
  clsString kept = message.Left(static_cast<int>(end));
  kept.Append(" ");
  kept.Append(kRedacted);
  return kept;
}

clsString clsArchivio::GetLogPath() const {
  if (!logFile_.IsEmpty()) return logFile_;
  if (!logFolder_.IsEmpty()) return clsString::CombinePath(logFolder_, clsString(kLogFile));
  // Beside the archive; an archive without a file keeps its lines in memory.
  if (filePath_.IsEmpty()) return clsString();
  // A library path, as the archive's own: Log turns it into the system's.
  clsString folder = filePath_.ExtractFilePath('/');
  if (folder.IsEmpty() && filePath_[0] != '/' && filePath_[0] != '\\') folder = clsString(".");
  folder.Append("/");
  folder.Append(kLogFile);
  return folder;
}

void clsArchivio::Log(const clsString& message) {
  // The check comes before the append: at most 101 lines afterwards.
  if (logLines_.Count() >= kLogLines) logLines_.Delete(0, /*removeSlot=*/true);
  // A failing statement may be megabytes long: its start tells which it
  // was, and neither the lines kept nor the file take the rest.
  const clsString line = ShortLogLine(RedactLogLine(message));
  logLines_.AddCopy(line);
  // A log that cannot be written loses the line, nothing else.
  const clsString path = GetLogPath();
  if (path.IsEmpty()) return;
  std::string text(line.Data(), static_cast<size_t>(line.Length()));
  text += "\r\n";
  qarntext::AppendLogLine(qarntext::OsPath(path.c_str()), text, logLimit_);
}

void clsArchivio::Fail(const clsString& line) {
  Log(line);
  lastFailure_ = logLines_.Count() > 0 ? logLines_.GetValue(logLines_.Count() - 1) : line;
  ++failureCount_;
}

void clsArchivio::LogFailure(const clsString& sql, const clsString& why) {
  const clsString shown = RedactLogLine(sql);
  clsString line("The statement failed");
  if (!why.IsEmpty() && shown.Compare(sql) == 0) line.Append(" (").Append(why).Append(")");
  line.Append(": ").Append(shown);
  Fail(line);
}

}  // namespace orvante
