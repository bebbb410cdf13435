// clsEngineInterface: the abstract face of a chess engine. An owner sets
// positions, plays moves, starts and stops thinking on the engine's own
// thread, reads the best move and prints diagnostics through it.
//
// Threads: the owner calls the operations from one thread; Run executes on
// the engine's thread. The best move is guarded by its mutex; the output
// sink serialises lines from both threads. Other state belongs to whichever
// thread is not idle: the owner does not change the position while the
// engine thinks.
#pragma once

#include <cstdint>

#include "QarnBase/pcollection.h"
#include "QarnBase/strings.h"
#include "QarnBase/thread.h"
#include "QarnBase/variant.h"
#include "chess/board.h"
#include "chess/book.h"

namespace qrnChess {

// The mutex-guarded list of text lines the engine posts results to.
class clsOutBuffer : public qarnbase::clsProtected<qarnbase::clsCStrings> {
 public:
  ~clsOutBuffer() override;
};

// The match referee that owns engines during a match, as far as the engines
// reach it: its game record and the line log.
class clsMatchReferee {
 public:
  // Appends "W", "B" or "-" (by index), a tab and the text to the game
  // record; echoes "#\tG<game>\t<c>\t<text>" to the output when always-echo
  // is set or the text mentions a forfeit.
  void LogEngineLine(int index, const qarnbase::clsString& text);

  int gameNumber = 0;
  qarnbase::clsTSafeOutput* output = nullptr;  // not owned
  qarnbase::clsPCollection<qarnbase::clsString> gameRecord{1};
  bool alwaysEcho = false;
};

class clsEngineInterface : public qarnbase::clsThread, public clsOutBuffer {
 public:
  explicit clsEngineInterface(const qarnbase::clsString& name);
  ~clsEngineInterface() override;

  bool Run() override = 0;
  virtual bool IsPaused() const { return paused_; }
  virtual void Pause() { paused_ = true; }
  // Clears the paused flag and starts the thread; returns Start's result.
  virtual bool Resume();
  virtual bool Stop();
  // Runs Perft over the lines of a perft file (or the current position when
  // path is empty), writing one result line per position; returns 0.
  virtual int RunPerftFile(const qarnbase::clsString& path, int depth, bool divide);
  virtual bool PrintBookAnalysis() { return false; }
  virtual bool PlayBookMove() { return false; }
  virtual qarnbase::clsString GetStatistics(int elapsedMs);
  // The diagram lines, then the side to move with the FEN, then an empty line.
  virtual void PrintPosition();
  // Eight rows of eight characters, rank 8 first, rows joined by CR LF.
  virtual qarnbase::clsString GetDiagram();
  virtual bool IsWhiteToMove() const { return true; }
  virtual void SetMaxDepth(int n) { depthSetting_ = n; }
  virtual void HookA() {}
  virtual void HookB() {}
  virtual int GetBookEntries(qarnbase::clsPCollection<clsBookEntryExt>& list, bool generate);
  virtual void PrintMoves(int) {}
  virtual void SetVerbose(bool value) { verbose_ = value; }
  // Stores value under key (an existing key's value is replaced); true.
  virtual bool SetOption(const qarnbase::clsString& key, const qarnbase::clsString& value);
  virtual Bits ParseSquare(const qarnbase::clsString& text);
  virtual qarnbase::clsString SquareName(Bits square);
  virtual void SquareChars(Bits square, char* out);
  // A coordinate move: e2e4, e7e8q or e7e8=q.
  virtual bool PlayMove(const qarnbase::clsString& text);
  // The engine searches to depth and stores the node count; the interface
  // counts nothing.
  virtual int SearchDepth(int depth, uint64_t* nodes);
  // Sets the position from FEN or EPD text (empty: the start position).
  // False, and nothing changed, when the text is not a valid position.
  virtual bool SetPosition(const qarnbase::clsString& fen) = 0;
  virtual qarnbase::clsString GetBestMoveInfo() = 0;
  virtual qarnbase::clsString GetPosition() = 0;
  virtual qarnbase::clsString GetBestMove(bool consume, int* score) = 0;
  virtual qarnbase::clsString GetAuxText() = 0;
  virtual bool PlayMoveSquares(Bits from, Bits to, char promotion) = 0;
  virtual uint64_t GetBookKey() = 0;
  virtual qarnbase::clsString GetAuxLabel() = 0;
  virtual int GetPawnValue() = 0;
  virtual void MutateParameters(clsEngineInterface* other) = 0;
  virtual qarnbase::clsString GetParameterText() = 0;
  virtual void LoadDefaultParameters() = 0;
  virtual uint64_t Perft(int depth, bool divide) = 0;
  virtual qarnbase::clsString SanToMove(const qarnbase::clsString& san, bool regenerate) = 0;
  virtual void HookC() = 0;
  // With a referee, its log gets the text; otherwise an info line.
  virtual void Trace(const qarnbase::clsString& text);

  // Comment output: mode 0 prefixes "# ", mode 1 "info string "; other modes
  // and a missing sink write nothing.
  void OutputInfo(const qarnbase::clsString& text);
  // Each line, trailing CRs removed, through OutputInfo.
  void OutputLines(const qarnbase::clsCStrings& lines);
  // A raw line to the sink (nothing without one).
  void OutputLine(const qarnbase::clsString& text);

  // The owner's settings. The sink and referee are not owned.
  void SetOutput(qarnbase::clsTSafeOutput* output) { output_ = output; }
  void SetReferee(clsMatchReferee* referee, int matchIndex) {
    referee_ = referee;
    matchIndex_ = matchIndex;
  }
  void SetProtocolMode(int mode) { protocolMode_ = mode; }
  void SetDisplayName(const qarnbase::clsString& name) { name_ = name; }
  bool IsVerbose() const { return verbose_; }
  qarnbase::clsStrings& Options() { return options_; }
  qarnbase::clsStrings& StartOptions() { return startOptions_; }
  const qarnbase::clsStrings& EpdOperations() const { return epdOperations_; }
  clsBook& Book() { return book_; }
  int HalfmoveClock() const { return halfmove_; }
  int FullmoveNumber() const { return fullmove_; }
  const qarnbase::clsString& ParameterSetName() const { return parameterSetName_; }

 protected:
  // True when the option key is present (whatever its value).
  bool HasOption(const char* key) const {
    return options_.FindIndex(qarnbase::clsVariantString(qarnbase::clsString(key))) >= 0;
  }

  qarnbase::clsTSafeOutput* output_ = nullptr;
  clsMatchReferee* referee_ = nullptr;
  qarnbase::clsString label_;
  qarnbase::clsString name_;  // shown in trace lines
  bool paused_ = false;
  bool verbose_ = false;
  qarnbase::clsStrings options_;
  int matchIndex_ = 2;
  qarnbase::clsMutex mutex_;
  qarnbase::clsMutex bestMoveMutex_;
  int protocolMode_ = 0;
  qarnbase::clsStrings epdOperations_;
  qarnbase::clsStrings startOptions_;
  int fullmove_ = 1;
  int halfmove_ = 0;
  int depthSetting_ = 0;
  clsBook book_;
  qarnbase::clsString parameterSetName_;
};

}  // namespace qrnChess
