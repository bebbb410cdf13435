// The remote archive client: the choice of body per operation, one exchange
// of a request and its reply, notifications, and connecting and logging in.
// The operations themselves are generated from the archive's operation
// table.
#include "remote/orvante_client.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>

#include "QarnOrvante/archive/notify/component_notify.h"
#include "remote/archive_commands.h"
#include "remote/remote_items.h"

namespace qsockets {

namespace {

constexpr bool SameName(const char* x, const char* y) {
  while (*x && *x == *y) ++x, ++y;
  return *x == *y;
}

// The remote body of operation No, by how the client makes it.
template <int No, class Signature, enRemote Mode = RemoteMode(No)>
struct ClientCall;

// One request and its reply: the code and the parameters out, the result
// and the changed parameters back into the caller's objects.
template <int No, class R, class... A>
struct ClientCall<No, R(A...), enRemote::Remote> {
  const TOrvanteClient* client;

  R operator()(A... a) const {
    clsTcpPacket& p = client->BeginRequest(commands::Operation<No>::kCode);
    (items::Put(p, a), ...);
    client->Exchange();
    if constexpr (std::is_void_v<R>) {
      (GetIfReturned<A>(p, a), ...);
      client->TakeFailure(p);
      client->DeliverNotifications();
    } else {
      R result{};
      items::Get(p, result);
      (GetIfReturned<A>(p, a), ...);
      client->TakeFailure(p);
      // After a login every request carries the session the server gave.
      if constexpr (SameName(commands::Operation<No>::kName, "Login")) p.UserId = result;
      client->DeliverNotifications();
      return result;
    }
  }
  template <class T, class V>
  static void GetIfReturned(clsTcpPacket& p, V& value) {
    if constexpr (items::kReturned<T>) items::Get(p, value);
  }
};

// An operation on a file of the client's own: refused, nothing is sent.
template <int No, class R, class... A>
struct ClientCall<No, R(A...), enRemote::Refused> {
  const TOrvanteClient* client;
  template <class... T>
  R operator()(T&&...) const {
    throw vcl::Exception(vcl::AnsiString("Function ") + commands::Operation<No>::kName +
                         " is not available in TCP mode!");
  }
};

// Never reached: these always take the inherited body.
template <int No, class R, class... A, enRemote Mode>
requires(Mode == enRemote::Local || Mode == enRemote::Inherited) struct ClientCall<No, R(A...), Mode> {
  const TOrvanteClient* client;
  template <class... T>
  R operator()(T&&...) const {
    throw std::logic_error("local operation sent to the server");
  }
};

// Tells the TCP clients of one process apart in their logins; the server
// records its own address of the connection instead.
std::atomic<int> peer_counter{0};

}  // namespace

TOrvanteClient::TOrvanteClient(vcl::TComponent* owner) : TOrvanteArchive(owner) {}

TOrvanteClient::~TOrvanteClient() = default;

bool TOrvanteClient::UsesServer(int number) const {
  const enRemote mode = RemoteMode(number);
  return tcpClient_ && (mode == enRemote::Remote || mode == enRemote::Refused);
}

#define QARN_CLIENT_DEFINE(no, name, ret, params, cq, args, ...) \
  auto TOrvanteClient::name params cq->ret {                     \
    if (!UsesServer(no)) return TOrvanteArchive::name args;      \
    return ClientCall<no, ret params>{this} args;                \
  }
QARN_ARCHIVE_OPERATIONS(QARN_CLIENT_DEFINE)
#undef QARN_CLIENT_DEFINE

// ----- one exchange -----

clsTcpPacket& TOrvanteClient::BeginRequest(int code) const {
  clsTcpPacket& p = tcpClient_->Packet;
  p.Clear();
  p.Pack_int(code);
  return p;
}

void TOrvanteClient::TakeFailure(clsTcpPacket& reply) const {
  lastFailure_ = clsString();
  if (reply.GetCursor() < reply.GetWireSize() - clsTcpPacket::kHeaderSize) reply.UnPack_string(lastFailure_);
}

void TOrvanteClient::NoConnection() const {
  // Whatever may still arrive answers a request the caller gave up on: the
  // connection goes, so that it cannot answer the next one.
  try {
    tcpClient_->SetConnected(false);
  } catch (const std::exception&) {
  }
  throw vcl::Exception("no connection");
}

void TOrvanteClient::Exchange() const {
  Send(tcpClient_->Packet);
  AwaitReply(tcpClient_->Packet);
}

void TOrvanteClient::Send(clsTcpPacket& request) const {
  if (!tcpClient_->Connected() || !tcpClient_->SendPacket(&request, /*clear=*/true)) NoConnection();
}

void TOrvanteClient::AwaitReply(clsTcpPacket& p) const {
  for (;;) {
    clsSocket* socket = tcpClient_->Socket();
    if (!socket) NoConnection();
    // The wait for the reply is one slice of the connection, so that the
    // reply's read is the wait itself.
    if (socket->GetWaitSlice() != replyTimeoutMs_) socket->SetWaitSlice(replyTimeoutMs_);
    if (!socket->FillAhead(true) || !tcpClient_->GetPacket(&p)) NoConnection();
    const int status = p.UnPack_int();
    // 2 opens a notification, which may come at any time. It is kept, and
    // the reply is still to come.
    if (status == kReplyNotice) {
      p.Rewind();
      GetNotify(&p);
      continue;
    }
    if (status == kReplyRefused) {
      clsString why;
      try {
        p.UnPack_string(why);
      } catch (const std::exception&) {
      }
      lastFailure_ = why;
      throw clsRefusedRequest(why.c_str());
    }
    TestError(status);
    return;
  }
}

bool TOrvanteClient::SqlReadRows(int q, int columns, int batchRows,
                                 const std::function<void(int, std::string_view)>& value,
                                 const std::function<void(int)>& batch) {
  constexpr int kGetRows = 207;
  static_assert(SameName(commands::Operation<kGetRows>::kName, "SqlGetRows"));
  if (!tcpClient_) throw std::logic_error("SqlReadRows reads from a server");
  clsTcpPacket& reply = tcpClient_->Packet;
  // The request leaves from a packet of its own while the reply to the one
  // before is still being read from the client's.
  clsTcpPacket request(/*keepOwnTag=*/false, /*initialCapacity=*/64);
  bool asked = false;
  auto ask = [&](int start) {
    request.Clear();
    request.UserId = reply.UserId;
    request.Pack_int(commands::Operation<kGetRows>::kCode);
    items::Put(request, q);
    items::Put(request, start);
    items::Put(request, batchRows);
    items::Put(request, qarnbase::clsCStrings());
    Send(request);
    asked = true;
  };
  try {
    int start = 0;
    ask(start);
    for (;;) {
      // Whatever it meets (a refusal, a failure), the wait takes the reply
      // to the request asked, or drops the connection.
      asked = false;
      AwaitReply(reply);
      const clsRowBatch got = ReadRowBatch(
          reply, start, batchRows, columns,
          [&](const clsRowBatch& head) {
            if (head.rows > 0) ask(head.next);
          },
          value);
      lastFailure_ = got.failure;
      DeliverNotifications();
      if (got.next < 0) return false;
      if (got.rows == 0) return true;
      batch(got.rows);
      start = got.next;
    }
  } catch (...) {
    // A reply is on its way to a request nobody will read it for.
    if (asked) {
      try {
        tcpClient_->SetConnected(false);
      } catch (const std::exception&) {
      }
    }
    throw;
  }
}

void TOrvanteClient::TestError(int status) {
  if (status != 0) throw clsThrowString(std::to_string(status));
}

// ----- notifications -----

void TOrvanteClient::GetNotify(clsTcpPacket* packet) const {
  if (!packet) return;
  try {
    packet->Rewind();
    if (packet->UnPack_int() != 2) return;
    const int kind = packet->UnPack_int();
    clsString text;
    packet->UnPack_string(text);
    pending_.push_back(kind);
  } catch (const std::exception&) {
    // A damaged notification tells nothing.
  }
}

void TOrvanteClient::DeliverNotifications() const {
  // A control that reacts by asking the archive again starts new requests;
  // those deliver what they keep themselves, once.
  if (delivering_ || pending_.empty() || !Notifier()) return;
  delivering_ = true;
  std::vector<int> kinds;
  kinds.swap(pending_);
  for (int kind : kinds) {
    try {
      Notifier()->Notify(kind);
    } catch (const std::exception&) {
    }
  }
  delivering_ = false;
}

int TOrvanteClient::ProcessNotifications() {
  try {
    while (tcpClient_ && tcpClient_->Connected() && tcpClient_->Socket() &&
           tcpClient_->Socket()->WaitReadable(false)) {
      if (!tcpClient_->GetPacket(&tcpClient_->Packet)) break;
      GetNotify(&tcpClient_->Packet);
    }
  } catch (const std::exception&) {
  }
  const int count = static_cast<int>(pending_.size());
  DeliverNotifications();
  return count;
}

// ----- connection -----

void TOrvanteClient::SetQarnTcpClient(TQarnTcpClient* client) {
  if (client == tcpClient_) return;
  SetTcpConnected(false);
  tcpClient_ = client;
}

void TOrvanteClient::SetTcpConnected(bool value) {
  try {
    if (tcpClient_) {
      tcpConnected_ = false;
      tcpClient_->SetConnected(false);
    }
    if (value == tcpConnected_ || ComponentState().Contains(vcl::csDesigning)) return;
    if (tcpClient_ && value) {
      tcpClient_->SetConnected(true);
      tcpConnected_ = true;
      if (Notifier()) Notifier()->Notify(NM_RELOAD);
    }
  } catch (const std::exception&) {
  }
}

bool TOrvanteClient::ImpostaClient(TQarnTcpClient* client, const clsString& address, const clsString& user,
                                   const clsString& password) {
  SetConnected(false);
  if (!client) return false;
  const int colon = address.Find(':');
  const clsString host = colon >= 0 ? address.Left(colon) : address;
  const clsString portText = colon >= 0 ? address.Mid(colon + 1) : clsString();
  // atol's reading: blanks and a sign, then digits up to the first other
  // character; 0 when no digit comes first.
  const long port = portText.IsEmpty() ? 8000 : std::atol(portText.c_str());
  if (port < 1 || port > 65535) return false;
  client->SetHost(vcl::AnsiString(host.c_str(), host.Length()));
  client->SetPort(static_cast<int>(port));
  if (tcpClient_) tcpClient_->SetConnected(false);
  SetQarnTcpClient(client);
  tcpClient_->SetConnected(true);
  if (!tcpClient_->Connected()) return Connected();
  const clsString peer = clsString() + (++peer_counter);
  if (Login(peer, user, password) < 0) return false;
  SetConnected(true);
  return Connected();
}

}  // namespace qsockets
