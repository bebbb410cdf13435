// The archive server: its connections and their sessions, switching the
// service on and off, and the dispatch of the remote commands, generated
// from the archive's operation table, with the checks made for remote
// sessions. Admission (server_admission.cpp), logins (server_login.cpp),
// refusals (server_refusals.cpp) and the bounds (server_limits.cpp) have
// files of their own, below this one.
#include "remote/orvante_server.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <optional>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <stdexcept>
#include <system_error>
#include <tuple>
#include <type_traits>
#include <utility>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/component/login_users.h"
#include "QarnOrvante/archive/component/orvante_archive.h"
#include "QarnOrvante/archive/component/table_arguments.h"
#include "QarnOrvante/archive/odbc_link.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/archive/notify/component_notify.h"
#include "QarnOrvante/archive/user.h"
#include "QarnOrvante/formula/builtins.h"
#include "platform/text/text.h"
#include "remote/archive_commands.h"
#include "remote/data_folder.h"
#include "remote/remote_items.h"
#include "remote/server_support.h"

namespace qsockets {

namespace {

using serving::clsKeepSession;
using serving::Ended;

// A request a remote session may not make: its reply says it was refused,
// and why.
struct clsRefused : std::exception {
  explicit clsRefused(const char* why) : reason(why) {}
  const char* what() const noexcept override { return reason; }
  const char* reason;
};

// The reasons of a refusal, as the log and the reply give them.
constexpr const char* kSecretTable = "it names a system table that remote sessions may not reach";
constexpr const char* kNoDataFolder =
    "the server has no data folder (DataFolder in its settings): remote sessions may name no server files";
constexpr const char* kSecretColumns = "the result holds columns that never leave the server";
constexpr const char* kNoOdbc = "remote sessions may not link ODBC sources";
constexpr const char* kNoDebugLog = "remote sessions may not switch the debug log";
constexpr const char* kNoStoredOption = "remote sessions may not store archive options";
constexpr const char* kOwnSessionOnly = "a session may end only its own login";
constexpr const char* kTooManyQueries =
    "the session holds as many open queries as it may (MaxOpenQueries): close one first";
constexpr const char* kRepliesFull =
    "the replies being written to peers fill the server's ReplyBuffer: ask for less, or again later";
constexpr const char* kTooManyQueriesTotal =
    "the sessions together hold as many open queries as the server allows (MaxOpenQueriesTotal): close one "
    "first";
constexpr const char* kQueryMemoryFull =
    "the queries the sessions hold open take as much memory as the server allows (QueryMemory), and this "
    "session's take its share of it or more: close one first";
constexpr const char* kWritePace =
    "the archive was written moments ago (SaveInterval): its changes stay in memory; ask again in a "
    "moment";
constexpr const char* kDataFolderFull =
    "the data folder holds as much as the server allows (DataFolderQuota, DataFolderFiles): nothing was "
    "exported";
constexpr const char* kSessionEnded = "the session of this connection has ended: log in again";
constexpr const char* kTooLarge =
    "the request would take more memory than the server lets one request take (RequestMemory): send it in "
    "parts";
constexpr const char* kBusyAside =
    "the archive is busy with another session's long statement for longer than a turn "
    "(StatementYieldSeconds): nothing was changed; ask again in a moment";
constexpr const char* kRequestsFull =
    "the requests being received from peers fill the server's RequestBuffer: send it again later";
constexpr const char* kStatementsFull =
    "Statement over its budget: with the requests of all sessions, its work would pass the server's "
    "RequestBuffer: nothing was changed; send it again later";
constexpr const char* kReplyTooLarge =
    "the reply would pass the largest packet a peer takes (32 MiB): ask for less (SqlGetRows takes a result "
    "a batch at a time)";
constexpr const char* kUnknownCode = "the request names no operation the server offers";
constexpr const char* kLogInFirst = "the connection has not logged in: only Login is answered";
constexpr const char* kNoArchive = "the server serves no archive";
constexpr const char* kFailed = "the request failed on the server (its log says why)";

// A request that cannot be served as it came (no such operation, not
// logged in, unreadable): its reply says why. Logged once per connection.
struct clsUnserved : std::exception {
  explicit clsUnserved(std::string why) : reason(std::move(why)) {}
  const char* what() const noexcept override { return reason.c_str(); }
  std::string reason;
};

// The reason of a request that could not be read, with the damage met.
std::string Unreadable(const std::string& damage) {
  return "the request could not be read (" + (damage.empty() ? std::string("damaged") : damage) + ")";
}

constexpr bool Named(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// The end of the reason of a request (of plain bytes) that would hold need
// bytes of RequestBuffer (limit) even with nothing else held: it never
// fits, and saying "later" would have its sender try for ever. What a
// request holds grows with its size, so one of the same kind fits at about
// its size scaled to the room, less a tenth for what the estimate misses.
std::string NeverFits(long long need, long long plain, long long limit) {
  const long long room = need <= kSmallTransfer ? limit : limit - limit / 8;
  const long long fits = static_cast<long long>(static_cast<double>(plain) * 0.9 * static_cast<double>(room) /
                                                static_cast<double>(need));
  auto mb = [](long long n) { return std::to_string((n + (1 << 19)) >> 20) + " MB"; };
  return "needs " + mb(need) + " of the server's RequestBuffer even alone, where one request may hold " +
         mb(room) + ": it never fits; one of its kind fits up to about " + std::to_string(fits) + " bytes";
}

// The refusal of a request that found no room in RequestBuffer (limit):
// later, or never when it could not be held even alone.
std::string RoomRefusal(const clsTcpPacket& packet, long long limit) {
  const long long need = packet.SkippedNeed();
  if (FitsTransferLimit(0, need, need, limit)) return kRequestsFull;
  return "the request " + NeverFits(need, packet.SkippedPlain(), limit) + "; nothing of it ran";
}

// The session of a request that came through no connection.
clsOrvanteConnection* const kNoConnection = nullptr;

// The query index that names no query.
constexpr int kNoQuery = -1;

// Whether text names the login table or the ODBC table in any form the
// statement reader or the formula language could turn back into the name:
// any letter case, quoted or bracketed, or parted by blanks, quotes or
// operators ('ZSYS'+'USERS'). Only its letters and digits count. One pass
// that copies nothing: a statement may be 32 MiB.
bool NamesSecretTable(const clsString& text) {
  static constexpr std::string_view kUsers = "ZSYSUSERS", kOdbc = "ZSYSODBC";
  // The last letters and digits read, upper-cased, the newest at the end.
  char last[kUsers.size()] = {};
  size_t held = 0;
  const char* data = text.Data();
  for (int i = 0; i < text.Length(); ++i) {
    const unsigned char c = static_cast<unsigned char>(data[i]);
    if (!std::isalnum(c)) continue;
    std::memmove(last, last + 1, sizeof last - 1);
    last[sizeof last - 1] = static_cast<char>(std::toupper(c));
    if (held < sizeof last) ++held;
    const std::string_view tail(last + sizeof last - held, held);
    if (tail.ends_with(kUsers) || tail.ends_with(kOdbc)) return true;
  }
  return false;
}
bool NamesSecretTable(const qarnbase::clsStrings& list) {
  for (int i = 0; i < list.Count(); ++i)
    if (NamesSecretTable(list.GetKeyText(i)) || NamesSecretTable(list.GetString(i))) return true;
  return false;
}
bool NamesSecretTable(const qarnbase::clsCStrings& list) {
  for (int i = 0; i < list.Count(); ++i)
    if (const clsString* item = list.GetItem(i); item && NamesSecretTable(*item)) return true;
  return false;
}
// A table description names a table by its name, and reaches others through
// its filter, its external source, the link specifications and formulas of
// its fields.
bool NamesSecretTable(const orvante::clsTableInfo& info) {
  return NamesSecretTable(info.TableName) || NamesSecretTable(info.Filter) ||
         NamesSecretTable(info.ExternalDB) || NamesSecretTable(info.LinkFields) ||
         NamesSecretTable(info.Formulas) || NamesSecretTable(info.FastGet);
}

// Whether packet holds a login request; the packet is rewound either way.
bool IsLogin(clsTcpPacket& packet) {
  bool login = false;
  try {
    login = packet.UnPack_int() == kCommandLogin;
  } catch (const std::exception&) {
  }
  packet.Rewind();
  return login;
}

// What the results of the queries the sessions hold open take in memory:
// all of them, those of session, and how many sessions hold any (session
// counted too, as the one asking).
struct clsQueryShares {
  long long total = 0;
  long long own = 0;
  long long holders = 0;
};
clsQueryShares QueryShares(const orvante::clsArchivio& engine, const orvante::clsUser* session) {
  clsQueryShares shares;
  for (int u = 0; u < engine.GetUserCount(); ++u)
    if (const orvante::clsUser* user = engine.GetUser(u)) {
      long long bytes = 0;
      const qarnbase::clsCInts& open = user->GetOpenQueries();
      for (int i = 0; i < open.Count(); ++i)
        if (const orvante::clsRowSet* set = engine.GetQuery(open.GetValue(i))) bytes += set->MemoryBytes();
      shares.total += bytes;
      if (user == session) shares.own = bytes;
      if (bytes > 0 || user == session) ++shares.holders;
    }
  if (shares.holders == 0) shares.holders = 1;
  return shares;
}

// Freed memory worth giving back to the system at once: the allocator keeps
// what a thread freed for that thread's next requests, and a connection's
// thread that ends leaves it to threads that may never need as much.
constexpr long long kGiveBack = 4LL << 20;

// The statement budget of one request: counted from its start, gone at its
// end, so that the server owner's own statements run without one. A request
// that passed it leaves a line in the server's log: "budget", the peer and
// the limit passed. A request that only reads may not write meanwhile (it
// may run while another's long statement stands aside); the long statement
// that stood aside has ended with it.
class clsBudgetScope {
 public:
  clsBudgetScope(TOrvanteServer& server, orvante::clsArchivio* engine, const clsString& peer,
                 const orvante::clsArchivio::clsStatementBudget& budget, bool readsOnly)
      : server_(server), engine_(engine), peer_(peer) {
    if (!engine_) return;
    engine_->StartBudget(budget);
    refused_ = engine_->WritesRefused();
    if (readsOnly) engine_->SetWritesRefused(true);
  }
  ~clsBudgetScope() {
    server_.EndAside();
    if (!engine_) return;
    engine_->SetWritesRefused(refused_);
    engine_->EndBudget();
    if (!engine_->BudgetExceeded().IsEmpty())
      server_.Log(vcl::AnsiString("budget\t") + peer_.c_str() + "\t" + engine_->BudgetExceeded().c_str());
  }
  clsBudgetScope(const clsBudgetScope&) = delete;
  clsBudgetScope& operator=(const clsBudgetScope&) = delete;

 private:
  TOrvanteServer& server_;
  orvante::clsArchivio* engine_;
  clsString peer_;
  bool refused_ = false;
};

}  // namespace

// ----- connections -----

clsOrvanteConnection::clsOrvanteConnection(clsSocket* owner, int handle) : clsSocketClient(owner, handle) {
  // Its client thread reads the packets; a worker reading too would tear
  // them apart.
  SetServedByPacketThread(true);
}

clsOrvanteConnection::~clsOrvanteConnection() {
  if (replies_) replies_->Give(replyHeld_);
  if (requests_) requests_->held.Give(requestHeld_);
}

bool clsOrvanteConnection::HoldReceipt(long long bytes) {
  if (!requests_) return true;
  if (bytes <= 0) {
    requests_->held.Give(requestHeld_);
    receiptHeld_ = statementsHeld_ = 0;
    return true;
  }
  if (!requests_->held.Take(requestHeld_, bytes + statementsHeld_, requests_->limit.load())) return false;
  receiptHeld_ = bytes;
  return true;
}

std::string clsOrvanteConnection::HoldStatements(long long bytes) {
  if (!requests_) return std::string();
  const long long limit = requests_->limit.load();
  const long long own = receiptHeld_ + bytes;
  if (requests_->held.Take(requestHeld_, own, limit)) {
    statementsHeld_ = bytes;
    return std::string();
  }
  // Room the others hold comes back when their requests end.
  if (FitsTransferLimit(0, own, own, limit)) return kStatementsFull;
  // Alone it would not fit either: it never will.
  return std::string("Statement over its budget: with its request it ") +
         NeverFits(own, requestBytes_, limit) + "; nothing was changed";
}

int clsOrvanteConnection::PacketLimit() { return loggedIn_.load() ? 0 : loginPacketBytes_; }

long long clsOrvanteConnection::DecodeLimit() {
  if (!loggedIn_.load()) return clsTcpPacket::kDecodeFactor * static_cast<long long>(loginPacketBytes_);
  return requestMemory_;
}

clsOrvanteServer::clsOrvanteServer(TOrvanteServer* owner) : clsSocketServer(-1), owner_(owner) {}

bool clsOrvanteServer::OnPacket(clsTcpPacket* packet) { return OnPacketFrom(/*connection=*/nullptr, packet); }

bool clsOrvanteServer::OnPacketFrom(clsSocket* connection, clsTcpPacket* packet) {
  if (!owner_ || !packet) return false;
  auto* own = dynamic_cast<clsOrvanteConnection*>(connection);
  // A peer that closed its connection is owed nothing: what it sent ahead
  // of its close (a thousand requests, say) is dropped unread, as a stop
  // drops it, and the connection ends.
  auto departed = [own] { return own->Interrupted() || Ended(*own, 0); };
  if (own && departed()) {
    own->Interrupt();
    return false;
  }
  // A login's password check is slow on purpose: it must not hold the lock
  // that every other request waits for.
  // A reply whose very refusal does not fit in the ReplyBuffer is dropped,
  // and the peer holding the most of it goes: it has stopped reading
  // longest, or asked the most.
  auto keep = [&](bool reply) {
    if (!reply || !own || owner_->KeepReply(*own, *packet)) return reply;
    CloseLargestReply();
    return false;
  };
  // A request there was no room for was read past: its sender is told.
  if (own && packet->Skipped()) {
    const std::string why = RoomRefusal(*packet, owner_->Limits().RequestBuffer);
    owner_->Lock();
    owner_->PackRefusal(own, *packet, why.c_str());
    owner_->UnLock();
    return keep(true);
  }
  if (own && IsLogin(*packet)) return keep(owner_->EvaluateLogin(own, packet));
  // Read before the lock, and freed after it: a request's size costs only
  // its own connection's time.
  clsDecodedRequest decoded = owner_->DecodeRequest(own, packet);
  if (decoded.connectedCheck) {
    if (!owner_->serving_) return false;
    owner_->CountRead(packet->GetWireSize());
    return keep(owner_->ReplyConnected(*packet));
  }
  // What only reads may run while another request's long statement stands
  // aside; the rest waits until it has ended, for a turn at most: its client
  // is answered then, as the others are, with a refusal (it did not run).
  if (decoded.readsOnly) {
    owner_->Lock();
  } else if (const long long turn = owner_->Limits().StatementYieldMilliseconds;
             turn <= 0 ? !owner_->LockAlone() : !owner_->LockAloneWithin(std::chrono::milliseconds(turn))) {
    owner_->PackRefusalLater(own ? own->GetPeerText() : clsString(), *packet, kBusyAside);
    return keep(true);
  }
  bool reply = false;
  try {
    // A connection stopped, or whose peer left, while its request waited
    // for the lock can take no reply: the request does not run, and
    // whoever stopped it (everyone disconnected) does not wait for it.
    if (!own || !departed()) reply = owner_->EvaluateRequest(own, packet, &decoded);
    // What was said without the lock meanwhile reaches the log now.
    owner_->FlushLog();
  } catch (const std::exception&) {
    reply = false;
  }
  owner_->UnLock();
  return keep(reply);
}

void clsOrvanteServer::OnPacketSent(clsSocket* connection, clsTcpPacket* packet) {
  if (auto* own = dynamic_cast<clsOrvanteConnection*>(connection); own && own->replies_)
    own->replies_->Give(own->replyHeld_);
  // Counted without the lock: waiting for it here would make a long
  // statement of another session give way for a byte count.
  if (!owner_ || !packet || packet->GetWireSize() == 0) return;
  owner_->ReplySent(packet->GetWireSize());
}

bool clsOrvanteServer::CloseLargestReply() {
  if (!LockClients()) return false;
  clsOrvanteConnection* largest = nullptr;
  long long most = 0;
  for (int i = 0; i < GetClientCount(); ++i) {
    auto* c = dynamic_cast<clsOrvanteConnection*>(GetClient(i));
    if (!c || !c->replies_) continue;
    if (const long long held = c->replies_->Of(c->replyHeld_); held > most) {
      most = held;
      largest = c;
    }
  }
  // Its send fails at once; the bytes come back when its thread leaves it.
  if (largest) largest->Interrupt();
  UnlockClients();
  return largest != nullptr;
}

int clsOrvanteServer::CloseSlowReplies(int bytesPerSecond) {
  if (bytesPerSecond <= 0 || !LockClients()) return 0;
  int closed = 0;
  for (int i = 0; i < GetClientCount(); ++i) {
    auto* c = dynamic_cast<clsOrvanteConnection*>(GetClient(i));
    if (!c || !c->replies_ || c->replies_->Of(c->replyHeld_) == 0) continue;
    if (c->WritingSlowerThan(bytesPerSecond, kSlowReplyGraceMs)) {
      // Its send fails at once; the bytes come back when its thread leaves it.
      c->Interrupt();
      ++closed;
    }
  }
  UnlockClients();
  return closed;
}

void clsOrvanteServer::RemoveClient(const clsString& peer) {
  if (!owner_) return;
  // Called by the thread that accepts connections, which must never wait
  // for a long statement: a connection whose own thread has ended its
  // session, or that never had one, goes without the server lock.
  if (SessionEnded(peer)) {
    clsSocketServer::RemoveClient(peer);
    return;
  }
  // Ending a session must not pull it from under a statement standing aside.
  owner_->LockAlone();
  try {
    owner_->Disconnect(peer);
    clsSocketServer::RemoveClient(peer);
  } catch (const std::exception&) {
  }
  owner_->UnLock();
}

bool clsOrvanteServer::SessionEnded(const clsString& peer) {
  if (!LockClients()) return false;
  const auto* connection = dynamic_cast<const clsOrvanteConnection*>(FindClient(peer));
  const bool ended = connection && (connection->SessionEnded() || !connection->LoggedIn());
  UnlockClients();
  return ended;
}

clsSocketClient* clsOrvanteServer::CreateClient(int handle) {
  auto* connection = new clsOrvanteConnection(this, handle);
  if (!owner_) return connection;
  connection->replies_ = owner_->replies_;
  connection->requests_ = owner_->requests_;
  const clsServerLimits limits = owner_->Limits();
  connection->SetLimits(limits);
  if (limits.LoginTimeout > 0)
    connection->SetLoginDeadline(owner_->Now() + std::chrono::milliseconds(limits.LoginTimeout));
  return connection;
}

void clsOrvanteServer::OnConnectionEnded(clsSocket* connection) {
  if (owner_) owner_->EndSession(dynamic_cast<clsOrvanteConnection*>(connection));
}

bool clsOrvanteServer::OnClientClosed(clsSocket* socket) {
  if (socket) RemoveClient(socket->GetPeerText());
  return true;
}

// ----- the relay of the archive's changes -----

// Subscribed to the served archive's hub: every data or structure change
// the archive announces goes to every client, whose archive component tells
// its own controls. A component, not a control: it draws nothing, and a
// control would link the drawing libraries into every program that serves
// or queries an archive, whose loading slowed each start of a command line
// query by about a third.
class TOrvanteServer::clsRelay : public vcl::TComponent {
 public:
  explicit clsRelay(TOrvanteServer* server) : vcl::TComponent(nullptr), server_(server) {
    static std::atomic<int> counter{0};
    SetName(vcl::AnsiString("OrvanteServerRelay") + vcl::IntToStr(++counter));
  }
  static constexpr int kForwarded = NM_DATA_CHANGED | NM_STRUCTURE_CHANGED | NM_RELOAD;
  void Dispatch(void* message) override {
    auto* m = static_cast<vcl::TMessage*>(message);
    if (m->Msg != kNotifyMessage) return vcl::TComponent::Dispatch(message);
    const auto* n = reinterpret_cast<const clsNotifyMessage*>(m->LParam);
    if (n && (n->Kind & kForwarded)) server_->NotifyClients(n->Kind, clsString());
  }

