// The archive engine beside SQLite in-process, on the same data and the same
// work: loading an archive of a million small rows (int, 20-byte text,
// double) and reading every field of it, appending a million rows, the heap a
// row holds, and the SQL dialect's update, order by, two-condition where and
// text contains on a million rows, every field of each result read as a
// program that shows the rows reads it. With QARN_BENCH_BIG set, also the
// load of four million rows, which shows whether loading grows linearly.
// bench/engine_vs_sqlite.sh runs each first-in-a-process figure in a fresh
// process and prints the ratios.
//
// Every case makes the files it reads, so the cases run in any order.
//
// Every heap block of the process is counted (malloc is wrapped below), so
// the memory figures hold for both engines whatever allocator path they take.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/record/row.h"
#include "QarnOrvante/record/row_arena.h"

// ----- Counting heap blocks -----
// glibc's own entry points, wrapped so that every block the process holds is
// counted; operator new and SQLite both end here.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void __libc_free(void* p);
}

namespace {
// Counting is on only while a memory figure is taken: the other figures pay
// no atomic operation per allocation.
std::atomic<bool> counting{false};
std::atomic<long long> liveBlocks{0};

void Count(long long delta) {
  if (counting.load(std::memory_order_relaxed)) liveBlocks.fetch_add(delta, std::memory_order_relaxed);
}
}  // namespace

extern "C" void* malloc(size_t size) {
  void* p = __libc_malloc(size);
  if (p) Count(1);
  return p;
}

extern "C" void* calloc(size_t count, size_t size) {
  void* p = __libc_calloc(count, size);
  if (p) Count(1);
  return p;
}

extern "C" void* realloc(void* p, size_t size) {
  void* q = __libc_realloc(p, size);
  if (!p && q) Count(1);
  if (p && size == 0 && !q) Count(-1);
  return q;
}

extern "C" void free(void* p) {
  if (p) Count(-1);
  __libc_free(p);
}

