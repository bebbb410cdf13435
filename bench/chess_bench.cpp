// Perft speed of the engine, single thread, beside Debian's stockfish running
// the same counts ("go perft N") when it is installed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "chess/engine.h"

extern char** environ;

namespace {

const char kStart[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char kKiwipete[] = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
const char kStockfish[] = "/usr/games/stockfish";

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
  Stockfish() {
    if (access(kStockfish, X_OK) != 0) return;
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(kStockfish), nullptr};
    if (posix_spawn(&pid_, kStockfish, &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    to_ = fdopen(in[1], "w");
    from_ = fdopen(out[0], "r");
    Send("uci\nsetoption name Threads value 1\nisready\n");
    WaitFor("readyok");
  }
  ~Stockfish() {
    if (pid_ <= 0) return;
    Send("quit\n");
    fclose(to_);
    fclose(from_);
    waitpid(pid_, nullptr, 0);
  }
  bool Ready() const { return pid_ > 0; }
  // Nodes counted, with the seconds taken.
  uint64_t Perft(const char* fen, int depth, double& seconds) {
    Send(std::string("position fen ") + fen + "\n");
    const auto start = std::chrono::steady_clock::now();
    Send("go perft " + std::to_string(depth) + "\n");
    const std::string line = WaitFor("Nodes searched");
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return std::stoull(line.substr(line.find(':') + 1));
  }

 private:
  void Send(const std::string& text) {
    fputs(text.c_str(), to_);
    fflush(to_);
  }
  std::string WaitFor(const char* prefix) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, from_))
      if (std::string(buffer).rfind(prefix, 0) == 0) return buffer;
    return std::string(prefix) + ": 0";
  }
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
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