 private:
  TOrvanteServer* server_;
};

// ----- the component -----

TOrvanteServer::TOrvanteServer(vcl::TComponent* owner) : TQarnTcpServer(owner) {
  SetLimits(clsServerLimits{});
  // The logins' penalties fade and their pauses run on the server's clock.
  gate_.SetClock([this] { return Now(); });
}

static_assert(clsServerLimits{}.BlobQuota == orvante::clsArchivio::kDefaultBlobQuota);

TOrvanteServer::~TOrvanteServer() {
  if (relay_ && archive_ && archive_->Notifier()) archive_->Notifier()->RemoveClient(relay_.get());
  // The threads end before the archive could be left by its owner.
  CloseSocketServer();
}

void TOrvanteServer::SetOrvanteArchive(TOrvanteArchive* archive) {
  if (archive != archive_) archive_ = archive;
}

bool TOrvanteServer::CreateSocketServer() { return MakeSocketServer(new clsOrvanteServer(this)); }

void TOrvanteServer::SetConnected(bool value) {
  // One switch at a time in the process: a notification raised while
  // switching must not switch again.
  static std::atomic<bool> switching{false};
  if (switching.exchange(true)) return;
  try {
    stopStatements_ = !value;
    if (value) {
      // The served archive's log is the server's: statements that fail for
      // peers are found beside the server's own lines, under one bound.
      if (orvante::clsArchivio* engine = archive_ ? archive_->Engine() : nullptr) {
        if (!GetLogFile().IsEmpty()) engine->SetLogFile(clsString(GetLogFile().c_str()));
        ApplyEngineLimits(*engine, Limits());
      }
      // This process now checks passwords: an unknown name must cost what a
      // known one does from the first login on.
      orvante::ExpectLogins(archive_ ? archive_->Engine() : nullptr);
      CreateSocketServer();
    } else {
      Disconnect("*");
      serving_ = false;
    }
    if (archive_ && archive_->Notifier()) {
      if (!relay_) relay_ = std::make_unique<clsRelay>(this);
      archive_->Notifier()->RemoveClient(relay_.get());
      if (value) archive_->Notifier()->AddClient(relay_.get(), clsRelay::kForwarded);
    }
    TQarnTcpServer::SetConnected(value);
    serving_ = value;
  } catch (const std::exception&) {
  }
  stopStatements_ = false;
  switching = false;
}

bool TOrvanteServer::Disconnect(const clsString& peer) {
  const bool everyone = EveryPeer(peer);
  // Everyone's connections stop first, without the lock: the requests they
  // have waiting for it then pass it without running (none could be
  // answered), so ending the sessions waits for no peer's request.
  if (everyone) TQarnTcpServer::Disconnect(peer);
  LockAlone();
  try {
    clsKeepSession keep(archive_);
    if (archive_) archive_->RemovePeerUser(peer);
  } catch (const std::exception&) {
  }
  // A connection that came meanwhile stops too, before any of its requests
  // could run without its ended session.
  if (everyone) TQarnTcpServer::Disconnect(peer);
  UnLock();
  return everyone || TQarnTcpServer::Disconnect(peer);
}

int TOrvanteServer::VirtualFunction(qarnbase::clsIntegers&, qarnbase::clsStrings&) { return 0; }

void TOrvanteServer::ReplySent(long long bytes) { CountWritten(bytes); }

namespace {
// What sending a reply may take beyond the buffer every connection keeps:
// its payload area as it grew, and the packed block and its copy joined to
// the header (each shorter than the payload, or not made).
constexpr long long ReplyCost(long long capacity, long long plain) {
  const long long grown = capacity - clsTcpPacket::kServerCapacity;
  return (grown > 0 ? grown : 0) + 2 * (clsTcpPacket::kHeaderSize + plain);
}
long long ReplyCost(const clsTcpPacket& packet) {
  return ReplyCost(packet.GetCapacity(), packet.GetCursor());
}
// The default bound lets the largest request through alone: its packed
// payload, the room to unpack it, and its objects read to RequestMemory.
constexpr long long kLargestRequest =
    3LL * clsTcpPacket::kMaxPlainLength + clsServerLimits{}.RequestMemory + clsTcpPacket::kHoldStep;
static_assert(FitsTransferLimit(0, kLargestRequest, kLargestRequest, clsServerLimits{}.RequestBuffer));
// The default bound lets a reply of the largest packet through alone.
static_assert(FitsTransferLimit(0, ReplyCost(clsTcpPacket::kMaxPlainLength, clsTcpPacket::kMaxPlainLength),
                                ReplyCost(clsTcpPacket::kMaxPlainLength, clsTcpPacket::kMaxPlainLength),
                                clsServerLimits{}.ReplyBuffer));
}  // namespace

bool TOrvanteServer::KeepReply(clsOrvanteConnection& connection, clsTcpPacket& packet) {
  if (!connection.replies_) return true;
  const clsServerLimits limits = Limits();
  const long long limit = limits.ReplyBuffer;
  clsTransferBudget& replies = *connection.replies_;
  if (replies.Take(connection.replyHeld_, ReplyCost(packet), limit)) return true;
  // Room is made before a reply is refused: the replies of peers that read
  // slower than SendMinRate give way (their slice would drop them anyway),
  // and their threads give back what they held at once.
  if (auto* listening = dynamic_cast<clsOrvanteServer*>(Socket());
      listening && listening->CloseSlowReplies(limits.SendMinRate) > 0 &&
      replies.TakeWithin(connection.replyHeld_, ReplyCost(packet), limit, kMakeRoomMs))
    return true;
  // Nothing of the reply is kept, and the request is told why (one turn of
  // the lock for both: refusals come in floods).
  packet.ReleaseLarge(clsTcpPacket::kServerCapacity);
  Lock();
  PackRefusal(&connection, packet, kRepliesFull);
  UnLock();
  return replies.Take(connection.replyHeld_, ReplyCost(packet), limit);
}

void TOrvanteServer::EndSession(clsOrvanteConnection* connection) {
  if (!connection || !connection->LoggedIn()) return;
  const int session = connection->Session();
  const clsString peer = connection->GetPeerText();
  long long freed = 0;
  bool ended = false;
  for (bool more = true; more;) {
    more = false;
    LockAlone();
    try {
      orvante::clsArchivio* engine = archive_ ? archive_->Engine() : nullptr;
      clsKeepSession keep(archive_);
      // A session a disconnect of its peer ended already is no longer its
      // own: its queries are not closed again.
      if (orvante::clsUser* user =
              engine && archive_->IsLogged(peer, session) ? engine->GetUser(session) : nullptr) {
        archive_->SetUserId(session);
        // From the last: each close takes the last entry of the list.
        const qarnbase::clsCInts& open = user->GetOpenQueries();
        for (int n = 0; n < kEndChunk && open.Count() > 0; ++n) {
          const int before = open.Count();
          if (const orvante::clsRowSet* set = engine->GetQuery(open.GetValue(open.Count() - 1)))
            freed += set->MemoryBytes();
          engine->SqlClose(open.GetValue(open.Count() - 1));
          // A query the engine no longer has leaves the list all the same.
          if (open.Count() == before) user->RemoveQuery(open.GetValue(open.Count() - 1));
        }
        more = open.Count() > 0;
      }
      // The last turn ends the session itself (every one its peer opened),
      // here rather than in the reap: the thread that accepts connections
      // would wait for it as long as a statement stands aside.
      if (!more && archive_) {
        archive_->RemovePeerUser(peer);
        ended = true;
      }
    } catch (const std::exception&) {
      more = false;
    }
    UnLock();
  }
  connection->SetSessionEnded(ended);
  // Outside the lock: giving back walks the allocator's free memory.
  if (freed >= kGiveBack) ::malloc_trim(0);
}

void TOrvanteServer::OwnFiles(std::vector<std::string>& files, std::vector<std::string>& folders) const {
  auto os = [](const char* path) { return qarntext::OsPath(path); };
  if (archive_) {
    files.push_back(os(archive_->Archive().c_str()));
    if (const orvante::clsArchivio* engine = archive_->Engine()) {
      files.push_back(os(engine->GetFilePath().c_str()));
      // The blob folder the archive names, else its own beside its file.
      if (!engine->GetBlobFolder().IsEmpty())
        folders.push_back(os(engine->GetBlobFolder().c_str()));
      else if (!engine->GetFilePath().IsEmpty())
        folders.push_back(os(engine->GetFilePath().c_str()) + ".blobs");
    }
  }
  files.push_back(os(GetLogFile().c_str()));
  files.push_back(os(BinaryLogFile().c_str()));
}

bool TOrvanteServer::DataFolderHasRoom(long long bytes, int files) const {
  namespace fs = std::filesystem;
  std::error_code error;
  long long held = 0;
  int count = 0;
  for (fs::recursive_directory_iterator it(qarntext::OsPath(dataFolder_.c_str()), error), end;
       !error && it != end; it.increment(error)) {
    if (files > 0 && ++count >= files) return false;
    std::error_code ignored;
    if (it->is_regular_file(ignored)) {
      const auto size = it->file_size(ignored);
      if (!ignored) held += static_cast<long long>(size);
    }
    if (bytes > 0 && held >= bytes) return false;
  }
  return true;
}

// ----- the checks made for remote sessions -----

// What the evaluation of one request may use: the server, its archive and
// the connection's session.
struct clsRequestGuard {
  TOrvanteServer& server;
  TOrvanteArchive& archive;
  clsOrvanteConnection* connection;
  const clsServerLimits& limits;

