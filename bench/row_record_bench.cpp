// Row records of the lesson table: writing and reading them through a file
// (what saving and loading a lesson does for every frame row), and the
// filter test over a table.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/record/row.h"
#include "QarnOrvante/record/tfield.h"

namespace {

using namespace orvante;
using qarnbase::clsFile;
using qarnbase::clsString;

// Times 10,000 rows built in memory as they are written to a temporary file, read back from it,
// and tested one by one with Match. Each case makes its own Lesson before its timed loop, so
// filling the rows is not measured. The read case has to call WriteAll first, because the
// constructor leaves the file empty. Writing and reading pass the same kKey.
constexpr int kRows = 10000;
constexpr long long kKey = 0x5A17C0DE;

struct Lesson {
  Lesson() : set(&archive) {
    // Names and type letters pair up by position, fifteen of each, and SetField below uses those
    // positions: 2 is Type, and 5 to 14 are the L columns from LinkedFrame on.
    set.GetTableInfo() = clsTableInfo(
        &set, "Frames",
        "idFrame,Timer,Type,Frame,Text,LinkedFrame,MouseX,MouseY,MouseFlags,X,Y,W,H,TxtStart,TxtTicks",
        "LLTTTLLLLLLLLLL");
    for (int i = 0; i < kRows; ++i) {
      clsRowData* row = set.NewRow();
      row->SetField(0, i, 0);
      row->SetField(1, i * 40, 0);
      row->SetField(2, clsString("jpg"), 0);
      row->SetField(3, clsString(static_cast<char>('a' + i % 26), 200), 0);
      for (int c = 5; c < 15; ++c) row->SetField(c, i + c, 0);
    }
    // mkstemp fills in the X's in place, so this must be a writable array.
    char name[] = "/tmp/orvante_row_bench_XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    path = name;
  }
  ~Lesson() { std::remove(path.c_str()); }

  void WriteAll() {
    clsFile f;
    f.Open(path.c_str(), "wb");
    for (int i = 0; i < kRows; ++i) set.GetRow(i)->Write(kKey, f, /*writeDeleted=*/false);
    f.Close();
  }

  // Declared before set, which is given its address, so it is built first and destroyed last.
  clsArchivio archive;
  clsRowSet set;
  std::string path;
};

void BM_WriteRows(benchmark::State& state) {
  Lesson lesson;
  for (auto _ : state) lesson.WriteAll();
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_WriteRows)->Unit(benchmark::kMillisecond);

void BM_ReadRows(benchmark::State& state) {
  Lesson lesson;
  lesson.WriteAll();
  clsRowData row(&lesson.set, /*createFields=*/true);
  for (auto _ : state) {
    clsFile f;
    f.Open(lesson.path.c_str(), "rb");
    int n = 0;
    while (row.Read(kKey, f, /*statusByte=*/false)) ++n;
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ReadRows)->Unit(benchmark::kMillisecond);

void BM_MatchRows(benchmark::State& state) {
  Lesson lesson;
  qarnbase::clsPCollection<clsField> constants(1);
  auto* limit = new clsTField<int>;
  // 5000, the middle of column 0, which runs from 0 to 9999.
  limit->Set(kRows / 2, 0);
  constants.Add(limit);
  for (auto _ : state) {
    int hits = 0;
    for (int i = 0; i < kRows; ++i) hits += lesson.set.GetRow(i)->Match(0, -1, 0x020, &constants);
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_MatchRows);

}  // namespace
