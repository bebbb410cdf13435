// Threads and locks of the VCL-style layer: TThread and TCriticalSection.
//
// TThread runs Execute on a POSIX thread of its own, created at once or,
// when created suspended, at the first Start (Resume). Terminate only asks:
// Execute loops test Terminated(); a class whose Execute blocks in a wait
// overrides TerminatedSet to end that wait (it runs on the thread that
// called Terminate). WaitFor joins.
//
// Destruction: ~TThread terminates and waits, but by then the members of a
// derived class are gone; a derived class whose Execute uses its own members
// calls Terminate and WaitFor in its own destructor.
#pragma once

#include <pthread.h>

#include <atomic>
#include <functional>
#include <mutex>

#include "platform/vcl/classes.h"

namespace vcl {

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

class TThread {
 public:
  explicit TThread(bool createSuspended);
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Starts a thread created suspended; nothing when it was started already.
  void Start();
  void Resume() { Start(); }
  // Sets the stop request, then calls TerminatedSet. Any thread.
  void Terminate();
  bool Terminated() const { return terminated_.load(); }
  // Waits until Execute has returned; at once when the thread never started
  // or is the caller itself.
  void WaitFor();
  // Execute has returned (or the thread never ran and never will).
  bool Finished() const { return finished_.load(); }
  bool Started() const { return started_.load(); }

  TThreadPriority Priority() const { return priority_; }
  void SetPriority(TThreadPriority priority) { priority_ = priority; }

  // Called on the worker after Execute returns, when set.
  TNotifyEvent OnTerminate;

 protected:
  virtual void Execute() = 0;
  // Called on the worker after Execute; calls OnTerminate.
  virtual void DoTerminate();
  // Called by Terminate after the request is set: wake what Execute waits on.
  virtual void TerminatedSet() {}

 private:
  static void* Entry(void* self);

  std::mutex lock_;  // serialises Start and WaitFor
  pthread_t thread_{};
  bool joinable_ = false;
  std::atomic<bool> started_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> terminated_{false};
  TThreadPriority priority_ = tpNormal;
};

// A re-entrant lock.
class TCriticalSection {
 public:
  TCriticalSection() = default;
  TCriticalSection(const TCriticalSection&) = delete;
  TCriticalSection& operator=(const TCriticalSection&) = delete;
  void Acquire() { mutex_.lock(); }
  void Release() { mutex_.unlock(); }
  void Enter() { Acquire(); }
  void Leave() { Release(); }
  bool TryEnter() { return mutex_.try_lock(); }

 private:
  std::recursive_mutex mutex_;
};

}  // namespace vcl
