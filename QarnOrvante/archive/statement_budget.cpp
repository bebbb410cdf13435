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

}  // namespace

void clsArchivio::StartBudget(const clsStatementBudget& budget) {
  budget_ = budget;
  budgetActive_ = budget.Rows > 0 || budget.Bytes > 0 || budget.Milliseconds > 0 || budget.Stop ||
                  (budget.YieldMilliseconds > 0 && budget.Waited) || budget.Gone;
  budgetRows_ = 0;
  budgetBytes_ = 0;
  budgetStart_ = NowMilliseconds();
  budgetNextLook_ = budgetStart_;
  budgetNextGone_ = budgetStart_;
  budgetExceeded_ = clsString();
}

void clsArchivio::EndBudget() {
  budgetActive_ = false;
  budget_ = clsStatementBudget();
}

bool clsArchivio::GoneNow() {
  // Asking may cost a system call: every 10 ms is often enough.
  const long long now = NowMilliseconds();
  if (now < budgetNextGone_) return false;
  budgetNextGone_ = now + 10;
  return budget_.Gone();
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
      const long long now = NowMilliseconds();
      if (budget_.Milliseconds > 0 && now - budgetStart_ > budget_.Milliseconds) {
        why = "Statement over its budget: more than " + std::to_string(budget_.Milliseconds) + " ms";
      } else if (budget_.YieldMilliseconds > 0 && budget_.Waited && now >= budgetNextLook_) {
        // Asking costs a lock of its own: every 10 ms is often enough, and
        // once more when the statement has run its turn.
        const long long turnEnds = budgetStart_ + budget_.YieldMilliseconds;
        budgetNextLook_ = now < turnEnds ? std::min(now + 10, turnEnds) : now + 10;
        const long long waited = budget_.Waited();
        if (waited >= 0 && now - budgetStart_ >= budget_.YieldMilliseconds)
          why = "Statement gave way: it ran more than " + std::to_string(budget_.YieldMilliseconds) +
                " ms while others waited";
        else if (waited >= budget_.YieldMilliseconds)
          why = "Statement gave way: another request had waited " +
                std::to_string(budget_.YieldMilliseconds) + " ms";
      }
    }
    if (why.empty()) return;
    budgetExceeded_ = clsString(why.c_str());
    Log(budgetExceeded_);
  }
  throw qarnbase::clsException(budgetExceeded_.c_str());
}

}  // namespace orvante
