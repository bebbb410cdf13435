// The choice of the backend, and the headless backend it falls back to.
#include "platform/vcl/backend.h"

#include <cairo.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/vcl/headless.h"
#include "platform/vcl/x11_backend.h"

namespace vcl {

namespace {

class THeadlessBackend : public TBackend {
 public:
  const char* Name() const override { return "headless"; }
  std::unique_ptr<TWindowHost> CreateWindowHost(TWindowClient&) override {
    return std::make_unique<headless::THeadlessHost>();
  }
  bool Pump() override { return false; }
  void Wait(int timeoutMs) override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (timeoutMs < 0)
      cv_.wait(lock, [this] { return woken_; });
    else
      cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return woken_; });
    woken_ = false;
  }
  void Wake() override {
    std::lock_guard<std::mutex> lock(mutex_);
    woken_ = true;
    cv_.notify_all();
  }
  TSize ScreenSize() const override { return TSize{1280, 1024}; }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool woken_ = false;
};

std::vector<std::function<std::unique_ptr<TBackend>()>>& Factories() {
  static auto* factories = new std::vector<std::function<std::unique_ptr<TBackend>()>>;
  return *factories;
}

}  // namespace

std::unique_ptr<TBackend> NewHeadlessBackend() { return std::make_unique<THeadlessBackend>(); }

std::string NoDisplayReason(bool italian) {
  const char* forced = std::getenv("QARN_BACKEND");
  if (forced && std::string(forced) == "headless")
    return italian ? "QARN_BACKEND=headless tiene le finestre fuori dallo schermo"
                   : "QARN_BACKEND=headless keeps the windows off the display";
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return italian ? "DISPLAY non \xC3\xA8 impostata" : "DISPLAY is not set";
  return "DISPLAY=" + std::string(display) +
         (italian ? " non nomina uno schermo che risponda" : " names no display that answers");
}

void RegisterBackendFactory(std::function<std::unique_ptr<TBackend>()> factory) {
  Factories().push_back(std::move(factory));
}

TBackend& Backend() {
  static TBackend* backend = [] {
    // A write to a peer that has gone (the X server killed under the
    // program, a closed socket or pipe) must fail with EPIPE and take the
    // caller's error path (for the display: lost, the windows close, work
    // in hand is saved), never end the process from inside the write.
    // Every program with windows comes here first; one that chose its own
    // handler keeps it.
    struct sigaction pipe {};
    if (sigaction(SIGPIPE, nullptr, &pipe) == 0 && pipe.sa_handler == SIG_DFL) ::signal(SIGPIPE, SIG_IGN);
    // QARN_BACKEND=headless keeps tests off a display that happens to exist.
    const char* forced = std::getenv("QARN_BACKEND");
    bool headlessOnly = forced && std::string(forced) == "headless";
    if (!headlessOnly) {
      for (auto& f : Factories())
        if (std::unique_ptr<TBackend> b = f()) return b.release();
      if (std::unique_ptr<TBackend> b = x11::OpenBackend()) return b.release();
    }
    return NewHeadlessBackend().release();
  }();
  return *backend;
}

}  // namespace vcl
