// The peak of the process's resident memory over a stretch of work: the
// kernel's high-water mark is reset before it and read after it, so each size
// of a benchmark shows its own peak rather than the largest run so far.
#pragma once

#include <malloc.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>

namespace qarnbench {

// A field of a process's /proc status ("self" or a process id) in kB
// ("VmRSS", "VmHWM"); 0 when unreadable.
inline long StatusKb(const std::string& process, const char* field) {
  std::ifstream status("/proc/" + process + "/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(status, line))
    if (line.compare(0, key.size(), key) == 0) return std::stol(line.substr(key.size()));
  return 0;
}

// The same of this process, in MB.
inline double StatusMB(const char* field) { return static_cast<double>(StatusKb("self", field)) / 1024.0; }

// Drops a process's high-water mark to what is resident now.
inline void ClearPeak(const std::string& process) {
  std::ofstream("/proc/" + process + "/clear_refs") << "5";
}

// Starts a measurement: the heap gives back what it holds unused (else the
// work would reuse it unseen), and the high-water mark drops to what is
// resident now.
inline double ResetPeak() {
  malloc_trim(0);
  ClearPeak("self");
  return StatusMB("VmRSS");
}

// The memory the work since ResetPeak added at its peak, in MB.
inline double PeakGrowthMB(double residentBefore) { return StatusMB("VmHWM") - residentBefore; }

// Runs work once before the timed iterations, with the heap given back
// first: its time goes to the counter "first_ms" and the memory it adds at
// its peak to "peak_MB". The iterations after it then run on a warm heap at
// every size, so the sizes compare like with like.
template <class Work>
void FirstRun(benchmark::State& state, Work&& work) {
  const double resident = ResetPeak();
  const auto start = std::chrono::steady_clock::now();
  work();
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  state.counters["first_ms"] = took.count();
  state.counters["peak_MB"] = PeakGrowthMB(resident);
}

}  // namespace qarnbench
