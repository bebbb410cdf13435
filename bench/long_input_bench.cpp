// Work that grows with the size of what a file, a peer or a formula hands in:
// each must grow in step with it, never with its square. A run over two
// sizes ten times apart shows the ratio (about 10 when linear).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/archive/sql_row_set.h"
#include "QarnOrvante/archive/user.h"

using namespace orvante;
using qarnbase::clsString;

namespace {

clsRowSet* AddTable(clsArchivio& archive, const char* name, const char* fields, const char* types) {
  auto rs = std::make_unique<clsRowSet>(&archive);
  rs->GetTableInfo() = clsTableInfo(rs.get(), name, fields, types);
  clsRowSet* table = rs.get();
  archive.RegisterRowSet(name, rs.release(), 0);
  return table;
}

// A statement of the given length whose clean-up puts back a blank after
// every "where" it holds: "select * from A where{1}=1 or where{1}=1 ...".
void BM_StatementCleanUp(benchmark::State& state) {
  clsArchivio archive;
  AddTable(archive, "A", "k,x", "LL");
  std::string sql = "select * from A where {1}=1";
  while (sql.size() < static_cast<size_t>(state.range(0))) sql += " or where{1}=1";
  for (auto _ : state) {
    clsSqlRowSet rs(&archive);
    benchmark::DoNotOptimize(rs.ExecSql(clsString(sql.c_str()), /*firstOnly=*/false));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(sql.size()));
}
BENCHMARK(BM_StatementCleanUp)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Keyed lines merged into a table that already holds every key: each line
// finds its row.
void BM_MergeKeyedLines(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  qarnbase::clsCStrings lines;
  for (int i = 1; i <= n; ++i) {
    clsString line;
    line.SetInt(i);
    lines.AddCopy(line.Append("\tname"));
  }
  for (auto _ : state) {
    state.PauseTiming();
    clsArchivio archive;
    clsRowSet* table = AddTable(archive, "T", "id,Name", "LT");
    table->SetAutoInc(0, 0);
    for (int i = 1; i <= n; ++i) table->SetIntField(0, i, table->NewDataRow(false), 0);
    state.ResumeTiming();
    benchmark::DoNotOptimize(table->MergeFromList(lines, false, clsString(), /*header=*/false,
                                                  /*clearFirst=*/false, /*crossTable=*/false, nullptr));
  }
}
BENCHMARK(BM_MergeKeyedLines)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// A macro that calls itself with a long text, until the budget stops it.
void BM_LongMacroRecursion(benchmark::State& state) {
  clsArchivio archive;
  clsUser& parser = *archive.GetCurrentUser();
  const std::string padding(static_cast<size_t>(state.range(0)), 'x');
  parser.SetMacro(clsString("deep"), clsString(("FMACRO('deep') & '" + padding + "'").c_str()));
  for (auto _ : state) {
    clsString result;
    benchmark::DoNotOptimize(parser.Solve(clsString("FMACRO('deep')"), result, false, true));
  }
}
BENCHMARK(BM_LongMacroRecursion)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

// A text doubled at every call of a macro, until the limit stops it.
void BM_DoublingText(benchmark::State& state) {
  clsArchivio archive;
  clsUser& parser = *archive.GetCurrentUser();
  parser.SetMacro(clsString("twice"), clsString("FSET('t', FVAR('t') & FVAR('t')) & FMACRO('twice')"));
  for (auto _ : state) {
    clsString result;
    benchmark::DoNotOptimize(
        parser.Solve(clsString("FSET('t', 'ab') & FMACRO('twice')"), result, false, true));
  }
}
BENCHMARK(BM_DoublingText)->Unit(benchmark::kMillisecond);

}  // namespace
