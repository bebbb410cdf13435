// The library's concurrency kit on top of clsMutex:
//
// - clsProtected<T> / clsProtectedStrings: a lock-guarded list of texts used
//   as a message queue between threads.
// - clsThread: a named worker thread over POSIX threads whose body is the
//   virtual Run.
// - clsTSafeOutput: a lock-guarded text sink; ConsoleOutput() is the one
//   process-wide instance, on the standard output.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <ostream>
#include <utility>
#include <vector>

#include "QarnBase/mutex.h"
#include "QarnBase/string.h"
#include "QarnBase/strings.h"

namespace qarnbase {

// A list of texts guarded by its own mutex, used as a FIFO queue: any thread
// may Push while another Pops. The list is created at the first Push and
// kept until destruction. T is a clsPCollection of clsString (clsCStrings).
//
// When the mutex cannot be taken (it could not be created) every operation
// skips its work: Push gives -1, Pop an empty text, Count 0.
template <class T>
class clsProtected {
 public:
  clsProtected() = default;
  virtual ~clsProtected() {
    // Deleted even when the lock cannot be had: nobody may use the queue any
    // more, and the texts must not leak.
    Guard guard(lock_);
    delete list_;
    list_ = nullptr;
  }
  clsProtected(const clsProtected&) = delete;
  clsProtected& operator=(const clsProtected&) = delete;

  // Appends a copy of text; returns its index in the queue, -1 when the lock
  // cannot be taken.
  int Push(const clsString& text) {
    Guard guard(lock_);
    if (!guard.held) return -1;
    if (!list_) list_ = new T();
    auto* item = new clsString(text);
    int index = list_->Add(item);
    if (index < 0) {
      delete item;
      return -1;
    }
    return index - head_;
  }
  // Removes and returns the first text (the others move up); empty when the
  // queue is empty or the lock cannot be taken.
  clsString Pop() {
    Guard guard(lock_);
    if (!guard.held || !list_ || head_ >= list_->Count()) return clsString();
    clsString text;
    if (clsString* first = list_->GetItem(head_)) text = std::move(*first);
    list_->SetItem(head_, nullptr, false);  // deletes the emptied string
    ++head_;
    if (head_ >= list_->Count()) {
      list_->Clear(true, true);
      head_ = 0;
    } else if (head_ >= kCompactAt && head_ * 2 >= list_->Count()) {
      Compact();
    }
    return text;
  }
  // The number of texts; 0 when there is no list or the lock cannot be taken.
  int Count() {
    Guard guard(lock_);
    if (!guard.held || !list_) return 0;
    return list_->Count() - head_;
  }
  // Deletes every queued text; nothing when the lock cannot be taken.
  void Clear() {
    Guard guard(lock_);
    if (!guard.held || !list_) return;
    list_->Clear(true, true);
    head_ = 0;
  }

 protected:
  // Holds the lock for one scope, so an exception (or a thread cancelled in
  // between) never leaves the queue locked.
  struct Guard {
    explicit Guard(clsMutex& m) : mutex(m), held(m.Lock()) {}
    ~Guard() {
      if (held) mutex.Unlock();
    }
    clsMutex& mutex;
    bool held;
  };

  T* list_ = nullptr;  // owned; null until the first Push
  // Popped texts leave empty slots at the front, up to head_: moving every
  // pointer up on each Pop would make draining a long queue quadratic.
  int head_ = 0;
  clsMutex lock_;  // guards list_ and head_

 private:
  static constexpr int kCompactAt = 64;

  // Drops the empty slots before head_ in one pass. The slot array is kept,
  // so putting the texts back cannot fail.
  void Compact() {
    std::vector<clsString*> rest;
    try {
      rest.reserve(static_cast<size_t>(list_->Count() - head_));
    } catch (const std::bad_alloc&) {
      return;  // stays as it is; a later Pop tries again
    }
    while (list_->Count() > head_) rest.push_back(list_->PopItem());
    list_->Clear(true, true);  // only empty slots are left
    head_ = 0;
    for (auto it = rest.rbegin(); it != rest.rend(); ++it) list_->Add(*it);
  }
};

class clsProtectedStrings : public clsProtected<clsCStrings> {
 public:
  clsProtectedStrings() = default;
  ~clsProtectedStrings() override;
};

// A worker thread. A derived class supplies Run, the thread body; Start runs
// it on a new POSIX thread, at most one at a time per object.
//
// Stopping: Terminate asks Run to leave (Run loops test IsTerminated, or
// idle in WaitTerminated, which wakes at once on the request); Cancel also
// cancels the thread at its next cancellation point. Join waits for the
// thread to end and reaps it.
//
// Lifetime: the worker calls Run and OnTerminate on the object as it is at
// that moment, so the object must be whole until the worker is done with
// them. Every derived class therefore stops and joins in its own destructor
// (Terminate, then Join), whose body still runs on the whole object; the
// base's destructor comes too late, the derived part being gone by then. A
// checked build aborts, naming the thread, when ~clsThread is reached while
// the worker is still in Run or OnTerminate; other builds then stop and join
// as the last resort.
//
// All operations may be called from any thread. Start and Join called on the
// worker thread itself do not wait for it (that would never return).
class clsThread {
 public:
  explicit clsThread(const clsString& name);
  // Terminate, Cancel, then Join: the derived destructor has joined already
  // (see above; a checked build aborts when it has not). A thread object
  // deleted by its own Run (only after Start has returned) is detached
  // instead, and the worker touches it no more after Run returns.
  virtual ~clsThread();
  clsThread(const clsThread&) = delete;
  clsThread& operator=(const clsThread&) = delete;