namespace {

using orvante::clsArchivio;
using orvante::clsRowSet;
using qarnbase::clsString;

constexpr int kRows = 1000000;
constexpr int kBigRows = 4 * kRows;

// The heap in use at one moment: bytes (malloc's own headers included, and
// the rows' large chunks, which the engine maps apart from the heap) and live
// blocks.
struct Heap {
  long long bytes;
  long long blocks;
  static Heap Now() {
    const struct mallinfo2 info = mallinfo2();
    const size_t chunks = orvante::clsRowArena::MappedBytes();
    return {static_cast<long long>(info.uordblks + info.hblkhd + chunks), liveBlocks.load()};
  }
};

// Counts the heap blocks allocated and freed while it lives.
struct CountBlocks {
  CountBlocks() { counting = true; }
  ~CountBlocks() { counting = false; }
};

void ReportHeldPerRow(benchmark::State& state, const Heap& before, const Heap& after) {
  state.counters["heap_B_per_row"] = static_cast<double>(after.bytes - before.bytes) / kRows;
  state.counters["blocks_per_row"] = static_cast<double>(after.blocks - before.blocks) / kRows;
}

void ReportPeakRss(benchmark::State& state) {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_B_per_row"] = static_cast<double>(usage.ru_maxrss) * 1024.0 / state.range(0);
}

// ----- Small rows: T(a int, b 20-byte text, c double) -----

void RowText(int i, char* out) { std::snprintf(out, 21, "row text %011d", i); }

// Appends the small rows to a new table T of the archive.
void AppendSmallRows(clsArchivio& archive, int rows = kRows) {
  archive.CreateTable(orvante::clsTableInfo(nullptr, "T", "a,b,c", "LTF"));
  clsRowSet* t = archive.FindRowSet("T");
  char text[21];
  clsString value;
  for (int i = 0; i < rows; ++i) {
    orvante::clsRowData* row = t->NewRow();
    RowText(i, text);
    value.Assign(20, text);
    row->SetField(0, i, 0);
    row->SetField(1, value, 0);
    row->SetField(2, i * 0.5, 0);
  }
}

void AppendSmallRows(sqlite3* db, int rows = kRows) {
  sqlite3_exec(db, "create table T(a integer, b text, c real)", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "insert into T values(?,?,?)", -1, &insert, nullptr);
  char text[21];
  for (int i = 0; i < rows; ++i) {
    RowText(i, text);
    sqlite3_bind_int(insert, 1, i);
    sqlite3_bind_text(insert, 2, text, 20, SQLITE_STATIC);
    sqlite3_bind_double(insert, 3, i * 0.5);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
}

// The folder of the two files: QARN_BENCH_DIR when set (the script makes the
// files in one process and loads them in the next), else a private folder
// that goes with the run.
const std::string& Folder() {
  static const std::string folder = [] {
    if (const char* given = std::getenv("QARN_BENCH_DIR")) return std::string(given);
    static char name[] = "/tmp/qarn_engine_bench_XXXXXX";
    if (!mkdtemp(name)) std::abort();
    std::atexit([] { std::filesystem::remove_all(name); });
    return std::string(name);
  }();
  return folder;
}

std::string ArchivePath(int rows) { return Folder() + "/small" + std::to_string(rows) + ".qrn"; }
std::string SqlitePath(int rows) { return Folder() + "/small" + std::to_string(rows) + ".db"; }

// Makes both files of that many rows unless they are there.
bool PrepareFiles(int rows = kRows) {
  if (!std::filesystem::exists(ArchivePath(rows))) {
    clsArchivio archive;
    AppendSmallRows(archive, rows);
    if (!archive.SaveAs(clsString(ArchivePath(rows).c_str()), 1, 0, false, false, false, clsString()))
      return false;
  }
  if (!std::filesystem::exists(SqlitePath(rows))) {
    sqlite3* db = nullptr;
    sqlite3_open(SqlitePath(rows).c_str(), &db);
    AppendSmallRows(db, rows);
    sqlite3_close(db);
  }
  return true;
}

void BM_Prepare(benchmark::State& state) {
  for (auto _ : state)
    if (!PrepareFiles(static_cast<int>(state.range(0)))) state.SkipWithError("files not made");
}

// Loads the archive, checks the rows came and reads every field of every
// row, the text as a program showing it gets it.
bool LoadArchive(clsArchivio& archive, int rows = kRows) {
  clsArchivio::clsLoadArchive options;
  if (archive.LoadArchive(clsString(ArchivePath(rows).c_str()), &options) != 1) return false;
  const clsRowSet* t = archive.FindRowSet("T");
  if (!t || t->GetRowCount() != rows) return false;
  long long sum = 0;
  for (int row = 0; row < rows; ++row) {
    sum += t->GetIntField(0, row);
    const clsString text = t->GetTextField(1, row);
    sum += text.Length() + text[0];
    sum += static_cast<long long>(t->GetDoubleField(2, row));
  }
  benchmark::DoNotOptimize(sum);
  return true;
}

// Reads every row of the database file, every field.
bool LoadSqlite(int expected = kRows) {
  sqlite3* db = nullptr;
  sqlite3_open(SqlitePath(expected).c_str(), &db);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "select a,b,c from T", -1, &select, nullptr);
  long long sum = 0;
  int rows = 0;
  while (sqlite3_step(select) == SQLITE_ROW) {
    sum += sqlite3_column_int(select, 0);
    const unsigned char* text = sqlite3_column_text(select, 1);
    sum += sqlite3_column_bytes(select, 1) + (text ? text[0] : 0);
    sum += static_cast<long long>(sqlite3_column_double(select, 2));
    ++rows;
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  benchmark::DoNotOptimize(sum);
  return rows == expected;
}

// First in the process: one load, nothing warmed before it (the script runs
// it alone in a fresh process). The argument is the number of rows.
void BM_LoadFirst_Qarn(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  if (!PrepareFiles(rows)) state.SkipWithError("files not made");
  for (auto _ : state) {
    auto archive = std::make_unique<clsArchivio>();
    if (!LoadArchive(*archive, rows)) state.SkipWithError("load failed");
    // The archive goes outside the timing.
    state.PauseTiming();
    ReportPeakRss(state);
    archive.reset();
    state.ResumeTiming();
  }
}

void BM_LoadFirst_Sqlite(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  if (!PrepareFiles(rows)) state.SkipWithError("files not made");
  for (auto _ : state)
    if (!LoadSqlite(rows)) state.SkipWithError("load failed");
  ReportPeakRss(state);
}

// Warm: the same loads after one untimed load.
void BM_LoadWarm_Qarn(benchmark::State& state) {
  if (!PrepareFiles()) state.SkipWithError("files not made");
  auto archive = std::make_unique<clsArchivio>();
  LoadArchive(*archive);
  for (auto _ : state) {
    state.PauseTiming();
    archive = std::make_unique<clsArchivio>();
    state.ResumeTiming();
    if (!LoadArchive(*archive)) state.SkipWithError("load failed");
  }
}

void BM_LoadWarm_Sqlite(benchmark::State& state) {
  if (!PrepareFiles()) state.SkipWithError("files not made");
  LoadSqlite();
  for (auto _ : state)
    if (!LoadSqlite()) state.SkipWithError("load failed");
}

// Appending a million rows in memory; the table is freed outside the timing.
void BM_Append_Qarn(benchmark::State& state) {
  for (auto _ : state) {
    auto archive = std::make_unique<clsArchivio>();
    AppendSmallRows(*archive);
    state.PauseTiming();
    archive.reset();
    state.ResumeTiming();
  }
}

void BM_Append_Sqlite(benchmark::State& state) {
  for (auto _ : state) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    AppendSmallRows(db);
    state.PauseTiming();
    sqlite3_close(db);
    state.ResumeTiming();
  }
}

// The heap the million rows hold once appended.
void BM_Memory_Qarn(benchmark::State& state) {
  for (auto _ : state) {
    auto archive = std::make_unique<clsArchivio>();
    CountBlocks count;
    const Heap before = Heap::Now();
    AppendSmallRows(*archive);
    ReportHeldPerRow(state, before, Heap::Now());
  }
}

void BM_Memory_Sqlite(benchmark::State& state) {
  for (auto _ : state) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    CountBlocks count;
    const Heap before = Heap::Now();
    AppendSmallRows(db);
    ReportHeldPerRow(state, before, Heap::Now());
    sqlite3_close(db);
  }
}

