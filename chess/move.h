// The engine's move record and the texts of a single move.
#pragma once

#include <cstdint>

#include "QarnBase/string.h"
#include "chess/board.h"

namespace qrnChess {

// Bits of clsMove::flags.
enum : uint8_t {
  mfCastling = 0x01,
  mfIllegal = 0x02,  // illegal, or no move at all
  mfLost = 0x04,
  mfWins = 0x08,
  mfRefuted = 0x10,  // a reply below produced a cut-off: the score is a bound
  mfDoubleStep = 0x20,
  mfEnPassant = 0x40,
};

// Gains of the four promotions (the new piece less a pawn).
inline constexpr int kPromotionGain[8] = {0, 0, 0, 198, 198, 395, 835, 0};
// Gains of capturing each type; capturing a king (5000) tells the search
// that the move before was illegal.
inline constexpr int kCaptureGain[8] = {0, 0, 105, 303, 303, 500, 940, 5000};

// One move, copied whole.
struct clsMove {
  uint8_t pieces;     // low nibble moving type, high nibble captured type
  uint8_t promotion;  // low nibble the type promoted to
  uint8_t flags;
  uint8_t mateDistance;
  int16_t gain;   // material the move gains for the mover
  int16_t score;  // the search's score
  Bits from;
  Bits to;
  Bits extra;  // castling: rook from | to; en passant: the captured pawn

  int Moving() const { return pieces & 0x0F; }
  int Captured() const { return pieces >> 4; }
  int Promoted() const { return promotion & 0x0F; }
};

char MovingPieceLetter(const clsMove& move);
char CapturedPieceLetter(const clsMove& move);
// Short form "e2e4", long form "Pe2-e4" / "Nb1xPc3"; promotions append "=q".
// A null move gives "------".
qarnbase::clsString MoveToText(const clsMove* move, bool longForm);

}  // namespace qrnChess
