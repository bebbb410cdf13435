// The archive server: its connections and their sessions, switching the
// service on and off, and the dispatch of the remote commands, generated
// from the archive's operation table, with the checks made for remote
// sessions.
#include "remote/orvante_server.h"

#include <atomic>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <tuple>
#include <type_traits>
#include <utility>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/component/orvante_archive.h"
#include "QarnOrvante/archive/odbc_link.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/archive/notify/component_notify.h"
#include "platform/text/text.h"
#include "platform/vcl/controls.h"
#include "remote/archive_commands.h"
#include "remote/remote_items.h"

namespace qsockets {

namespace {

// A request a remote session may not make: it gets no reply.
struct clsRefused : std::exception {
  const char* what() const noexcept override { return "refused"; }
};

constexpr bool Named(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// The session of a request that came through no connection.
clsOrvanteConnection* const kNoConnection = nullptr;

// Gives the archive back the session it had: the server's owner works on the
// archive too (saves, backups), and must not go on as the last remote
// session, with its untrusted formulas, or as one that has just ended.
class clsKeepSession {
 public:
  explicit clsKeepSession(TOrvanteArchive* archive)
      : archive_(archive), id_(archive ? archive->UserId() : 0) {}
  ~clsKeepSession() {
    if (archive_) archive_->SetUserId(id_);
  }
  clsKeepSession(const clsKeepSession&) = delete;
  clsKeepSession& operator=(const clsKeepSession&) = delete;

 private:
  TOrvanteArchive* archive_;
  int id_;
};

}  // namespace

// ----- connections -----

clsOrvanteConnection::clsOrvanteConnection(clsSocket* owner, int handle) : clsSocketClient(owner, handle) {
  // Its client thread reads the packets; a worker reading too would tear
  // them apart.
  SetServedByPacketThread(true);
}

int clsOrvanteConnection::PacketLimit() { return loggedIn_.load() ? 0 : TOrvanteServer::kLoginPacketLimit; }

clsOrvanteServer::clsOrvanteServer(TOrvanteServer* owner) : clsSocketServer(-1), owner_(owner) {}

bool clsOrvanteServer::OnPacket(clsTcpPacket* packet) { return OnPacketFrom(/*connection=*/nullptr, packet); }

bool clsOrvanteServer::OnPacketFrom(clsSocket* connection, clsTcpPacket* packet) {
  if (!owner_ || !packet) return false;
  owner_->Lock();
  bool reply = false;
  try {
    reply = owner_->EvaluateRequest(dynamic_cast<clsOrvanteConnection*>(connection), packet);
  } catch (const std::exception&) {
    reply = false;
  }
  owner_->UnLock();
  return reply;
}

void clsOrvanteServer::OnPacketSent(clsSocket*, clsTcpPacket* packet) {
  if (!owner_ || !packet) return;
  owner_->Lock();
  owner_->ReplySent(packet->GetWireSize());
  owner_->UnLock();
}

void clsOrvanteServer::RemoveClient(const clsString& peer) {
  if (!owner_) return;
  owner_->Lock();
  try {
    owner_->Disconnect(peer);
    clsSocketServer::RemoveClient(peer);
  } catch (const std::exception&) {
  }
  owner_->UnLock();
}

clsSocketClient* clsOrvanteServer::CreateClient(int handle) { return new clsOrvanteConnection(this, handle); }

bool clsOrvanteServer::OnClientClosed(clsSocket* socket) {
  if (socket) RemoveClient(socket->GetPeerText());
  return true;
}

// ----- the relay of the archive's changes -----

// Subscribed to the served archive's hub: every data or structure change
// the archive announces goes to every client, whose archive component tells
// its own controls.
class TOrvanteServer::clsRelay : public vcl::TWinControl {
 public:
  explicit clsRelay(TOrvanteServer* server) : vcl::TWinControl(nullptr), server_(server) {
    static std::atomic<int> counter{0};
    SetName(vcl::AnsiString("OrvanteServerRelay") + vcl::IntToStr(++counter));
  }
  static constexpr int kForwarded = NM_DATA_CHANGED | NM_STRUCTURE_CHANGED | NM_RELOAD;
  void Dispatch(void* message) override {
    auto* m = static_cast<vcl::TMessage*>(message);
    if (m->Msg != kNotifyMessage) return vcl::TWinControl::Dispatch(message);
    const auto* n = reinterpret_cast<const clsNotifyMessage*>(m->LParam);
    if (n && (n->Kind & kForwarded)) server_->NotifyClients(n->Kind, clsString());
  }

