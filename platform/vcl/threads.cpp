// TThread and TCriticalSection of the VCL-style layer.
#include "platform/vcl/threads.h"

#include <exception>

namespace vcl {

TThread::TThread(bool createSuspended) {
  if (!createSuspended) Start();
}

TThread::~TThread() {
  Terminate();
  WaitFor();
}

void* TThread::Entry(void* self) {
  auto* thread = static_cast<TThread*>(self);
  try {
    thread->Execute();
  } catch (const std::exception&) {
    // An exception must not end the process; the thread simply ends.
  }
  // Finished before OnTerminate: a handler that wakes someone to collect
  // the thread must find it finished, or the wake is lost. Whoever deletes
  // the thread joins it, so DoTerminate still ends first.
  thread->finished_ = true;
  try {
    thread->DoTerminate();
  } catch (const std::exception&) {
  }
  return nullptr;
}

void TThread::Start() {
  std::lock_guard<std::mutex> hold(lock_);
  if (started_) return;
  started_ = true;
  if (pthread_create(&thread_, nullptr, &TThread::Entry, this) == 0) {
    joinable_ = true;
  } else {
    finished_ = true;
  }
}

void TThread::Terminate() {
  terminated_ = true;
  TerminatedSet();
}

void TThread::WaitFor() {
  std::lock_guard<std::mutex> hold(lock_);
  if (!joinable_ || pthread_equal(thread_, pthread_self())) return;
  pthread_join(thread_, nullptr);
  joinable_ = false;
}

void TThread::DoTerminate() {
  if (OnTerminate) OnTerminate(nullptr);
}

}  // namespace vcl