  [[noreturn]] static void Refuse(const char* why) { throw clsRefused(why); }
  // How many statements have failed in the served engine so far.
  long FailureCount() const {
    const orvante::clsArchivio* engine = archive.Engine();
    return engine ? engine->GetFailureCount() : 0;
  }

  const orvante::clsRowSet* Query(int query) const {
    orvante::clsArchivio* engine = archive.Engine();
    return engine && archive.Connected() ? engine->GetQuery(query) : nullptr;
  }
  // A column whose values never leave the server: the password of an ODBC
  // link, the hash of a login user.
  static bool Secret(const orvante::clsRowSet& set, int column) {
    if (column < 0 || column >= set.GetColCount()) return false;
    if (orvante::IsOdbcPasswordColumn(set, column)) return true;
    const orvante::clsRowSet* root = set.GetRoot();
    const clsString name = root->GetFieldName(set.GetRootColumn(column));
    if (root->GetName().Compare("ZSYSUSERS") == 0 && name.Compare("Hash") == 0) return true;
    return name.Compare("ZSYSUSERS.Hash") == 0;
  }
  bool Secret(int query, int column) const {
    const orvante::clsRowSet* set = Query(query);
    return set && Secret(*set, column);
  }
  bool Secret(int query, const clsString& field) {
    return Secret(query, archive.SqlGetFieldColumn(query, field));
  }
  bool HoldsSecret(int query) const {
    const orvante::clsRowSet* set = Query(query);
    for (int column = 0; set && column < set->GetColCount(); ++column)
      if (Secret(*set, column)) return true;
    return false;
  }
  // The files the request names, each opened by the one check of the data
  // folder; the operation is handed a name that reaches only what was
  // opened. The file a write made is put in place after the operation.
  std::vector<std::unique_ptr<clsDataFolderFile>> files;
  clsDataFolderFile* written = nullptr;
  void OpenInside(clsString& path, enFileUse use) {
    if (server.DataFolder().IsEmpty()) Refuse(kNoDataFolder);
    std::vector<std::string> ownFiles, ownFolders;
    server.OwnFiles(ownFiles, ownFolders);
    auto file = std::make_unique<clsDataFolderFile>();
    if (const char* why =
            file->Open(qarntext::OsPath(server.DataFolder().c_str()), qarntext::OsPath(path.c_str()), use,
                       OwnIdentities(ownFiles, ownFolders)))
      Refuse(why);
    path = clsString(file->OperationPath().c_str());
    if (use == enFileUse::Write) written = file.get();
    files.push_back(std::move(file));
  }
  // Blanks the entries of a list of field values whose field is secret.
  void Blank(int query, qarnbase::clsStrings& values) {
    for (int i = 0; i < values.Count(); ++i)
      if (values.GetItem(i) && Secret(query, values.GetKeyText(i))) values.SetString(i, clsString());
  }