// ----- The SQL dialect on T(idFrame, Timer, Flags, Kind, Name) -----
// The update writes Flags only and the conditions read Kind and Name: the
// figures do not depend on the order the statements run in.

// Deterministic values, unsorted by Timer, with repeated Timer values so
// that the second key of the ordering matters.
int TimerOf(int i) { return static_cast<int>((i * 7919LL) % (kRows / 2)); }
int KindOf(int i) { return i % 3; }

struct SqlData {
  SqlData() {
    auto rs = std::make_unique<clsRowSet>(&archive);
    rs->GetTableInfo() = orvante::clsTableInfo(rs.get(), "T", "idFrame,Timer,Flags,Kind,Name", "LLLLT");
    clsRowSet* table = rs.get();
    archive.RegisterRowSet("T", rs.release(), 0);
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "create table T(idFrame integer, Timer integer, Flags integer, Kind integer, Name text)",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "insert into T values(?,?,?,?,?)", -1, &insert, nullptr);
    for (int i = 0; i < kRows; ++i) {
      clsString name("frame");
      name.Append(clsString().SetInt(i));
      const int row = table->NewDataRow(false);
      table->SetIntField(0, i, row, 0);
      table->SetIntField(1, TimerOf(i), row, 0);
      table->SetIntField(2, 0, row, 0);
      table->SetIntField(3, KindOf(i), row, 0);
      table->SetTextField(4, name, row, 0);
      sqlite3_bind_int(insert, 1, i);
      sqlite3_bind_int(insert, 2, TimerOf(i));
      sqlite3_bind_int(insert, 3, 0);
      sqlite3_bind_int(insert, 4, KindOf(i));
      sqlite3_bind_text(insert, 5, name.c_str(), name.Length(), SQLITE_TRANSIENT);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
  }
  ~SqlData() { sqlite3_close(db); }

  clsArchivio archive;
  sqlite3* db = nullptr;
};

SqlData& Shared() {
  static SqlData data;
  return data;
}