 private:
  TOrvanteServer* server_;
};

// ----- the component -----

TOrvanteServer::TOrvanteServer(vcl::TComponent* owner) : TQarnTcpServer(owner) {}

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
    if (value) {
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
  switching = false;
}

bool TOrvanteServer::Disconnect(const clsString& peer) {
  Lock();
  try {
    clsKeepSession keep(archive_);
    if (archive_) archive_->RemovePeerUser(peer);
  } catch (const std::exception&) {
  }
  UnLock();
  return TQarnTcpServer::Disconnect(peer);
}

int TOrvanteServer::VirtualFunction(qarnbase::clsIntegers&, qarnbase::clsStrings&) { return 0; }

void TOrvanteServer::ReplySent(long long bytes) { CountWritten(bytes); }

bool TOrvanteServer::InsideDataFolder(const clsString& path) const {
  namespace fs = std::filesystem;
  if (dataFolder_.IsEmpty() || path.IsEmpty()) return false;
  std::error_code error;
  const fs::path folder = fs::canonical(qarntext::OsPath(dataFolder_.c_str()), error);
  if (error) return false;
  // The path as the engine opens it: relative to the working folder, links
  // and ".." resolved as far as the path exists.
  const fs::path wanted = fs::weakly_canonical(fs::absolute(qarntext::OsPath(path.c_str()), error), error);
  if (error) return false;
  const std::string inside = folder.string() + (folder.string().back() == '/' ? "" : "/");
  return wanted.string().compare(0, inside.size(), inside) == 0;
}

// ----- the checks made for remote sessions -----

// What the evaluation of one request may use: the server, its archive and
// the connection's session.
struct clsRequestGuard {
  TOrvanteServer& server;
  TOrvanteArchive& archive;
  clsOrvanteConnection* connection;

  [[noreturn]] static void Refuse() { throw clsRefused(); }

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
  void NeedInside(const clsString& path) const {
    if (!server.InsideDataFolder(path)) Refuse();
  }
  // Blanks the entries of a list of field values whose field is secret.
  void Blank(int query, qarnbase::clsStrings& values) {
    for (int i = 0; i < values.Count(); ++i)
      if (values.GetItem(i) && Secret(query, values.GetKeyText(i))) values.SetString(i, clsString());
  }