  // Whether the connection's session opened query and has not closed it.
  bool Owns(int query) const {
    const orvante::clsArchivio* engine = archive.Engine();
    const orvante::clsUser* session = engine && connection ? engine->GetUser(connection->Session()) : nullptr;
    return session && session->GetOpenQueries().IndexOf(query) >= 0 && engine->GetQuery(query);
  }
  // Query indexes are small numbers handed out in turn, so any session can
  // name another's: one that is not the session's own is taken for an index
  // that names no query, and the operation answers as it does for one.
  void OwnQueryOnly(int& query) const {
    if (!Owns(query)) query = kNoQuery;
  }

  template <class T>
  static constexpr bool kIsText =
      std::is_same_v<T, clsString> || std::is_same_v<T, qarnbase::clsStrings> ||
      std::is_same_v<T, qarnbase::clsCStrings> || std::is_same_v<T, orvante::clsTableInfo>;

  // The check an argument's role asks for: a statement, formula, value,
  // link definition, table or result name naming a secret table refuses the
  // request whole (the engine would hide the table from it, but running it
  // at all could still tell something by its row count, width, search
  // result or computed column); a path must lie in the data folder; query
  // indexes, sessions and peers must be the connection's own.
  template <orvante::enRole Role>
  static constexpr bool kNamesTables = Role == orvante::enRole::Statement ||
                                       Role == orvante::enRole::Formula || Role == orvante::enRole::Value ||
                                       Role == orvante::enRole::Links ||
                                       Role == orvante::enRole::ResultName || orvante::NamesTables(Role);
  // The names: a look at the text alone, made before the lock is taken (a
  // statement may be 32 MiB), and first, so that a request naming a secret
  // table is refused for that whatever else is wrong with it.
  template <orvante::enRole Role, class T>
  static void ScreenNames(const T& value) {
    if constexpr (kNamesTables<Role>) {
      static_assert(kIsText<T>, "an argument screened for secret tables holds text");
      if (NamesSecretTable(value)) Refuse(kSecretTable);
    } else {
      (void)value;
    }
  }
  template <int No, class Args, size_t... I>
  static void ScreenNames(const Args& a, std::index_sequence<I...>) {
    constexpr const orvante::clsRoles& roles = orvante::OperationRoles(No);
    static_assert(roles.count == sizeof...(I), "every parameter of the operation has its role");
    (ScreenNames<roles[I]>(std::get<I>(a)), ...);
  }
  template <int No, class Args>
  static void ScreenNames(const Args& a) {
    ScreenNames<No>(a, std::make_index_sequence<std::tuple_size_v<Args>>{});
  }
  // The rest, under the lock: what the session owns and may reach.
  template <orvante::enRole Role, class T>
  void ScreenArgument(T& value) {
    using orvante::enRole;
    // What an operation reads back is filtered after it, not screened.
    constexpr bool kRead = Role == enRole::ReadColumn || Role == enRole::ReadField ||
                           Role == enRole::RowValuesOut || Role == enRole::FieldValuesOut ||
                           Role == enRole::RecordsOut || Role == enRole::RowsOut;
    if constexpr (kNamesTables<Role> || Role == enRole::Plain || kRead) {
      (void)value;
    } else if constexpr (Role == enRole::Query) {
      OwnQueryOnly(value);
    } else if constexpr (Role == enRole::ExportedQuery) {
      OwnQueryOnly(value);
      if (HoldsSecret(value)) Refuse(kSecretColumns);
    } else if constexpr (Role == enRole::Master) {
      OwnQueryOnly(value.MasterQuery);
    } else if constexpr (Role == enRole::Path) {
      OpenInside(value, enFileUse::Read);
    } else if constexpr (Role == enRole::OutPath) {
      OpenInside(value, enFileUse::Write);
    } else if constexpr (Role == enRole::Session) {
      if (!connection || value != connection->Session()) Refuse(kOwnSessionOnly);
    } else if constexpr (Role == enRole::Peer) {
      if (!connection || value.Compare(connection->GetPeerText()) != 0) Refuse(kOwnSessionOnly);
    } else if constexpr (Role == enRole::DebugMask) {
      // The log would take every session's statements and formulas: the
      // server's owner switches it, locally.
      Refuse(kNoDebugLog);
    } else {
      static_assert(Role == enRole::ParserOnly, "every role that is no name has its check");
      // The session's own parser only: stored options are the archive's.
      if (!value) Refuse(kNoStoredOption);
    }
  }
  template <int No, class Args, size_t... I>
  void ScreenArguments(Args& a, std::index_sequence<I...>) {
    constexpr const orvante::clsRoles& roles = orvante::OperationRoles(No);
    (ScreenArgument<roles[I]>(std::get<I>(a)), ...);
  }

