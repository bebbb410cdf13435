// Perft speed of the engine, single thread, beside Debian's stockfish running
// the same counts ("go perft N") when it is installed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "chess/engine.h"
#include "chess/tools/uci_process.h"

namespace {

const char kStart[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char kKiwipete[] = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

void Perft(benchmark::State& state, const char* fen, int depth) {
  qrnChess::clsEngineCorvela engine;
  engine.SetPosition(fen);
  uint64_t nodes = 0;
  for (auto _ : state) nodes += engine.Perft(depth, false);
  state.counters["nps"] = benchmark::Counter(double(nodes), benchmark::Counter::kIsRate);
}

// A stockfish process spoken to over pipes; the clock runs only from the
// "go perft" command to its node count, so start-up is not counted.
class Stockfish {
 public:
  bool Ready() const { return process_.Ready(); }
  // Nodes counted, with the seconds taken.
  uint64_t Perft(const char* fen, int depth, double& seconds) {
    process_.Send(std::string("position fen ") + fen + "\n");
    const auto start = std::chrono::steady_clock::now();
    process_.Send("go perft " + std::to_string(depth) + "\n");
    const std::string line = process_.WaitFor("Nodes searched");
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return line.empty() ? 0 : std::stoull(line.substr(line.find(':') + 1));
  }

 private:
  qrnChess::tools::UciProcess process_{qrnChess::tools::kStockfishPath,
                                       "uci\nsetoption name Threads value 1\n"};
};

// Stockfish's rate on the same count, and ours beside it as a ratio.
void PerftVersusStockfish(benchmark::State& state, const char* fen, int depth) {
  Stockfish stockfish;
  if (!stockfish.Ready()) {
    state.SkipWithError("stockfish is not installed");
    return;
  }
  qrnChess::clsEngineCorvela engine;
  engine.SetPosition(fen);
  double theirs = 0, ours = 0;
  uint64_t nodes = 0;
  for (auto _ : state) {
    double seconds = 0;
    nodes += stockfish.Perft(fen, depth, seconds);
    theirs += seconds;
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(engine.Perft(depth, false));
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["stockfish_nps"] = double(nodes) / theirs;
  state.counters["our_nps"] = double(nodes) / ours;
  state.counters["ratio"] = theirs / ours;
}

// Nodes per second of a fixed-depth search over five middlegame positions,
// each from an empty transposition table.
void SearchMiddlegames(benchmark::State& state) {
  static const char* const kPositions[] = {
      kKiwipete,
      "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
      "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
      "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
      "r2q1rk1/ppp2ppp/2np1n2/2b1p1B1/2B1P1b1/2NP1N2/PPP2PPP/R2Q1RK1 w - - 0 8",
  };
  const int depth = int(state.range(0));
  uint64_t total = 0;
  for (auto _ : state) {
    for (const char* fen : kPositions) {
      state.PauseTiming();
      auto engine = std::make_unique<qrnChess::clsEngineCorvela>();
      engine->SetPosition(fen);
      state.ResumeTiming();
      uint64_t nodes = 0;
      benchmark::DoNotOptimize(engine->SearchDepth(depth, &nodes));
      total += nodes;
    }
  }
  state.counters["nps"] = benchmark::Counter(double(total), benchmark::Counter::kIsRate);
}

BENCHMARK(SearchMiddlegames)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Perft, start6, kStart, 6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Perft, kiwipete5, kKiwipete, 5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PerftVersusStockfish, start6, kStart, 6)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(PerftVersusStockfish, kiwipete5, kKiwipete, 5)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
