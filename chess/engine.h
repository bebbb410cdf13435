// clsEngineCorvela: the bitboard engine. It holds one current position, a
// stack of node frames that cut one move buffer into a list per ply, and
// makes and undoes moves by copying whole boards.
//
// Not thread-safe beyond what clsEngineInterface promises: the owner leaves
// the position alone while Run thinks, and reads the best move, counters and
// statistics through the operations made for that.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "QarnBase/timer.h"
#include "chess/board.h"
#include "chess/engine_interface.h"
#include "chess/move.h"

namespace qrnChess {

// The transposition table: one slot per key modulo the slot count, always
// replaced when another key claims it.
struct clsTableEntry {
  uint64_t key;
  uint64_t reserved;
  int32_t depth;  // remaining depth of the stored score; 1000 for a game position
  int32_t score;  // side-to-move view
  uint32_t flags;
};

// Bits of clsTableEntry::flags.
enum : uint32_t {
  tfExact = 0x01,        // the score is the node's value
  tfSearched = 0x04,     // the score was stored by the search
  tfGame = 0x08 | 0x20,  // a position of the game played
  tfOnPath = 0x10,       // the node's subtree is being searched
  tfLower = 0x40,        // the value is at least the score (a cut-off)
  tfUpper = 0x80,        // the value is at most the score (nothing beat alpha)
};

struct clsTranspositionTable {
  // Zeroed slots; the memory comes zeroed from the system, so a table costs
  // nothing until the search touches it.
  explicit clsTranspositionTable(uint64_t slots);
  clsTableEntry* Slot(uint64_t key) const { return slotCount ? &entries[key % slotCount] : nullptr; }
  void Clear();

  struct FreeMemory {
    void operator()(void* p) const { std::free(p); }
  };
  uint64_t slotCount;
  std::unique_ptr<clsTableEntry[], FreeMemory> entries;
};

// A value in [low, high) from the process-wide generator, taken under one
// lock so that engines thinking on several threads never share a step.
int GuardedRandom(int low, int high);

class clsEngineCorvela : public clsEngineInterface {
 public:
  // Frames of the node stack: frame 0 lies before the root (frame 1), so a
  // search can reach ply kFrames - 2 and still find the list end of its
  // deepest frame in the next one.
  static constexpr int kFrames = 128;
  static constexpr int kMaxLimit = kFrames - 2;
  // Room for one ply's moves: no position with at most 16 pieces a side
  // (SetPosition refuses more) has this many pseudo-legal moves.
  static constexpr int kMovesPerFrame = 512;
  // Slots of the transposition table (32 bytes each).
  static constexpr uint64_t kTableSlots = uint64_t{1} << 19;

  // One ply of the node stack.
  struct clsSimpleNode {
    clsMove* begin;    // first move of this node's list; the list ends at the next frame's begin
    clsMove* current;  // the move being searched, null before the first
    Bits castling;     // the castling set at node entry
    Bits pawnCacheKey;
    Bits rookSquares;  // read by the evaluation; nothing fills it
    Bits seventhRank;  // as seen by this frame's side to move
    Bits secondRank;
    Bits kingRing;
    Bits ownKing;
    Bits lineMask;  // own king plus the rays from it that hold an enemy slider
    uint64_t key;
    clsTableEntry* entry;  // the node's transposition-table slot
    bool inCheck;
    int best;
    int pawnScore;
    int plySign;
    int moveCount;
    int ply;
    int searched;
    int stage;
    clsBoard saved;  // the board at node entry

    clsMove* End() const { return (this + 1)->begin; }
  };

  explicit clsEngineCorvela(const qarnbase::clsString& name = qarnbase::clsString("Corvela"));
  ~clsEngineCorvela() override;

  bool Run() override;
  bool Stop() override;
  bool IsWhiteToMove() const override { return board_.side == 0; }
  void SetMaxDepth(int n) override;
  void PrintMoves(int) override;
  bool SetPosition(const qarnbase::clsString& fen) override;
  qarnbase::clsString GetPosition() override;
  qarnbase::clsString GetBestMoveInfo() override;
  qarnbase::clsString GetBestMove(bool consume, int* score) override;
  qarnbase::clsString GetAuxText() override { return qarnbase::clsString(); }
  bool PlayMove(const qarnbase::clsString& text) override;
  bool PlayMoveSquares(Bits from, Bits to, char promotion) override;
  uint64_t GetBookKey() override { return BookKey(board_); }
  qarnbase::clsString GetAuxLabel() override { return qarnbase::clsString(""); }
  int GetPawnValue() override { return 105; }
  void MutateParameters(clsEngineInterface* other) override;
  qarnbase::clsString GetParameterText() override;
  void LoadDefaultParameters() override;
  uint64_t Perft(int depth, bool divide) override;
  qarnbase::clsString SanToMove(const qarnbase::clsString& san, bool regenerate) override;
  void HookC() override {}
  void Trace(const qarnbase::clsString&) override {}
  bool PlayBookMove() override;
  int GetBookEntries(qarnbase::clsPCollection<clsBookEntryExt>& list, bool generate) override;
  bool PrintBookAnalysis() override;
  qarnbase::clsString GetStatistics(int elapsedMs) override;
  int SearchDepth(int depth, uint64_t* nodes) override;