  // Before the operation: refuses what a remote session may not do; the
  // names too, unless namesScreened (ScreenNames, without the lock).
  template <int No, class Args>
  void Screen(Args& a, bool namesScreened) {
    if (!namesScreened) ScreenNames<No>(a);
    // Before the file is opened: the export would count what it opens.
    if constexpr (Named(commands::Operation<No>::kName, "ExportArchive"))
      if (!server.DataFolderHasRoom(limits.DataFolderQuota, limits.DataFolderFiles)) Refuse(kDataFolderFull);
    ScreenArguments<No>(a, std::make_index_sequence<std::tuple_size_v<Args>>{});
    // An operation that names its result opens a query.
    if constexpr (orvante::OperationRoles(No).Has(orvante::enRole::ResultName)) {
      const int limit = limits.MaxOpenQueries;
      const orvante::clsArchivio* engine = archive.Engine();
      const orvante::clsUser* session =
          engine && connection ? engine->GetUser(connection->Session()) : nullptr;
      if (limit > 0 && session && session->GetOpenQueries().Count() >= limit) Refuse(kTooManyQueries);
      if (const int total = limits.MaxOpenQueriesTotal; total > 0 && session) {
        int open = 0;
        for (int u = 0; u < engine->GetUserCount() && open < total; ++u)
          if (const orvante::clsUser* user = engine->GetUser(u)) open += user->GetOpenQueries().Count();
        if (open >= total) Refuse(kTooManyQueriesTotal);
      }
      if (const long long most = limits.QueryMemory; most > 0 && session) {
        const clsQueryShares shares = QueryShares(*engine, session);
        // Past the bound only a session under its fair share opens more: one
        // session's large result never starves the others, and the one
        // holding more than its share is the one refused.
        if (shares.total >= most && shares.own >= most / shares.holders) Refuse(kQueryMemoryFull);
      }
    }
    if constexpr (Named(commands::Operation<No>::kName, "LinkODBC")) Refuse(kNoOdbc);
    if constexpr (kWritesArchive<No>) {
      const auto since = server.Now() - server.lastWriteEnd_;
      if (since < std::max<std::chrono::steady_clock::duration>(
                      std::chrono::milliseconds(limits.SaveInterval), 4 * server.lastWriteTook_))
        Refuse(kWritePace);
    }
  }
  // The operations that write the whole archive to a file: paced, and timed
  // while they run (clsWriteTimer).
  template <int No>
  static constexpr bool kWritesArchive = Named(commands::Operation<No>::kName, "Save") ||
                                         Named(commands::Operation<No>::kName, "ExportArchive");
  // Times a write of the whole archive, however it ends.
  struct clsWriteTimer {
    TOrvanteServer& server;
    const std::chrono::steady_clock::time_point start = server.Now();
    ~clsWriteTimer() {
      server.lastWriteEnd_ = server.Now();
      server.lastWriteTook_ = server.lastWriteEnd_ - start;
    }
  };

