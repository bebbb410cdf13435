// The pacing of password checks: a few at once, failures from one address
// slowed down.
#include "remote/login_gate.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace qsockets {

int clsLoginGate::CheckLimit() const {
  std::lock_guard<std::mutex> hold(lock_);
  return checkLimit_;
}

int clsLoginGate::FailureDelay() const {
  std::lock_guard<std::mutex> hold(lock_);
  return failureDelay_;
}

void clsLoginGate::SetFailureDelay(int milliseconds) {
  std::lock_guard<std::mutex> hold(lock_);
  failureDelay_ = milliseconds > 0 ? milliseconds : 0;
}

void clsLoginGate::SetCheckLimit(int n) {
  std::lock_guard<std::mutex> hold(lock_);
  checkLimit_ = n > 0 ? n : 1;
  GrantFree();
}

void clsLoginGate::SetCheckHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> hold(lock_);
  checkHook_ = std::move(hook);
}

void clsLoginGate::BeforeCheck() {
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> hold(lock_);
    hook = checkHook_;
  }
  if (hook) hook();
}

int clsLoginGate::WaitFor(const std::string& address) {
  std::lock_guard<std::mutex> hold(lock_);
  const auto it = records_.find(address);
  if (it == records_.end() || it->second.failures == 0 || failureDelay_ == 0) return 0;
  const int shift = std::min(it->second.failures - 1, 16);
  const long long delay =
      std::min<long long>(static_cast<long long>(failureDelay_) << shift, kMaxFailureDelay);
  const auto due = it->second.last + std::chrono::milliseconds(delay);
  const auto now = Clock::now();
  if (due <= now) return 0;
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count()) + 1;
}

void clsLoginGate::Failed(const std::string& address) {
  std::lock_guard<std::mutex> hold(lock_);
  const auto now = Clock::now();
  if (records_.size() >= kMaxAddresses && !records_.count(address)) Forget(now);
  clsRecord& record = records_[address];
  if (record.failures > 0 && now - record.last > std::chrono::milliseconds(kForgetMs)) record.failures = 0;
  ++record.failures;
  record.last = now;
}

void clsLoginGate::Succeeded(const std::string& address) {
  std::lock_guard<std::mutex> hold(lock_);
  records_.erase(address);
  const auto now = Clock::now();
  if (known_.size() >= kMaxAddresses && !known_.count(address))
    known_.erase(std::min_element(known_.begin(), known_.end(),
                                  [](const auto& a, const auto& b) { return a.second < b.second; }));
  known_[address] = now;
}

void clsLoginGate::Forget(Clock::time_point now) {
  for (auto it = records_.begin(); it != records_.end();)
    it = now - it->second.last > std::chrono::milliseconds(kForgetMs) ? records_.erase(it) : std::next(it);
  if (records_.size() < kMaxAddresses) return;
  // Every address failed lately: the one quiet longest goes.
  auto oldest = std::min_element(records_.begin(), records_.end(),
                                 [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
  records_.erase(oldest);
}

int clsLoginGate::Waiting() const {
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<int>(waiters_.size());
}

void clsLoginGate::GrantFree() {
  while (running_ < checkLimit_ && !waiters_.empty()) {
    // An address that succeeded lately first; then the address served
    // longest ago; of its logins (and among addresses never served) the one
    // that came first, which min_element keeps.
    const auto next =
        std::min_element(waiters_.begin(), waiters_.end(), [](const clsWaiter* a, const clsWaiter* b) {
          if (a->known != b->known) return a->known;
          return a->turns->lastGrant < b->turns->lastGrant;
        });
    clsWaiter* waiter = *next;
    waiters_.erase(next);
    waiter->turns->lastGrant = grants_++;
    ++running_;
    waiter->granted = true;
    waiter->wake.notify_one();
  }
}

void clsLoginGate::Leave(const std::string& address) {
  const auto it = turns_.find(address);
  if (it != turns_.end() && --it->second.present <= 0) turns_.erase(it);
}

clsLoginGate::clsSlot::clsSlot(clsLoginGate& gate, const std::string& address,
                               const std::function<bool()>& abandoned)
    : gate_(gate), address_(address) {
  std::unique_lock<std::mutex> hold(gate_.lock_);
  clsWaiter me;
  me.turns = &gate_.turns_[address];
  // Only while no other login of the address is under way or waiting: a
  // flood from an address that once succeeded goes first by one login.
  if (const auto known = gate_.known_.find(address); known != gate_.known_.end()) {
    if (Clock::now() - known->second > std::chrono::milliseconds(kKnownMs))
      gate_.known_.erase(known);
    else
      me.known = me.turns->present == 0;
  }
  ++me.turns->present;
  gate_.waiters_.push_back(&me);
  gate_.GrantFree();
  while (!me.granted) {
    me.wake.wait_for(hold, std::chrono::milliseconds(100));
    if (me.granted) break;
    if (abandoned && abandoned()) {
      gate_.waiters_.remove(&me);
      gate_.Leave(address);
      return;
    }
  }
  held_ = true;
}

clsLoginGate::clsSlot::~clsSlot() {
  if (!held_) return;
  std::lock_guard<std::mutex> hold(gate_.lock_);
  --gate_.running_;
  gate_.Leave(address_);
  gate_.GrantFree();
}

}  // namespace qsockets
