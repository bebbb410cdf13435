// The engine log: the archive's last messages, kept in memory and appended
// to the archive's log file, each cut to its start.
#include <algorithm>
#include <initializer_list>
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

// Whether word (upper case) stands at at in text, in any letter case.
bool WordAt(std::string_view text, size_t at, std::string_view word) {
  return at + word.size() <= text.size() &&
         qarnbase::AsciiEqualNoCase(text.data() + at, word.data(), static_cast<int>(word.size()));
}

// When the whole word (upper case) stands at at, after gaps, moves at past it
// and returns true; otherwise leaves at alone.
bool TakeWord(std::string_view text, size_t& at, std::string_view word) {
  size_t start = at;
  while (start < text.size() && IsGap(text[start])) ++start;
  const size_t end = start + word.size();
  if (!WordAt(text, start, word) || (end < text.size() && IsWordByte(text[end]))) return false;
  at = end;
  return true;
}

// The end of the first whole word ZSYSODBC outside single quotes, where a
// statement names the table; npos when it names it nowhere.
size_t EndOfOdbcTableName(std::string_view text) {
  constexpr std::string_view kTable = "ZSYSODBC";
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\'') {
      quoted = !quoted;
    } else if (!quoted && qarnbase::AsciiUpper(c) == 'Z' && WordAt(text, i, kTable) &&
               (i == 0 || !IsWordByte(text[i - 1]))) {
      const size_t end = i + kTable.size();
      if (end >= text.size() || !IsWordByte(text[end])) return end;
    }
  }
  return std::string_view::npos;
}

// Whether text holds word (upper case) in any letter case.
bool HoldsWord(std::string_view text, std::string_view word) {
  for (size_t i = 0; i + word.size() <= text.size(); ++i)
    if (WordAt(text, i, word)) return true;
  return false;
}

// What of a log line the redaction keeps: the first keep bytes, then
// marker; keep < 0 keeps the line as it is. Found in place, in at most one
// pass and without a copy: a failing statement may be megabytes long, and
// the log keeps only its start.
struct clsRedaction {
  long long keep = -1;
  const char* marker = "";
};

clsRedaction Redaction(const clsString& message) {
  const std::string_view whole(message.Data(), static_cast<size_t>(message.Length()));
  size_t first = 0;
  while (first < whole.size() && IsGap(whole[first])) ++first;
  if (first == whole.size()) return {};
  const std::string_view text = whole.substr(first);

  // "set option NAME=value": the value of a password option stays out.
  size_t at = 0;
  if (TakeWord(text, at, "SET") && TakeWord(text, at, "OPTION")) {
    const size_t equal = whole.find('=', first + at);
    const std::string_view name =
        whole.substr(first + at, equal == std::string_view::npos ? whole.npos : equal - first - at);
    if (!HoldsWord(name, "PASSWORD") || equal == std::string_view::npos) return {};
    return {static_cast<long long>(equal) + 1, kRedacted};
  }

  // A statement writing ZSYSODBC carries connection texts, passwords among
  // them: keep the statement up to the table name only. The engine picks a
  // statement's kind by its first letter and finds the table name wherever
  // it stands, so the words between are not trusted to be the usual ones.
  const char kind = qarnbase::AsciiUpper(text[0]);
  if (kind != 'I' && kind != 'U' && kind != 'D' && kind != 'R') return {};
  const size_t end = EndOfOdbcTableName(whole);
  if (end == std::string_view::npos) return {};
  return {static_cast<long long>(end), " ***"};
}

// The line made of pieces, cut after kLogLineBytes with "... (<length>
// bytes)": only the start of a long piece is copied.
clsString ShortLogLine(std::initializer_list<std::string_view> pieces) {
  size_t total = 0;
  for (const std::string_view piece : pieces) total += piece.size();
  const size_t most = static_cast<size_t>(clsArchivio::kLogLineBytes);
  clsString line;
  for (const std::string_view piece : pieces) {
    const size_t room = most - std::min(most, static_cast<size_t>(line.Length()));
    const size_t take = std::min(room, piece.size());
    if (take > 0) line.Append(piece.data(), static_cast<int>(take));
  }
  if (total <= most) return line;
  line.Append("... (");
  line.Append(clsString(std::to_string(total).c_str()));
  line.Append(" bytes)");
  return line;
}

// The message, redacted, as the pieces of its log line.
std::string_view Kept(const clsString& message, const clsRedaction& redaction) {
  const size_t length = static_cast<size_t>(message.Length());
  const size_t keep = redaction.keep < 0 ? length : std::min(length, static_cast<size_t>(redaction.keep));
  return std::string_view(message.Data(), keep);
}

}  // namespace

clsString RedactLogLine(const clsString& message) {
  const clsRedaction redaction = Redaction(message);
  if (redaction.keep < 0) return message;
  const std::string_view start = Kept(message, redaction);
  clsString kept;
  kept.Append(start.data(), static_cast<int>(start.size()));
  kept.Append(redaction.marker);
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
  // A failing statement may be megabytes long: its start tells which it
  // was, and neither the lines kept nor the file take the rest.
  const clsRedaction redaction = Redaction(message);
  KeepLogLine(ShortLogLine({Kept(message, redaction), redaction.marker}));
}

void clsArchivio::KeepLogLine(const clsString& line) {
  // The check comes before the append: at most 101 lines afterwards.
  if (logLines_.Count() >= kLogLines) logLines_.Delete(0, /*removeSlot=*/true);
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
  // The line "The statement failed (why): <sql redacted>", built from its
  // pieces: only the start of a long statement is copied. The line's own
  // first word is no statement's, so the log redacts nothing more of it.
  const clsRedaction redaction = Redaction(sql);
  clsString head("The statement failed");
  if (!why.IsEmpty() && redaction.keep < 0) head.Append(" (").Append(why).Append(")");
  head.Append(": ");
  const clsString line = ShortLogLine({std::string_view(head.Data(), static_cast<size_t>(head.Length())),
                                       Kept(sql, redaction), redaction.marker});
  KeepLogLine(line);
  lastFailure_ = line;
  ++failureCount_;
}

}  // namespace orvante