// Runs the select and reads every field of every row of its result, as a
// program showing or printing the rows does.
void RunQarn(benchmark::State& state, const char* sql) {
  SqlData& d = Shared();
  for (auto _ : state) {
    const int q = d.archive.SqlQuery(sql, 0, clsString());
    long long sum = 0;
    for (int row = d.archive.SqlFirst(q); row >= 0; row = d.archive.SqlNext(q)) {
      for (int column = 0; column < 4; ++column) sum += d.archive.SqlGetIntFieldByColumn(q, column, 0);
      const clsString name = d.archive.SqlGetTextFieldByColumn(q, 4, 0);
      sum += name.Length() + name[0];
    }
    benchmark::DoNotOptimize(sum);
    state.counters["rows"] = d.archive.SqlGetRowCount(q);
    d.archive.SqlClose(q);
  }
}

void RunSqlite(benchmark::State& state, const char* sql) {
  SqlData& d = Shared();
  for (auto _ : state) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(d.db, sql, -1, &stmt, nullptr);
    long long sum = 0;
    int rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      for (int column = 0; column < 4; ++column) sum += sqlite3_column_int(stmt, column);
      const unsigned char* name = sqlite3_column_text(stmt, 4);
      sum += sqlite3_column_bytes(stmt, 4) + (name ? name[0] : 0);
      ++rows;
    }
    sqlite3_finalize(stmt);
    benchmark::DoNotOptimize(sum);
    state.counters["rows"] = rows;
  }
}

constexpr const char* kUpdate = "update T set Flags=Timer+1";
constexpr const char* kOrderBy = "select * from T order by Timer,idFrame";
constexpr const char* kWhereTwo = "select * from T where Timer>250000 and Kind=1";

void BM_Update_Qarn(benchmark::State& state) {
  SqlData& d = Shared();
  for (auto _ : state)
    if (!d.archive.SqlExecute(kUpdate, 0)) state.SkipWithError("update failed");
}
void BM_Update_Sqlite(benchmark::State& state) {
  SqlData& d = Shared();
  for (auto _ : state)
    if (sqlite3_exec(d.db, kUpdate, nullptr, nullptr, nullptr) != SQLITE_OK)
      state.SkipWithError("update failed");
}
void BM_OrderBy_Qarn(benchmark::State& s) { RunQarn(s, kOrderBy); }
void BM_OrderBy_Sqlite(benchmark::State& s) { RunSqlite(s, kOrderBy); }
void BM_WhereTwo_Qarn(benchmark::State& s) { RunQarn(s, kWhereTwo); }
void BM_WhereTwo_Sqlite(benchmark::State& s) { RunSqlite(s, kWhereTwo); }
void BM_Contains_Qarn(benchmark::State& s) { RunQarn(s, "select * from T where Name#'777'"); }
void BM_Contains_Sqlite(benchmark::State& s) { RunSqlite(s, "select * from T where Name like '%777%'"); }

}  // namespace

BENCHMARK(BM_Prepare)->Arg(kRows)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LoadFirst_Qarn)->Arg(kRows)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LoadFirst_Sqlite)->Arg(kRows)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LoadWarm_Qarn)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadWarm_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Append_Qarn)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Append_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Memory_Qarn)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Memory_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Update_Qarn)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Update_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OrderBy_Qarn)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OrderBy_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WhereTwo_Qarn)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WhereTwo_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Contains_Qarn)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Contains_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(5);

// The load of four million rows takes seconds and files of 200 MB: it runs
// only when asked for.
namespace {
const bool kBigRegistered = [] {
  if (!std::getenv("QARN_BENCH_BIG")) return false;
  for (auto* b : {benchmark::RegisterBenchmark("BM_Prepare", BM_Prepare),
                  benchmark::RegisterBenchmark("BM_LoadFirst_Qarn", BM_LoadFirst_Qarn),
                  benchmark::RegisterBenchmark("BM_LoadFirst_Sqlite", BM_LoadFirst_Sqlite)})
    b->Arg(kBigRows)->Unit(benchmark::kMillisecond)->Iterations(1);
  return true;
}();
}  // namespace
