// The statement budget: rows, bytes and time that a caller's statements may
// spend together before they fail.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "QarnBase/exception.h"
#include "QarnOrvante/archive/archive.h"

namespace orvante {

namespace {

// The budget looks at its clock for every row it counts, twice: the coarse
// clock, whose resolution (a tick of the system, a few milliseconds) is far
// finer than any turn or limit it judges, is read from memory, where the
// precise one reads a hardware timer, which on a virtual machine took a
// tenth of the time a server spent on a large select.
long long NowMilliseconds() {
  timespec now{};
  if (::clock_gettime(CLOCK_MONOTONIC_COARSE, &now) != 0)
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// How long a statement runs before it first asks whether others wait, at
// its start and after it stood aside (at most its turn): a request that
// comes to the lock after another has waited its turn gives way then, but
// a small one that is done by then is not stopped for it (the requests
// queued while a long statement ran have all waited that long).
constexpr long long kFirstLookMs = 50;

// How far ahead of what the statements have made a budget's Hold takes: it
// may take a lock, and rows are counted one at a time. As far again as they
// have made, at least 4 KB and at most 1 MiB: a small statement stays a
// small transfer, which the last eighth of a server's bound is kept for.
constexpr long long HoldAhead(long long made) {
  return made < (4LL << 10) ? (4LL << 10) : made > (1LL << 20) ? (1LL << 20) : made;
}

}  // namespace

long long clsArchivio::BudgetNow() const {
  return budget_.limits.Now ? budget_.limits.Now() : NowMilliseconds();
}

void clsArchivio::clsBudgetRun::NewTurn(long long now) {
  turnStart = now;
  nextLook = now + std::min(kFirstLookMs, limits.YieldMilliseconds);
  nextGone = now;
}

void clsArchivio::StartBudget(const clsStatementBudget& budget) {
  budget_ = clsBudgetRun();
  budget_.limits = budget;
  budget_.active = budget.Rows > 0 || budget.Bytes > 0 || budget.Milliseconds > 0 || budget.Stop ||
                   (budget.YieldMilliseconds > 0 && budget.Waited) || budget.Gone || budget.Hold;
  budget_.start = BudgetNow();
  budget_.NewTurn(budget_.start);
}

void clsArchivio::EndBudget() {
  if (budget_.limits.Hold && budget_.held > 0) budget_.limits.Hold(0);
  // Which limit was passed stays to be read until the next budget starts.
  clsString exceeded = std::move(budget_.exceeded);
  budget_ = clsBudgetRun();
  budget_.exceeded = std::move(exceeded);
}

bool clsArchivio::GoneNow() {
  // Asking may cost a system call: every 10 ms is often enough.
  const long long now = BudgetNow();
  if (now < budget_.nextGone) return false;
  budget_.nextGone = now + 10;
  return budget_.limits.Gone();
}

bool clsArchivio::GiveWay() {
  if (!budget_.limits.GiveWay) return false;
  // The requests that run meanwhile start with no budget and count their
  // own: this one is taken aside whole and put back, with a new turn.
  clsBudgetRun mine = std::exchange(budget_, clsBudgetRun());
  const bool resumed = mine.limits.GiveWay();
  budget_ = std::move(mine);
  budget_.exceeded = clsString();
  budget_.NewTurn(BudgetNow());
  if (resumed) Log(clsString("Statement stood aside while others waited, then went on"));
  return resumed;
}

bool clsArchivio::HoldBudget(long long bytes, std::string& why) {
  why = budget_.limits.Hold(bytes);
  if (!why.empty()) return false;
  budget_.held = bytes;
  return true;
}

void clsArchivio::ExpectBytes(long long bytes) {
  if (!budget_.active || bytes <= 0 || !budget_.exceeded.IsEmpty()) return;
  const long long wanted = budget_.bytes + bytes;
  const long long held = wanted - budget_.kept;
  std::string why;
  if (budget_.limits.Bytes > 0 && wanted > budget_.limits.Bytes)
    why = "Statement over its budget: more than " + std::to_string(budget_.limits.Bytes) + " bytes";
  else if (budget_.limits.Hold && held > budget_.held)
    HoldBudget(held, why);
  if (why.empty()) return;
  budget_.exceeded = clsString(why.c_str());
  Log(budget_.exceeded);
  throw qarnbase::clsException(budget_.exceeded.c_str());
}

void clsArchivio::SpendKept(long long bytes) {
  if (!budget_.active) return;
  budget_.kept += bytes;
  Spend(0, bytes);
}

void clsArchivio::Spend(long long rows, long long bytes) {
  clsBudgetRun& b = budget_;
  if (!b.active) return;
  b.rows += rows;
  b.bytes += bytes;
  if (b.exceeded.IsEmpty()) {
    const clsStatementBudget& limits = b.limits;
    std::string why;
    if (limits.Stop && limits.Stop->load(std::memory_order_relaxed)) {
      why = "Statement stopped: the server is stopping";
    } else if (limits.Gone && GoneNow()) {
      why = "Statement stopped: its client has gone";
    } else if (limits.Rows > 0 && b.rows > limits.Rows) {
      why = "Statement over its budget: more than " + std::to_string(limits.Rows) + " rows";
    } else if (limits.Bytes > 0 && b.bytes > limits.Bytes) {
      why = "Statement over its budget: more than " + std::to_string(limits.Bytes) + " bytes";
    } else if (limits.Milliseconds > 0 || (limits.YieldMilliseconds > 0 && limits.Waited)) {
      const long long now = BudgetNow();
      if (limits.Milliseconds > 0 && now - b.start > limits.Milliseconds) {
        why = "Statement over its budget: more than " + std::to_string(limits.Milliseconds) + " ms";
      } else if (limits.YieldMilliseconds > 0 && limits.Waited && now >= b.nextLook) {
        // Asking costs a lock of its own: every 10 ms is often enough, and
        // once more when the statement has run its turn.
        const long long turn = limits.YieldMilliseconds;
        const long long turnEnds = b.turnStart + turn;
        b.nextLook = now < turnEnds ? std::min(now + 10, turnEnds) : now + 10;
        const long long waited = limits.Waited();
        const bool ran = waited >= 0 && now >= turnEnds;
        // GiveWay puts the budget back as it was: b stays this request's.
        // A request that only reads has nothing to take back: it is told to
        // ask again, not that nothing was changed.
        const std::string after = writesRefused_ ? ": it only read, and its result was not made; ask again"
                                                 : ": nothing was changed";
        if ((ran || waited >= turn) && !GiveWay())
          why = ran ? "Statement stopped after running " + std::to_string(turn) + " ms while others waited" +
                          after
                    : "Statement stopped after another request had waited " + std::to_string(turn) + " ms" +
                          after;
      }
    }
    // What stays in the tables is the archive's, held by no request.
    const long long passing = b.bytes - b.kept;
    if (why.empty() && b.limits.Hold && passing > b.held) HoldBudget(passing + HoldAhead(passing), why);
    if (why.empty()) return;
    b.exceeded = clsString(why.c_str());
    Log(b.exceeded);
  }
  throw qarnbase::clsException(b.exceeded.c_str());
}

}  // namespace orvante
