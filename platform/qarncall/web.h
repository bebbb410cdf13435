// The command library's web requests over libcurl, and the reply they fill.
//
// A transfer keeps to http and https (redirects included), verifies TLS,
// gives up on a slow connection, a stalled transfer or one that passes its
// deadline, stops when asked to, and fails on any answer but 2xx.
// Thread-safe: every call has its own handle; the reply and the progress
// belong to the caller.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "platform/qarncall/request.h"

namespace qarncall {

// A reply held in pieces of at most pieceBytes, never more than limit bytes
// in all. Not thread-safe.
class Reply {
 public:
  explicit Reply(long long limit, int pieceBytes);
  // Appends the bytes; false (nothing appended) when they pass the limit.
  bool Append(const char* bytes, size_t n);
  void Clear();
  long long Bytes() const { return bytes_; }
  bool Overflowed() const { return overflowed_; }
  bool Empty() const { return pieces_.empty(); }
  // The first piece; the caller checks Empty() first.
  const std::string& Front() const { return pieces_.front(); }
  void PopFront();

 private:
  std::deque<std::string> pieces_;
  long long bytes_ = 0;
  long long limit_;
  size_t pieceBytes_;
  bool overflowed_ = false;
};

// Bytes moved and expected by the running transfer, read by other threads;
// cancel is set by another thread to stop it.
struct Progress {
  std::atomic<long long> done{0};
  std::atomic<long long> total{0};
  std::atomic<bool> cancel{false};
};

// The bound of one request's reply: QARN_CALL_MAX_REPLY when it holds a
// positive byte count, else kMaxReplyBytes.
long long ReplyLimit();

// The deadline of a transfer that announces no length: QARN_CALL_DEADLINE
// when it holds a positive count of seconds, else kDeadlineSeconds.
long long DeadlineSeconds();

// The most seconds any transfer may take: QARN_CALL_MAX_SECONDS when it
// holds a positive count of seconds, else kMaxTransferSeconds.
long long MaxTransferSeconds();

// The deadline of a transfer that has moved `moved` bytes so far, given the
// deadline of one that moved nothing: one more second for every
// kSlowestRate bytes, never past capSeconds.
long long TransferDeadline(long long baseSeconds, long long moved, long long capSeconds);

// Every byte but the unreserved ones (letters, digits, "-._~") as %XX.
std::string UrlEncode(std::string_view bytes);

// The address the command goes to: its own address, with blanks, controls,
// bytes from 0x80 and the characters no address may hold written as %XX,
// followed by its "&" fields (and, for a get, its form fields) as encoded
// query parameters. Empty when the address is not http or https.
std::string CommandAddress(const WebCommand& command);

// The clock a transfer's deadline is measured by: milliseconds on a steady
// time line of the caller's choosing, read on the thread that carries the
// transfer out. Empty: the system's steady clock.
using TransferClock = std::function<long long()>;

// Carries the command out, appending what the address answered to reply.
// Returns one of the kCall results of qarncall_dll.h; on a failure error
// says what failed (the status, the network's error, the deadline).
int RunWebCommand(const WebCommand& command, Reply& reply, Progress& progress, std::string& error,
                  const TransferClock& clock = {});

}  // namespace qarncall
