// A chess program spoken to over pipes in the UCI protocol: Debian's
// stockfish, for the perft benchmark and the match tool. Not for the engine
// itself; nothing in the library starts outside programs.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

extern char** environ;

namespace qrnChess::tools {

inline constexpr char kStockfishPath[] = "/usr/games/stockfish";

class UciProcess {
 public:
  // Starts the program at path and sends setup (each command ending in
  // "\n") followed by "isready", waiting for its answer. Ready() is false
  // when the program is missing or could not be started.
  UciProcess(const char* path, const std::string& setup) {
    if (access(path, X_OK) != 0) return;
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(path), nullptr};
    if (posix_spawn(&pid_, path, &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    to_ = fdopen(in[1], "w");
    from_ = fdopen(out[0], "r");
    Send(setup + "isready\n");
    WaitFor("readyok");
  }
  ~UciProcess() {
    if (pid_ <= 0) return;
    Send("quit\n");
    fclose(to_);
    fclose(from_);
    waitpid(pid_, nullptr, 0);
  }
  UciProcess(const UciProcess&) = delete;
  UciProcess& operator=(const UciProcess&) = delete;

  bool Ready() const { return pid_ > 0; }
  void Send(const std::string& text) {
    if (!to_) return;
    fputs(text.c_str(), to_);
    fflush(to_);
  }
  // The first line that begins with prefix; empty when the program ends first.
  std::string WaitFor(const char* prefix) {
    char buffer[4096];
    while (from_ && fgets(buffer, sizeof buffer, from_))
      if (std::string(buffer).rfind(prefix, 0) == 0) return buffer;
    return std::string();
  }

 private:
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

}  // namespace qrnChess::tools
