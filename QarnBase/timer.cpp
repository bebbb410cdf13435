// clsTimer: summed start/stop intervals on the monotonic clock.
#include "QarnBase/timer.h"

#include <charconv>
#include <ctime>

namespace qarnbase {
namespace {

long long MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Taken during static initialisation, so the clock counts from (about) the
// start of the process. The C runtime's clock() would be CPU time here, which
// stands still while a thread sleeps.
long long ProcessStart() {
  static const long long start = MonotonicMs();
  return start;
}
const long long kStartTouched = ProcessStart();

void AppendNumber(clsString& text, unsigned long long value) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  text.Append(digits, static_cast<int>(result.ptr - digits));
}

}  // namespace

long long clsTimer::GetClock() { return MonotonicMs() - ProcessStart(); }

clsTimer::clsTimer(const clsString& name, bool start, const clsString& logFile)
    : name_(name), logFile_(logFile) {
  if (start) Start();
}

clsTimer::~clsTimer() {
  if (!logFile_.IsEmpty()) WriteReport(logFile_);
}

void clsTimer::Start() {
  start_ = GetClock();
  ++starts_;
}

long long clsTimer::Stop() {
  accumulated_ += GetClock() - start_;
  return GetAccumulated();
}

// The clock ticks are ms already, so the sum is the answer.
long long clsTimer::GetAccumulated() const { return accumulated_; }

long long clsTimer::GetElapsed() const { return GetClock() - start_; }

long long clsTimer::Restart() {
  long long result = Stop();
  accumulated_ = 0;
  starts_ = 0;
  Start();
  return result;
}

clsString clsTimer::Report() const {
  clsString line(name_);
  line.Append('\t');
  AppendNumber(line, starts_);
  line.Append('\t');
  AppendNumber(line, static_cast<unsigned long long>(accumulated_));
  line.Append('\t');
  AppendNumber(line, static_cast<unsigned long long>(GetAccumulated()));
  return line;
}

void clsTimer::WriteReport(const clsString& path) const {
  const clsString& target = path.IsEmpty() ? logFile_ : path;
  if (target.IsEmpty()) return;
  clsString line = Report();
  line.Append("\r\n", 2);
  line.SaveToFile(target, /*overwrite=*/false);
}

}  // namespace qarnbase
