// Loading a lesson written by appends, as a recording writes it: the sound
// row kept and written again in every block, and 160,000 more rows in
// blocks of 1,000. Each row of a block is found by its id: the load stays
// linear in the rows (it took 35 s when each was found by a scan).
// And loading a file whose last block a crash cut short inside a long text:
// the search for a whole block after it takes the tail once, whether the
// text is random bytes or filler that looks like blocks every 8 bytes
// (checked build, CPU: filler 31 ms at 16 KB, 52 ms at 64 KB, 240 ms at
// 1 MB; random 23, 28, 66 ms. Comparing every section with every opening
// took 791 ms at 16 KB and 12.4 s at 64 KB of filler).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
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

const char* TempFolder() {
  static const char* folder = [] {
    static char name[] = "/tmp/qarn_cut_tail_bench_XXXXXX";
    if (!mkdtemp(name)) std::abort();
    std::atexit([] { std::filesystem::remove_all(name); });
    return name;
  }();
  return folder;
}

// A file of one whole block and a second one cut inside its text of bytes
// bytes: filler (filler true) or random bytes.
const clsString& CutTailPath(bool filler, long long bytes) {
  static std::map<std::pair<bool, long long>, clsString> made;
  clsString& file = made[{filler, bytes}];
  if (!file.IsEmpty()) return file;
  const std::string os =
      std::string(TempFolder()) + (filler ? "/filler_" : "/random_") + std::to_string(bytes);
  file = os.c_str();
  {
    clsArchivio archive;
    if (!archive.New(file, clsString(), 0, /*backup=*/false)) std::abort();
    archive.CreateTable(orvante::clsTableInfo(/*owner=*/nullptr, "Frames", "n,s", "LT", "n", "n", clsString(),
                                              0, nullptr, 2));
    if (!archive.Save(false, false)) std::abort();
  }
  clsArchivio rec;
  clsArchivio::clsLoadArchive options;
  if (rec.LoadArchive(file, &options) != 1) std::abort();
  clsRowSet* frames = rec.FindRowSet("Frames");
  frames->SetIntField(0, 1, frames->NewDataRow());
  if (!rec.AppendRowChanges("Frames")) std::abort();
  frames->RemoveRow(0);
  std::string text;
  std::mt19937 random(1);
  while (static_cast<long long>(text.size()) < bytes)
    if (filler)
      text += "\x03\x05\x80\x80\x80\x80\x08\x04";
    else
      text += static_cast<char>(1 + random() % 255);
  const int row = frames->NewDataRow();
  frames->SetIntField(0, 2, row);
  frames->SetTextField(1, clsString(text.c_str()), row);
  if (!rec.AppendRowChanges("Frames")) std::abort();
  // Cut inside the text, at a byte that ends no section.
  const auto size = std::filesystem::file_size(os);
  std::filesystem::resize_file(os, size - 13);
  return file;
}

void LoadCutTail(benchmark::State& state) {
  const bool filler = state.range(0) != 0;
  const long long bytes = state.range(1) << 10;
  const clsString& path = CutTailPath(filler, bytes);
  for (auto _ : state) {
    clsArchivio archive;
    clsArchivio::clsLoadArchive options;
    options.ReadOnly = true;
    if (archive.LoadArchive(path, &options) != 1) std::abort();
    if (std::string(archive.GetLoadDamage().Reason().c_str()) != orvante::kChangeBlockCutShort) std::abort();
  }
  state.SetLabel(filler ? "filler" : "random");
  state.counters["KB"] = static_cast<double>(state.range(1));
}

}  // namespace

BENCHMARK(LoadAppendedRows)->Arg(160000)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadCutTail)
    ->ArgsProduct({{1, 0}, {16, 64, 1024}})
    ->ArgNames({"filler", "KB"})
    ->Unit(benchmark::kMillisecond);
