// Readers of outside lines whose cost must grow with the input, never with
// the square of a line: the text import of a table (a line of NUL-ended
// pieces and no tab, a line of tabs only) and the reason translator (lines
// of digits up to its line limit, and reasons that quote paths). Each runs
// at 1, 10 and 100 MB: about ten times the time per step when linear.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"
#include "platform/vcl/language.h"

using namespace orvante;
using qarnbase::clsString;

namespace {

constexpr long long kMB = 1 << 20;

// Every size pays for the memory it takes, as one import in a new process
// does: the allocator's threshold for mapping large blocks otherwise rises
// after the first free to 32 MB, so the smaller sizes reran in memory kept
// from their first iteration while 100 MB took fresh pages each time, and
// the steps measured the allocator rather than the reader.
const bool kFreshMemory = mallopt(M_MMAP_THRESHOLD, 128 * 1024) == 1;

// A file of one line of the given pattern repeated to size bytes.
std::string LineFile(const std::string& piece, long long size) {
  char name[] = "/tmp/qarn_bench_line_XXXXXX";
  const int fd = ::mkstemp(name);
  std::string line;
  line.reserve(static_cast<size_t>(size) + 2);
  while (static_cast<long long>(line.size()) < size) line += piece;
  line += "\r\n";
  if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::abort();
  ::close(fd);
  return name;
}

// MergeFromTxt of one long line into a table of three columns: refused as
// malformed, after reading it once.
void MergeLongLine(benchmark::State& state, const std::string& piece) {
  if (!kFreshMemory) state.SkipWithError("the allocator kept its threshold");
  const std::string path = LineFile(piece, state.range(0) * kMB);
  for (auto _ : state) {
    clsArchivio archive;
    auto rs = std::make_unique<clsRowSet>(&archive);
    rs->GetTableInfo() = clsTableInfo(rs.get(), "T", "a,b,c", "LTT");
    clsRowSet* table = rs.get();
    archive.RegisterRowSet("T", rs.release(), 0);
    int badLine = 0;
    const int result =
        table->MergeFromTxt(clsString(path.c_str()), false, clsString(), false, false, false, &badLine);
    if (result != -1 || badLine != 1) state.SkipWithError("the line was not refused");
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(state.iterations() * state.range(0) * kMB);
}

void BM_MergeLineOfNulEndedPieces(benchmark::State& state) { MergeLongLine(state, std::string("x\0", 2)); }
BENCHMARK(BM_MergeLineOfNulEndedPieces)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_MergeLineOfTabs(benchmark::State& state) { MergeLongLine(state, "\t"); }
BENCHMARK(BM_MergeLineOfTabs)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// Reasons in Italian: lines of 1,024 digits (the longest the wordings are
// matched on), and reasons quoting paths that hold wordings.
void SayLines(benchmark::State& state, const std::string& line) {
  if (!kFreshMemory) state.SkipWithError("the allocator kept its threshold");
  vcl::SetLanguage(vcl::TLanguage::kItalian);
  std::string text;
  const long long size = state.range(0) * kMB;
  text.reserve(static_cast<size_t>(size + static_cast<long long>(line.size()) + 1));
  while (static_cast<long long>(text.size()) < size) text += line + "\n";
  for (auto _ : state) benchmark::DoNotOptimize(vcl::SaidText(text));
  state.SetBytesProcessed(state.iterations() * static_cast<long long>(text.size()));
}

void BM_ReasonLinesOfDigits(benchmark::State& state) { SayLines(state, std::string(1024, '7')); }
BENCHMARK(BM_ReasonLinesOfDigits)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_ReasonLinesQuotingPaths(benchmark::State& state) {
  SayLines(state, "Cannot write /home/u/Permission denied/shop.qrn: No space left on device (process 12)");
}
BENCHMARK(BM_ReasonLinesQuotingPaths)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
