// clsTimer: an elapsed-time clock that sums start/stop intervals.
//
// Times are ms on a monotonic clock counted from process start (GetClock);
// wall-clock changes never move it. A timer with a log file appends one
// report line to it when destroyed. One timer is used by one thread at a time.
#pragma once

#include <cstdint>

#include "QarnBase/string.h"

namespace qarnbase {

class clsTimer {
 public:
  // ms since the process started, on a monotonic clock. Values read in one
  // process compare with each other.
  static long long GetClock();

  // start: call Start() at once. logFile: where the destructor appends the
  // report line; empty means no report.
  explicit clsTimer(const clsString& name = clsString(), bool start = false,
                    const clsString& logFile = clsString());
  // Appends the report line to the log file when one is set.
  virtual ~clsTimer();

  // Marks the start of an interval and counts the start.
  void Start();
  // Adds the time since the last Start to the sum and returns the sum. The
  // start is not moved: a second Stop without Start adds that time again.
  long long Stop();
  // The sum of the completed intervals, in ms.
  long long GetAccumulated() const;
  // ms since the last Start; the timer is not changed.
  long long GetElapsed() const;
  // Stop, then the sum and the start count become 0 and the timer starts
  // again (so the count is 1). Returns the sum before the reset.
  long long Restart();
  // name TAB starts TAB accumulated TAB GetAccumulated(), unsigned decimals.
  clsString Report() const;
  // Appends Report() and CR LF to path, or to the log file when path is
  // empty; nothing when both are empty.
  void WriteReport(const clsString& path = clsString()) const;

  unsigned long long GetStarts() const { return starts_; }

 private:
  clsString name_;
  clsString logFile_;
  long long start_ = 0;
  long long accumulated_ = 0;
  unsigned long long starts_ = 0;
};

}  // namespace qarnbase