  // Instead of the operation and its reply, for the operations that hand
  // out a whole result or a batch of it as a list (SqlSaveToList,
  // SqlGetRecords, SqlGetRows): the reply as the operation's would be, its
  // lines, records or values written into it as the engine makes them, none
  // gathered first. So such a reply holds the server's memory no more than
  // its packet does, one that would pass the largest packet stops there, and
  // a batch of rows costs no text object per value. False for any other
  // operation (and without an open archive, which the operation answers
  // itself).
  template <int No, class Args>
  bool Streamed(Args& a, clsTcpPacket& p) {
    constexpr const char* name = commands::Operation<No>::kName;
    if constexpr (Named(name, "SqlGetRows")) {
      // int result, then the values; a secret column's blanked as the
      // filter of the rows blanks them.
      orvante::clsArchivio* engine = archive.Engine();
      if (!engine || !archive.Connected()) return false;
      const int q = std::get<0>(a);
      std::vector<bool> secret;
      if (const orvante::clsRowSet* set = Query(q))
        for (int column = 0; column < set->GetColCount(); ++column) secret.push_back(Secret(*set, column));
      p.Clear();
      p.Pack_int(kReplyDone);
      const int resultAt = p.GetCursor();
      p.Pack_int(0);
      p.PushByte(clsTcpPacket::TAG_CSTRINGS);
      const int countAt = p.GetCursor();
      p.Pack_int(0);
      int count = 0;
      const clsString blank;
      const int next =
          engine->SqlEachRowValue(q, std::get<1>(a), std::get<2>(a), [&](int column, clsString& value) {
            const bool hidden = static_cast<size_t>(column) < secret.size() && secret[column];
            p.Pack_string(hidden ? blank : value);
            ++count;
          });
      if (next < 0) {
        // As the operation answers a batch it could not give: no values.
        p.Clear();
        p.Pack_int(kReplyDone);
        p.Pack_int(-1);
        p.Pack_cstrings(qarnbase::clsCStrings());
      } else {
        p.SetIntAt(resultAt, next);
        p.SetIntAt(countAt, count);
      }
      return true;
    } else if constexpr (Named(name, "SqlSaveToList") || Named(name, "SqlGetRecords")) {
      orvante::clsArchivio* engine = archive.Engine();
      if (!engine || !archive.Connected()) return false;
      p.Clear();
      p.Pack_int(kReplyDone);
      int count = 0;
      if constexpr (Named(name, "SqlSaveToList")) {
        // bool result, then the lines (a name/value list): the lines the
        // client sent first, as the operation appends to them.
        const int resultAt = p.GetCursor();
        p.Pack_bool(false);
        p.PushByte(clsTcpPacket::TAG_STRINGS);
        const int countAt = p.GetCursor();
        p.Pack_int(0);
        const qarnbase::clsStrings& given = std::get<1>(a);
        for (; count < given.Count(); ++count) {
          p.Pack_string(given.GetKeyText(count));
          p.Pack_string(given.GetString(count));
        }
        const bool done = engine->SqlSaveToLines(
            std::get<0>(a),
            [&](const clsString& line) {
              p.Pack_string(clsString());
              p.Pack_string(line);
              ++count;
            },
            std::get<2>(a), std::get<3>(a), std::get<4>(a), std::get<5>(a), std::get<6>(a));
        p.SetBoolAt(resultAt, done);
        p.SetIntAt(countAt, count);
      } else {
        // int result, then the records (a list of name/value lists); the
        // secret fields blanked as the operation's filter blanks them.
        // The records the client sent come first, as the operation appends
        // to them; the result counts the new ones.
        const int resultAt = p.GetCursor();
        p.Pack_int(0);
        p.PushByte(clsTcpPacket::TAG_STRINGSLIST);
        const int countAt = p.GetCursor();
        p.Pack_int(0);
        const qarnbase::clsCollection<qarnbase::clsStrings>& given = std::get<2>(a);
        for (; count < given.Count(); ++count)
          p.Pack_strings(given.GetItem(count) ? *given.GetItem(count) : qarnbase::clsStrings());
        qarnbase::clsStrings record;
        const int made =
            engine->SqlEachRecord(std::get<0>(a), std::get<1>(a), [&](const qarnbase::clsStrings& one) {
              record = one;
              Blank(std::get<0>(a), record);
              p.Pack_strings(record);
              ++count;
            });
        p.SetIntAt(resultAt, made);
        p.SetIntAt(countAt, count);
      }
      return true;
    } else {
      (void)a;
      (void)p;
      return false;
    }
  }

  // Instead of the operation, for the single-value queries: the same query,
  // whose first column is read only when it is no secret.
  template <int No, class Args, class R>
  bool Instead(Args& a, R& result) {
    constexpr const char* name = commands::Operation<No>::kName;
    if constexpr (Named(name, "QueryInt") || Named(name, "QueryDouble") || Named(name, "QueryStr")) {
      const clsString& sql = std::get<0>(a);
      const R& value = std::get<1>(a);
      const bool store = std::get<2>(a);
      if constexpr (std::is_same_v<R, clsString>)
        result = value;
      else
        result = R{};
      orvante::clsArchivio* engine = archive.Engine();
      if (!engine || !archive.Connected()) return true;
      archive.Log2Tcp(sql);
      result = value;
      try {
        const int q = engine->SqlQuery(sql, 1, clsString());
        orvante::clsRowSet* set = engine->GetQuery(q);
        if (!set) return true;
        if (Secret(*set, 0)) {
          result = R{};
        } else if constexpr (std::is_same_v<R, int>) {
          result = set->GetIntField(0, 0);
        } else if constexpr (std::is_same_v<R, double>) {
          result = set->GetDoubleField(0, 0);
        } else {
          result = set->GetTextField(0, 0);
        }
        if (store && !Secret(*set, 0)) {
          if constexpr (std::is_same_v<R, int>)
            set->SetIntField(0, value, 0, 0);
          else if constexpr (std::is_same_v<R, double>)
            set->SetDoubleField(0, value, 0, 0);
          else
            set->SetTextField(0, value, 0, 0);
        }
        engine->SqlClose(q);
      } catch (const std::exception&) {
        result = value;
      }
      return true;
    } else {
      (void)a;
      (void)result;
      return false;
    }
  }

  // After the operation: blanks what must not leave the server, by the
  // roles of what the operation read back from its query (argument 0).
  template <orvante::enRole Role, class Args, class T, class R>
  void FilterArgument(Args& a, T& value, R* result) {
    using orvante::enRole;
    if constexpr (Role == enRole::OutPath) {
      // The file the operation wrote takes its name only once the operation
      // says it was written; one that cannot take it is no file written.
      if constexpr (std::is_arithmetic_v<R>) {
        if (written && result && *result > R{} && !written->Commit()) *result = R{};
      }
      (void)value;
    } else if constexpr (Role == enRole::ReadColumn || Role == enRole::ReadField) {
      if (Secret(std::get<0>(a), value)) *result = R{};
    } else if constexpr (Role == enRole::RowValuesOut) {
      for (int i = 0; i < value.Count(); ++i)
        if (value.GetItem(i) && Secret(std::get<0>(a), i)) *value.GetItem(i) = clsString();
    } else if constexpr (Role == enRole::FieldValuesOut) {
      Blank(std::get<0>(a), value);
    } else if constexpr (Role == enRole::RecordsOut) {
      for (int i = 0; i < value.Count(); ++i)
        if (value.GetItem(i)) Blank(std::get<0>(a), *value.GetItem(i));
    } else if constexpr (Role == enRole::RowsOut) {
      // Every column of each row, row after row.
      const orvante::clsRowSet* set = Query(std::get<0>(a));
      const int columns = set ? set->GetColCount() : 0;
      for (int column = 0; column < columns; ++column)
        if (Secret(*set, column))
          for (int i = column; i < value.Count(); i += columns)
            if (value.GetItem(i)) *value.GetItem(i) = clsString();
    } else {
      (void)a;
      (void)value;
      (void)result;
    }
  }
  template <int No, class Args, class R, size_t... I>
  void FilterArguments(Args& a, R* result, std::index_sequence<I...>) {
    constexpr const orvante::clsRoles& roles = orvante::OperationRoles(No);
    (void)result;  // an operation without arguments does not use it
    (FilterArgument<roles[I]>(a, std::get<I>(a), result), ...);
  }
  template <int No, class Args, class R>
  void Filter(Args& a, R* result) {
    FilterArguments<No>(a, result, std::make_index_sequence<std::tuple_size_v<Args>>{});
  }
};

// ----- the dispatch -----

namespace {

template <class Signature>
struct Serving;

template <class R, class... A>
struct Serving<R(A...)> {
  using Args = std::tuple<std::decay_t<A>...>;