  // Creates the thread when none is running: clears the stop request, first
  // reaps a previous thread that has ended (or been cancelled) but was not
  // joined, then runs Run on a new joinable thread and waits until the worker
  // calls it, so the object may be deleted right after. Returns true when it
  // started a thread (even one whose Run has already returned) and, with
  // nothing done, when the thread already runs; false when it cannot be
  // created or the object's lock cannot be taken.
  virtual bool Start();
  // No effect; returns 0.
  virtual int Hook();
  // When running: state 0 and the thread is cancelled (deferred: it ends at
  // its next cancellation point, unwinding its stack). Also wakes
  // WaitTerminated. The thread stays to be joined. Returns true.
  virtual bool Cancel();
  // Waits for the thread to end and reaps it (its state becomes 0). Returns
  // false when the wait succeeded and when there is no thread to wait for (a
  // thread never started, or already joined); true when the wait reported an
  // error, and when called on the worker thread itself.
  virtual bool Join();
  // The state is not 0.
  virtual bool IsRunning() const;
  // Not running, or a stop was requested.
  virtual bool IsTerminated() const;
  // Stop request := IsRunning() (a thread that does not run keeps false);
  // wakes WaitTerminated. The thread is not interrupted. Returns true.
  virtual bool Terminate();
  // 0 not running, 1 running.
  virtual int GetState() const;
  // Push on the input queue; true.
  virtual bool PostMessage(const clsString& text);
  // Pop on the output queue (empty when there is nothing).
  virtual clsString GetMessage();
  // Called on the worker thread after Run has returned (state already 0).
  // Not called when Run ends by an exception, cancellation or Exit, nor once
  // the object's destruction has reached clsThread. The thread is no longer
  // cancelled from the moment Run returns.
  virtual void OnTerminate();
  // Cancel, then ends the calling thread (pthread_exit); does not return.
  // Call it only on the worker thread.
  virtual void Exit();
  // The thread body.
  virtual bool Run() = 0;

  // For idle Run loops: sleeps until a stop is requested (Terminate, Cancel)
  // or milliseconds pass (a negative value: without limit). Returns
  // IsTerminated(). Not a cancellation point.
  bool WaitTerminated(int milliseconds);

  // The name given at construction; the class itself does not use it.
  const clsString& GetName() const { return name_; }

 protected:
  clsProtectedStrings input_queue_;   // filled by PostMessage, read by the worker
  clsProtectedStrings output_queue_;  // filled by the worker, emptied by GetMessage

 private:
  struct Control;
  static void* Entry(void* argument);
  bool TagsHold() const;
  bool OnWorker() const;
  void WakeWaiters();
  bool Reap();

  clsString name_;
  uint32_t first_tag_;
  uint32_t second_tag_;
  std::unique_ptr<Control> control_;  // thread identity, joinable flag, wait event
  std::atomic<bool> stop_requested_{false};
  clsMutex lock_;  // serialises Start and Join
  std::atomic<int> state_{0};
};

// A text sink guarded by its own mutex: texts written by different threads
// never interleave within one Write. In direct mode every Write goes to the
// stream at once; in collecting mode the texts gather as lines until Flush.
// The caller keeps ownership of the stream, which must outlive the sink.
class clsTSafeOutput {
 public:
  clsTSafeOutput(bool direct, std::ostream* stream);
  // Flush, then the collected lines go.
  virtual ~clsTSafeOutput();
  clsTSafeOutput(const clsTSafeOutput&) = delete;
  clsTSafeOutput& operator=(const clsTSafeOutput&) = delete;

  // Direct mode: the text up to its first NUL byte goes to the stream; with
  // endLine a "\n" follows and the stream is flushed. Collecting mode: the
  // text is appended to the last line (or becomes the first); with endLine a
  // new empty line is started. Nothing happens when the lock cannot be taken;
  // stream errors are ignored. Returns this.
  clsTSafeOutput* Write(const clsString& text, bool endLine);
  // Only when the lock is free at once: every collected line, empty ones
  // included, goes to the stream followed by "\n"; the lines are deleted.
  void Flush();

 private:
  clsCStrings lines_;
  bool direct_;
  std::ostream* stream_;
  clsMutex lock_;
};

// The process-wide text sink (direct mode, standard output, text converted to
// UTF-8 there). Created on first use and never destroyed, so objects
// destroyed at exit may still write to it.
clsTSafeOutput& ConsoleOutput();

}  // namespace qarnbase
