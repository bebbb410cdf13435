// The archive server's logins: the password checked without the server
// lock, paced by the login gate, then the session opened under the lock
// before the requests that wait for it.
#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/component/login_users.h"
#include "QarnOrvante/archive/component/orvante_archive.h"
#include "remote/orvante_server.h"
#include "remote/server_support.h"

namespace qsockets {

namespace {

using serving::clsKeepSession;
using serving::Ended;

constexpr const char* kPeerLeft = "the peer left before its login was checked";
constexpr const char* kDamagedLogin = "the login request is damaged";
constexpr const char* kUsersChanging = "the login users changed while the login was checked: log in again";
constexpr const char* kNotServing = "the server is stopping";

// Waits on the connection's own thread until the server's clock (now)
// reaches end; false when the connection ended meanwhile. The clock is
// looked at again every slice, so that a clock a test moves is followed.
template <class Now>
bool PauseUntil(clsSocket& connection, std::chrono::steady_clock::time_point end, const Now& now) {
  constexpr long long kSliceMs = 100;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now()).count();
    if (left <= 0) return true;
    if (Ended(connection, static_cast<int>(std::min<long long>(left, kSliceMs)))) return false;
  }
}

// The peer's address without its port: failures are counted per address.
std::string AddressOf(const sockaddr_in& peer) {
  char text[INET_ADDRSTRLEN] = "";
  ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
  return text;
}

}  // namespace

long long TOrvanteServer::LoginStanding(const sockaddr_in& peer) { return gate_.Standing(AddressOf(peer)); }

void TOrvanteServer::LoginAbandoned(const sockaddr_in& peer) { gate_.Abandoned(AddressOf(peer)); }

bool TOrvanteServer::ReplyLogin(clsOrvanteConnection* connection, clsTcpPacket* packet, int session) {
  if (session >= 0 && connection) {
    const int previous = connection->LoggedIn() ? connection->Session() : -1;
    if (previous >= 0 && previous != session) archive_->RemoveUser(previous);
    connection->SetSession(session);
    if (orvante::clsArchivio* engine = archive_->Engine()) engine->SetRemoteSession(session);
  }
  packet->UserId = session;
  packet->Clear();
  packet->Pack_int(0);
  packet->Pack_int(session);
  CountReply();
  return true;
}

std::shared_ptr<const orvante::clsLoginUsers> TOrvanteServer::LoginUsers() {
  {
    std::lock_guard<std::mutex> hold(loginUsersMutex_);
    if (loginUsers_) return loginUsers_;
  }
  // The first login: they are read under the lock, once.
  LockFirst();
  std::shared_ptr<const orvante::clsLoginUsers> users;
  try {
    users = std::make_shared<const orvante::clsLoginUsers>(archive_ ? archive_->LoginUsers()
                                                                    : orvante::clsLoginUsers());
  } catch (const std::exception&) {
    users = std::make_shared<const orvante::clsLoginUsers>();
  }
  UnLock();
  std::lock_guard<std::mutex> hold(loginUsersMutex_);
  if (!loginUsers_) loginUsers_ = users;
  return loginUsers_;
}