  // The parameters of operation No, read into objects of its own.
  template <int No>
  struct clsCall final : clsPreparedRequest {
    Args args;
    bool namesScreened = false;
    const char* ScreenNames() override {
      namesScreened = true;
      try {
        clsRequestGuard::ScreenNames<No>(args);
      } catch (const clsRefused& refused) {
        return refused.reason;
      }
      return nullptr;
    }
    bool ReadsOnly() const override {
      constexpr const char* name = commands::Operation<No>::kName;
      if constexpr (Named(name, "QueryInt") || Named(name, "QueryDouble") || Named(name, "QueryStr"))
        return !std::get<2>(args) && orvante::IsSelectStatement(std::get<0>(args));
      else if constexpr (Named(name, "SqlQuery"))
        return orvante::IsSelectStatement(std::get<0>(args));
      else
        return kReadsResult;
    }
    // The steps a client takes through a result it opened, a select's
    // follow-ups: they read the session's own result, or close it, and
    // change no table.
    static constexpr bool kReadsResult = [] {
      constexpr const char* name = commands::Operation<No>::kName;
      for (const char* step :
           {"SqlGetRowCount", "SqlGetColCount", "SqlGetFieldName", "SqlGetFields", "SqlGetRows",
            "SqlGetRecords", "SqlGetFieldValues", "SqlGetAllFieldValues", "SqlEof", "SqlBof", "SqlClose"})
        if (Named(name, step)) return true;
      return false;
    }();
    // Runs the operation on the served archive and writes the reply: status
    // 0, the result, every parameter the operation may change.
    void Run(clsRequestGuard& guard, clsTcpPacket& p) override {
      guard.Screen<No>(args, namesScreened);
      std::optional<clsRequestGuard::clsWriteTimer> timer;
      if constexpr (clsRequestGuard::kWritesArchive<No>)
        timer.emplace(clsRequestGuard::clsWriteTimer{guard.server});
      const long failures = guard.FailureCount();
      auto call = [&](auto&... a) -> R { return commands::Operation<No>::Call(guard.archive, a...); };
      if (guard.Streamed<No>(args, p)) {
      } else if constexpr (std::is_void_v<R>) {
        std::apply(call, args);
        guard.Filter<No>(args, static_cast<int*>(nullptr));
        p.Clear();
        p.Pack_int(0);
        PutReturned(p, args, std::index_sequence_for<A...>{});
      } else {
        R result{};
        if (!guard.Instead<No>(args, result)) result = std::apply(call, args);
        guard.Filter<No>(args, &result);
        p.Clear();
        p.Pack_int(0);
        items::Put(p, result);
        PutReturned(p, args, std::index_sequence_for<A...>{});
      }
      // A statement that failed here says why, after the reply's own items,
      // where a client that does not look for it never reads.
      if (guard.FailureCount() != failures) p.Pack_string(guard.archive.Engine()->GetLastFailure());
    }
  };

  template <int No>
  static std::unique_ptr<clsPreparedRequest> Decode(clsTcpPacket& p) {
    auto call = std::make_unique<clsCall<No>>();
    std::apply([&](auto&... a) { (items::Get(p, a), ...); }, call->args);
    return call;
  }

  template <size_t... I>
  static void PutReturned(clsTcpPacket& p, Args& args, std::index_sequence<I...>) {
    (PutIfReturned<A>(p, std::get<I>(args)), ...);
  }
  template <class T, class V>
  static void PutIfReturned(clsTcpPacket& p, V& value) {
    if constexpr (items::kReturned<T>) items::Put(p, value);
  }
};

using DecodeFunction = std::unique_ptr<clsPreparedRequest> (*)(clsTcpPacket&);

template <int No>
std::unique_ptr<clsPreparedRequest> DecodeOf(clsTcpPacket& p) {
  return Serving<typename commands::Operation<No>::Signature>::template Decode<No>(p);
}

// The general commands by code: every operation with a code from 12 on.
// Codes 0 to 11 and the login are answered by EvaluateRequest itself.
struct ServeTable {
  DecodeFunction byCode[kCommandCount] = {};
};

template <int No>
constexpr DecodeFunction ServeOf() {
  if constexpr (RemoteCommandCode(No) >= 12)
    return &DecodeOf<No>;
  else
    return nullptr;
}

template <int... Index>
constexpr ServeTable BuildTable(std::integer_sequence<int, Index...>) {
  ServeTable table;
  ((RemoteCommandCode(Index + 1) >= 12
        ? (void)(table.byCode[RemoteCommandCode(Index + 1)] = ServeOf<Index + 1>())
        : (void)0),
   ...);
  return table;
}

constexpr ServeTable kServeTable = BuildTable(std::make_integer_sequence<int, kArchiveOperationCount>{});

static_assert(commands::OperationOfCode(kCommandLogin) != 0 &&
              Named(commands::Operation<commands::OperationOfCode(kCommandLogin)>::kName, "Login"));
static_assert(Named(commands::Operation<commands::OperationOfCode(kCommandConnected)>::kName, "Reload"));

}  // namespace

bool TOrvanteServer::EvaluatePacket(clsTcpPacket* packet) { return EvaluateRequest(kNoConnection, packet); }

clsDecodedRequest TOrvanteServer::DecodeRequest(clsOrvanteConnection* connection, clsTcpPacket* packet) {
  clsDecodedRequest decoded;
  decoded.readsOnly = true;
  if (!connection || !packet || !connection->LoggedIn()) return decoded;
  try {
    const int code = packet->UnPack_int();
    decoded.readsOnly = decoded.connectedCheck = code == kCommandConnected;
    if (code >= 12 && code < kCommandCount && code != kCommandLogin && kServeTable.byCode[code]) {
      decoded.call = kServeTable.byCode[code](*packet);
      decoded.readsOnly = decoded.call->ReadsOnly();
      // The names in its text are looked at here, without the lock: a
      // statement of 32 MiB takes a while to read through.
      decoded.refused = decoded.call->ScreenNames();
      if (decoded.refused) decoded.readsOnly = true;
      // Read whole: the payload is no longer needed while it runs, and the
      // room it held goes to its statements' work.
      decoded.code = code;
      decoded.wireSize = packet->GetWireSize();
      connection->SetRequestBytes(decoded.wireSize);
      packet->DropPayload(clsTcpPacket::kServerCapacity);
      return decoded;
    }
  } catch (const std::exception&) {
    // A request past its memory bound is no damage: its sender is told.
    if (packet->Damage().Reason().Compare(clsTcpPacket::kDecodeLimitExceeded) == 0)
      decoded.refused = kTooLarge;
    else if (packet->Damage().Reason().Compare(clsTcpPacket::kNoRoom) == 0)
      decoded.refusedText = RoomRefusal(*packet, Limits().RequestBuffer);
    else {
      decoded.damaged = true;
      decoded.damage = packet->Damage().Reason().c_str();
    }
    // Refused or dropped, it runs nothing.
    decoded.readsOnly = true;
  }
  packet->Rewind();
  return decoded;
}

bool TOrvanteServer::ReplyConnected(clsTcpPacket& packet) {
  packet.Clear();
  packet.Pack_int(0);
  packet.Pack_bool(archive_ && archive_->Connected());
  CountReply();
  return true;
}

// While a request of connection is evaluated, its reply is charged as it
// grows: to the ReplyBuffer that all replies share (it would be taken once
// the reply is whole anyway, but a reply refused only then has taken its
// memory already), and to the request's statement budget, which gives way
// to the requests waiting for the lock, or stops the reply at its limits,
// as it does for the statements.
class TOrvanteServer::clsReplyCharge {
 public:
  clsReplyCharge(TOrvanteServer& server, clsOrvanteConnection* connection, clsTcpPacket& packet,
                 long long limit)
      : packet_(packet) {
    if (!connection) return;
    packet.SetGrowthCharge([this, &server, connection, limit](long long capacity, long long payload) {
      server.ChargeReply(*connection, capacity, payload, limit, budgeted_);
    });
  }
  ~clsReplyCharge() { packet_.SetGrowthCharge(nullptr); }
  clsReplyCharge(const clsReplyCharge&) = delete;
  clsReplyCharge& operator=(const clsReplyCharge&) = delete;
  // Whether the request's own statement budget counts now. Outside it the
  // engine may hold another request's budget, that of a long statement
  // standing aside, which this reply must not spend.
  void SetBudgeted(bool on) { budgeted_ = on; }

