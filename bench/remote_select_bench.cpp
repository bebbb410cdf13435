// A select of every row of a table of 10^4, 10^5 and 10^6 rows (id, an
// 8-bit name, a price), side by side:
// - Local: the statement run on the archive component in this process, the
//   rows written to /dev/null as the client writes them;
// - Remote: `orvante-server --connect ... "select * from T"` as a user runs
//   it, against the server program serving the same archive from a private
//   folder on a loopback port the system chose, the rows to /dev/null;
// - Login: the same client run with a select of no rows, i.e. what every
//   remote run costs before its first row (start, login, one query);
// - CellByCell (10^4 only): the rows read as the client read them before
//   batches, for comparison, with the requests it took;
// - ClientStart: the client program started and ended with nothing to do
//   (its usage), what every remote run costs before it connects.
// Counters: the remote select's wall time as a multiple of the local one
// of the same size in the same run (vs_local); the peak resident memory of
// this process during the local select
// (it holds the archive too, as the server does), of the client program,
// and of the server during the remote select (its peak is reset before);
// the CPU time of the client and of the server per run (on a loaded
// machine the wall time waits on other programs, the CPU time does not).
// The server program is found beside this benchmark's build
// (../remote/orvante-server) or at QARN_SERVER_PROGRAM.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/peak_memory.h"
#include "remote/remote.h"

extern char** environ;

namespace {

using qarnbase::clsString;
namespace fs = std::filesystem;

std::string ServerProgram() {
  if (const char* given = std::getenv("QARN_SERVER_PROGRAM")) return given;
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "remote" / "orvante-server")
      .string();
}

// A process's peak resident memory, in kB.
long PeakKb(pid_t pid) { return qarnbench::StatusKb(std::to_string(pid), "VmHWM"); }
// Starts counting a process's peak resident memory afresh.
void ResetPeak(pid_t pid) { qarnbench::ClearPeak(std::to_string(pid)); }