bool TOrvanteServer::EvaluateLogin(clsOrvanteConnection* connection, clsTcpPacket* packet) {
  if (!connection || !packet) return false;
  // Marks the login as under way from the start of its password check: the
  // sweep then lets it finish. The pause before the check and the wait for
  // a free check are no part of it: the deadline runs through them.
  struct clsUnderWay {
    clsOrvanteConnection& c;
    bool on = false;
    void Start() {
      c.SetLoggingIn(true);
      on = true;
    }
    ~clsUnderWay() {
      if (on) c.SetLoggingIn(false);
    }
  } underWay{*connection};
  const auto deadline = connection->LoginDeadline();
  auto overdue = [this, deadline] { return Now() >= deadline; };
  clsString peer, user, password;
  // The request, without the lock: its packet is the connection's own.
  try {
    if (!serving_) return false;
    CountRead(packet->GetWireSize());
    packet->UnPack_int();
    packet->UnPack_string(peer);
    packet->UnPack_string(user);
    packet->UnPack_string(password);
  } catch (const std::exception&) {
    password.Wipe();
    // The request cannot be read: its sender is told, and the log says it
    // once for the connection.
    PackRefusalLater(connection->GetPeerText(), *packet, kDamagedLogin, connection->FirstUnserved());
    return true;
  }
  // A login that ends without a reply says why in the log: one that ran out
  // of time is closed with its reason by the overdue sweep (or was displaced
  // with it), one whose peer left is logged here.
  auto unanswered = [&] {
    password.Wipe();
    if (!connection->Expired() && !overdue())
      LogLater(vcl::AnsiString("refused\t") + connection->GetPeerText().c_str() + "\t" + kPeerLeft);
    return false;
  };
  const std::string address = AddressOf(connection->GetAddress());
  std::shared_ptr<const orvante::clsLoginUsers> users = LoginUsers();
  // The second round runs only when the users changed since they were read.
  for (int round = 0; round < 2; ++round) {
    TOrvanteArchive::clsLoginCheck check = TOrvanteArchive::PrepareLogin(*users, user);
    // The check, paced. Nothing waits for a connection that has ended
    // meanwhile.
    if (!check.open) {
      // A pause that would reach past the deadline is not waited out: the
      // login would begin too late anyway.
      int pause = gate_.WaitFor(address);
      if (deadline != std::chrono::steady_clock::time_point::max()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Now()).count();
        if (pause > 0 && left < pause) pause = static_cast<int>(left > 0 ? left : 0);
      }
      if (pause > 0 &&
          !PauseUntil(*connection, Now() + std::chrono::milliseconds(pause), [this] { return Now(); }))
        return unanswered();
      if (overdue()) return unanswered();
      // A hash stored with more memory than the shipped one's takes the
      // room of as many checks.
      const long long memory = orvante::LoginHashMemory(check.hash);
      const int weight =
          memory > orvante::kLoginHashMemory
              ? static_cast<int>((memory + orvante::kLoginHashMemory - 1) / orvante::kLoginHashMemory)
              : 1;
      clsLoginGate::clsSlot slot(
          gate_, address, [connection, &overdue] { return Ended(*connection, 0) || overdue(); }, weight);
      if (!slot.Held() || overdue()) return unanswered();
      underWay.Start();
      gate_.BeforeCheck();
      TOrvanteArchive::RunLoginCheck(check, password);
    } else {
      underWay.Start();
    }

    // Then under the lock, before the requests that wait for it: the
    // session, when the check was made against the users as they are.
    LockFirst();
    bool reply = false, again = false;
    const char* refused = kNotServing;
    try {
      if (serving_ && archive_) {
        if (round == 0 && !archive_->LoginCheckCurrent(user, check)) {
          users = std::make_shared<const orvante::clsLoginUsers>(archive_->LoginUsers());
          std::lock_guard<std::mutex> hold(loginUsersMutex_);
          loginUsers_ = users;
          again = true;
        } else {
          clsKeepSession keep(archive_);
          archive_->SetUserId(connection->LoggedIn() ? connection->Session() : -1);
          // The login is recorded under the connection's own address, so
          // that the connection's end ends it.
          peer = connection->GetPeerText();
          // A login beside a long statement standing aside writes nothing:
          // the user's hash is made anew at a later login.
          if (AsideUnderWay()) check.rehash.clear();
          const int session = archive_->FinishLogin(peer, user, check);
          if (session < 0 && !check.open) gate_.Failed(address);
          if (session >= 0 && !check.open) gate_.Succeeded(address);
          // The user's hash was made anew: later logins are checked
          // against it, not against the one read before.
          if (session >= 0 && !check.rehash.empty()) {
            users = std::make_shared<const orvante::clsLoginUsers>(archive_->LoginUsers());
            std::lock_guard<std::mutex> hold(loginUsersMutex_);
            loginUsers_ = users;
          }
          reply = ReplyLogin(connection, packet, session);
        }
      }
    } catch (const std::exception&) {
      refused = kDamagedLogin;
      reply = again = false;
    }
    UnLock();
    if (!again) {
      password.Wipe();
      // Every login that is not let in hears why.
      if (!reply) PackRefusalLater(connection->GetPeerText(), *packet, refused);
      return true;
    }
    refused = kUsersChanging;
  }
  password.Wipe();
  PackRefusalLater(connection->GetPeerText(), *packet, kUsersChanging);
  return true;
}

}  // namespace qsockets