  // Before the operation: refuses what a remote session may not do.
  template <int No, class Args>
  void Screen(Args& a) {
    constexpr const char* name = commands::Operation<No>::kName;
    if constexpr (Named(name, "ExportArchive") || Named(name, "SheetImportXML")) {
      NeedInside(std::get<0>(a));
    } else if constexpr (Named(name, "SqlMergeFromTxt")) {
      NeedInside(std::get<1>(a));
    } else if constexpr (Named(name, "SqlSaveToTxt")) {
      NeedInside(std::get<1>(a));
      if (HoldsSecret(std::get<0>(a))) Refuse();
    } else if constexpr (Named(name, "SqlSaveToList")) {
      if (HoldsSecret(std::get<0>(a))) Refuse();
    } else if constexpr (Named(name, "LinkODBC")) {
      Refuse();
    } else if constexpr (Named(name, "SetOption")) {
      // The session's own parser only: stored options are the archive's.
      if (!std::get<2>(a)) Refuse();
    } else if constexpr (Named(name, "RemoveUser")) {
      if (!connection || std::get<0>(a) != connection->Session()) Refuse();
    } else if constexpr (Named(name, "RemovePeerUser")) {
      if (!connection || std::get<0>(a).Compare(connection->GetPeerText()) != 0) Refuse();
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

  // After the operation: blanks what must not leave the server.
  template <int No, class Args, class R>
  void Filter(Args& a, R* result) {
    constexpr const char* name = commands::Operation<No>::kName;
    constexpr bool byColumn =
        Named(name, "SqlGetTextFieldByColumn") || Named(name, "SqlGetIntFieldByColumn") ||
        Named(name, "SqlGetU64FieldByColumn") || Named(name, "SqlGetDoubleFieldByColumn") ||
        Named(name, "SqlGetCurrFieldByColumn") || Named(name, "SqlGetDateFieldByColumn");
    constexpr bool byName = Named(name, "SqlGetTextFieldByName") || Named(name, "SqlGetIntFieldByName") ||
                            Named(name, "SqlGetU64FieldByName") || Named(name, "SqlGetDoubleFieldByName") ||
                            Named(name, "SqlGetCurrFieldByName") || Named(name, "SqlGetDateFieldByName");
    if constexpr (byColumn || byName) {
      if (Secret(std::get<0>(a), std::get<1>(a))) *result = R{};
    } else if constexpr (Named(name, "SqlGetTextFieldByColumnRow") ||
                         Named(name, "SqlGetTextFieldByNameRow") || Named(name, "SqlGetIntFieldByNameRow")) {
      if (Secret(std::get<0>(a), std::get<2>(a))) *result = R{};
    } else if constexpr (Named(name, "SqlGetAllFieldValues")) {
      qarnbase::clsCStrings& values = std::get<1>(a);
      for (int i = 0; i < values.Count(); ++i)
        if (values.GetItem(i) && Secret(std::get<0>(a), i)) *values.GetItem(i) = clsString();
    } else if constexpr (Named(name, "SqlGetFieldValues")) {
      Blank(std::get<0>(a), std::get<2>(a));
    } else if constexpr (Named(name, "SqlGetRecords")) {
      auto& records = std::get<2>(a);
      for (int i = 0; i < records.Count(); ++i)
        if (records.GetItem(i)) Blank(std::get<0>(a), *records.GetItem(i));
    } else {
      (void)a;
      (void)result;
    }
  }
};

// ----- the dispatch -----

namespace {

using ServeFunction = void (*)(clsRequestGuard&, clsTcpPacket&);

template <class Signature>
struct Serving;

template <class R, class... A>
struct Serving<R(A...)> {
  using Args = std::tuple<std::decay_t<A>...>;

  // Reads the parameters into objects of its own, runs the operation on the
  // served archive and writes the reply: status 0, the result, every
  // parameter the operation may change.
  template <int No>
  static void Run(clsRequestGuard& guard, clsTcpPacket& p) {
    Args args;
    std::apply([&](auto&... a) { (items::Get(p, a), ...); }, args);
    guard.Screen<No>(args);
    auto call = [&](auto&... a) -> R { return commands::Operation<No>::Call(guard.archive, a...); };
    if constexpr (std::is_void_v<R>) {
      std::apply(call, args);
      guard.Filter<No>(args, static_cast<int*>(nullptr));
      p.Clear();
      p.Pack_int(0);
    } else {
      R result{};
      if (!guard.Instead<No>(args, result)) result = std::apply(call, args);
      guard.Filter<No>(args, &result);
      p.Clear();
      p.Pack_int(0);
      items::Put(p, result);
    }
    PutReturned(p, args, std::index_sequence_for<A...>{});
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

template <int No>
void Serve(clsRequestGuard& guard, clsTcpPacket& p) {
  Serving<typename commands::Operation<No>::Signature>::template Run<No>(guard, p);
}

// The general commands by code: every operation with a code from 12 on.
// Codes 0 to 11 and the login are answered by EvaluateRequest itself.
struct ServeTable {
  ServeFunction byCode[kCommandCount] = {};
};

template <int No>
constexpr ServeFunction ServeOf() {
  if constexpr (RemoteCommandCode(No) >= 12)
    return &Serve<No>;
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

bool TOrvanteServer::EvaluateRequest(clsOrvanteConnection* connection, clsTcpPacket* packet) {
  if (!serving_ || !packet) return false;
  CountRead(packet->GetWireSize());
  try {
    const int code = packet->UnPack_int();
    if (static_cast<unsigned>(code) >= static_cast<unsigned>(kCommandCount)) return false;
    // Nothing but a login before one succeeded on this connection.
    const bool loggedIn = connection && connection->LoggedIn();
    if (code != kCommandLogin && !loggedIn) return false;
    if (code == 0 || code == 1 || (code >= 4 && code <= 11)) return false;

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
    if (code == kCommandConnected) {
      const bool connected = archive_ && archive_->Connected();
      packet->Clear();
      packet->Pack_int(0);
      packet->Pack_bool(connected);
      CountReply();
      return true;
    }
    if (!archive_) throw clsRefused();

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
      std::memset(password.Data(), 0, static_cast<size_t>(password.Length()));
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

    const ServeFunction serve = kServeTable.byCode[code];
    if (!serve) return false;
    clsRequestGuard guard{*this, *archive_, connection};
    serve(guard, *packet);
    CountReply();
    return true;
  } catch (const std::exception&) {
    CountError();
    return false;
  }
}

}  // namespace qsockets
