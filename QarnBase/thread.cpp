// clsThread over pthreads: start, messages, termination and joins; the thread-safe console output.
#include "QarnBase/thread.h"

#include <cxxabi.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <string_view>

#include "QarnBase/check.h"
#include "platform/text/text.h"

namespace qarnbase {

namespace {

constexpr uint32_t kFirstTag = 0x27102009;
constexpr uint32_t kSecondTag = 0x19062004;

// The thread object whose Run the current thread executes; null on threads
// not started by a clsThread, and once the object destroyed itself.
thread_local clsThread* tl_current = nullptr;

// Blocks pthread cancellation for one scope. Waits on a condition variable
// must not be cancellation points: the standard library's waits are not
// written to be unwound by a forced unwind.
class CancelBlock {
 public:
  CancelBlock() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old_); }
  ~CancelBlock() { pthread_setcancelstate(old_, nullptr); }
  CancelBlock(const CancelBlock&) = delete;
  CancelBlock& operator=(const CancelBlock&) = delete;

 private:
  int old_ = PTHREAD_CANCEL_ENABLE;
};

}  // namespace

// ----- clsProtectedStrings -------------------------------------------------

clsProtectedStrings::~clsProtectedStrings() = default;

// ----- clsThread -----------------------------------------------------------

// The thread's identity and what guards it. handle is valid while joinable;
// finished is set by the worker once Run has returned (or the thread ends
// otherwise): from then on the thread ends by itself, and pthread_cancel is
// no longer aimed at it (once joined, its id may even be reused). entered is
// set by the worker just before it calls Run, and Start waits for it. busy
// lasts from then until the worker is done with the object (Run and
// OnTerminate called, or the thread ended). closing is set when ~clsThread
// begins: the worker then calls nothing of the object any more.
struct clsThread::Control {
  std::mutex mutex;  // guards handle, joinable, finished, entered, busy, closing
  pthread_t handle{};
  bool joinable = false;
  bool finished = true;
  bool entered = false;
  bool busy = false;
  bool closing = false;
  std::condition_variable entered_event;

  std::mutex wait_mutex;  // the event behind WaitTerminated
  std::condition_variable wait_event;
};

clsThread::clsThread(const clsString& name)
    : name_(name), first_tag_(kFirstTag), second_tag_(kSecondTag), control_(new Control) {}

clsThread::~clsThread() {
  if (OnWorker()) {
    // Run is deleting its own object: nobody can join this thread any more,
    // so it releases itself when it ends. The entry sees that tl_current was
    // cleared and does not touch the object after Run.
    stop_requested_ = true;
    state_ = 0;
    {
      std::lock_guard<std::mutex> hold(control_->mutex);
      if (control_->joinable) pthread_detach(control_->handle);
      control_->joinable = false;
    }
    tl_current = nullptr;
  } else {
    // From here the worker calls nothing of this object: the parts of it
    // that OnTerminate would use are going or gone.
    bool busy;
    {
      std::lock_guard<std::mutex> hold(control_->mutex);
      control_->closing = true;
      busy = control_->joinable && control_->busy;
    }
    // The derived part is gone while the worker may still call into it (its
    // very call of Run reads the object's type): the derived destructor did
    // not stop and join, which a checked build must not let pass.
    if (kChecksOn && busy) {
      std::fprintf(stderr,
                   "clsThread \"%s\" destroyed while its worker is still in Run: the derived class must "
                   "stop and join in its own destructor\n",
                   name_.c_str());
      std::abort();
    }
    clsThread::Terminate();
    clsThread::Cancel();
    clsThread::Join();
  }
  first_tag_ = 0;
  second_tag_ = 0;
}

bool clsThread::TagsHold() const { return first_tag_ == kFirstTag && second_tag_ == kSecondTag; }

bool clsThread::OnWorker() const { return tl_current == this; }

void clsThread::WakeWaiters() {
  // Taking the wait mutex orders this wake-up after a waiter's test of its
  // condition, so the wake-up cannot fall between the test and the wait.
  { std::lock_guard<std::mutex> hold(control_->wait_mutex); }
  control_->wait_event.notify_all();
}

