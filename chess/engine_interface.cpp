// The chess engine's shared face: its thread, options, output lines, move texts and perft files.
#include "chess/engine_interface.h"

#include "QarnBase/timer.h"
#include "QarnBase/variant.h"

namespace qrnChess {

using qarnbase::clsString;

clsOutBuffer::~clsOutBuffer() = default;

void clsMatchReferee::LogEngineLine(int index, const clsString& text) {
  // Index 0 gives 'W' and 1 gives 'B'; 2 and everything out of range fall on '-', so the index
  // never reaches past the third character.
  const char c = "WB-"[index >= 0 && index <= 2 ? index : 2];
  clsString line(c, 1);
  line.Append('\t').Append(text);
  gameRecord.Add(new clsString(line));
  // The line is in the game record by now whatever happens here; this only decides the echo.
  // Without alwaysEcho, just the lines containing "forfeit" are written.
  if (output && (alwaysEcho || text.Contains(clsString("forfeit"))))
    output->Write(clsString("#\tG") + gameNumber + "\t" + line, /*endLine=*/true);
}

clsEngineInterface::clsEngineInterface(const clsString& name) : qarnbase::clsThread(name), name_(name) {}

clsEngineInterface::~clsEngineInterface() = default;

bool clsEngineInterface::Resume() {
  // Cleared before Start, so that the thread does not begin with a pause left over from an earlier
  // Stop.
  paused_ = false;
  return Start();
}

bool clsEngineInterface::Stop() {
  Pause();
  return true;
}

clsString clsEngineInterface::GetStatistics(int) { return clsString(); }

int clsEngineInterface::GetBookEntries(qarnbase::clsPCollection<clsBookEntryExt>&, bool) { return 0; }

bool clsEngineInterface::SetOption(const clsString& key, const clsString& value) {
  options_.AddValue(key, value, /*set=*/true);
  return true;
}

Bits clsEngineInterface::ParseSquare(const clsString& text) {
  return ParseSquareText(text.c_str(), text.Length());
}

clsString clsEngineInterface::SquareName(Bits square) { return SquareNameOf(square); }

void clsEngineInterface::SquareChars(Bits square, char* out) { SquareCharsOf(square, out); }

// Splits coordinate text into two characters for the origin, two for the target and an optional
// promotion letter, with or without '='. "e7e8q" and "e7e8=q" both pass 'q'; "e2e4" and "e7e8="
// pass 0. Legality is left to PlayMoveSquares, whose answer is returned.
bool clsEngineInterface::PlayMove(const clsString& text) {
  Bits from = ParseSquare(text.Mid(0, 2));
  Bits to = ParseSquare(text.Mid(2, 2));
  char promotion = text.Length() > 4 ? text[4] : 0;
  if (promotion == '=') promotion = text.Length() > 5 ? text[5] : 0;
  return PlayMoveSquares(from, to, promotion);
}

int clsEngineInterface::SearchDepth(int, uint64_t* nodes) {
  // Zeroed even though nothing is searched, so a caller may read the counter without setting it
  // first.
  if (nodes) *nodes = 0;
  return 0;
}

void clsEngineInterface::Trace(const clsString& text) {
  if (referee_) {
    referee_->LogEngineLine(matchIndex_, text);
  } else {
    OutputInfo(clsString(" =====>\t") + name_ + ":\t" + text);
  }
}

void clsEngineInterface::OutputLine(const clsString& text) {
  if (output_) output_->Write(text, /*endLine=*/true);
}

void clsEngineInterface::OutputInfo(const clsString& text) {
  // Modes other than 0 and 1 print nothing.
  if (protocolMode_ == 0) {
    OutputLine(clsString("# ") + text);
  } else if (protocolMode_ == 1) {
    OutputLine(clsString("info string ") + text);
  }
}

void clsEngineInterface::OutputLines(const qarnbase::clsCStrings& lines) {
  for (int i = 0; i < lines.Count(); ++i) {
    clsString line = lines.GetValue(i);
    // Text split at '\n' keeps the '\r' of a "\r\n" line end, as the rows of GetDiagram do.
    line.TrimRight('\r');
    OutputInfo(line);
  }
}

// Expands the piece placement of the FEN, stopping at the first blank. A digit becomes that many
// dashes, so "4P3" gives "----P---", and '/' starts a new row.
clsString clsEngineInterface::GetDiagram() {
  const clsString fen = GetPosition();
  clsString diagram;
  for (int i = 0; i < fen.Length() && fen[i] != ' '; ++i) {
    const char c = fen[i];
    if (c >= '0' && c <= '9') {
      diagram.Append(clsString('-', c - '0'));
    } else if (c == '/') {
      diagram.Append("\r\n", 2);
    } else {
      diagram.Append(c);
    }
  }
  return diagram;
}

void clsEngineInterface::PrintPosition() {
  OutputLines(qarnbase::clsCStrings(GetDiagram(), '\n'));
  OutputInfo(clsString(IsWhiteToMove() ? "white" : "black") + " [" + GetPosition() + "]");
  OutputInfo(clsString());
}

// Runs Perft on every position of a file and appends one result per line to a file beside it,
// which also marks how far an earlier run got. An empty path tests the current position once and
// saves nothing. The return value is 0 on every path; outcomes are in the STATUS fields.
int clsEngineInterface::RunPerftFile(const clsString& path, int depth, bool divide) {
  qarnbase::clsCStrings lines;
  clsString resultPath;
  if (path.Length() > 0) {
    if (!lines.LoadWholeLines(path)) return 0;
    resultPath = path;
    resultPath.SetExtension(clsString(".out.txt"));
  } else {
    lines.Add(new clsString(GetPosition()));
  }
  int first = 0;
  if (resultPath.Length() > 0) {
    clsString done;
    if (done.LoadFromFile(resultPath) > 0) {
      // Three stored results give first = 3, the index of the fourth line, so finished positions
      // are skipped.
      first = done.CountChar('\n', 0, 0);
      OutputLine(clsString("starting perft from perft line ") + first);
    }
  }
  const int n = lines.Count();
  for (int i = first; i < n; ++i) {
    const clsString line = lines.GetValue(i);
    const clsString fen = line.BeforeFirst(',');
    // Without a comma the line holds no count: expect nothing rather than
    // read the position as a number.
    uint64_t expected = 0;
    // The last field counts: "fen,20,400" expects 400.
    if (line.Find(',') >= 0) expected = line.AfterLast(',').Trim().ToUInt64(0ULL);
    OutputLine(clsString() + (i + 1) + "/" + n + "\t" + line);
    // Every line run leaves one result line, so that a resumed run, which
    // counts the result lines, starts exactly after the last one finished.
    clsString status;
    uint64_t count = 0;
    long long ms = 1;
    if (!SetPosition(fen)) {
      status = "INVALID";
    } else {
      const long long start = qarnbase::clsTimer::GetClock();
      count = Perft(depth, divide);
      ms = qarnbase::clsTimer::GetClock() - start;
      // Keeps the division for the speed below from dividing by zero when a shallow count ends
      // within the same millisecond.
      if (ms < 1) ms = 1;
      // An expected count of 0 means there is nothing to compare with, so any result passes as OK.
      status = (expected == 0 || expected == count) ? "OK" : "ERROR";
    }
    clsString nps;
    nps.FormatInteger(count * 1000 / static_cast<uint64_t>(ms), /*negative=*/false, 10, 0, /*letters=*/false);
    clsString result = fen + "\t[TIME_MS=";
    result.Append(
        clsString().FormatInteger(static_cast<uint64_t>(ms), /*negative=*/false, 10, 0, /*letters=*/false));
    result.Append("]\t[NPS=").Append(nps).Append("]\t[STATUS=").Append(status).Append("]");
    OutputLine(result);
    // Appended after each position, not at the end, so an interrupted run keeps its results. The
    // '\n' is what the resume count above looks for.
    if (resultPath.Length() > 0) (result + "\r\n").SaveToFile(resultPath, /*overwrite=*/false);
  }
  return 0;
}

}  // namespace qrnChess
