// FEN and EPD text from outside: any bytes must be refused or read into a
// position the engine can walk, and into the board view's position text.
#include <cstddef>
#include <cstdint>

#include "chess/board_text.h"
#include "chess/engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qrnChess::clsEngineCorvela engine;
  qarnbase::clsString text;
  text.SetBytes(data, static_cast<int>(size < 512 ? size : 512));
  // The board view reads the same text into its 70 characters.
  qarnbase::clsString board;
  if (qrnChess::BoardTextFromFEN(text, board) && board.Length() != 70) __builtin_trap();
  if (engine.SetPosition(text)) {
    const qarnbase::clsString fen = engine.GetPosition();
    engine.Perft(2, false);
    engine.PlayMove(text.Mid(0, 5));
    if (!engine.SetPosition(fen)) __builtin_trap();
  }
  return 0;
}