 private:
  clsTcpPacket& packet_;
  bool budgeted_ = false;
};

void TOrvanteServer::ChargeReply(clsOrvanteConnection& connection, long long capacity, long long payload,
                                 long long limit, bool budgeted) {
  const long long cost = ReplyCost(capacity, payload);
  if (connection.replies_ && !connection.replies_->Take(connection.replyHeld_, cost, limit)) {
    // Room is made as KeepReply makes it, the replies of peers that read
    // slower than SendMinRate giving way; the wait for what they give back
    // is short, as the lock is held.
    auto* listening = dynamic_cast<clsOrvanteServer*>(Socket());
    if (!listening || listening->CloseSlowReplies(Limits().SendMinRate) == 0 ||
        !connection.replies_->TakeWithin(connection.replyHeld_, cost, limit, kMakeRoomUnderLockMs))
      throw clsRefused(kRepliesFull);
  }
  if (orvante::clsArchivio* engine = archive_ ? archive_->Engine() : nullptr; budgeted && engine)
    engine->Spend(0, 0);
}

bool TOrvanteServer::EvaluateRequest(clsOrvanteConnection* connection, clsTcpPacket* packet,
                                     clsDecodedRequest* decoded) {
  if (!serving_ || !packet) return false;
  const bool dropped = decoded && decoded->code >= 0;
  CountRead(dropped ? decoded->wireSize : packet->GetWireSize());
  const clsServerLimits limits = Limits();
  // Whatever the reply held as it grew is given back by KeepReply, which
  // takes what the reply finally is (the refusal's few bytes after one).
  clsReplyCharge charge(*this, connection, *packet, limits.ReplyBuffer);
  // A refusal is the reply: what the reply had grown to goes first. Whether
  // the log took it.
  bool logged = false;
  auto refuse = [&](const char* reason, bool oncePerPeer) {
    packet->ReleaseLarge(clsTcpPacket::kServerCapacity);
    logged = PackRefusal(connection, *packet, reason, oncePerPeer);
    CountReply();
    return true;
  };
  try {
    int code = 0;
    if (dropped) {
      code = decoded->code;
    } else {
      try {
        code = packet->UnPack_int();
      } catch (const std::exception&) {
        throw clsUnserved(Unreadable(packet->Damage().Reason().c_str()));
      }
    }
    if (static_cast<unsigned>(code) >= static_cast<unsigned>(kCommandCount)) throw clsUnserved(kUnknownCode);
    // Nothing but a login before one succeeded on this connection.
    const bool loggedIn = connection && connection->LoggedIn();
    if (code != kCommandLogin && !loggedIn) throw clsUnserved(kLogInFirst);
    if (code == 0 || code == 1 || (code >= 4 && code <= 11)) throw clsUnserved(kUnknownCode);

    if (code == kCommandVirtualFunction) {
      qarnbase::clsIntegers values;
      qarnbase::clsStrings texts;
      packet->UnPack_integers(values);
      packet->UnPack_strings(texts);
      packet->Clear();
      const int result = VirtualFunction(values, texts);
      packet->Pack_int(0);
      packet->Pack_int(result);
      packet->Pack_integers(values);
      packet->Pack_strings(texts);
      CountReply();
      return true;
    }

    // The request runs as its connection's session, whatever its header says.
    clsKeepSession keep(archive_);
    if (archive_) archive_->SetUserId(loggedIn ? connection->Session() : -1);
    if (code == kCommandConnected) return ReplyConnected(*packet);
    if (!archive_) throw clsUnserved(kNoArchive);
    // A session ended (its own RemoveUser, say) leaves the connection with
    // no session: what it asks would run as nobody in particular, with the
    // owner's reach, and find none of its tables.
    if (const orvante::clsArchivio* engine = archive_->Engine();
        code != kCommandLogin && engine && !engine->GetUser(connection->Session()))
      throw clsRefused(kSessionEnded);

    if (code == kCommandLogin) {
      clsString peer, user, password;
      packet->UnPack_string(peer);
      packet->UnPack_string(user);
      packet->UnPack_string(password);
      // The login is recorded under the connection's own address, so that
      // the connection's end ends it.
      peer = connection ? connection->GetPeerText() : (Socket() ? Socket()->GetPeerText() : clsString());
      const int session = archive_->Login(peer, user, password);
      // The password is no longer needed: nothing keeps it.
      password.Wipe();
      return ReplyLogin(connection, packet, session);
    }

    const DecodeFunction decode = kServeTable.byCode[code];
    if (!decode) throw clsUnserved(kUnknownCode);
    if (decoded && !decoded->refusedText.empty()) throw clsRefused(decoded->refusedText.c_str());
    if (decoded && decoded->refused) throw clsRefused(decoded->refused);
    if (decoded && decoded->damaged) throw clsUnserved(Unreadable(decoded->damage));
    std::unique_ptr<clsPreparedRequest> own;
    clsPreparedRequest* call = decoded ? decoded->call.get() : nullptr;
    if (!call) {
      own = decode(*packet);
      call = own.get();
    }
    clsRequestGuard guard{*this, *archive_, connection, limits, {}, nullptr};
    // A peer that closed its connection takes no result: its statement
    // stops as at a server's stop.
    std::function<bool()> gone;
    std::function<std::string(long long)> hold;
    if (connection) {
      gone = [connection] { return Ended(*connection, 0); };
      hold = [connection](long long bytes) { return connection->HoldStatements(bytes); };
    }
    clsBudgetScope budget(
        *this, archive_->Engine(), connection ? connection->GetPeerText() : clsString(),
        {limits.StatementRows, limits.StatementBytes, limits.StatementMilliseconds, &stopStatements_,
         limits.StatementYieldMilliseconds, [this] { return LockOldestWaitMilliseconds(); }, std::move(gone),
         [this] { return StepAside(); }, BudgetClock(), std::move(hold)},
        call->ReadsOnly());
    charge.SetBudgeted(true);
    call->Run(guard, *packet);
    charge.SetBudgeted(false);
    CountReply();
    return true;
  } catch (const clsRefused& refused) {
    // Said to the log and to the peer alike; nothing of the request ran.
    return refuse(refused.reason, /*oncePerPeer=*/false);
  } catch (const clsTcpPacket::clsTooLarge&) {
    return refuse(kReplyTooLarge, /*oncePerPeer=*/false);
  } catch (const clsUnserved& unserved) {
    return refuse(unserved.reason.c_str(), /*oncePerPeer=*/true);
  } catch (const std::exception& failure) {
    // A statement past its budget says which limit it passed; any other
    // failure's text stays in the server's own log (it may quote a file).
    const orvante::clsArchivio* engine = archive_ ? archive_->Engine() : nullptr;
    if (engine && !engine->BudgetExceeded().IsEmpty() &&
        engine->BudgetExceeded().Compare(failure.what()) == 0)
      return refuse(failure.what(), /*oncePerPeer=*/false);
    refuse(kFailed, /*oncePerPeer=*/true);
    if (logged)
      LogLater(vcl::AnsiString("failed\t") + (connection ? connection->GetPeerText().c_str() : "") + "\t" +
               failure.what());
    return true;
  }
}

std::function<long long()> TOrvanteServer::BudgetClock() const {
  if (statementClock_) return statementClock_;
  if (!ClockSet()) return {};
  return [this] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Now().time_since_epoch()).count();
  };
}

}  // namespace qsockets
