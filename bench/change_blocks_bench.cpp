// Loading a lesson written by appends, as a recording writes it: the sound
// row kept and written again in every block, and 160,000 more rows in
// blocks of 1,000. Each row of a block is found by its id: the load stays
// linear in the rows (it took 35 s when each was found by a scan).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"

namespace {

using orvante::clsArchivio;
using orvante::clsRowSet;
using qarnbase::clsString;

const clsString& LessonPath(int rows) {
  static const clsString path = [rows] {
    static char name[] = "/tmp/qarn_change_blocks_bench_XXXXXX";
    if (!mkdtemp(name)) std::abort();
    std::atexit([] { std::filesystem::remove_all(name); });
    const clsString file = (std::string(name) + "/lesson.dat").c_str();
    {
      clsArchivio made;
      if (!made.New(file, clsString(), 0, /*backup=*/false)) std::abort();
      made.CreateTable(orvante::clsTableInfo(
          /*owner=*/nullptr, "Frames",
          "idFrame,Timer,Type,Frame,Text,LinkedFrame,MouseX,MouseY,MouseFlags,X,Y,W,H,TxtStart,TxtTicks",
          "LLTTTLLLLLLLLLL", "idFrame", "Timer,idFrame", clsString(), 0, nullptr, 2, 0, 1));
      if (!made.Save(false, false)) std::abort();
    }
    clsArchivio rec;
    clsArchivio::clsLoadArchive options;
    if (rec.LoadArchive(file, &options) != 1) std::abort();
    clsRowSet* frames = rec.FindRowSet("Frames");
    const int sound = frames->NewDataRow();
    frames->SetTextField(2, "mou", sound);
    for (int done = 0; done < rows;) {
      for (int i = 0; i < 1000 && done < rows; ++i, ++done) {
        const int row = frames->NewDataRow();
        frames->SetIntField(1, done * 50, row);
        frames->SetTextField(2, "jpg", row);
        frames->SetIntField(5, 1, row);
      }
      if (!rec.AppendRowChanges("Frames")) std::abort();
      while (frames->GetRowCount() > 1) frames->RemoveRow(frames->GetRowCount() - 1);
    }
    return file;
  }();
  return path;
}

void LoadAppendedRows(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const clsString& path = LessonPath(rows);
  for (auto _ : state) {
    clsArchivio archive;
    clsArchivio::clsLoadArchive options;
    if (archive.LoadArchive(path, &options) != 1 || archive.IsCorrupted()) std::abort();
    if (archive.FindRowSet("Frames")->GetRowCount() != rows + 1) std::abort();
  }
  state.counters["rows"] = rows;
}

}  // namespace

BENCHMARK(LoadAppendedRows)->Arg(160000)->Unit(benchmark::kMillisecond);
