// Work that grows with the size of what a file, a peer or a formula hands in:
// each must grow in step with it, never with its square. A run over two
// sizes ten times apart shows the ratio (about 10 when linear).
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "QarnBase/xml.h"
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/archive/sql_row_set.h"
#include "QarnOrvante/archive/user.h"
#include "platform/vcl/language.h"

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

// "insert into Acks(id,who) values (0,9),(1,9),...", rows tuples.
clsString ManyRowInsert(int rows) {
  std::string sql = "insert into Acks(id,who) values ";
  for (int i = 0; i < rows; ++i) sql += (i ? ",(" : "(") + std::to_string(i) + ",9)";
  return clsString(sql.c_str());
}

// One insert of many rows, "insert into Acks(id,who) values (0,9),(1,9),...":
// the statement is read in one pass, so 40 times the rows costs about 40
// times the time.
void BM_MultiRowInsert(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const clsString statement = ManyRowInsert(rows);
  for (auto _ : state) {
    state.PauseTiming();
    auto archive = std::make_unique<clsArchivio>();
    AddTable(*archive, "Acks", "id,who", "LL");
    state.ResumeTiming();
    clsSqlRowSet rs(archive.get());
    if (rs.ExecSql(statement, /*firstOnly=*/false) < 0) state.SkipWithError("the insert failed");
    state.PauseTiming();
    archive.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rows);
}
BENCHMARK(BM_MultiRowInsert)->Arg(10000)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);

// The same insert stopped by its budget halfway through adding its rows
// (the budget's clock moves 1 ms at each look: each row looks three times,
// reading, checking and adding it): the rows added go again at once, so 8
// times the rows costs about 8 times the time.
void BM_PartialInsertTakenBack(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const clsString statement = ManyRowInsert(rows);
  for (auto _ : state) {
    state.PauseTiming();
    auto archive = std::make_unique<clsArchivio>();
    AddTable(*archive, "Acks", "id,who", "LL");
    long long clock = 0;
    clsArchivio::clsStatementBudget budget{0, 0, 2LL * rows + rows / 2};
    budget.Now = [&] { return ++clock; };
    archive->StartBudget(budget);
    state.ResumeTiming();
    clsSqlRowSet rs(archive.get());
    if (rs.ExecSql(statement, /*firstOnly=*/false) >= 0 || archive->FindRowSet("Acks")->GetRowCount() != 0)
      state.SkipWithError("the insert was not taken back");
    state.PauseTiming();
    archive.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rows);
}
BENCHMARK(BM_PartialInsertTakenBack)->Arg(100000)->Arg(800000)->Unit(benchmark::kMillisecond);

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

// A form file of chains of items nested 900 deep (within the reader's
// depth), as many chains as the argument: the tree's names no longer grow
// with the depth, so time and memory grow with the file.
void BM_LoadDfmNestedItems(benchmark::State& state) {
  const int chains = static_cast<int>(state.range(0));
  constexpr int kDepth = 900;
  std::string text = "object a: T\n";
  for (int c = 0; c < chains; ++c) {
    text += "Items = <\n";
    for (int i = 0; i < kDepth; ++i) text += "item\n";
    for (int i = 0; i < kDepth; ++i) text += "end\n";
    text += ">\n";
  }
  text += "end\n";
  char path[] = "/tmp/qarn_dfm_bench_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    state.SkipWithError("cannot write the form file");
    return;
  }
  close(fd);
  long long heap = 0;
  for (auto _ : state) {
    const size_t before = mallinfo2().uordblks;
    qarnbase::clsXML doc;
    if (doc.LoadFromDfm(clsString(path)) != -1) state.SkipWithError("refused");
    heap = static_cast<long long>(mallinfo2().uordblks) - static_cast<long long>(before);
  }
  std::remove(path);
  state.counters["file_B"] = static_cast<double>(text.size());
  state.counters["heap_B_per_file_B"] = static_cast<double>(heap) / static_cast<double>(text.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_LoadDfmNestedItems)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// A reason said in Italian, one line of range(0) bytes of a phrase repeated:
// a system reason inside a path (each one a name the line quotes), and a
// web status. They took 81 s and 20 s for 10 MB when each quoted place was
// held against every name of the line, and the status found by std::regex.
void BM_SaidLongLine(benchmark::State& state) {
  vcl::SetLanguage(vcl::TLanguage::kItalian);
  const std::string phrase = state.range(1) == 0 ? "/a/No such file or directory " : "HTTP 404 ";
  std::string line;
  while (line.size() < static_cast<size_t>(state.range(0))) line += phrase;
  for (auto _ : state) benchmark::DoNotOptimize(vcl::SaidText(line));
  state.SetLabel(state.range(1) == 0 ? "reasons in paths" : "web statuses");
}
BENCHMARK(BM_SaidLongLine)->ArgsProduct({{1 << 20, 10 << 20}, {0, 1}})->Unit(benchmark::kMillisecond);