// Joins a thread that is joinable; false when there was none or the join
// succeeded, true when it failed. The caller holds lock_.
bool clsThread::Reap() {
  pthread_t handle;
  {
    std::lock_guard<std::mutex> hold(control_->mutex);
    if (!control_->joinable) return false;
    handle = control_->handle;
  }
  int rc = pthread_join(handle, nullptr);
  {
    std::lock_guard<std::mutex> hold(control_->mutex);
    if (rc == 0) control_->joinable = false;
  }
  return rc != 0;
}

// Not checked by the undefined-behaviour sanitizer: it reports binding the
// handler's reference to the forced-unwind exception, which has no C++
// object behind it, as a null reference.
__attribute__((no_sanitize("undefined"))) void* clsThread::Entry(void* argument) {
  auto* self = static_cast<clsThread*>(argument);
  if (!self || !self->TagsHold()) return nullptr;
  tl_current = self;

  // Runs on every way out: a normal return, an exception, a cancellation or
  // Exit (the last two unwind the stack). Unless Run destroyed the object,
  // the thread is marked as ended; nothing touches the object afterwards.
  struct Ending {
    clsThread* self;
    ~Ending() {
      if (tl_current == self) {
        self->state_ = 0;
        std::lock_guard<std::mutex> hold(self->control_->mutex);
        self->control_->finished = true;
        self->control_->busy = false;
      }
      tl_current = nullptr;
    }
  } ending{self};

  {
    std::lock_guard<std::mutex> hold(self->control_->mutex);
    self->control_->entered = true;
    self->control_->busy = true;
  }
  self->control_->entered_event.notify_all();
  try {
    // A virtual call on the object as it is now: whole, since its derived
    // destructor stops and joins before the derived part goes.
    self->Run();
    // Run has returned, so the thread ends by itself: a cancellation from
    // now on would only unwind through these last steps (and under some
    // runtimes hang in them). None is taken, and none is sent any more.
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    if (tl_current == self && self->TagsHold()) {
      self->state_ = 0;
      bool call = false;
      {
        std::lock_guard<std::mutex> hold(self->control_->mutex);
        self->control_->finished = true;
        call = !self->control_->closing;
      }
      if (call) self->OnTerminate();
      std::lock_guard<std::mutex> hold(self->control_->mutex);
      self->control_->busy = false;
    }
  } catch (abi::__forced_unwind&) {
    // Cancellation and pthread_exit unwind as this exception; swallowing it
    // aborts the process.
    throw;
  } catch (...) {
    // An exception escaping Run ends the thread quietly.
  }
  return nullptr;
}

bool clsThread::Start() {
  // The worker cannot wait for itself to end; it is running anyway.
  if (OnWorker()) return IsRunning();
  clsLock hold_lock(lock_);
  if (!hold_lock.Held()) return IsRunning();
  // A short Run may have ended by the time the worker's entry is seen, so
  // the answer is whether a thread was started, not whether it still runs.
  bool started = false;
  if (state_ == 0) {
    // A thread that ended (or was cancelled) but was not joined yet is reaped
    // first, so one object never has two threads.
    Reap();
    bool reaped;
    {
      std::lock_guard<std::mutex> hold(control_->mutex);
      reaped = !control_->joinable;
    }
    if (reaped) {
      stop_requested_ = false;
      pthread_attr_t attributes;
      if (pthread_attr_init(&attributes) == 0) {
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_JOINABLE);
        state_ = 1;
        std::unique_lock<std::mutex> hold(control_->mutex);
        control_->finished = false;
        control_->entered = false;
        control_->closing = false;
        pthread_t handle;
        if (pthread_create(&handle, &attributes, &clsThread::Entry, this) == 0) {
          control_->handle = handle;
          control_->joinable = true;
          // Run has begun when Start returns, so a thread that was started
          // always runs its body, even when stopped at once.
          CancelBlock no_cancel;
          control_->entered_event.wait(hold, [this] { return control_->entered; });
          started = true;
        } else {
          control_->finished = true;
          state_ = 0;
        }
        pthread_attr_destroy(&attributes);
      }
    }
  }
  return started || IsRunning();
}

int clsThread::Hook() { return 0; }

bool clsThread::Cancel() {
  if (state_.exchange(0) != 0) {
    std::lock_guard<std::mutex> hold(control_->mutex);
    // A worker cancelling itself would only unwind at its next cancellation
    // point; it is already leaving (state 0 makes IsTerminated true).
    if (control_->joinable && !control_->finished && !OnWorker()) pthread_cancel(control_->handle);
  }
  WakeWaiters();
  return true;
}

