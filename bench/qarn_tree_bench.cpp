// The data tree as qarntree shows it, on the headless backend, over a SQLite
// table of 10^4, 10^5 and 10^6 records, indexed on the link field as a table
// read by parent is, in two shapes: the records hang under 100 top items
// (each holds a hundredth of the table), or under as many top items as it
// takes for each to hold 100 (the top items first, their children after,
// taken in turn). Timed: End (the last top item selected, with its paint:
// its children are not read), and opening that item (its children's keys
// read, and the records of those on screen, with the paint). Each reports the CPU time of the action alone
// (the process's clock).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <time.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "QarnBase/tests/test_support.h"
#include "controls/vcl_db/qarn_tree_view.h"
#include "platform/db/sqlite_query.h"
#include "platform/vcl/headless.h"
#include "platform/vcl/vcl.h"

namespace {

const bool kHeadless = (setenv("QARN_BACKEND", "headless", 1), true);

using namespace vcl;

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Children of each top item; 0: the table is shared among 100 top items.
struct TreeOfRows {
  TreeOfRows(int n, int children) {
    path = dir.String() + "/tree.db";
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    const std::string tops = std::to_string(children > 0 ? n / (children + 1) : 100);
    const std::string sql =
        "create table node(id integer primary key, name text, parent integer, ord integer);"
        "with recursive k(i) as (select 1 union all select i + 1 from k where i < " +
        std::to_string(n) + ") insert into node select i, 'Name' || i, case when i <= " + tops +
        " then 0 else " +
        (children > 0 ? "(i - " + tops + " - 1) % " + tops + " + 1" : std::string("i % 100 + 1")) +
        " end, i from k;"
        "create index node_parent on node(parent, ord, id);";
    top = std::stoi(tops);
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    master.SetDatabaseName(AnsiString(path));
    master.SQL()->SetText("select * from node order by ord, id");
    slave.SetDatabaseName(AnsiString(path));
    slave.SQL()->SetText("select * from node where parent = :parent order by ord, id");
    slave.BeforeOpen = [this](TDataSet*) {
      slave.SetParam("parent",
                     master.Active() && !master.IsEmpty() ? master.FieldByName("id")->Value() : Variant());
    };
    master.Open();
    slave.Open();
    form->SetBounds(80, 60, 900, 560);
    masterSource->SetDataSet(&master);
    slaveSource->SetDataSet(&slave);
    tree = new TQarnTreeView(form.get());
    tree->SetParent(form.get());
    tree->SetAlign(alLeft);
    tree->SetWidth(300);
    tree->SetListField("name");
    tree->SetKeyField("id");
    tree->SetLinkField("parent");
    tree->SetOrderField("ord");
    tree->SetKeyFieldSlave("id");
    tree->SetHideLinked(true);
    tree->SetDataSourceMaster(masterSource.get());
    tree->SetDataSourceSlave(slaveSource.get());
    form->Show();
    tree->Reload();
    tree->SetSelected(tree->Items()->GetFirstNode());
    tree->SetFocus();
    headless::Snapshot(*form);
  }
  ~TreeOfRows() { form.reset(); }

  qarnbase::test::TempDir dir;
  std::string path;
  int top = 0;  // the last top item's key
  TSQLiteQuery master{nullptr}, slave{nullptr};
  std::unique_ptr<TDataSource> masterSource = std::make_unique<TDataSource>(nullptr);
  std::unique_ptr<TDataSource> slaveSource = std::make_unique<TDataSource>(nullptr);
  std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr);
  TQarnTreeView* tree = nullptr;
};

// End selects the last top item: each iteration is a new tree. Arguments:
// records, children of each top item (0: a hundredth of the table).
void BM_QarnTreeEnd(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TreeOfRows t(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    state.ResumeTiming();
    const double start = CpuSeconds();
    headless::Key(*t.form, VK_END);
    headless::Snapshot(*t.form);
    state.SetIterationTime(CpuSeconds() - start);
    if (t.tree->SelectedKey() != t.top) state.SkipWithError("End did not select the last top item");
  }
}
BENCHMARK(BM_QarnTreeEnd)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 100}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Each iteration a new tree with its last top item selected (End), where
// act runs and the tree is painted: the CPU time of both. act returns what
// went wrong, or null.
template <class Act>
void OnTheLastItem(benchmark::State& state, Act act) {
  for (auto _ : state) {
    state.PauseTiming();
    TreeOfRows t(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    headless::Key(*t.form, VK_END);
    headless::Snapshot(*t.form);
    state.ResumeTiming();
    const double start = CpuSeconds();
    const char* error = act(t);
    headless::Snapshot(*t.form);
    state.SetIterationTime(CpuSeconds() - start);
    if (error) state.SkipWithError(error);
  }
}

// Opening the last top item the first time: its children found through the
// link's index, and the records of those on screen read and shown.
void BM_QarnTreeOpen(benchmark::State& state) {
  const int expected =
      state.range(1) ? static_cast<int>(state.range(1)) : static_cast<int>(state.range(0)) / 100 - 1;
  OnTheLastItem(state, [&](TreeOfRows& t) {
    t.tree->Selected()->Expand(/*recurse=*/false);
    return t.tree->Selected()->Count() == expected ? nullptr : "the item did not show its children";
  });
}
BENCHMARK(BM_QarnTreeOpen)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 100}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A sub-item added under the last top item, not opened yet: the add alone
// (the pop-up menu's command opens the item too, as timed above).
void BM_QarnTreeAdd(benchmark::State& state) {
  OnTheLastItem(state, [](TreeOfRows& t) {
    return t.tree->NewItem("New", 0, /*topLevel=*/false) ? nullptr : "the sub-item was not added";
  });
}
BENCHMARK(BM_QarnTreeAdd)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 100}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
