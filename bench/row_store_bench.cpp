// Holding the rows of a table: loading an archive of a million small rows
// (int, 20-byte text, double), appending as many, and the heap each row held
// costs. The archive file is written by a child process, so the first load
// of a run meets a heap as fresh as a newly started program's; run one case
// per process (--benchmark_filter) for the first-in-process figure.
//
// The heap is counted by wrapping the C allocator: "bytes/row" is what the
// rows hold once made (the allocator's usable sizes plus its 8-byte chunk
// header), "blocks/row" the live heap blocks per row.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/record/row.h"

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {

std::atomic<long long> liveBlocks{0};
std::atomic<long long> liveBytes{0};

void Count(void* p, int sign) {
  if (!p) return;
  liveBlocks += sign;
  liveBytes += sign * static_cast<long long>(malloc_usable_size(p) + 8);
}

}  // namespace

extern "C" {
void* malloc(size_t n) {
  void* p = __libc_malloc(n);
  Count(p, 1);
  return p;
}
void* calloc(size_t n, size_t size) {
  void* p = __libc_calloc(n, size);
  Count(p, 1);
  return p;
}
void* realloc(void* old, size_t n) {
  Count(old, -1);
  void* p = __libc_realloc(old, n);
  Count(p ? p : (n ? old : nullptr), 1);
  return p;
}
void* aligned_alloc(size_t alignment, size_t n) {
  void* p = __libc_memalign(alignment, n);
  Count(p, 1);
  return p;
}
int posix_memalign(void** out, size_t alignment, size_t n) {
  *out = __libc_memalign(alignment, n);
  Count(*out, 1);
  return *out ? 0 : 12;  // ENOMEM
}
void free(void* p) {
  Count(p, -1);
  __libc_free(p);
}
}

namespace {

using orvante::clsArchivio;
using orvante::clsRowSet;
using qarnbase::clsString;

constexpr int kRows = 1000000;

const std::string& Folder() {
  static const std::string folder = [] {
    static char name[] = "/tmp/qarn_row_store_bench_XXXXXX";
    if (!mkdtemp(name)) std::abort();
    std::atexit([] { std::filesystem::remove_all(name); });
    return std::string(name);
  }();
  return folder;
}

void Fill(clsRowSet* t, int rows) {
  clsString value;
  char text[32];
  for (int i = 0; i < rows; ++i) {
    orvante::clsRowData* row = t->NewRow();
    std::snprintf(text, sizeof text, "row %-16d", i);
    value.Assign(20, text);
    row->SetField(0, i, 0);
    row->SetField(1, value, 0);
    row->SetField(2, i * 0.5, 0);
  }
}

orvante::clsTableInfo Table() { return orvante::clsTableInfo(nullptr, "T", "a,b,c", "LTF"); }

// The archive file, written once per run by a child process.
clsString FilePath() {
  static const std::string path = [] {
    const std::string file = Folder() + "/rows.qrn";
    const pid_t child = fork();
    if (child == 0) {
      clsArchivio archive;
      archive.CreateTable(Table());
      Fill(archive.FindRowSet("T"), kRows);
      const bool saved = archive.SaveAs(clsString(file.c_str()), 1, 0, false, false, false, clsString());
      _exit(saved ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || status != 0) std::abort();
    return file;
  }();
  return clsString(path.c_str());
}

void ReportHeap(benchmark::State& state, long long blocks, long long bytes) {
  state.counters["blocks/row"] = static_cast<double>(blocks) / kRows;
  state.counters["bytes/row"] = static_cast<double>(bytes) / kRows;
}

void Load(benchmark::State& state) {
  const clsString path = FilePath();
  for (auto _ : state) {
    state.PauseTiming();
    {
      const long long blocks = liveBlocks, bytes = liveBytes;
      auto* archive = new clsArchivio;
      state.ResumeTiming();
      clsArchivio::clsLoadArchive options;
      if (archive->LoadArchive(path, &options) != 1) state.SkipWithError("load failed");
      state.PauseTiming();
      const clsRowSet* t = archive->FindRowSet("T");
      if (!t || t->GetRowCount() != kRows) state.SkipWithError("rows lost");
      ReportHeap(state, liveBlocks - blocks, liveBytes - bytes);
      delete archive;
    }
    state.ResumeTiming();
  }
}

void Append(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      const long long blocks = liveBlocks, bytes = liveBytes;
      auto* archive = new clsArchivio;
      archive->CreateTable(Table());
      clsRowSet* t = archive->FindRowSet("T");
      state.ResumeTiming();
      Fill(t, kRows);
      state.PauseTiming();
      ReportHeap(state, liveBlocks - blocks, liveBytes - bytes);
      delete archive;
    }
    state.ResumeTiming();
  }
}

// Freeing a loaded table.
void Free(benchmark::State& state) {
  const clsString path = FilePath();
  for (auto _ : state) {
    state.PauseTiming();
    auto* archive = new clsArchivio;
    clsArchivio::clsLoadArchive options;
    if (archive->LoadArchive(path, &options) != 1) state.SkipWithError("load failed");
    state.ResumeTiming();
    delete archive;
  }
}

BENCHMARK(Load)->Name("RowStore/load_first")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Load)->Name("RowStore/load_warm")->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(Append)->Name("RowStore/append_first")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Append)->Name("RowStore/append_warm")->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(Free)->Name("RowStore/free")->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
