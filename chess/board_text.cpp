// The board view's position text read from FEN.
#include "chess/board_text.h"

namespace qrnChess {

int BoardTextFromFEN(const qarnbase::clsString& fen, qarnbase::clsString& text) {
  qarnbase::clsString board(qarnbase::clsString('-', 64) + "W+++++");
  int n = 0;
  int i = 0;
  for (; i < fen.Length() && fen[i] != ' '; ++i) {
    const char c = fen[i];
    if (c >= '0' && c <= '9') {
      n += c - '0';
    } else if (c == '/') {
      // An unfinished rank is rounded up: n = 5 becomes 8, while n = 8 stays.
      if (n % 8 != 0) n = (n / 8 + 1) * 8;
    } else {
      if (n > 64) return 0;
      board[n++] = char(c ^ 0x20);
    }
  }
  // Without a space the default "W" stands; after one, anything but "w" gives "B".
  if (i < fen.Length()) board[64] = (i + 1 < fen.Length() && fen[i + 1] == 'w') ? 'W' : 'B';
  text = board;
  return 1;
}

}  // namespace qrnChess
