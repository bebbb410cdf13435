// The archive server's admission of connections: strangers bounded per
// address and together, connections turned away with the reason, and those
// that did not log in in time closed.
#include <arpa/inet.h>

#include <chrono>
#include <vector>

#include "remote/orvante_server.h"

namespace qsockets {

namespace {

constexpr const char* kLoginTimedOut = "no login within LoginTimeout: the connection is closed";
constexpr const char* kDisplaced =
    "too many connections wait to log in (MaxStrangers): the most suspect waiting one was closed";
constexpr const char* kNoThread =
    "the server cannot serve another connection now (no thread could be made for it): try again later";

}  // namespace

void clsOrvanteServer::Unserved(clsSocketClient* client) {
  if (!owner_ || !client) return;
  clsTcpPacket refusal;
  owner_->PackRefusalLater(client->GetPeerText(), refusal, kNoThread);
  // Nothing else writes to the connection: no thread serves it.
  refusal.Send(client, /*clear=*/false);
}

bool clsOrvanteServer::Admit(const sockaddr_in& peer) {
  if (!owner_) return true;
  const clsServerLimits limits = owner_->Limits();
  const clsStrangerLimits judge(limits.MaxStrangersPerAddress, limits.MaxStrangers);
  if (!judge.Any()) return true;
  // Called under the client lock, by the accepting thread. Clients are
  // filed in the order they came.
  std::vector<clsStrangerLimits::clsStranger> strangers;
  std::vector<clsOrvanteConnection*> held;
  for (int i = 0; i < GetClientCount(); ++i) {
    auto* c = dynamic_cast<clsOrvanteConnection*>(GetClient(i));
    if (!c || c->LoggedIn() || c->Expired() || !c->IsConnected()) continue;
    strangers.push_back(
        {c->GetAddress().sin_addr.s_addr, c->LoggingIn(), owner_->LoginStanding(c->GetAddress())});
    held.push_back(c);
  }
  size_t displaced = 0;
  switch (judge.Judge(strangers, peer.sin_addr.s_addr, displaced, owner_->LoginStanding(peer))) {
    case clsStrangerLimits::kAdmit: return true;
    case clsStrangerLimits::kRefuse: return false;
    case clsStrangerLimits::kDisplace:
      // Closed as an overdue one is.
      TurnAway(*held[displaced], kDisplaced);
      return true;
  }
  return false;
}

void clsOrvanteServer::TurnAway(int handle, const sockaddr_in& peer, const char* why) {
  // Owns the handle from here: the socket closes it when it goes.
  clsSocket connection(/*owner=*/nullptr, handle);
  if (!owner_) return;
  connection.SetPeerAddress(peer);
  clsSocketFilterContext* context = GetFilterContext() ? GetFilterContext() : &DefaultFilterContext;
  context->Attach(&connection, 1);
  // The answer to the login the peer is about to send; a fresh connection
  // takes a packet this small at once.
  clsTcpPacket refusal;
  owner_->PackRefusalLater(connection.GetPeerText(), refusal, why);
  refusal.Send(&connection, /*clear=*/false);
}

void clsOrvanteServer::TurnAway(clsOrvanteConnection& connection, const char* why) {
  connection.Expire();
  // A stranger closed without a login counts against its network: a storm
  // whose logins are displaced before their check, or never sent, would
  // otherwise never be penalised, and would displace honest logins as
  // their equals.
  owner_->LoginAbandoned(connection.GetAddress());
  // Its thread may be writing (a login's reply): then the log alone says it.
  clsTcpPacket refusal;
  owner_->PackRefusalLater(connection.GetPeerText(), refusal, why);
  if (connection.TryLock()) {
    refusal.Send(&connection, /*clear=*/false);
    connection.Unlock();
  }
  connection.Interrupt();
}

bool clsOrvanteServer::Leaving(clsSocketClient* client) {
  const auto* c = dynamic_cast<clsOrvanteConnection*>(client);
  return c && c->Expired();
}

namespace {
// How soon an overstaying connection whose login is under way is looked at
// again.
constexpr long long kRecheckMs = 100;
}  // namespace

int clsOrvanteServer::SweepOverdue() {
  if (!owner_ || owner_->Limits().LoginTimeout <= 0 || !LockClients()) return -1;
  using namespace std::chrono;
  const auto now = owner_->Now();
  long long next = -1;
  for (int i = 0; i < GetClientCount(); ++i) {
    auto* c = dynamic_cast<clsOrvanteConnection*>(GetClient(i));
    if (!c || c->LoggedIn() || c->Expired()) continue;
    long long left = duration_cast<milliseconds>(c->LoginDeadline() - now).count();
    // A login under way keeps it; look again soon after.
    if (left <= 0 && c->LoggingIn()) left = kRecheckMs;
    if (left <= 0) {
      // Its thread sees the connection end and closes it; the reap follows.
      TurnAway(*c, kLoginTimedOut);
    } else if (next < 0 || left < next) {
      next = left;
    }
  }
  UnlockClients();
  return next < 0 ? -1 : static_cast<int>(next + 1);
}

}  // namespace qsockets
