// The position text of the board view: 64 squares from a8 to h1 ("-" for
// an empty square, white pieces in lower case and black in upper case),
// the side to move ("W" or "B"), then "+++++".
#pragma once

#include "QarnBase/string.h"

namespace qrnChess {

// Reads the board part and the side to move of a FEN text into a position
// text (castling, en passant and the counters are not read): digits skip
// squares, "/" goes on to the next rank when the current one is started,
// every other character is a piece with its letter case turned. Returns 1;
// 0, with text unchanged, when a piece would stand beyond the 65th square.
// A piece on the 65th square lands on the side character, which the side
// field then sets again.
int BoardTextFromFEN(const qarnbase::clsString& fen, qarnbase::clsString& text);

}  // namespace qrnChess
