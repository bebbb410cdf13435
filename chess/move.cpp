// The engine's move record and the texts of a single move.
#include "chess/move.h"

namespace qrnChess {

char MovingPieceLetter(const clsMove& move) { return kPieceLetters[move.Moving() & 7]; }
char CapturedPieceLetter(const clsMove& move) { return kPieceLetters[move.Captured() & 7]; }

qarnbase::clsString MoveToText(const clsMove* move, bool longForm) {
  if (!move) return qarnbase::clsString("------");
  // The longest text, such as "Pe7xQd8=q", takes nine characters and the closing zero, so 16 are
  // enough.
  char text[16];
  int n = 0;
  if (longForm) text[n++] = MovingPieceLetter(*move);
  SquareCharsOf(move->from, text + n);
  n += 2;
  if (longForm) {
    // Captured() is 0 for a quiet move, which gets '-'. An en passant capture records a pawn and
    // so shows "xP" although its target square is empty.
    if (move->Captured()) {
      text[n++] = 'x';
      text[n++] = CapturedPieceLetter(*move);
    } else {
      text[n++] = '-';
    }
  }
  SquareCharsOf(move->to, text + n);
  n += 2;
  if (move->Promoted()) {
    text[n++] = '=';
    text[n++] = char(kPieceLetters[move->Promoted() & 7] - 'A' + 'a');
  }
  text[n] = 0;
  return qarnbase::clsString(text);
}

}  // namespace qrnChess
