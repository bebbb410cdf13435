// The bounds of an archive server: the table of limits as text, and
// reading, setting and clamping them.
#include <string>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/component/orvante_archive.h"
#include "remote/orvante_server.h"
#include "remote/server_limits.h"

namespace qsockets {

namespace {

// A default as the README gives it: MB for sizes kept in MB, seconds for
// times set in seconds, else as it is counted.
std::string Shown(const clsLimitSpec& spec) {
  const long long value = spec.Default();
  if (spec.keyUnit > 1 && value % spec.keyUnit == 0) {
    const std::string unit = spec.keyUnit == 1000 ? " s" : " MB";
    return std::to_string(value / spec.keyUnit) + unit;
  }
  if (spec.keyUnit == 1000)
    return std::to_string(value / 1000) + "." + std::to_string(value % 1000 / 100) + " s";
  // One of a thing counted in the plural ("1 check") is named in the singular.
  const std::string unit = spec.unit;
  return std::to_string(value) + " " +
         (value == 1 && !unit.empty() && unit.back() == 's' ? unit.substr(0, unit.size() - 1) : unit);
}

}  // namespace

std::string LimitsTableText() {
  std::string text =
      "| limit | default | counted in | settings key | a change applies |\n"
      "|---|---|---|---|---|\n";
  for (const clsLimitSpec& spec : kServerLimits) {
    text += std::string("| `") + spec.name + "` | " + Shown(spec) + " | " + spec.unit + " | ";
    text += spec.key ? std::string("`") + spec.key + "`" : std::string("none");
    text += spec.applies == enLimitApplies::kAtOnce ? " | at once |\n" : " | to new connections |\n";
  }
  return text;
}

clsServerLimits TOrvanteServer::Limits() const {
  clsServerLimits limits;
  {
    std::lock_guard<std::mutex> hold(limitsMutex_);
    limits = limits_;
  }
  limits.PacketDeadline = PacketDeadline();
  limits.NotifyQueueLimit = NotifyQueueLimit();
  limits.IdleTimeout = IdleTimeout();
  limits.MaxClients = MaxClients();
  limits.SendMinRate = SendMinRate();
  limits.LogLimit = LogLimit();
  return limits;
}

void TOrvanteServer::SetLimits(const clsServerLimits& limits) {
  {
    std::lock_guard<std::mutex> hold(changing_);
    ApplyLimits(limits);
  }
  FollowLimits();
}

void TOrvanteServer::FollowLimits() {
  // The served archive's own bounds follow at once, under the lock that
  // requests use it under; outside changing_, so that a caller holding the
  // server lock may change bounds too. What they follow is read afresh: of
  // two changes at once, the later one's bounds stay.
  Lock();
  if (orvante::clsArchivio* engine = archive_ ? archive_->Engine() : nullptr)
    ApplyEngineLimits(*engine, Limits());
  UnLock();
}

void TOrvanteServer::ApplyLimits(const clsServerLimits& wanted) {
  clsServerLimits limits = wanted;
  // Each bound as its row of the table takes a value out of range.
  for (const clsLimitSpec& spec : kServerLimits) spec.Set(limits, spec.Clamped(spec.Get(limits)));
  {
    std::lock_guard<std::mutex> hold(limitsMutex_);
    limits_ = limits;
  }
  // The bounds kept elsewhere are read by running threads: each is written
  // only when it changes, so changing one bound while serving writes no
  // other.
  if (PacketDeadline() != limits.PacketDeadline) SetPacketDeadline(limits.PacketDeadline);
  if (NotifyQueueLimit() != limits.NotifyQueueLimit) SetNotifyQueueLimit(limits.NotifyQueueLimit);
  if (IdleTimeout() != limits.IdleTimeout) SetIdleTimeout(limits.IdleTimeout);
  if (MaxClients() != limits.MaxClients) SetMaxClients(limits.MaxClients);
  if (SendMinRate() != limits.SendMinRate) SetSendMinRate(limits.SendMinRate);
  requests_->limit = limits.RequestBuffer;
  if (LogLimit() != limits.LogLimit) SetLogLimit(limits.LogLimit);
  if (gate_.CheckLimit() != limits.LoginCheckLimit) gate_.SetCheckLimit(limits.LoginCheckLimit);
  if (gate_.FailureDelay() != limits.LoginFailureDelay) gate_.SetFailureDelay(limits.LoginFailureDelay);
}

void TOrvanteServer::ApplyEngineLimits(orvante::clsArchivio& engine, const clsServerLimits& limits) {
  engine.SetBlobQuota(limits.BlobQuota);
  if (!GetLogFile().IsEmpty()) engine.SetLogLimit(limits.LogLimit);
}

}  // namespace qsockets
