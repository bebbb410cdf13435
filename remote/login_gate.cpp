// The pacing of password checks: a few at once, the logins of clean
// records first, failures from one address slowed down.
#include "remote/login_gate.h"

#include <algorithm>
#include <iterator>
#include <tuple>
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

void clsLoginGate::SetClock(clsClock clock) {
  std::lock_guard<std::mutex> hold(lock_);
  clock_ = std::move(clock);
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

std::string clsLoginGate::NetworkOf(const std::string& address) {
  if (address.find(':') != std::string::npos) {
    // IPv6: the first four groups ("::" shortens nothing before it there
    // for the addresses a peer is given; a shorter text is its own network).
    size_t at = 0;
    for (int group = 0; group < 4 && at != std::string::npos; ++group)
      at = address.find(':', at ? at + 1 : 0);
    return at == std::string::npos ? address : address.substr(0, at);
  }
  const size_t last = address.rfind('.');
  return last == std::string::npos ? address : address.substr(0, last);
}

int clsLoginGate::clsRecord::At(Clock::time_point now) const {
  if (now <= last) return failures;
  const long long halvings = (now - last) / std::chrono::milliseconds(kPenaltyHalfLifeMs);
  return halvings >= 31 ? 0 : failures >> halvings;
}

void clsLoginGate::Count(clsRecords& records, const std::string& key, Clock::time_point now) {
  if (records.size() >= kMaxAddresses && !records.count(key)) {
    // The faded ones go first; when every one still counts, the one quiet
    // longest.
    for (auto it = records.begin(); it != records.end();)
      it = it->second.At(now) == 0 ? records.erase(it) : std::next(it);
    if (records.size() >= kMaxAddresses)
      records.erase(std::min_element(records.begin(), records.end(), [](const auto& a, const auto& b) {
        return a.second.last < b.second.last;
      }));
  }
  clsRecord& record = records[key];
  record.failures = std::min(record.At(now), (1 << 30) - 1) + 1;
  record.last = now;
}

int clsLoginGate::Failures(const clsRecords& records, const std::string& key, Clock::time_point now) {
  const auto it = records.find(key);
  return it == records.end() ? 0 : it->second.At(now);
}

int clsLoginGate::WaitFor(const std::string& address) {
  std::lock_guard<std::mutex> hold(lock_);
  const auto it = records_.find(address);
  if (it == records_.end() || failureDelay_ == 0) return 0;
  const auto now = Now();
  const int failures = it->second.At(now);
  if (failures == 0) return 0;
  const int shift = std::min(failures - 1, 16);
  const long long delay =
      std::min<long long>(static_cast<long long>(failureDelay_) << shift, kMaxFailureDelay);
  const auto due = it->second.last + std::chrono::milliseconds(delay);
  if (due <= now) return 0;
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count()) + 1;
}

void clsLoginGate::Failed(const std::string& address) {
  std::lock_guard<std::mutex> hold(lock_);
  const auto now = Now();
  Count(records_, address, now);
  Count(networks_, NetworkOf(address), now);
}

void clsLoginGate::Abandoned(const std::string& address) {
  std::lock_guard<std::mutex> hold(lock_);
  Count(networks_, NetworkOf(address), Now());
}

void clsLoginGate::Succeeded(const std::string& address) {
  std::lock_guard<std::mutex> hold(lock_);
  // The address's own failures are forgiven; its network's stay, which the
  // others of the network made too.
  records_.erase(address);
  const auto now = Now();
  if (known_.size() >= kMaxAddresses && !known_.count(address))
    known_.erase(std::min_element(known_.begin(), known_.end(),
                                  [](const auto& a, const auto& b) { return a.second < b.second; }));
  known_[address] = now;
}

long long clsLoginGate::Penalty(const std::string& address, Clock::time_point now) const {
  // An address's own failures weigh before any count of its network's.
  constexpr long long kNetworkRange = 1LL << 31;
  return Failures(records_, address, now) * kNetworkRange + Failures(networks_, NetworkOf(address), now);
}

long long clsLoginGate::Standing(const std::string& address) {
  std::lock_guard<std::mutex> hold(lock_);
  const auto now = Now();
  if (const auto known = known_.find(address);
      known != known_.end() && now - known->second <= std::chrono::milliseconds(kKnownMs))
    return -1;
  return Penalty(address, now);
}

int clsLoginGate::Waiting() const {
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<int>(waiters_.size());
}

void clsLoginGate::GrantFree() {
  if (waiters_.empty() || running_ >= checkLimit_) return;
  const auto now = Now();
  // The logins waiting from each network.
  std::unordered_map<std::string, int> waitingOf;
  for (const clsWaiter* w : waiters_) ++waitingOf[NetworkOf(*w->address)];
  while (!waiters_.empty()) {
    // An address that succeeded lately first; then the cleanest record;
    // then the one whose network has the fewest logins waiting (a storm's
    // crowd, before any of it failed, holds back neither a user from a
    // network of its own nor that user's turn); then the address served
    // longest ago; of equals the one that came first, which min_element
    // keeps.
    auto key = [&](const clsWaiter* w) {
      return std::make_tuple(w->known ? 0 : 1, Penalty(*w->address, now), waitingOf[NetworkOf(*w->address)],
                             w->turns->lastGrant);
    };
    const auto next =
        std::min_element(waiters_.begin(), waiters_.end(),
                         [&](const clsWaiter* a, const clsWaiter* b) { return key(a) < key(b); });
    clsWaiter* waiter = *next;
    // The one whose turn it is waits for room rather than let smaller ones
    // pass it for ever.
    const int weight = std::min(waiter->weight, checkLimit_);
    if (running_ + weight > checkLimit_) return;
    waiters_.erase(next);
    --waitingOf[NetworkOf(*waiter->address)];
    waiter->turns->lastGrant = grants_++;
    running_ += weight;
    waiter->weight = weight;
    waiter->granted = true;
    waiter->wake.notify_one();
  }
}

void clsLoginGate::Leave(const std::string& address) {
  const auto it = turns_.find(address);
  if (it != turns_.end() && --it->second.present <= 0) turns_.erase(it);
}

clsLoginGate::clsSlot::clsSlot(clsLoginGate& gate, const std::string& address,
                               const std::function<bool()>& abandoned, int weight)
    : gate_(gate), address_(address) {
  std::unique_lock<std::mutex> hold(gate_.lock_);
  clsWaiter me;
  me.address = &address_;
  me.turns = &gate_.turns_[address];
  me.weight = std::max(weight, 1);
  // Only while no other login of the address is under way or waiting: a
  // flood from an address that once succeeded goes first by one login.
  if (const auto known = gate_.known_.find(address); known != gate_.known_.end()) {
    if (gate_.Now() - known->second > std::chrono::milliseconds(kKnownMs))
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
      // It may have been the one whose turn it was, waiting for room.
      gate_.GrantFree();
      return;
    }
  }
  weight_ = me.weight;
  held_ = true;
}

clsLoginGate::clsSlot::~clsSlot() {
  if (!held_) return;
  std::lock_guard<std::mutex> hold(gate_.lock_);
  gate_.running_ -= weight_;
  gate_.Leave(address_);
  gate_.GrantFree();
}

}  // namespace qsockets
