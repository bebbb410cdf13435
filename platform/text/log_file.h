// Log files that only grow by appended lines, within a size bound.
//
// A line is appended with one write to a file opened for appending, so that
// several writers (the server and its archive) share one log without
// rewriting it, and a line is never torn by another's. The log is made
// private when it is first made (it may quote statements). A line that would
// take the file past its bound first moves the file to "<path>.1" (an
// earlier ".1" goes), so a log and its one older part take at most twice the
// bound. Lines are flushed to the system, not synced one by one: the file is
// synced only when it is rotated.
//
// Paths are OS paths (UTF-8, '/').
#pragma once

#include <string>
#include <string_view>

namespace qarntext {

// The suffix of the older part of a rotated log.
inline constexpr const char* kRotatedLogSuffix = ".1";

// Appends line (its end included by the caller) to the log at path. limit:
// the most bytes the log may hold (0: no bound); a longer line alone still
// goes into a fresh log. False (errno set) when the line could not be
// written; the log then loses the line, nothing else.
bool AppendLogLine(const std::string& path, std::string_view line, long long limit);

}  // namespace qarntext
