// One-row actions in the archive's owner-drawn grid as orvogrid lays it out
// (the grid of a table's rows beside its description), on the headless
// backend, at 10^4, 10^5 and 10^6 rows: a typed edit ended with Enter, a row
// added with Alt+Insert and typed into, and a row deleted with Alt+Delete
// (also the first one after the rows were ordered).
// Each reports the CPU time of the action alone (the process's clock), so the
// cost of the table is seen apart from the cost of the row.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "QarnBase/tests/test_support.h"
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/component/orvante_archive.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/record/row.h"
#include "controls/orvo_grid_tcp.h"
#include "controls/orvo_table_info.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/headless.h"
#include "platform/vcl/vcl.h"

namespace {

const bool kHeadless = (setenv("QARN_BACKEND", "headless", 1), true);

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Opens (makes) the archive at path (a library path) with one table People
// (id, Name, Qty) of n rows.
void FillArchive(TOrvanteArchive& archive, const qarnbase::clsString& path, const std::string& folder,
                 int n) {
  archive.SetArchive(vcl::AnsiString(path.c_str()));
  archive.SetBlobFolder(vcl::AnsiString(folder.c_str()));
  archive.Engine()->SetLogFolder(qarnbase::clsString(folder.c_str()));
  archive.SetConnected(true);
  archive.CreateTable(orvante::clsTableInfo(nullptr, "People", "id,Name,Qty", "LTL"));
  orvante::clsRowSet* table = archive.Engine()->FindRowSet("People");
  qarnbase::clsString name;
  for (int i = 0; i < n; ++i) {
    orvante::clsRowData* row = table->NewRow();
    const std::string text = "Name" + std::to_string(i);
    name.Assign(static_cast<int>(text.size()), text.c_str());
    row->SetField(0, i, 0);
    row->SetField(1, name, 0);
    row->SetField(2, i % 100, 0);
  }
}

// The archives that bench/programs_timing.sh opens in the programs:
// QARN_BENCH_DIR/rows_N.qrn; nothing without that folder.
void BM_PrepareArchive(benchmark::State& state) {
  const char* folder = std::getenv("QARN_BENCH_DIR");
  for (auto _ : state) {
    if (!folder) continue;
    const std::string path = std::string(folder) + "/rows_" + std::to_string(state.range(0)) + ".qrn";
    TOrvanteArchive archive(nullptr);
    FillArchive(archive, qarnbase::clsString(path.c_str()), folder, static_cast<int>(state.range(0)));
    if (!archive.Save(false)) state.SkipWithError("the archive was not saved");
  }
}
BENCHMARK(BM_PrepareArchive)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond);

// What bench/programs_timing.sh finds in an archive a program has closed:
// QARN_BENCH_ARCHIVE's People as "ROWS XIDS", its rows (deleted ones aside)
// and the ids of those whose Name ends in X, written to QARN_BENCH_OUT;
// nothing without those.
void BM_ReadBackArchive(benchmark::State& state) {
  const char* path = std::getenv("QARN_BENCH_ARCHIVE");
  const char* out = std::getenv("QARN_BENCH_OUT");
  for (auto _ : state) {
    if (!path || !out) continue;
    TOrvanteArchive archive(nullptr);
    archive.SetArchive(vcl::AnsiString(path));
    archive.SetConnected(true);
    const orvante::clsRowSet* table = archive.Engine() ? archive.Engine()->FindRowSet("People") : nullptr;
    std::string found = "no table";
    if (table) {
      int rows = 0;
      std::string ids;
      for (int r = 0; r < table->GetRowCount(); ++r) {
        if (table->GetDeleted(r)) continue;
        ++rows;
        const qarnbase::clsString name = table->GetTextField("Name", r);
        if (name.Length() > 0 && name[name.Length() - 1] == 'X')
          ids += (ids.empty() ? "" : ",") + std::string(table->GetTextField("id", r).c_str());
      }
      found = std::to_string(rows) + " " + (ids.empty() ? "-" : ids);
    }
    if (FILE* f = std::fopen(out, "w")) {
      std::fprintf(f, "%s\n", found.c_str());
      std::fclose(f);
    }
  }
}
BENCHMARK(BM_ReadBackArchive)->Iterations(1)->Unit(benchmark::kSecond);

