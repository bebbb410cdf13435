// The client socket with its worker thread, and the listening socket with its clients.
#include "remote/socket_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <iterator>

#include "QarnBase/variant.h"
#include "QarnBase/mutex.h"

namespace qsockets {

namespace {

void Say(const clsString& line) { qarnbase::ConsoleOutput().Write(line, /*endLine=*/true); }

}  // namespace

// ----- clsSocketClient -----

clsSocketClient::clsSocketClient(clsSocket* owner, int handle)
    : clsSocket(owner, handle), qarnbase::clsThread("clsSocketClient") {
  if (owner) noticeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

clsSocketClient::~clsSocketClient() {
  ClearQueue();
  // The worker uses this object: it must have ended before any member goes.
  Terminate();
  Join();
  if (noticeFd_ != -1) ::close(noticeFd_);
}

bool clsSocketClient::PostNotice(int message, const clsString& text, int limit) {
  {
    std::lock_guard<std::mutex> hold(noticeLock_);
    if (limit > 0 && notices_.size() + noticesTaken_ >= static_cast<size_t>(limit)) return false;
    notices_.emplace_back(message, text);
  }
  if (noticeFd_ != -1) {
    const uint64_t one = 1;
    // A counter already above zero wakes the thread all the same.
    [[maybe_unused]] ssize_t n = ::write(noticeFd_, &one, sizeof one);
  }
  return true;
}

std::vector<std::pair<int, clsString>> clsSocketClient::TakeNotices() {
  std::vector<std::pair<int, clsString>> taken;
  if (noticeFd_ != -1) {
    uint64_t count;
    [[maybe_unused]] ssize_t n = ::read(noticeFd_, &count, sizeof count);
  }
  std::lock_guard<std::mutex> hold(noticeLock_);
  taken.assign(std::make_move_iterator(notices_.begin()), std::make_move_iterator(notices_.end()));
  notices_.clear();
  noticesTaken_ += taken.size();
  return taken;
}

void clsSocketClient::NoticeSent() {
  std::lock_guard<std::mutex> hold(noticeLock_);
  if (noticesTaken_ > 0) --noticesTaken_;
}

bool clsSocketClient::Execute() {
  try {
    while (!IsTerminated()) {
      busy_ = true;
      // An idle round waits 1 ms, or less when a stop is asked for.
      if (!Poll() && IsRunning()) WaitTerminated(1);
      busy_ = false;
    }
  } catch (const std::exception&) {
    busy_ = false;
    return false;
  }
  return true;
}

bool clsSocketClient::OnData(const clsString&) { return false; }

bool clsSocketClient::Poll() {
  clsString text;
  if (queue_.Count() > 0) {
    text = queue_.Pop();
  } else if (WaitReadable(false)) {
    text = ReadString(true);
  }
  return text.Length() > 0 && OnData(text);
}

bool clsSocketClient::Enqueue(const clsString& text) {
  queue_.Push(text);
  return true;
}

bool clsSocketClient::ClearQueue() {
  queue_.Clear();
  return true;
}

bool clsSocketClient::StartWorker() { return servedByPacketThread_ || Start(); }

// ----- clsSocketServer -----

clsSocketServer::clsSocketServer(int handle) : clsSocket(/*owner=*/nullptr, handle) {}

clsSocketServer::~clsSocketServer() {
  CloseAll();
  delete filterContext_;
}

void clsSocketServer::SetFilterContext(clsSocketFilterContext* context) {
  if (context != filterContext_) delete filterContext_;
  filterContext_ = context;
}

bool clsSocketServer::Connect(const clsString& host, int port, bool blocking, const clsString& logFile,
                              clsSocketFilterContext* filterContext) {
  return Listen(host, port, blocking, logFile, filterContext);
}

bool clsSocketServer::Close() { return CloseAll(); }

bool clsSocketServer::Listen(const clsString& host, int port, bool blocking, const clsString& logFile,
                             clsSocketFilterContext*) {
  securePort_ = port == 443;
  const bool opened = Open(blocking, logFile);
  if (opened) SetAddress(host, port);
  const bool listening = opened && BindListen();
  // A server connects to nothing: the line says where it listens, every
  // address ("*") when no host is named, on the port it was given (the
  // system's choice when asked for port 0). It is said when listening
  // fails too, with the port asked for.
  const clsString shown = host.Length() > 0 && host.c_str()[0] != ':' ? host
                          : loopbackOnly_                             ? clsString("127.0.0.1")
                                                                      : clsString("*");
  const int bound = listening ? GetBoundPort() : 0;
  clsString line = clsString("# listening on ") + shown + ":" + (bound > 0 ? bound : port);
  // Port 443 is no promise of encryption: this connection has none.
  if (securePort_) line = line + " (not encrypted)";
  Say(line);
  return listening;
}

bool clsSocketServer::BindListen() {
  sockaddr_in address = address_;
  if (name_.Length() == 0 || name_.c_str()[0] == ':') {
    // No host: every address, or loopback alone when so set.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(loopbackOnly_ ? INADDR_LOOPBACK : INADDR_ANY);
  }
  const int h = handle_.load();
  int one = 1;
  // A restarted server must be able to take its port back while connections
  // of its previous run linger in TIME_WAIT.
  ::setsockopt(h, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (address.sin_family != AF_INET ||
      ::bind(h, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(h, 0x7FFFFFFE) != 0) {
    CloseAll();
    return false;
  }
  return true;
}

int clsSocketServer::GetBoundPort() const {
  sockaddr_in bound{};
  socklen_t size = sizeof bound;
  const int h = handle_.load();
  if (h == -1 || ::getsockname(h, reinterpret_cast<sockaddr*>(&bound), &size) != 0) return 0;
  return ntohs(bound.sin_port);
}

clsSocketClient* clsSocketServer::Accept() {
  qarnbase::clsLock hold(clientLock_);
  if (!hold.Held()) return nullptr;
  clsSocketClient* client = nullptr;
  try {
    if (!WaitReadable(false)) return nullptr;
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    const int h = ::accept4(handle_.load(), reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
    if (h == -1) {
      // Out of handles: the pending connection stays readable, and trying
      // again at once would spin. The accepting loop waits a moment.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) acceptStalled_ = true;
      return nullptr;
    }
    const int most = bounds_->maxClients.load();
    int held = 0;
    for (int i = 0; most > 0 && i < clients_.Count(); ++i)
      if (clsSocketClient* c = clients_.GetItem(i); c && !Leaving(c)) ++held;
    const bool full = most > 0 && held >= most;
    if (full || !Admit(peer)) {
      // Over a limit: the peer is told why, where the protocol can say it,
      // and sees its connection closed at once.
      TurnAway(h, peer, full ? kServerFull : kNotAdmitted);
      return nullptr;
    }
    client = CreateClient(h);
    if (!client) {
      ::close(h);
      return nullptr;
    }
    changed_ = true;
    client->SetPeerAddress(peer);
    const clsString text = client->GetPeerText();
    Say(clsString("client ") + text);
    clients_.Add(text, client);
    clsSocketFilterContext* context = filterContext_ ? filterContext_ : &DefaultFilterContext;
    if (context->Attach(client, 1)) {
      client->StartWorker();
    } else {
      client->SetFilter(nullptr);
      Say(clsString("can't set filter on socket ") + text);
    }
  } catch (const std::exception&) {
    Say("!");
  }
  return client;
}

bool clsSocketServer::CloseAll() {
  qarnbase::clsLock hold(clientLock_);
  if (!hold.Held()) return false;
  for (int i = 0; i < clients_.Count(); ++i) {
    if (clsSocketClient* client = clients_.GetItem(i)) {
      client->Terminate();
      client->Join();
    }
  }
  {
    qarnbase::clsLock log(logLock_);
    logFile_.Close();
  }
  clients_.Clear(true);
  changed_ = true;
  return clsSocket::Close();
}

void clsSocketServer::RemoveClient(const clsString& peer) {
  qarnbase::clsLock hold(clientLock_);
  if (!hold.Held()) return;
  const int index = clients_.FindIndex(qarnbase::clsVariantString(peer));
  if (index < 0) return;
  clients_.RemoveAt(index, /*shift=*/true, /*detach=*/false, /*fillFromEnd=*/false);
  changed_ = true;
}

int clsSocketServer::GetClientCount() {
  qarnbase::clsLock hold(clientLock_);
  return hold.Held() ? clients_.Count() : 0;
}

clsSocket* clsSocketServer::GetClient(int index) { return clients_.GetItem(index); }

clsSocketClient* clsSocketServer::FindClient(const clsString& peer) {
  return clients_.Find(qarnbase::clsVariantString(peer));
}

bool clsSocketServer::TakeChanged() {
  qarnbase::clsLock hold(clientLock_);
  if (!hold.Held()) return false;
  const bool changed = changed_;
  changed_ = false;
  return changed;
}

int clsSocketServer::GetClientsList(qarnbase::clsStrings& list) {
  qarnbase::clsLock hold(clientLock_);
  if (!hold.Held()) return 0;
  list.Clear(true);
  for (int i = 0; i < clients_.Count(); ++i) {
    clsSocketClient* client = clients_.GetItem(i);
    if (client && client->IsConnected()) list.Add(client->GetPeerText() + "+" + client->clsSocket::GetName());
  }
  return list.Count();
}

bool clsSocketServer::ReapClosedClients() {
  qarnbase::clsLock hold(clientLock_);
  if (!hold.Held()) return true;
  // Backwards: OnClientClosed may remove the client it is told of.
  for (int i = clients_.Count() - 1; i >= 0; --i) {
    clsSocketClient* client = clients_.GetItem(i);
    if (client && !client->IsConnected()) OnClientClosed(client);
  }
  return true;
}

bool clsSocketServer::OnClientClosed(clsSocket*) { return false; }

bool clsSocketServer::Admit(const sockaddr_in&) { return true; }

void clsSocketServer::TurnAway(int handle, const sockaddr_in&, const char*) { ::close(handle); }

bool clsSocketServer::Leaving(clsSocketClient*) { return false; }

int clsSocketServer::SweepOverdue() { return -1; }

void clsSocketServer::Unserved(clsSocketClient*) {}

bool clsSocketServer::TakeAcceptStalled() { return acceptStalled_.exchange(false); }

}  // namespace qsockets
