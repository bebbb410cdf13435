// Number texts and the token reader, beside the standard library's
// std::to_chars / std::from_chars on the same numbers.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "QarnBase/string.h"

using qarnbase::clsString;

namespace {

// Amounts of the sizes grids and files hold: a few digits before the point,
// up to four after, both signs.
const std::vector<double>& Numbers() {
  // Built on the first call and shared afterwards, so every benchmark works on the same 1,024
  // values.
  static const std::vector<double> numbers = [] {
    std::vector<double> v;
    uint64_t x = 88172645463325252ULL;
    for (int i = 0; i < 1024; ++i) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      const double whole = static_cast<double>(x % 10000000);
      // The fraction comes from higher bits of x than the low ones, so it does not simply repeat
      // the last digits of the whole part. A remainder of 89 gives 0.0089.
      const double part = static_cast<double>((x >> 24) % 10000) / 10000.0;
      // Indexes 0, 3, 6 and so on are negative, 342 of the 1,024.
      v.push_back((i % 3 == 0 ? -1 : 1) * (whole + part));
    }
    return v;
  }();
  return numbers;
}

// The same numbers as the library writes them.
const std::vector<std::string>& Texts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> t;
    clsString s;
    // The point stays the decimal sign and no thousands are grouped, because std::from_chars has
    // to read these texts as well as ParseDouble. Each text is copied out before s is reused.
    for (double d : Numbers())
      t.emplace_back(s.SetDouble(d, -1, /*decimalComma=*/false, /*groupThousands=*/false).c_str());
    return t;
  }();
  return texts;
}

void BM_SetDouble(benchmark::State& state) {
  clsString s;
  for (auto _ : state)
    for (double d : Numbers())
      benchmark::DoNotOptimize(s.SetDouble(d, -1, /*decimalComma=*/false, /*groupThousands=*/false));
  state.SetItemsProcessed(state.iterations() * Numbers().size());
}
BENCHMARK(BM_SetDouble);

void BM_SetDoubleGrouped(benchmark::State& state) {
  clsString s;
  for (auto _ : state)
    for (double d : Numbers())
      benchmark::DoNotOptimize(s.SetDouble(d, 2, /*decimalComma=*/true, /*groupThousands=*/true));
  state.SetItemsProcessed(state.iterations() * Numbers().size());
}
BENCHMARK(BM_SetDoubleGrouped);

void BM_ToCharsFixed10(benchmark::State& state) {
  char buf[64];
  for (auto _ : state)
    for (double d : Numbers()) {
      // The longest result has a sign, 7 digits, a point and 10 decimals, 19 characters in all, so
      // buf has ample room. No terminator is written; r.ptr marks the end.
      auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 10);
      benchmark::DoNotOptimize(r.ptr);
    }
  state.SetItemsProcessed(state.iterations() * Numbers().size());
}
BENCHMARK(BM_ToCharsFixed10);

void BM_ToCharsShortest(benchmark::State& state) {
  char buf[64];
  for (auto _ : state)
    for (double d : Numbers()) {
      // Without a precision, to_chars writes the fewest digits that read back as the same double.
      auto r = std::to_chars(buf, buf + sizeof buf, d);
      benchmark::DoNotOptimize(r.ptr);
    }
  state.SetItemsProcessed(state.iterations() * Numbers().size());
}
BENCHMARK(BM_ToCharsShortest);

void BM_ParseDouble(benchmark::State& state) {
  for (auto _ : state)
    for (const std::string& t : Texts())
      benchmark::DoNotOptimize(clsString::ParseDouble(t.c_str(), /*dotIsThousands=*/false));
  state.SetItemsProcessed(state.iterations() * Texts().size());
}
BENCHMARK(BM_ParseDouble);

void BM_FromChars(benchmark::State& state) {
  for (auto _ : state)
    for (const std::string& t : Texts()) {
      double d = 0;
      std::from_chars(t.data(), t.data() + t.size(), d);
      benchmark::DoNotOptimize(d);
    }
  state.SetItemsProcessed(state.iterations() * Texts().size());
}
BENCHMARK(BM_FromChars);

// A tab-separated text of the given number of fields, as a row line or an
// imported file holds it.
clsString DelimitedText(int fields) {
  std::string text;
  for (int i = 0; i < fields; ++i) {
    // The tab goes before every field but the first, so 100 fields give 99 tabs and no trailing
    // one.
    if (i) text += '\t';
    // Every fourth field is empty, starting with the first, so the text opens with a tab. The
    // numbers repeat after 1,024 fields.
    text += (i % 4 == 0) ? "" : Texts()[static_cast<size_t>(i) % Texts().size()];
  }
  clsString s;
  s.Assign(static_cast<int>(text.size()), text.data(), 0);
  return s;
}

void BM_GetToken(benchmark::State& state) {
  const clsString text = DelimitedText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // GetToken moves pos forward itself, and a negative pos after a call ends the loop.
    int pos = 0;
    int count = 0;
    while (pos >= 0) {
      clsString token = text.GetToken('\t', pos, /*honourQuotes=*/false, /*skipEmpty=*/false, '\'');
      benchmark::DoNotOptimize(token.Data());
      ++count;
    }
    benchmark::DoNotOptimize(count);
  }
  // Counting bytes makes the 100 and 100,000 field runs comparable: a much lower rate on the long
  // text would mean that a token costs more the further in it lies.
  state.SetBytesProcessed(state.iterations() * text.Length());
}
BENCHMARK(BM_GetToken)->Arg(100)->Arg(100000);

void BM_GetTokenQuoted(benchmark::State& state) {
  const clsString text = DelimitedText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    int pos = 0;
    while (pos >= 0) {
      // The text holds only numbers and tabs, so this times the watch for quotes, not their
      // removal. The empty fields, a quarter of the total, are passed over.
      clsString token = text.GetToken('\t', pos, /*honourQuotes=*/true, /*skipEmpty=*/true, '\'');
      benchmark::DoNotOptimize(token.Data());
    }
  }
  state.SetBytesProcessed(state.iterations() * text.Length());
}
BENCHMARK(BM_GetTokenQuoted)->Arg(100000);

}  // namespace