// An archive of People rows, shown as orvogrid shows it.
struct GridOfRows {
  explicit GridOfRows(int n) {
    FillArchive(archive, dir.LibPath("rows.qrn"), dir.String(), n);
    form->SetBounds(80, 60, 960, 560);
    info = new TOrvoTableInfo(form.get());
    info->SetParent(form.get());
    info->SetAlign(vcl::alRight);
    info->SetWidth(300);
    info->SetOrvanteDataSource(src.get());
    grid = new TOrvoGridTcp(form.get());
    grid->SetParent(form.get());
    grid->SetAlign(vcl::alClient);
    grid->SetOptions(grid->GetOptions() + TOrvoGridOptions{ogEditing, ogRowHeadersStartFromOne});
    grid->SetOrvanteDataSource(src.get());
    src->SetOrvanteDataSet(ds.get());
    ds->SetOrvanteArchive(&archive);
    ds->SetSql("select * from People");
    ds->SetConnected(true);
    form->Show();
    vcl::headless::Snapshot(*form);
  }
  ~GridOfRows() {
    form.reset();
    src.reset();
    ds.reset();
  }
  // Puts the cursor in the Name cell of a row in the middle, as a click does.
  void GoToMiddle() {
    grid->SetCellFocus(1, grid->GetRowCount() / 2);
    vcl::headless::Snapshot(*form);
  }

  qarnbase::test::TempDir dir;
  TOrvanteArchive archive{nullptr};
  std::unique_ptr<TOrvanteDataSet> ds = std::make_unique<TOrvanteDataSet>(nullptr);
  std::unique_ptr<TOrvanteDataSource> src = std::make_unique<TOrvanteDataSource>(nullptr);
  std::unique_ptr<vcl::TForm> form = std::make_unique<vcl::TForm>(nullptr);
  TOrvoGridTcp* grid = nullptr;
  TOrvoTableInfo* info = nullptr;
};

// Runs action on the grid once per iteration and reports its CPU time with
// the paint that follows it.
template <class Action>
void Measure(benchmark::State& state, Action action) {
  GridOfRows g(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    g.GoToMiddle();
    const double start = CpuSeconds();
    action(g);
    vcl::headless::Snapshot(*g.form);
    state.SetIterationTime(CpuSeconds() - start);
  }
}

// "X" typed at the end of a Name, then Enter.
void BM_OrvogridEdit(benchmark::State& state) {
  Measure(state, [](GridOfRows& g) {
    vcl::headless::Key(*g.form, vcl::VK_END);
    vcl::headless::Type(*g.form, "X\r");
  });
}

// Alt+Insert, a name typed, Enter.
void BM_OrvogridAdd(benchmark::State& state) {
  Measure(state, [](GridOfRows& g) {
    vcl::headless::Key(*g.form, vcl::VK_INSERT, {vcl::ssAlt});
    vcl::headless::Type(*g.form, "new\r");
  });
}

// Alt+Delete on the current row, answered Yes.
void BM_OrvogridDelete(benchmark::State& state) {
  Measure(state, [](GridOfRows& g) {
    vcl::ScriptedDialogs().Answer(vcl::IDYES);
    vcl::headless::Key(*g.form, vcl::VK_DELETE, {vcl::ssAlt});
  });
}

// The first Alt+Delete after the rows were ordered ("order by Qty"),
// answered Yes: each iteration orders them again first, untimed.
void BM_OrvogridFirstDeleteOrdered(benchmark::State& state) {
  GridOfRows g(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    g.ds->SetConnected(false);
    g.ds->SetSql("select * from People order by Qty");
    g.ds->SetConnected(true);
    g.GoToMiddle();
    const double start = CpuSeconds();
    vcl::ScriptedDialogs().Answer(vcl::IDYES);
    vcl::headless::Key(*g.form, vcl::VK_DELETE, {vcl::ssAlt});
    vcl::headless::Snapshot(*g.form);
    state.SetIterationTime(CpuSeconds() - start);
  }
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_OrvogridEdit)->Apply(Sizes);
BENCHMARK(BM_OrvogridAdd)->Apply(Sizes);
BENCHMARK(BM_OrvogridDelete)->Apply(Sizes);
BENCHMARK(BM_OrvogridFirstDeleteOrdered)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
