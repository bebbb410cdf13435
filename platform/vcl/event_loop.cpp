// The one event loop: posted calls, timers and repaints, waiting on the backend.
#include "platform/vcl/event_loop.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "platform/vcl/backend.h"

namespace vcl::loop {

namespace {

struct Timer {
  int interval;
  long long due;
  std::function<void()> fire;
};

// Never destroyed: timers and forms may still unregister from static
// destructors at exit.
struct State {
  std::mutex mutex;  // guards posted only
  std::deque<std::function<void()>> posted;
  std::map<int, Timer> timers;
  int next_timer_id = 1;
  std::vector<TWindowClient*> paints;
  std::function<void()> on_exception;
  std::function<void()> on_display_lost;
  bool display_lost = false;
};

State& S() {
  static State* state = new State;
  return *state;
}

template <class F>
void Guarded(F&& f) {
  try {
    f();
  } catch (...) {
    if (!S().on_exception) throw;
    S().on_exception();
  }
}

}  // namespace

long long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void Post(std::function<void()> call) {
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().posted.push_back(std::move(call));
  }
  Wake();
}

void Wake() { Backend().Wake(); }

int AddTimer(int intervalMs, std::function<void()> fire) {
  int id = S().next_timer_id++;
  S().timers[id] = Timer{intervalMs, NowMs() + intervalMs, std::move(fire)};
  return id;
}

void RemoveTimer(int id) { S().timers.erase(id); }

void RequestPaint(TWindowClient* window) {
  auto& p = S().paints;
  if (std::find(p.begin(), p.end(), window) == p.end()) p.push_back(window);
}

void FormGone(TWindowClient* window) {
  auto& p = S().paints;
  p.erase(std::remove(p.begin(), p.end(), window), p.end());
}

void SetExceptionHandler(std::function<void()> handler) { S().on_exception = std::move(handler); }

void SetDisplayLostHandler(std::function<void()> handler) { S().on_display_lost = std::move(handler); }

void DisplayLost() {
  if (S().display_lost) return;
  S().display_lost = true;
  Post([] {
    if (S().on_display_lost) S().on_display_lost();
  });
}

bool RunPending() {
  State& s = S();
  // Input counts as work done: a box answered by a key that was queued
  // when the loop looked must end its loop now, not at the next event.
  bool ran = false;
  Guarded([&ran] {
    ran = true;  // kept when a handler of a delivered event throws
    ran = Backend().Pump();
  });
  if (Backend().Lost()) DisplayLost();

  // Calls queued before now, taken one at a time so that a nested loop
  // inside one of them goes on with the rest in order.
  size_t count;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    count = s.posted.size();
  }
  for (size_t i = 0; i < count; ++i) {
    std::function<void()> call;
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      if (s.posted.empty()) break;
      call = std::move(s.posted.front());
      s.posted.pop_front();
    }
    ran = true;
    Guarded(call);
  }

  // Due timers. Each is rescheduled before it fires, so a handler that
  // pumps messages does not see its own timer again until its next period.
  long long now = NowMs();
  std::vector<std::pair<long long, int>> due;
  for (auto& [id, t] : s.timers)
    if (t.due <= now) due.emplace_back(t.due, id);
  std::sort(due.begin(), due.end());
  for (auto& [when, id] : due) {
    auto it = s.timers.find(id);
    if (it == s.timers.end() || it->second.due > now) continue;
    it->second.due = NowMs() + it->second.interval;
    std::function<void()> fire = it->second.fire;
    ran = true;
    Guarded(fire);
  }

  // Repaints last, as the platform does when the queue is empty.
  while (!s.paints.empty()) {
    TWindowClient* window = s.paints.front();
    s.paints.erase(s.paints.begin());
    Guarded([window] { window->PaintNow(); });
    ran = true;
  }
  return ran;
}

void WaitForWork(int limitMs) {
  State& s = S();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.posted.empty()) return;
  }
  if (!s.paints.empty()) return;
  int timeout = limitMs < 0 ? -1 : limitMs;
  if (!s.timers.empty()) {
    long long next = s.timers.begin()->second.due;
    for (auto& [id, t] : s.timers) next = std::min(next, t.due);
    long long wait = next - NowMs();
    if (wait <= 0) return;
    wait = std::min<long long>(wait, 1000000);
    if (timeout < 0 || wait < timeout) timeout = static_cast<int>(wait);
  }
  // The backend delivers what arrived during the wait: handlers run here
  // as much as in RunPending.
  Guarded([timeout] { Backend().Wait(timeout); });
  if (Backend().Lost()) DisplayLost();
}

}  // namespace vcl::loop
