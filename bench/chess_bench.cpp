// Perft speed of the engine, single thread, beside Debian's stockfish running
// the same counts ("go perft N") when it is installed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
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

BENCHMARK_CAPTURE(Perft, start6, kStart, 6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Perft, kiwipete5, kKiwipete, 5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PerftVersusStockfish, start6, kStart, 6)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(PerftVersusStockfish, kiwipete5, kKiwipete, 5)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
