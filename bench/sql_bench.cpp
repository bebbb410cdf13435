// The SQL dialect on 10^6 rows beside SQLite in-process on the same data:
// a full select with order by, a where with two conditions, a text-contains
// filter and an update with an expression.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"

using namespace orvante;
using qarnbase::clsString;

namespace {

// Fills an archive table and an in-memory SQLite table with the same million rows, then runs
// matching statements on both. All cases share one Data object, built on first use before a timed
// loop starts. The updates overwrite Flags in that shared data, and the where cases filter on
// Flags, so the updates are registered last.
constexpr int kRows = 1000000;

// Deterministic values, unsorted by Timer.
int TimerOf(int i) { return static_cast<int>((i * 7919LL) % kRows); }
// Cycles through 0, 1, 2, so Flags=1 picks a third of the rows until an update runs.
int FlagsOf(int i) { return i % 3; }

struct Data {
  Data() {
    auto rs = std::make_unique<clsRowSet>(&archive);
    rs->GetTableInfo() = clsTableInfo(rs.get(), "T", "id,Timer,Flags,Name", "LLLT");
    // Taken before release() below, after which rs holds null.
    table = rs.get();
    archive.RegisterRowSet("T", rs.release(), 0);
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "create table T(id integer, Timer integer, Flags integer, Name text)", nullptr, nullptr,
                 nullptr);
    // One transaction around all inserts; otherwise SQLite would commit each row separately.
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "insert into T values(?,?,?,?)", -1, &insert, nullptr);
    for (int i = 0; i < kRows; ++i) {
      clsString name("frame");
      name.Append(clsString().SetInt(i));
      const int row = table->NewDataRow(false);
      table->SetIntField(0, i, row, 0);
      // Multiplying by 7919, which shares no factor with a million, gives each Timer value from 0
      // to 999999 once: row 126 gets 997794 and row 127 wraps to 5713.
      table->SetIntField(1, TimerOf(i), row, 0);
      table->SetIntField(2, FlagsOf(i), row, 0);
      table->SetTextField(3, name, row, 0);
      sqlite3_bind_int(insert, 1, i);
      sqlite3_bind_int(insert, 2, TimerOf(i));
      sqlite3_bind_int(insert, 3, FlagsOf(i));
      // SQLITE_TRANSIENT makes SQLite copy the text, since name is destroyed at the end of each
      // pass.
      sqlite3_bind_text(insert, 4, name.c_str(), name.Length(), SQLITE_TRANSIENT);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
  }
  ~Data() { sqlite3_close(db); }

  clsArchivio archive;
  clsRowSet* table = nullptr;
  sqlite3* db = nullptr;
};

Data& Shared() {
  static Data data;
  return data;
}

// The time covers running the query, reading column 0 of each result row and closing it; a
// negative row ends the walk.
void RunQarn(benchmark::State& state, const char* sql) {
  Data& d = Shared();
  for (auto _ : state) {
    const int q = d.archive.SqlQuery(sql, 0, clsString());
    long long sum = 0;
    for (int row = d.archive.SqlFirst(q); row >= 0; row = d.archive.SqlNext(q))
      sum += d.archive.SqlGetIntFieldByColumn(q, 0, 0);
    benchmark::DoNotOptimize(sum);
    state.counters["rows"] = d.archive.SqlGetRowCount(q);
    d.archive.SqlClose(q);
  }
}

void RunSqlite(benchmark::State& state, const char* sql) {
  Data& d = Shared();
  for (auto _ : state) {
    sqlite3_stmt* stmt = nullptr;
    // Preparing is inside the timed loop, as the SqlQuery call is on the other side.
    sqlite3_prepare_v2(d.db, sql, -1, &stmt, nullptr);
    long long sum = 0;
    int rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      sum += sqlite3_column_int(stmt, 0);
      ++rows;
    }
    sqlite3_finalize(stmt);
    benchmark::DoNotOptimize(sum);
    state.counters["rows"] = rows;
  }
}

// Timer values are distinct, so id never has to break a tie.
void BM_OrderBy_Qarn(benchmark::State& s) { RunQarn(s, "select * from T order by Timer,id"); }
void BM_OrderBy_Sqlite(benchmark::State& s) { RunSqlite(s, "select * from T order by Timer,id"); }
void BM_WhereTwo_Qarn(benchmark::State& s) { RunQarn(s, "select * from T where Timer>500000 and Flags=1"); }
void BM_WhereTwo_Sqlite(benchmark::State& s) {
  RunSqlite(s, "select * from T where Timer>500000 and Flags=1");
}
// Matches names such as frame777 and frame17770, like the '%777%' pattern below.
void BM_Contains_Qarn(benchmark::State& s) { RunQarn(s, "select * from T where Name#'777'"); }
void BM_Contains_Sqlite(benchmark::State& s) { RunSqlite(s, "select * from T where Name like '%777%'"); }

void BM_Update_Qarn(benchmark::State& state) {
  Data& d = Shared();
  for (auto _ : state) benchmark::DoNotOptimize(d.archive.SqlExecute("update T set Flags=Timer+1", 0));
}
void BM_Update_Sqlite(benchmark::State& state) {
  Data& d = Shared();
  for (auto _ : state) sqlite3_exec(d.db, "update T set Flags=Timer+1", nullptr, nullptr, nullptr);
}

}  // namespace

BENCHMARK(BM_OrderBy_Qarn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderBy_Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WhereTwo_Qarn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WhereTwo_Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Contains_Qarn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Contains_Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Update_Qarn)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Update_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(1);
