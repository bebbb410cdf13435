// Setting and writing positions, the node frames and the best move.
#include <algorithm>
#include <cstring>

#include "QarnBase/timer.h"
#include "chess/engine.h"

namespace qrnChess {

using qarnbase::clsString;

namespace {

const char kStartPosition[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// Bit 0 is h1 and bit 63 is a8, so each rank fills one byte and a shift left by 8 moves one rank
// towards Black's side of the board.
constexpr Bits kRank2 = 0xFF00ULL;
constexpr Bits kRank7 = 0x00FF000000000000ULL;

// Setting bit 0x20 folds upper case into lower case, so the caller must take the colour from the
// original letter. 's' and 'm' are accepted as second letters for bishop and queen.
int TypeOfLetter(char c) {
  switch (c | 0x20) {
    case 'p': return ptPawn;
    case 'n': return ptKnight;
    case 'b':
    case 's': return ptBishop;
    case 'r': return ptRook;
    case 'q':
    case 'm': return ptQueen;
    case 'k': return ptKing;
    default: return ptNone;
  }
}

// Moves past blanks.
int SkipBlanks(const clsString& text, int pos) {
  while (pos < text.Length() && text[pos] == ' ') ++pos;
  return pos;
}

// The blank-separated token at pos; pos moves past it.
clsString NextToken(const clsString& text, int& pos) {
  // At the end of the text the token is empty, which the caller reads as a missing field.
  pos = SkipBlanks(text, pos);
  const int start = pos;
  while (pos < text.Length() && text[pos] != ' ') ++pos;
  return text.Mid(start, pos - start);
}

}  // namespace

clsEngineCorvela::clsEngineCorvela(const clsString& name)
    : clsEngineInterface(name),
      moves_(std::make_unique_for_overwrite<clsMove[]>(kFrames * kMovesPerFrame + 4)) {
  BuildTables();
  LoadDefaultParameters();
  table_ = std::make_unique<clsTranspositionTable>(kTableSlots);
  tableStale_ = false;  // a new table holds nothing
  std::memset(static_cast<void*>(frames_), 0, sizeof(frames_));
  // The illegal flag stands for "no best move": GetBestMove gives an empty text until SetBestMove
  // stores a record.
  bestMove_.flags = mfIllegal;
  // A fresh engine holds the start position, so no operation meets a board
  // without kings.
  SetPosition(clsString());
}

clsEngineCorvela::~clsEngineCorvela() {
  // The thread reads our members: it must end before they go.
  stop_.store(true);
  Join();
}

// Perft passes its depth through here and starts at limit_ - 1, so a depth above kMaxLimit is
// counted to kMaxLimit only.
void clsEngineCorvela::SetMaxDepth(int n) { limit_ = std::clamp(n, 0, kMaxLimit); }

void clsEngineCorvela::SetRankMasks() {
  for (int i = 0; i <= kFrames; ++i) {
    // The root (frame 1) sees the ranks of the side to move; frames alternate.
    const bool whiteView = ((i - 1) % 2 == 0) == (board_.side == 0);
    // With White to move, frame 1 gets kRank7 here and frames 0 and 2 get kRank2. For frame 0 the
    // remainder of -1 by 2 is -1, not 0, so it falls to the other side as well.
    frames_[i].seventhRank = whiteView ? kRank7 : kRank2;
    frames_[i].secondRank = whiteView ? kRank2 : kRank7;
  }
}

// Puts the search back at the root. Everything here derives from board_, so the position must be
// complete before the call.
void clsEngineCorvela::ResetNodes() {
  for (int i = 0; i <= kFrames; ++i) {
    clsSimpleNode& f = frames_[i];
    f.best = -15000;
    f.ply = i;
    // The root is frame 1, so odd frames belong to the side to move at the root and get +1.
    f.plySign = (i % 2) ? 1 : -1;
    f.current = nullptr;
    f.entry = nullptr;
    f.moveCount = 0;
    f.searched = 0;
    f.stage = 0;
    f.pawnCacheKey = 1;
  }
  SetRankMasks();
  frames_[0].begin = moves_.get();
  frames_[1].begin = moves_.get() + 1;  // the first record is the synthetic previous move
  frames_[2].begin = frames_[1].begin;
  root_ = &frames_[1];
  node_ = root_;
  // Needs node_ at the root already, since it writes through node_ and node_ - 1.
  PrepareRoot();
}

void clsEngineCorvela::PrepareRoot() {
  node_->castling = board_.castle;
  clsMove* previous = moves_.get();
  (node_ - 1)->current = previous;
  *previous = clsMove{};
  if (board_.ep) {
    // The opponent's double step that made the en passant square.
    previous->pieces = ptPawn;
    previous->flags = mfDoubleStep;
    previous->extra = board_.ep;
    // With White to move and en passant on e6, Black's pawn went from e7 (ep << 8) to e5 (ep >>
    // 8). For Black to move the shifts are mirrored.
    previous->from = board_.side == 0 ? board_.ep << 8 : board_.ep >> 8;
    previous->to = board_.side == 0 ? board_.ep >> 8 : board_.ep << 8;
  }
  node_->saved = board_;
}

// Parses into a local board and returns false before any member changes, so a refused text leaves
// the old position in force. An empty text means the start position.
bool clsEngineCorvela::SetPosition(const clsString& fenText) {
  const clsString fen = fenText.Length() > 0 ? fenText : clsString(kStartPosition);
  clsBoard b{};
  int pos = 0;
  // Placement: a8..h8, a7..h7, ... a1..h1; white goes into own for now.
  for (int cursor = 63; pos < fen.Length() && cursor >= 0; ++pos) {
    const char c = fen[pos];
    if (c == ' ') break;
    // A slash moves no cursor: squares are counted by letters and digits alone, so a rank with too
    // few squares would shift all that follows.
    if (c == '/') continue;
    // A '1' is not handled here: it is no piece letter, so it falls through to the single step at
    // the end of the loop.
    if (c >= '2' && c <= '8') {
      cursor -= c - '0';
      continue;
    }
    if (const int type = TypeOfLetter(c)) {
      const Bits square = SquareBit(cursor);
      b.TypeSet(type) |= square;
      (c >= 'a' ? b.opponent : b.own) |= square;
    }
    --cursor;
  }
  // The side to move follows the blank that ends the placement.
  while (pos < fen.Length() && fen[pos] != ' ') ++pos;
  if (pos + 1 < fen.Length() && fen[pos + 1] == 'b') {
    b.side = 1;
    // own must be the side to move, so the sets filled as White and Black change places.
    std::swap(b.own, b.opponent);
  }
  if (pos < fen.Length()) pos += 2;
  const clsString castling = NextToken(fen, pos);
  for (int i = 0; i < castling.Length(); ++i) {
    const char c = castling[i];
    if (c == 'K') b.castle |= kWhiteKingSide;
    if (c == 'Q') b.castle |= kWhiteQueenSide;
    if (c == 'k') b.castle |= kBlackKingSide;
    if (c == 'q') b.castle |= kBlackQueenSide;
  }
  const clsString epField = NextToken(fen, pos);
  b.ep = ParseSquareText(epField.c_str(), epField.Length());
  // Counters absent from the text keep the engine's present values.
  int halfmove = halfmove_, fullmove = fullmove_;
  // Looks ahead without moving pos. In "- bm e4;" the 'b' is no digit, so "bm e4" stays in place
  // to be read as an operation.
  auto digitNext = [&] {
    const int p = SkipBlanks(fen, pos);
    return p < fen.Length() && fen[p] >= '0' && fen[p] <= '9';
  };
  if (digitNext()) {
    halfmove = NextToken(fen, pos).ToInt();
    if (digitNext()) fullmove = NextToken(fen, pos).ToInt();
  }
  b.occupied = b.own | b.opponent;

  // Refuse what the engine cannot hold: one king a side (the tables index by
  // the king's square), at most 16 pieces a side (the move lists have room
  // for that), and an en passant square that a double step can have left.
  if (PopCount(b.kings & b.own) != 1 || PopCount(b.kings & b.opponent) != 1) return false;
  if (PopCount(b.own) > 16 || PopCount(b.opponent) > 16) return false;
  if (b.ep) {
    const bool white = b.side == 0;
    // With White to move and en passant on e6, e6 and e7 must be empty and a black pawn must stand
    // on e5.
    const Bits rank = white ? 0x0000FF0000000000ULL : 0x0000000000FF0000ULL;
    const Bits pawn = white ? b.ep >> 8 : b.ep << 8;
    const Bits origin = white ? b.ep << 8 : b.ep >> 8;
    if (!(b.ep & rank) || (b.occupied & (b.ep | origin)) || !(pawn & b.pawns & b.opponent)) return false;
  }

  board_ = b;
  halfmove_ = halfmove;
  fullmove_ = fullmove;
  epdOperations_.Clear(true);
  const qarnbase::clsCStrings operations(fen.Mid(pos), ';');
  for (int i = 0; i < operations.Count(); ++i) {
    clsString op = operations.GetValue(i);
    op.Trim(' ');
    if (op.Length() == 0) continue;
    // "bm e4" is stored as name "bm" with value "e4"; an operation without a blank gets an empty
    // value.
    epdOperations_.AddValue(op.BeforeFirst(' '), op.AfterFirst(' ', /*emptyIfAbsent=*/true), /*set=*/true);
  }
  const int own = board_.side, other = own ^ 1;
  board_.pawnCount[own] = PopCount(board_.pawns & board_.own);
  board_.pawnCount[other] = PopCount(board_.pawns & board_.opponent);
  // The king counts as a piece: the start position gives 8 pawns and 8 pieces a side.
  board_.pieceCount[own] = PopCount(board_.own) - board_.pawnCount[own];
  board_.pieceCount[other] = PopCount(board_.opponent) - board_.pawnCount[other];
  ComputePieceKey(board_);
  ComputeMaterial();
  // This copies board_ into the root frame's saved board, so the counts, key and material have to
  // be filled in first.
  ResetNodes();
  RecordGamePosition();
  return true;
}

// Writes placement, side, castling and en passant but no move counters, so a SetPosition with this
// text leaves the counters as they are.
clsString clsEngineCorvela::GetPosition() {
  clsString fen;
  const Bits white = board_.White();
  int empty = 0;
  for (int k = 63; k >= 0; --k) {
    const Bits square = SquareBit(k);
    if (const int type = board_.TypeAt(square)) {
      if (empty) fen.Append(char('0' + empty));
      empty = 0;
      const char letter = kPieceLetters[type];
      fen.Append((square & white) ? letter : char(letter | 0x20));
    } else {
      ++empty;
    }
    if (k % 8 == 0) {
      // The run of empty squares is written out at the h-file so that it cannot carry over into
      // the next rank.
      if (empty) fen.Append(char('0' + empty));
      empty = 0;
      fen.Append(k ? '/' : ' ');
    }
  }
  fen.Append(board_.side == 0 ? 'w' : 'b').Append(' ');
  const int start = fen.Length();
  // A right is written only when its whole mask is set; a partial match does not count.
  if ((board_.castle & kWhiteKingSide) == kWhiteKingSide) fen.Append('K');
  if ((board_.castle & kWhiteQueenSide) == kWhiteQueenSide) fen.Append('Q');
  if ((board_.castle & kBlackKingSide) == kBlackKingSide) fen.Append('k');
  if ((board_.castle & kBlackQueenSide) == kBlackQueenSide) fen.Append('q');
  if (fen.Length() == start) fen.Append('-');
  fen.Append(' ').Append(board_.ep ? SquareNameOf(board_.ep) : clsString("-"));
  return fen;
}

int clsEngineCorvela::ComputeMaterial() { return board_.material = MaterialOf(board_); }

// The record is copied under the lock, so a reader never sees half a move. Null withdraws the move
// by its flag alone, and false means that nothing was changed.
bool clsEngineCorvela::SetBestMove(const clsMove* move) {
  if (!bestMoveMutex_.Lock()) return false;
  if (move) {
    bestMove_ = *move;
  } else {
    bestMove_.flags |= mfIllegal;
  }
  bestMoveMutex_.Unlock();
  return true;
}

// The text is empty when there is no move or the lock fails, and score is then left untouched.
// Consuming makes later calls return empty until a new move is set.
clsString clsEngineCorvela::GetBestMove(bool consume, int* score) {
  clsString text;
  if (!bestMoveMutex_.Lock()) return text;
  if (!(bestMove_.flags & mfIllegal)) {
    text = MoveToText(&bestMove_, /*longForm=*/false);
    if (score) *score = bestMove_.score;
    if (consume) bestMove_.flags |= mfIllegal;
  }
  bestMoveMutex_.Unlock();
  return text;
}

clsString clsEngineCorvela::GetBestMoveInfo() {
  clsString text;
  if (!bestMoveMutex_.Lock()) return text;
  if (!(bestMove_.flags & mfIllegal)) {
    // Integer division cuts towards zero: 210 shows as 200 and -50 as -47.
    int shown = bestMove_.score * 100 / 105;
    // Decided games leave the normal range: a mateDistance of 3 shows as 100003 when won and
    // -99997 when lost.
    if (bestMove_.flags & mfWins) shown = bestMove_.mateDistance + 100000;
    if (bestMove_.flags & mfLost) shown = bestMove_.mateDistance - 100000;
    const long long stop = clockStop_.load();
    // A negative clockStop_ means the clock still runs, so the present time is used instead.
    const long long elapsed = (stop >= 0 ? stop : qarnbase::clsTimer::GetClock()) - clockStart_.load();
    // The empty clsString must come first: an integer plus a literal would be pointer arithmetic,
    // not joined text.
    text = clsString() + currentDepth_.load() + " " + shown + "  ";
    text.Append(clsString().SetInt64(elapsed / 10)).Append(' ');
    text.Append(clsString().FormatInteger(nodes_.load(), /*negative=*/false, 10, 0, /*letters=*/false))
        .Append(' ');
    text.Append(MoveToText(&bestMove_, /*longForm=*/true));
  }
  bestMoveMutex_.Unlock();
  return text;
}

}  // namespace qrnChess