// CPU time a process has used so far (user and system), in milliseconds.
double CpuMs(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Fields after the command's closing parenthesis; utime and stime are the
  // 14th and 15th of the line.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i)
    if (i >= 14) ticks += std::stod(field);
  return ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Runs program with args, standard input from text, standard output to
// outFd; its exit status, peak resident memory (kB; read while it runs:
// the figure the system keeps for a child spawned from this process would
// be this process's own) and CPU time.
struct clsRun {
  int status = -1;
  long peakKb = 0;
  double cpuMs = 0;
};
clsRun Run(const std::vector<std::string>& args, const std::string& input, int outFd) {
  int in[2];
  if (::pipe(in) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("cannot start " + args[0]);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  if (::write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
    throw std::runtime_error("no input");
  ::close(in[1]);
  clsRun run;
  rusage usage{};
  int status = 0;
  for (;;) {
    const pid_t ended = ::wait4(pid, &status, WNOHANG, &usage);
    if (ended == pid) break;
    if (ended < 0) throw std::runtime_error("wait");
    run.peakKb = std::max(run.peakKb, PeakKb(pid));
    ::usleep(2000);
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.cpuMs = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
  return run;
}

// An archive of rows rows in a private folder, the server program serving
// it, and a copy of it open in this process (an archive has one owner).
struct clsServed {
  explicit clsServed(int rows) {
    char pattern[] = "/tmp/qarn-select-bench-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("no folder");
    folder = pattern;
    const std::string path = folder + "/shop.qrn";
    {
      TOrvanteArchive maker(nullptr);
      maker.SetArchive(vcl::AnsiString(path.c_str()));
      maker.SetBlobFolder(vcl::AnsiString((folder + "/").c_str()));
      maker.SetConnected(true);
      if (!maker.CreateTable(orvante::clsTableInfo(nullptr, "T", "id,name,price", "LTF")))
        throw std::runtime_error("no table");
      for (int first = 1; first <= rows; first += 10000) {
        qarnbase::clsCStrings values;
        for (int id = first; id < first + 10000 && id <= rows; ++id) {
          values.Add(new clsString(std::to_string(id).c_str()));
          values.Add(new clsString(("citt\xE0 n\xB0 " + std::to_string(id * 7919LL % 100003)).c_str()));
          values.Add(new clsString((std::to_string(id % 1000) + ".25").c_str()));
        }
        if (maker.AddRecords("T", "id,name,price", values) == 0) throw std::runtime_error("no rows");
      }
      if (!maker.SetLoginPassword("anna", "s3cret") || !maker.Save(false))
        throw std::runtime_error("no save");
      maker.SetConnected(false);
    }
    const std::string copy = folder + "/local.qrn";
    fs::copy_file(path, copy);
    local.SetArchive(vcl::AnsiString(copy.c_str()));
    local.SetBlobFolder(vcl::AnsiString((folder + "/").c_str()));
    local.SetConnected(true);
    if (!local.Connected()) throw std::runtime_error("archive does not open");

    const std::string settings = folder + "/vornel.ini";
    std::ofstream(settings) << ":shop\nIP=127.0.0.1\nPort=0\nArchive=" << path << "\nLogFile=" << folder
                            << "/server.log\n";
    ::chmod(settings.c_str(), 0600);
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string program = ServerProgram();
    std::vector<std::string> args = {program, "--settings", settings, "--section", "shop"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&server, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
      throw std::runtime_error("cannot start " + program);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // "orvante-server: serving ... on 127.0.0.1:PORT ..."
    std::string said;
    char c;
    while (said.find("serving") == std::string::npos || said.back() != '\n') {
      if (::read(out[0], &c, 1) != 1) break;
      said += c;
    }
    // Kept open: a server writing to a pipe nobody holds would end.
    said_ = out[0];
    const size_t at = said.rfind("127.0.0.1:");
    if (at == std::string::npos) throw std::runtime_error("the server did not start: " + said);
    address = "127.0.0.1:" + std::to_string(std::atoi(said.c_str() + at + 10));
    null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  }
  ~clsServed() {
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    ::close(said_);
    local.SetConnected(false);
    ::close(null);
    fs::remove_all(folder);
  }
  clsRun Client(const char* statement) const {
    return Run({ServerProgram(), "--connect", address, "--user", "anna", statement}, "s3cret\n", null);
  }

  std::string folder, address;
  TOrvanteArchive local{nullptr};
  pid_t server = 0;
  int null = -1;

 private:
  int said_ = -1;
};

clsServed& Served(int rows) {
  static std::map<int, std::unique_ptr<clsServed>> served;
  auto& one = served[rows];
  if (!one) {
    served.clear();  // one server at a time
    served[rows] = std::make_unique<clsServed>(rows);
    return *served[rows];
  }
  return *one;
}

constexpr double kMiB = 1024.0;

// The mean wall time of the local select of each size run so far, in
// seconds: what the remote one is set beside.
std::map<long long, double>& LocalSeconds() {
  static std::map<long long, double> seconds;
  return seconds;
}

void BM_LocalSelect(benchmark::State& state) {
  // The allocator as the client program sets it, so that the rows are
  // written as the client writes them.
  qsockets::KeepBatchMemory();
  clsServed& served = Served(static_cast<int>(state.range(0)));
  FILE* out = std::fopen("/dev/null", "w");
  qsockets::clsStatementOutput output;
  output.Out = out;
  ResetPeak(::getpid());
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (qsockets::RunStatements(served.local, {"select * from T"}, output) != 0)
      state.SkipWithError("failed");
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  LocalSeconds()[state.range(0)] = seconds / static_cast<double>(state.iterations());
  state.counters["peak_MiB"] = static_cast<double>(PeakKb(::getpid())) / kMiB;
  std::fclose(out);
}

// Runs the client program with statement as the benchmark's iterations,
// timing each run, with the CPU time of both sides per run and the peak
// memory of each as counters.
void RunClient(benchmark::State& state, const char* statement) {
  clsServed& served = Served(static_cast<int>(state.range(0)));
  long client = 0, server = 0;
  double clientCpu = 0, serverCpu = 0, seconds = 0;
  for (auto _ : state) {
    ResetPeak(served.server);
    const double serverBefore = CpuMs(served.server);
    const auto start = std::chrono::steady_clock::now();
    const clsRun run = served.Client(statement);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(took);
    seconds += took;
    if (run.status != 0) state.SkipWithError("the client failed");
    serverCpu += CpuMs(served.server) - serverBefore;
    clientCpu += run.cpuMs;
    client = std::max(client, run.peakKb);
    server = std::max(server, PeakKb(served.server));
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["client_MiB"] = static_cast<double>(client) / kMiB;
  state.counters["server_MiB"] = static_cast<double>(server) / kMiB;
  state.counters["client_cpu_ms"] = clientCpu / n;
  state.counters["server_cpu_ms"] = serverCpu / n;
  if (const auto local = LocalSeconds().find(state.range(0));
      local != LocalSeconds().end() && local->second > 0)
    state.counters["vs_local"] = seconds / n / local->second;
}

void BM_RemoteSelect(benchmark::State& state) { RunClient(state, "select * from T"); }
void BM_RemoteLogin(benchmark::State& state) { RunClient(state, "select * from T where id<0"); }

// The select as the client read it before batches, a cell at a time: a
// request for each row's end test, each of its cells and its step, over a
// connection of this process to the same server.
void BM_RemoteCellByCell(benchmark::State& state) {
  clsServed& served = Served(static_cast<int>(state.range(0)));
  qsockets::TQarnTcpClient tcp(nullptr);
  qsockets::TOrvanteClient client(nullptr);
  if (!client.ImpostaClient(&tcp, clsString(served.address.c_str()), "anna", "s3cret"))
    return state.SkipWithError("no login");
  FILE* out = std::fopen("/dev/null", "w");
  long long requests = 0;
  for (auto _ : state) {
    const int q = client.SqlQuery("select * from T", "");
    const int columns = client.SqlGetColCount(q);
    requests += 2;
    for (client.SqlFirst(q); !client.SqlEof(q); client.SqlNext(q), requests += 2 + columns) {
      for (int c = 0; c < columns; ++c)
        std::fprintf(out, "%s%s", c ? "\t" : "", client.SqlGetTextFieldByColumn(q, c, -1).c_str());
      std::fputc('\n', out);
    }
    client.SqlClose(q);
  }
  state.counters["requests"] = static_cast<double>(requests) / static_cast<double>(state.iterations());
  std::fclose(out);
}

// The client program's start and end alone: its usage, to /dev/null.
void BM_ClientStart(benchmark::State& state) {
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  double cpu = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const clsRun run = Run({ServerProgram(), "--help"}, "", null);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    cpu += run.cpuMs;
  }
  state.counters["client_cpu_ms"] = cpu / static_cast<double>(state.iterations());
  ::close(null);
}

// Sizes in order, each size's three figures together: one server at a time.
void Sizes(benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->Iterations(3); }

}  // namespace

BENCHMARK(BM_ClientStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_LocalSelect)->Arg(10000)->Apply(Sizes);
BENCHMARK(BM_RemoteSelect)->Arg(10000)->UseManualTime()->Apply(Sizes);
BENCHMARK(BM_RemoteLogin)->Arg(10000)->UseManualTime()->Apply(Sizes);
BENCHMARK(BM_RemoteCellByCell)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LocalSelect)->Arg(100000)->Apply(Sizes);
BENCHMARK(BM_RemoteSelect)->Arg(100000)->UseManualTime()->Apply(Sizes);
BENCHMARK(BM_RemoteLogin)->Arg(100000)->UseManualTime()->Apply(Sizes);
BENCHMARK(BM_LocalSelect)->Arg(1000000)->Apply(Sizes);
BENCHMARK(BM_RemoteSelect)->Arg(1000000)->UseManualTime()->Apply(Sizes);
BENCHMARK(BM_RemoteLogin)->Arg(1000000)->UseManualTime()->Apply(Sizes);
