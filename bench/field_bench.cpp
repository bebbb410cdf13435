// Field values as the archive engine uses them: rows of mixed kinds written
// to and read from a file under a scramble key, typed getters that go
// through the text form, and array fields growing and being compared.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "QarnOrvante/orvante.h"

using namespace orvante;
using qarnbase::clsCurrency;
using qarnbase::clsDateTime;
using qarnbase::clsFile;
using qarnbase::clsString;

namespace {

// The caller owns the six fields. Their order of kinds is fixed, and reading depends on it: a
// stored row is read field by field into another row made here. The values follow from i: row 2
// holds 2, the text, 0.5, 3.0, a date and the array 2, 3, 4, 5.
std::vector<std::unique_ptr<clsField>> MakeRow(int i) {
  std::vector<std::unique_ptr<clsField>> row;
  row.emplace_back(new clsTField<int>);
  row.emplace_back(new clsTField<clsString>);
  row.emplace_back(new clsTField<double>);
  row.emplace_back(new clsTField<clsCurrency>);
  row.emplace_back(new clsTField<clsDateTime>);
  row.emplace_back(new clsFieldCollection<int>);
  row[0]->Set(i, 0);
  row[1]->Set(clsString("frame text of a lesson"), 0);
  row[2]->Set(i * 0.25, 0);
  row[3]->Set(clsCurrency(i * 1.5, 2), 0);
  // The remainder keeps the last part of the time within 0 to 59999; row 60001 gets 1 again.
  row[4]->Set(clsDateTime(2021, 7, 17, 10, 30, i % 60000), 0);
  for (int k = 0; k < 4; ++k) row[5]->Set(i + k, k);
  return row;
}

// mkstemp fills in the Xs and creates the file, which reserves the name. The descriptor is closed
// because the benchmark opens the file by name; the caller removes it.
std::string TempPath() {
  char name[] = "/tmp/orvante_field_bench_XXXXXX";
  const int fd = mkstemp(name);
  if (fd >= 0) close(fd);
  return name;
}

void BM_RowsWriteRead(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  std::vector<std::vector<std::unique_ptr<clsField>>> table;
  for (int i = 0; i < rows; ++i) table.push_back(MakeRow(i));
  const std::string path = TempPath();
  const long long key = 0x1BADB002;
  for (auto _ : state) {
    clsFile out;
    out.Open(path.c_str(), "wb");
    for (auto& row : table)
      for (auto& f : row) f->Write(key, out);
    out.Close();
    clsFile in;
    in.Open(path.c_str(), "rb");
    for (int i = 0; i < rows; ++i) {
      // Each Read needs a field of the matching kind to read into, so a row is built first, and
      // building it counts in the measured time.
      auto row = MakeRow(0);
      for (auto& f : row) f->Read(key, in);
      benchmark::DoNotOptimize(row);
    }
  }
  std::remove(path.c_str());
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_RowsWriteRead)->Arg(10000);

void BM_GetterThroughText(benchmark::State& state) {
  clsTField<double> f;
  f.Set(1234.5678, 0);
  for (auto _ : state) benchmark::DoNotOptimize(f.AsDouble(0));
}
BENCHMARK(BM_GetterThroughText);

void BM_ArraySetAndCompare(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // New arrays each time round, so growth from empty is measured: with n = 1000, 2000 Set calls
    // and one Compare. Equal contents leave no early difference to end the comparison.
    clsFieldCollection<int> a, b;
    for (int i = 0; i < n; ++i) {
      a.Set(i, i);
      b.Set(i, i);
    }
    benchmark::DoNotOptimize(a.Compare(&b));
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ArraySetAndCompare)->Arg(1000);

}  // namespace
