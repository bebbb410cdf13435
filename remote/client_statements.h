// The statements of a client line (`orvante-server --connect`): parted at
// each ';' outside quotes, run one after the other on an archive component,
// and the rows of each select written as tab-separated text.
//
// A result is read in batches (SqlGetRows), each written and flushed as it
// arrives, so that a remote select of a million rows costs a few hundred
// requests rather than several per row, and neither side ever holds the
// whole result as text. The same code runs on a local archive component, so
// a local and a remote select write the same bytes.
//
// Not thread-safe: it works through the component, which one thread uses.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

class TOrvanteArchive;

namespace qsockets {

// The statements of line, parted at each ';' outside quotes, each without
// the blanks and line breaks around it; blank ones are left out. With
// firstLines, the line (from 1) on which each statement begins.
std::vector<std::string> SplitStatements(const std::string& line, std::vector<int>* firstLines = nullptr);

// Where a statement that failed holds the start of another: the line, from
// 0 within the statement, that begins (outside quotes and brackets) with
// select, insert, update or delete; -1 when none does. A file of one
// statement a line without ';' is one long statement to the archive, which
// fails on the second; this tells the person where the ';' is missing.
int LineOfAnotherStatement(const std::string& statement);

struct clsStatementOutput {
  // Rows asked for in each batch (the server may give fewer: a batch also
  // ends at the engine's byte bound).
  static constexpr int kDefaultBatchRows = 5000;
  int BatchRows = kDefaultBatchRows;
  // Whether the terminal takes UTF-8: the archive's 8-bit text is then
  // converted, both ways.
  bool Utf8 = false;
  FILE* Out = stdout;
  FILE* Err = stderr;
};

// Runs each statement in turn on archive. A select writes a line of its
// column names and then one line per row, each value as its text and the
// values parted by tabs; an update or a delete writes how many rows it
// changed ("3 rows changed"; a delete's are the rows its condition matched
// just before it ran). With Utf8, a statement holding a character that
// Windows-1252 cannot hold is refused before it is sent. The first
// statement that fails, is refused or loses the connection ends the line:
// its reason goes to Err (prefixed "orvante-server: ") and the result is 1;
// 0 when every statement ran. When the statement that failed holds the start
// of another (LineOfAnotherStatement), Err also says on which line, counted
// from firstLines (SplitStatements' lines; empty: from the statement's own
// first line), and to end each statement with ';'.
int RunStatements(TOrvanteArchive& archive, const std::vector<std::string>& statements,
                  const clsStatementOutput& output, const std::vector<int>& firstLines = {});

}  // namespace qsockets
