// The chess engine: positions as square sets, move generation, perft, the
// opening book records and the engine that thinks on its own thread. The
// board view and the chess clock stand on the window layer, in controls/.
#pragma once

#include "chess/board.h"
#include "chess/board_text.h"
#include "chess/book.h"
#include "chess/engine.h"
#include "chess/engine_interface.h"
#include "chess/move.h"
