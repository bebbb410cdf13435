// Finding by text key in a keyed collection of 10^5 items, sorted (search by
// halving) and unsorted (scan), beside std::map on the same keys.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "QarnBase/collection.h"

namespace {

using qarnbase::clsCollection;
using qarnbase::clsString;
using qarnbase::clsVariantString;

constexpr int kItems = 100000;

struct Fixture {
  std::vector<std::string> keys;    // in insertion (random) order
  std::vector<std::string> probes;  // the same keys in another random order
  std::vector<std::unique_ptr<clsVariantString>> probeKeys;
  clsCollection<int> unsorted;
  clsCollection<int> sorted;
  std::map<std::string, int> map;

  Fixture() {
    std::mt19937 random(12345);
    for (int i = 0; i < kItems; ++i) {
      char text[32];
      std::snprintf(text, sizeof text, "key%06d", i);
      keys.push_back(text);
    }
    std::shuffle(keys.begin(), keys.end(), random);
    probes = keys;
    std::shuffle(probes.begin(), probes.end(), random);
    for (int i = 0; i < kItems; ++i) {
      const clsString key(keys[i].c_str());
      unsorted.Add(key, new int(i));
      sorted.Add(key, new int(i));
      map.emplace(keys[i], i);
    }
    sorted.Sort();
    for (const std::string& p : probes)
      probeKeys.push_back(std::make_unique<clsVariantString>(clsString(p.c_str())));
  }
};

const Fixture& Data() {
  static const Fixture fixture;
  return fixture;
}

void BM_FindSorted(benchmark::State& state) {
  const Fixture& f = Data();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.sorted.Find(*f.probeKeys[i]));
    if (++i == f.probeKeys.size()) i = 0;
  }
}
BENCHMARK(BM_FindSorted);

// The same, wrapping a C string key on every call as callers do.
void BM_FindSortedByText(benchmark::State& state) {
  const Fixture& f = Data();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.sorted.Find(f.probes[i].c_str()));
    if (++i == f.probes.size()) i = 0;
  }
}
BENCHMARK(BM_FindSortedByText);

void BM_FindUnsorted(benchmark::State& state) {
  const Fixture& f = Data();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.unsorted.Find(*f.probeKeys[i]));
    if (++i == f.probeKeys.size()) i = 0;
  }
}
BENCHMARK(BM_FindUnsorted)->Unit(benchmark::kMicrosecond);

void BM_StdMapFind(benchmark::State& state) {
  const Fixture& f = Data();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.map.find(f.probes[i]));
    if (++i == f.probes.size()) i = 0;
  }
}
BENCHMARK(BM_StdMapFind);

// Building the sorted collection: appends and the sort by key.
void BM_BuildAndSort(benchmark::State& state) {
  const Fixture& f = Data();
  for (auto _ : state) {
    clsCollection<int> c;
    for (int i = 0; i < kItems; ++i) c.Add(clsString(f.keys[i].c_str()), new int(i));
    c.Sort();
    benchmark::DoNotOptimize(c.Count());
  }
}
BENCHMARK(BM_BuildAndSort)->Unit(benchmark::kMillisecond);

}  // namespace
