// What the transfers of all a server's connections may hold in memory
// together, and how a new one is judged against it: both servers bound the
// bytes they hold for peers (bodies arriving, answers and replies waiting or
// being written) with one server-wide limit, so that many peers that do not
// read cannot take the memory between them.
//
// The last eighth of the limit is kept for small transfers: a connection
// that would hold more than kSmallTransfer may fill only seven eighths, so
// that a few large transfers never refuse everyone else a PING, a login or a
// short answer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qsockets {

constexpr long long kSmallTransfer = 64 << 10;

// Whether a transfer of bytes may be taken, when all connections hold held
// together and its own connection would hold own with it (own includes
// bytes). A limit of 0 or less bounds nothing.
constexpr bool FitsTransferLimit(long long held, long long own, long long bytes, long long limit) {
  if (limit <= 0) return true;
  if (own <= kSmallTransfer) return held + bytes <= limit;
  return held + bytes <= limit - limit / 8;
}

// The bytes a server holds for the transfers of its connections, counted
// against its limit. Each connection keeps what it holds in a counter of its
// own (guarded by this budget) and gives it back when its transfer ends or
// the connection goes: the budget may outlive the server that made it, as
// its connections hold it too. Thread-safe.
class clsTransferBudget {
 public:
  // Takes bytes for a transfer of the connection whose counter is own, in
  // place of what it held before; false (nothing changed) when that would
  // pass limit.
  bool Take(long long& own, long long bytes, long long limit) {
    std::lock_guard<std::mutex> hold(mutex_);
    return TakeHeld(own, bytes, limit);
  }
  // As Take, waiting up to milliseconds for other connections to give back
  // what they hold.
  bool TakeWithin(long long& own, long long bytes, long long limit, int milliseconds) {
    std::unique_lock<std::mutex> hold(mutex_);
    return given_.wait_for(hold, std::chrono::milliseconds(milliseconds),
                           [&] { return TakeHeld(own, bytes, limit); });
  }
  // Gives back what the connection whose counter is own holds.
  void Give(long long& own) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      held_ -= own;
      own = 0;
    }
    given_.notify_all();
  }
  // Reads a connection's counter under the budget's guard.
  long long Of(const long long& own) const {
    std::lock_guard<std::mutex> hold(mutex_);
    return own;
  }
  long long Held() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return held_;
  }
  // The most held at once so far.
  long long Peak() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return peak_;
  }

 private:
  // Take under mutex_.
  bool TakeHeld(long long& own, long long bytes, long long limit) {
    const long long others = held_ - own;
    if (!FitsTransferLimit(others, bytes, bytes, limit)) return false;
    held_ = others + bytes;
    own = bytes;
    if (held_ > peak_) peak_ = held_;
    return true;
  }

  mutable std::mutex mutex_;
  std::condition_variable given_;
  long long held_ = 0;
  long long peak_ = 0;
};

}  // namespace qsockets
