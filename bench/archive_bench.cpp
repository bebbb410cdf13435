// A table of a million rows (int, 20-byte text, double): appending them and
// walking them reading every field, beside SQLite in-process doing the same
// in one transaction.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/record/row.h"

namespace {

// Two benchmarks fill a table in memory and read it back, one through clsRowSet and one through
// SQLite. Each iteration makes its table anew, so the time covers creating, appending, walking and
// tearing down together. RowText gives both the same texts, and the totals over the fields keep
// the reads from being optimised away.
constexpr int kRows = 1000000;

// A 20-byte text that differs from row to row.
void RowText(int i, char* out) { std::snprintf(out, 21, "row text %011d", i); }

void BM_RowSetAppendAndWalk(benchmark::State& state) {
  for (auto _ : state) {
    orvante::clsArchivio archive;
    orvante::clsRowSet table(&archive);
    table.GetTableInfo() = orvante::clsTableInfo(&table, "T", "a,b,c", "LTF");
    // "row text " is 9 characters and the padded number 11, so 20 with one more for the closing
    // zero.
    char text[21];
    qarnbase::clsString value;
    for (int i = 0; i < kRows; ++i) {
      orvante::clsRowData* row = table.NewRow();
      RowText(i, text);
      value.Assign(20, text);
      row->SetField(0, i, 0);
      row->SetField(1, value, 0);
      row->SetField(2, i * 0.5, 0);
    }
    long long ints = 0;
    long long bytes = 0;
    double sum = 0;
    for (int r = table.First(); !table.Eof(); r = table.Next()) {
      ints += table.GetIntField(0, r);
      bytes += table.GetTextField(1, r).Length();
      sum += table.GetDoubleField(2, r);
    }
    benchmark::DoNotOptimize(ints + bytes + sum);
    // The byte total doubles as a check that the rows came back: 20 x 1,000,000 = 20,000,000.
    if (bytes != 20LL * kRows) state.SkipWithError("rows lost");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RowSetAppendAndWalk)->Unit(benchmark::kMillisecond);

void BM_SqliteAppendAndWalk(benchmark::State& state) {
  for (auto _ : state) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "create table T(a integer, b text, c real)", nullptr, nullptr, nullptr);
    // Without an explicit transaction SQLite would commit after each insert.
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    // Prepared once and reset after each row, so the SQL is parsed a single time. Parameters count
    // from 1, result columns from 0.
    sqlite3_prepare_v2(db, "insert into T values(?,?,?)", -1, &insert, nullptr);
    char text[21];
    for (int i = 0; i < kRows; ++i) {
      RowText(i, text);
      sqlite3_bind_int(insert, 1, i);
      // SQLITE_TRANSIENT makes SQLite copy the text at once, so the buffer is free for the next
      // row.
      sqlite3_bind_text(insert, 2, text, 20, SQLITE_TRANSIENT);
      sqlite3_bind_double(insert, 3, i * 0.5);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "select a,b,c from T", -1, &select, nullptr);
    long long ints = 0;
    long long bytes = 0;
    double sum = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
      ints += sqlite3_column_int(select, 0);
      bytes += std::strlen(reinterpret_cast<const char*>(sqlite3_column_text(select, 1)));
      sum += sqlite3_column_double(select, 2);
    }
    // Statements must be finalized before sqlite3_close, which otherwise refuses with SQLITE_BUSY.
    sqlite3_finalize(select);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    benchmark::DoNotOptimize(ints + bytes + sum);
    if (bytes != 20LL * kRows) state.SkipWithError("rows lost");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SqliteAppendAndWalk)->Unit(benchmark::kMillisecond);

}  // namespace