bool clsThread::Join() {
  if (OnWorker()) return true;  // waiting for oneself would never end
  clsLock hold_lock(lock_);
  if (!hold_lock.Held()) return true;
  bool failed = Reap();
  if (!failed) state_ = 0;
  return failed;
}

bool clsThread::IsRunning() const { return state_ != 0; }

bool clsThread::IsTerminated() const { return !IsRunning() || stop_requested_; }

bool clsThread::Terminate() {
  stop_requested_ = IsRunning();
  WakeWaiters();
  return true;
}

int clsThread::GetState() const { return state_; }

bool clsThread::PostMessage(const clsString& text) {
  input_queue_.Push(text);
  return true;
}

clsString clsThread::GetMessage() { return output_queue_.Pop(); }

void clsThread::OnTerminate() {}

void clsThread::Exit() {
  Cancel();
  pthread_exit(nullptr);
}

bool clsThread::WaitTerminated(int milliseconds) {
  CancelBlock no_cancel;
  std::unique_lock<std::mutex> hold(control_->wait_mutex);
  // clsThread's own test, not the virtual one: the object may be in its
  // destructor (derived part gone) while its worker still waits here.
  auto stopped = [this] { return state_ == 0 || stop_requested_; };
  if (milliseconds < 0)
    control_->wait_event.wait(hold, stopped);
  else
    control_->wait_event.wait_for(hold, std::chrono::milliseconds(milliseconds), stopped);
  return stopped();
}

// ----- clsTSafeOutput ------------------------------------------------------

clsTSafeOutput::clsTSafeOutput(bool direct, std::ostream* stream) : direct_(direct), stream_(stream) {}

clsTSafeOutput::~clsTSafeOutput() { Flush(); }

clsTSafeOutput* clsTSafeOutput::Write(const clsString& text, bool endLine) {
  if (!lock_.Lock()) return this;
  try {
    if (direct_) {
      if (stream_) {
        const char* bytes = text.c_str();
        const void* nul = std::memchr(bytes, 0, text.Length());
        auto n = nul ? static_cast<const char*>(nul) - bytes : text.Length();
        stream_->write(bytes, n);
        if (endLine) {
          stream_->put('\n');
          stream_->flush();
        }
      }
    } else {
      if (clsString* last = lines_.Last())
        last->Append(text);
      else
        lines_.Add(new clsString(text));
      if (endLine) lines_.Add(new clsString());
    }
  } catch (...) {
    // The lock must not stay held, whatever unwinds through here (a forced
    // unwind included, which is rethrown).
    lock_.Unlock();
    throw;
  }
  lock_.Unlock();
  return this;
}

void clsTSafeOutput::Flush() {
  if (!lock_.TryLock()) return;
  try {
    if (stream_) {
      for (int i = 0; i < lines_.Count(); ++i) {
        if (const clsString* line = lines_.GetItem(i)) stream_->write(line->c_str(), line->Length());
        stream_->put('\n');
        stream_->flush();
      }
      stream_->flush();
    }
    lines_.Clear(true, false);
  } catch (...) {
    lock_.Unlock();
    throw;
  }
  lock_.Unlock();
}

// ----- The process-wide sink -------------------------------------------------

namespace {

// The standard output is a boundary with the operating system: the library's
// Windows-1252 text becomes UTF-8 there.
class ConsoleBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    char byte = traits_type::to_char_type(c);
    xsputn(&byte, 1);
    return c;
  }
  std::streamsize xsputn(const char* bytes, std::streamsize n) override {
    std::string_view text(bytes, static_cast<size_t>(n));
    bool ascii = true;
    for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
      std::cout.write(bytes, n);
    } else {
      std::string utf8 = qarntext::Cp1252ToUtf8(text);
      std::cout.write(utf8.data(), static_cast<std::streamsize>(utf8.size()));
    }
    return n;
  }
  int sync() override {
    std::cout.flush();
    return 0;
  }
};

}  // namespace

clsTSafeOutput& ConsoleOutput() {
  static ConsoleBuffer* const buffer = new ConsoleBuffer;
  static std::ostream* const stream = new std::ostream(buffer);
  static clsTSafeOutput* const sink = new clsTSafeOutput(true, stream);
  return *sink;
}

}  // namespace qarnbase