  // --- Parameter sets ---
  static constexpr int kWeights = 16;
  // Loads a named preset (empty: the "soul" option, then the "-soul" start
  // option, then Simple5); an unknown name leaves the weights as they are.
  void LoadParameterSet(const qarnbase::clsString& name);
  int Weight(int i) const { return weights_[i]; }

  // --- Search ---
  // One iteration over the root moves; the root's best score.
  int SearchRoot(int limit);
  // The tree below the current frame; its best score.
  int Search(int limit);
  void SortByGain();
  void SortByScore();
  // The static score of the board after a move, mover's view, material
  // excluded.
  int Evaluate();

  // Search settings an owner may set before Run (0: iterate; not single).
  int FixedDepth = 0;
  bool SinglePass = false;

  uint64_t Nodes() const { return nodes_.load(); }
  uint64_t TableHits() const { return tableHits_.load(); }
  clsTranspositionTable* Table() { return table_.get(); }

  // Counts the legal move paths of length d + 1 below the current frame.
  uint64_t PerftCount(int d);

  // --- Moves and frames ---
  void ResetNodes();
  void PrepareRoot();
  // Appends the moves of one stage (-1: all) to the current frame's list;
  // returns the number of moves in the list.
  int GenerateStage(int stage);
  int GenerateAll() { return GenerateStage(-1); }
  // Whether the one square of the set is attacked by the opponent (or, with
  // the flag, by the side to move).
  bool IsAttacked(Bits square, bool bySideToMove) const;
  // Applies a move for the side to move; the caller swaps sides.
  void MakeMove(const clsMove& move);
  void SetEnPassantFromMove(const clsMove& move);
  void SwapSides();
  // Drops the illegal moves of the root list; returns the number left.
  int FilterLegal();
  // The root list as texts, each followed by a blank (empty off the root).
  qarnbase::clsString MoveListText(bool longForm);
  // Material from the board, stored in the board.
  int ComputeMaterial();
  // Sets the best move under its mutex (null: none); false when the mutex
  // cannot be taken.
  bool SetBestMove(const clsMove* move);

  const clsBoard& Board() const { return board_; }
  clsSimpleNode* Root() { return root_; }
  clsSimpleNode* Frame(int ply) { return &frames_[ply]; }
  clsSimpleNode* Current() { return node_; }

 protected:
  // Whether the mover's king stands attacked after MakeMove.
  bool MoverInCheck() const { return IsAttacked(board_.kings & board_.own, /*bySideToMove=*/false); }
  // Whether a move of the current node needs the full legality test.
  bool NeedsTest(const clsSimpleNode& node, const clsMove& m) const {
    return node.inCheck || (m.from & node.lineMask) || (m.flags & mfEnPassant);
  }
  void SetRankMasks();
  void PrepareFrame(clsSimpleNode& node);

  // Generators: pieces in increasing bit order.
  void AddMove(int moving, Bits from, Bits to, int captured, uint8_t flags, Bits extra);
  void AddPromotions(Bits from, Bits to, int captured);
  void GenPawnCaptures();
  void GenEnPassant();
  void GenPawnPushes();
  void GenSteps(int table, int type, bool captures);
  void GenSliders(int type, int firstRay, int lastRay, bool captures);
  void GenCastling();

  void RecordGamePosition();
  int PawnScore(clsSimpleNode& node);
  // Increments a counter that only the engine thread writes: a plain
  // read-modify-write, published for readers on other threads.
  static void Bump(std::atomic<uint64_t>& counter) {
    counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }

  clsBoard board_{};
  int weights_[kWeights] = {};
  std::unique_ptr<clsTranspositionTable> table_;
  bool tableStale_ = false;  // the weights changed: clear before the next search
  void ClearStaleTable();
  std::unique_ptr<clsMove[]> moves_;  // the move buffer shared by all plies
  clsMove* write_ = nullptr;          // next free record
  clsSimpleNode frames_[kFrames + 1];
  clsSimpleNode* node_ = nullptr;  // the current frame
  clsSimpleNode* root_ = nullptr;
  bool divide_ = false;
  clsMove bestMove_{};
  int limit_ = 0;  // the iteration limit
  // Written by the engine thread, read by the owner while it runs.
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> nodes_{0};
  std::atomic<uint64_t> tableHits_{0};
  std::atomic<uint64_t> repetitionHits_{0};
  std::atomic<int> currentDepth_{0};
  // The engine clock: GetClock() at the start of thinking, read by both threads.
  std::atomic<long long> clockStart_{0};
  std::atomic<long long> clockStop_{-1};  // -1 while running
};

}  // namespace qrnChess
