// clsString against std::string on the same work, in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "QarnBase/ascii.h"
#include "QarnBase/string.h"

using qarnbase::clsString;

namespace {

constexpr int kAppendCount = 10'000'000;

void BM_ClsString_AppendChar(benchmark::State& state) {
  for (auto _ : state) {
    clsString s;
    for (int i = 0; i < kAppendCount; ++i) s.Append(static_cast<char>('a' + (i & 15)));
    benchmark::DoNotOptimize(s.Data());
  }
  state.SetItemsProcessed(state.iterations() * kAppendCount);
}
BENCHMARK(BM_ClsString_AppendChar)->Unit(benchmark::kMillisecond);

void BM_StdString_AppendChar(benchmark::State& state) {
  for (auto _ : state) {
    std::string s;
    for (int i = 0; i < kAppendCount; ++i) s.push_back(static_cast<char>('a' + (i & 15)));
    benchmark::DoNotOptimize(s.data());
  }
  state.SetItemsProcessed(state.iterations() * kAppendCount);
}
BENCHMARK(BM_StdString_AppendChar)->Unit(benchmark::kMillisecond);

// Texts of varying length assigned again and again to one string, which
// keeps its buffer once it has reached the largest size.
std::vector<std::string> AssignTexts() {
  std::vector<std::string> texts;
  for (int i = 0; i < 64; ++i) texts.push_back(std::string(16 + (i * 37) % 200, 'x'));
  return texts;
}

void BM_ClsString_AssignReuse(benchmark::State& state) {
  const auto texts = AssignTexts();
  clsString s;
  for (auto _ : state) {
    for (const std::string& t : texts) {
      s.Assign(static_cast<int>(t.size()), t.data(), 0);
      benchmark::DoNotOptimize(s.Data());
    }
  }
  state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(BM_ClsString_AssignReuse);

void BM_StdString_AssignReuse(benchmark::State& state) {
  const auto texts = AssignTexts();
  std::string s;
  for (auto _ : state) {
    for (const std::string& t : texts) {
      s.assign(t.data(), t.size());
      benchmark::DoNotOptimize(s.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(BM_StdString_AssignReuse);

// A needle at the end of a 64 KiB text of mixed case whose first letter is
// frequent, so the search cannot merely skip ahead with memchr. std::string
// has no case-insensitive search; its side is std::search with the same
// ASCII folding.
std::string Haystack() {
  std::string h;
  while (h.size() < 65536) h += "Lorem ipsum dolor sit amet, consectetur adipiscing elit, SED DO. ";
  h += "tempus";
  return h;
}

void BM_ClsString_MatchContains(benchmark::State& state) {
  const std::string h = Haystack();
  clsString hay;
  hay.Assign(static_cast<int>(h.size()), h.data(), 0);
  clsString needle("TEMPUS");
  for (auto _ : state) benchmark::DoNotOptimize(hay.Match(needle, qarnbase::scContains));
  state.SetBytesProcessed(state.iterations() * h.size());
}
BENCHMARK(BM_ClsString_MatchContains);

void BM_StdString_SearchFolded(benchmark::State& state) {
  const std::string h = Haystack();
  const std::string needle("TEMPUS");
  auto same = [](char a, char b) { return qarnbase::AsciiUpper(a) == qarnbase::AsciiUpper(b); };
  for (auto _ : state)
    benchmark::DoNotOptimize(std::search(h.begin(), h.end(), needle.begin(), needle.end(), same));
  state.SetBytesProcessed(state.iterations() * h.size());
}
BENCHMARK(BM_StdString_SearchFolded);

}  // namespace
