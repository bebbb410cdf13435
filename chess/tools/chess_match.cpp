// A match of the engine against Debian's stockfish at its lowest skill:
// games from the start position, colours alternating, a fixed thinking time
// a move for our engine (started and stopped on its own thread). Prints each
// result and the score. Run by scripts/chess_match.sh; not part of the tests.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "chess/engine.h"
#include "chess/tools/uci_process.h"

namespace {

class Stockfish {
 public:
  explicit Stockfish(int movetimeMs) : movetime_(movetimeMs) {}
  bool Ready() const { return process_.Ready(); }
  void NewGame() {
    process_.Send("ucinewgame\nisready\n");
    process_.WaitFor("readyok");
  }
  // The move for the position after moves, "(none)" when there is none.
  std::string Move(const std::string& moves) {
    process_.Send("position startpos" + (moves.empty() ? std::string() : " moves" + moves) + "\n");
    process_.Send("go movetime " + std::to_string(movetime_) + "\n");
    const std::string line = process_.WaitFor("bestmove");
    if (line.empty()) return "(none)";
    const size_t start = line.find(' ') + 1;
    return line.substr(start, line.find_first_of(" \n", start) - start);
  }

 private:
  int movetime_;
  qrnChess::tools::UciProcess process_{
      qrnChess::tools::kStockfishPath,
      "uci\nsetoption name Threads value 1\nsetoption name Skill Level value 0\n"};
};

// Our engine's move: it thinks on its thread until the time is up.
std::string OurMove(qrnChess::clsEngineCorvela& engine, int movetimeMs) {
  engine.Resume();
  std::this_thread::sleep_for(std::chrono::milliseconds(movetimeMs));
  engine.Stop();
  std::string move = engine.GetBestMove(/*consume=*/true, /*score=*/nullptr).c_str();
  // The coordinate form writes promotions as e7e8=q; the protocol wants e7e8q.
  if (const size_t equals = move.find('='); equals != std::string::npos) move.erase(equals, 1);
  return move.empty() ? "(none)" : move;
}

// 1 white wins, -1 black wins, 0 draw.
int PlayGame(Stockfish& stockfish, bool weAreWhite, int movetimeMs) {
  qrnChess::clsEngineCorvela engine;
  engine.SetPosition(qarnbase::clsString());
  stockfish.NewGame();
  std::string moves;
  std::map<std::string, int> seen;
  for (int ply = 0; ply < 300; ++ply) {
    const bool whiteToMove = ply % 2 == 0;
    const std::string fen = engine.GetPosition().c_str();
    if (++seen[fen] >= 3) return 0;  // threefold repetition
    const qrnChess::clsBoard& b = engine.Board();
    if (b.occupied == b.kings) return 0;
    const bool ours = whiteToMove == weAreWhite;
    const std::string move = ours ? OurMove(engine, movetimeMs) : stockfish.Move(moves);
    if (move == "(none)") {
      // No move: mate when the side to move is in check, else stalemate.
      if (!engine.IsAttacked(b.kings & b.own, /*bySideToMove=*/false)) return 0;
      return whiteToMove ? -1 : 1;
    }
    if (!engine.PlayMove(move.c_str())) {
      std::printf("illegal move %s by %s\n", move.c_str(), ours ? "corvela" : "stockfish");
      return whiteToMove ? -1 : 1;
    }
    moves += " " + move;
  }
  return 0;  // adjudicated a draw after 150 moves each
}

}  // namespace

int main(int argc, char** argv) {
  const int games = argc > 1 ? std::atoi(argv[1]) : 20;
  const int movetime = argc > 2 ? std::atoi(argv[2]) : 100;
  Stockfish stockfish(movetime);
  if (!stockfish.Ready()) {
    std::printf("stockfish is not installed at %s\n", qrnChess::tools::kStockfishPath);
    return 1;
  }
  int wins = 0, draws = 0, losses = 0;
  for (int g = 0; g < games; ++g) {
    const bool white = g % 2 == 0;
    const int result = PlayGame(stockfish, white, movetime);
    const int ours = white ? result : -result;
    (ours > 0 ? wins : ours < 0 ? losses : draws) += 1;
    std::printf("game %d (%s): %s\n", g + 1, white ? "white" : "black",
                ours > 0   ? "win"
                : ours < 0 ? "loss"
                           : "draw");
    std::fflush(stdout);
  }
  std::printf("score: %d wins, %d draws, %d losses = %.1f / %d\n", wins, draws, losses, wins + 0.5 * draws,
              games);
  return 0;
}
