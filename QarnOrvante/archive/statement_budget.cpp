// The statement budget: rows, bytes and time that a caller's statements may
// spend together before they fail.
#include <algorithm>
#include <chrono>
#include <string>

#include "QarnBase/exception.h"
#include "QarnOrvante/archive/archive.h"

namespace orvante {

namespace {

long long NowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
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

long long clsArchivio::BudgetNow() const { return budget_.Now ? budget_.Now() : NowMilliseconds(); }

void clsArchivio::StartBudget(const clsStatementBudget& budget) {
  budget_ = budget;
  budgetActive_ = budget.Rows > 0 || budget.Bytes > 0 || budget.Milliseconds > 0 || budget.Stop ||
                  (budget.YieldMilliseconds > 0 && budget.Waited) || budget.Gone || budget.Hold;
  budgetRows_ = 0;
  budgetBytes_ = 0;
  budgetHeld_ = 0;
  budgetStart_ = BudgetNow();
  budgetTurnStart_ = budgetStart_;
  budgetNextLook_ = budgetStart_ + std::min(kFirstLookMs, budget.YieldMilliseconds);
  budgetNextGone_ = budgetStart_;
  budgetExceeded_ = clsString();
}

void clsArchivio::EndBudget() {
  if (budget_.Hold && budgetHeld_ > 0) budget_.Hold(0);
  budgetHeld_ = 0;
  budgetActive_ = false;
  budget_ = clsStatementBudget();
}

bool clsArchivio::GoneNow() {
  // Asking may cost a system call: every 10 ms is often enough.
  const long long now = BudgetNow();
  if (now < budgetNextGone_) return false;
  budgetNextGone_ = now + 10;
  return budget_.Gone();
}

bool clsArchivio::GiveWay() {
  if (!budget_.GiveWay) return false;
  // The requests that run meanwhile count budgets of their own on this
  // archive: this one is put back as it was, with a new turn.
  const clsStatementBudget budget = budget_;
  const bool active = budgetActive_;
  const long long rows = budgetRows_, bytes = budgetBytes_, held = budgetHeld_, start = budgetStart_;
  const bool resumed = budget.GiveWay();
  budget_ = budget;
  budgetActive_ = active;
  budgetRows_ = rows;
  budgetBytes_ = bytes;
  budgetHeld_ = held;
  budgetStart_ = start;
  budgetExceeded_ = clsString();
  budgetTurnStart_ = BudgetNow();
  budgetNextLook_ = budgetTurnStart_ + std::min(kFirstLookMs, budget.YieldMilliseconds);
  budgetNextGone_ = budgetTurnStart_;
  if (resumed) Log(clsString("Statement stood aside while others waited, then went on"));
  return resumed;
}

void clsArchivio::Spend(long long rows, long long bytes) {
  if (!budgetActive_) return;
  budgetRows_ += rows;
  budgetBytes_ += bytes;
  if (budgetExceeded_.IsEmpty()) {
    std::string why;
    if (budget_.Stop && budget_.Stop->load(std::memory_order_relaxed)) {
      why = "Statement stopped: the server is stopping";
    } else if (budget_.Gone && GoneNow()) {
      why = "Statement stopped: its client has gone";
    } else if (budget_.Rows > 0 && budgetRows_ > budget_.Rows) {
      why = "Statement over its budget: more than " + std::to_string(budget_.Rows) + " rows";
    } else if (budget_.Bytes > 0 && budgetBytes_ > budget_.Bytes) {
      why = "Statement over its budget: more than " + std::to_string(budget_.Bytes) + " bytes";
    } else if (budget_.Milliseconds > 0 || (budget_.YieldMilliseconds > 0 && budget_.Waited)) {
      const long long now = BudgetNow();
      if (budget_.Milliseconds > 0 && now - budgetStart_ > budget_.Milliseconds) {
        why = "Statement over its budget: more than " + std::to_string(budget_.Milliseconds) + " ms";
      } else if (budget_.YieldMilliseconds > 0 && budget_.Waited && now >= budgetNextLook_) {
        // Asking costs a lock of its own: every 10 ms is often enough, and
        // once more when the statement has run its turn.
        const long long turnEnds = budgetTurnStart_ + budget_.YieldMilliseconds;
        budgetNextLook_ = now < turnEnds ? std::min(now + 10, turnEnds) : now + 10;
        const long long waited = budget_.Waited();
        const bool ran = waited >= 0 && now >= turnEnds;
        if ((ran || waited >= budget_.YieldMilliseconds) && !GiveWay())
          why = ran ? "Statement stopped after running " + std::to_string(budget_.YieldMilliseconds) +
                          " ms while others waited: nothing was changed"
                    : "Statement stopped after another request had waited " +
                          std::to_string(budget_.YieldMilliseconds) + " ms: nothing was changed";
      }
    }
    if (why.empty() && budget_.Hold && budgetBytes_ > budgetHeld_) {
      const long long wanted = budgetBytes_ + HoldAhead(budgetBytes_);
      why = budget_.Hold(wanted);
      if (why.empty()) budgetHeld_ = wanted;
    }
    if (why.empty()) return;
    budgetExceeded_ = clsString(why.c_str());
    Log(budgetExceeded_);
  }
  throw qarnbase::clsException(budgetExceeded_.c_str());
}

}  // namespace orvante
