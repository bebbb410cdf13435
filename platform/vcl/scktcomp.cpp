// The event-driven sockets and the poll reactor that raises their events.
#include "platform/vcl/scktcomp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/vcl/event_loop.h"
#include "platform/vcl/system.h"

namespace vcl {

// The sockets of the process that are open, and the loop timer that runs
// their events while an application loop runs.
struct SocketReactor {
  // Raw pointers that own nothing: each component takes itself out in its destructor, so nothing
  // listed here outlives its object.
  std::vector<TServerSocket*> servers;
  std::vector<TClientSocket*> clients;
  // 0 stands for no timer, so Watch relies on AddTimer giving a non-zero id.
  int timer = 0;

  // Never destroyed: sockets owned by forms leave it when the forms are
  // deleted at exit.
  static SocketReactor& Get() {
    static auto* reactor = new SocketReactor;
    return *reactor;
  }
  // Compares addresses only and does not look inside s, so it can be asked about a server that a
  // handler may just have deleted.
  bool Has(TServerSocket* s) const { return std::find(servers.begin(), servers.end(), s) != servers.end(); }
  bool Has(TClientSocket* c) const { return std::find(clients.begin(), clients.end(), c) != clients.end(); }
  void Add(TServerSocket* s) {
    if (!Has(s)) servers.push_back(s);
    Watch();
  }
  void Add(TClientSocket* c) {
    // A client whose peer went away stays listed, as Run closes its socket without calling Remove.
    // Opening it again would list it twice without this check.
    if (!Has(c)) clients.push_back(c);
    Watch();
  }
  // Removing a socket that is not listed does nothing, which the destructor relies on after an
  // earlier Close.
  void Remove(TServerSocket* s) {
    servers.erase(std::remove(servers.begin(), servers.end(), s), servers.end());
    Watch();
  }
  void Remove(TClientSocket* c) {
    clients.erase(std::remove(clients.begin(), clients.end(), c), clients.end());
    Watch();
  }
  // A loop timer while any socket is open: the events then run inside the
  // application's loop with no call of the program's own.
  void Watch() {
    // Called after every change of the lists, so the timer starts with the first entry and stops
    // with the last. The zero time-out in the callback keeps the application's loop from being
    // held up by the poll.
    const bool any = !servers.empty() || !clients.empty();
    if (any && !timer) {
      timer = loop::AddTimer(5, [] { ProcessSocketEvents(0); });
    } else if (!any && timer) {
      loop::RemoveTimer(timer);
      timer = 0;
    }
  }

  int Run(int timeoutMs);
  // Disconnect events for the connections that closed, then they go.
  int Reap();
};

namespace {

// Also turns off the batching of small writes (TCP_NODELAY), so a short answer is not held back to
// be joined with later bytes.
void SetNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags != -1) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// A dotted address, or "localhost"; false for anything else (no name
// lookup is made).
bool ParseAddress(const AnsiString& text, in_addr& out) {
  // An empty text also means loopback. The result is in network byte order, as bind and connect
  // want it.
  if (text.IsEmpty() || text == "localhost") {
    out.s_addr = htonl(INADDR_LOOPBACK);
    return true;
  }
  return ::inet_pton(AF_INET, text.c_str(), &out) == 1;
}

}  // namespace

// ----- one connection -----

TCustomWinSocket::TCustomWinSocket() = default;

TCustomWinSocket::~TCustomWinSocket() {
  if (handle_ != -1) ::close(handle_);
}

AnsiString TCustomWinSocket::RemoteAddress() const {
  if (!Connected()) return AnsiString();
  char text[INET_ADDRSTRLEN] = "";
  ::inet_ntop(AF_INET, &peer_.sin_addr, text, sizeof text);
  return AnsiString(text);
}

int TCustomWinSocket::RemotePort() const { return Connected() ? ntohs(peer_.sin_port) : 0; }

// A client's own connection has no clock_, and a server's may hold an empty function; both cases
// fall back to the steady clock.
std::chrono::steady_clock::time_point TCustomWinSocket::Now() const {
  return clock_ && *clock_ ? (*clock_)() : std::chrono::steady_clock::now();
}

// The gate both SendBuf overloads pass before they touch the queue. A negative count is refused
// first, since the cast to size_t below would turn it into a huge number.
bool TCustomWinSocket::MayQueue(int count) {
  if (!Connected() || count < 0) return false;
  // With a limit of 100 and 80 bytes waiting, 30 more make 110 and close the connection, while 20
  // more just fit. With nothing waiting even 500 pass, so an answer larger than the limit can
  // still be sent.
  if (sendLimit_ > 0 && Queued() > 0 && Queued() + static_cast<size_t>(count) > sendLimit_) {
    // The peer does not take what it is sent: it goes, and its queue too.
    Close();
    return false;
  }
  // The progress clock starts anew when the queue begins to fill. Otherwise a connection idle for
  // an hour would count as stalled as soon as something waited in it.
  if (Queued() == 0) {
    lastSent_ = Now();
    sentSinceProgress_ = 0;
  }
  return true;
}

void TCustomWinSocket::Sent(size_t bytes) {
  sentSinceProgress_ += bytes;
  // At 1000 bytes a second and a time-out of 5000 ms, 5000 bytes must leave before lastSent_ moves
  // on; 4999 leave it where it was. With a rate of 0, due is 0 and any byte sent is progress.
  const long long due = static_cast<long long>(sendMinRate_) * sendStallMs_ / 1000;
  if (static_cast<long long>(sentSinceProgress_) < due) return;
  lastSent_ = Now();
  sentSinceProgress_ = 0;
}

bool TCustomWinSocket::SendingSlowerThan(int bytesPerSecond, int graceMs) const {
  if (Queued() == 0 || bytesPerSecond <= 0) return false;
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Now() - lastSent_).count();
  // Both sides are multiplied out, so no fraction is lost to integer division. 2000 bytes in 4000
  // ms against 1000 a second gives 2,000,000 < 4,000,000, which is slower; 4000 bytes in that time
  // is not.
  return ms >= graceMs &&
         static_cast<long long>(sentSinceProgress_) * 1000 < static_cast<long long>(bytesPerSecond) * ms;
}

int TCustomWinSocket::SendBuf(const void* buffer, int count) {
  if (!MayQueue(count)) return -1;
  const char* bytes = static_cast<const char*>(buffer);
  size_t rest = static_cast<size_t>(count);
  // Bytes may go straight to the socket only while nothing waits, or they would overtake what was
  // queued before them.
  if (out_.empty()) {
    // Nothing waits: what the peer takes now is never copied.
    const size_t sent = SendNow(bytes, rest);
    bytes += sent;
    rest -= sent;
  }
  if (rest > 0 && handle_ != -1) {
    // A buffer taken over has a fixed size and cannot grow, so copied bytes behind it need a piece
    // of their own. Behind a copied piece they are appended, which keeps many small sends in one
    // piece.
    if (out_.empty() || out_.back().owned) out_.emplace_back();
    out_.back().copied.append(bytes, rest);
    queued_ += rest;
  }
  // Counts what was accepted, not what has left: part of it may still wait in the queue.
  return count;
}

// The buffer belongs to this call from the start, so it is freed too when the send is refused or
// count is 0.
int TCustomWinSocket::SendBuf(std::unique_ptr<char[]> buffer, int count) {
  if (!MayQueue(count)) return -1;
  if (count > 0) {
    clsPiece piece;
    piece.owned = std::move(buffer);
    piece.size = static_cast<size_t>(count);
    // Queued first and then flushed, so it goes out behind whatever waits already, and Flush does
    // the counting for both cases.
    out_.push_back(std::move(piece));
    queued_ += static_cast<size_t>(count);
    Flush();
  }
  return count;
}

// Leaves out_, outStart_ and queued_ to the caller, except when a failure makes it call Close,
// which resets all three. Callers therefore look at handle_ before they go on.
size_t TCustomWinSocket::SendNow(const char* bytes, size_t count) {
  size_t done = 0;
  while (done < count && handle_ != -1) {
    // MSG_NOSIGNAL turns a write to a connection the peer has closed into an error; without it
    // SIGPIPE would by default end the process.
    const ssize_t n = ::send(handle_, bytes + done, count - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
      Sent(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;  // the rest when writable
    Close();
  }
  return done;
}

void TCustomWinSocket::Flush() {
  while (!out_.empty() && handle_ != -1) {
    clsPiece& front = out_.front();
    const size_t size = front.Size();
    const size_t sent = SendNow(front.Data() + outStart_, size - outStart_);
    // After Close, front refers to a piece that is gone and queued_ is 0 already, so the lines
    // below must not run.
    if (handle_ == -1) return;  // closed: the queue went with it
    outStart_ += sent;
    queued_ -= sent;
    if (outStart_ < size) {
      // A piece still appended to drops its sent bytes once they are the
      // larger part: draining it in many small sends stays linear.
      if (!front.owned && outStart_ > size / 2) {
        // Of 100 copied bytes with 60 sent, the 60 are erased and 40 stay; with 40 sent nothing
        // moves yet. An owned buffer is only stepped through by outStart_.
        front.copied.erase(0, outStart_);
        outStart_ = 0;
      }
      return;
    }
    // A piece sent whole goes, and its room with it.
    out_.pop_front();
    outStart_ = 0;
  }
}

// Asks without waiting and reads nothing. Only POLLRDHUP has to be requested, as poll reports the
// other three unasked.
bool TCustomWinSocket::PeerClosed() const {
  if (handle_ == -1) return true;
  pollfd p{handle_, POLLRDHUP, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void TCustomWinSocket::SetDeadline(int milliseconds) {
  // Zero or a negative time gives a deadline of now, which is due at once. It is taken from Now(),
  // the same clock Run compares it with for a server's connections.
  deadline_ = Now() + std::chrono::milliseconds(milliseconds > 0 ? milliseconds : 0);
}

// 0 means nothing to read, a closed handle or a failed query alike, so by itself it does not tell
// that the peer has gone.
int TCustomWinSocket::ReceiveLength() const {
  int n = 0;
  if (handle_ == -1 || ::ioctl(handle_, FIONREAD, &n) != 0) return 0;
  return n;
}

int TCustomWinSocket::ReceiveBuf(void* buffer, int count) {
  if (handle_ == -1 || count <= 0) return 0;
  for (;;) {
    // End of stream and errors come back as 0 as well. MSG_DONTWAIT keeps the call from waiting
    // whatever the mode of the handle.
    const ssize_t n = ::recv(handle_, buffer, static_cast<size_t>(count), MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 ? static_cast<int>(n) : 0;
  }
}

AnsiString TCustomWinSocket::ReceiveText() {
  const int length = ReceiveLength();
  if (length <= 0) return AnsiString();
  std::string text(static_cast<size_t>(length), '\0');
  const int n = ReceiveBuf(text.data(), length);
  return AnsiString(text.data(), n > 0 ? n : 0);
}

// Raises no event itself and may be called again. A server's connection object stays in
// connections_ until Reap takes it out, so pointers to it held further up the call stack stay
// valid until then.
void TCustomWinSocket::Close() {
  if (handle_ != -1) ::close(handle_);
  handle_ = -1;
  connected_ = connecting_ = false;
  out_.clear();
  outStart_ = queued_ = 0;
  deadline_ = {};
}

// ----- the listening side -----

TServerSocket::TServerSocket(TComponent* owner) : TComponent(owner) {}

TServerSocket::~TServerSocket() {
  // Leaves the reactor first, so no later round meets a deleted server. The connections then go
  // without disconnect events.
  SocketReactor::Get().Remove(this);
  if (listen_ != -1) ::close(listen_);
  connections_.clear();
}

void TServerSocket::SetActive(bool value) {
  if (value == Active()) return;
  if (!value) {
    ::close(listen_);
    listen_ = -1;
    for (auto& c : connections_) c->Close();
    // Must come before Remove: Reap visits only listed servers, so the disconnect events of the
    // connections just closed would be missed.
    SocketReactor::Get().Reap();
    SocketReactor::Get().Remove(this);
    return;
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port_));
  if (!ParseAddress(address_, a.sin_addr)) throw Exception("Invalid address " + address_);
  // Non-blocking, so that an accept does not hang when a pending connection vanishes between the
  // poll and the accept.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  int one = 1;
  // Lets a restarted server bind its port again while old connections on it are still winding down
  // in the system.
  if (fd != -1) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (fd == -1 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 64) != 0) {
    // Kept before close, which may overwrite errno.
    const int error = errno;
    if (fd != -1) ::close(fd);
    throw Exception(AnsiString("Cannot listen on port ") + IntToStr(port_) + ": " + std::strerror(error));
  }
  // Set only once every step has succeeded, so Active stays false after a throw and the call can
  // be repeated.
  listen_ = fd;
  SocketReactor::Get().Add(this);
}

int TServerSocket::BoundPort() const {
  sockaddr_in a{};
  socklen_t size = sizeof a;
  if (listen_ == -1 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &size) != 0) return 0;
  return ntohs(a.sin_port);
}

bool TServerSocket::Accepting() const {
  if (listen_ == -1 || std::chrono::steady_clock::now() < restUntil_) return false;
  if (maxConnections_ == 0) return true;
  int open = 0;
  // Closed connections that still await the reap do not count, so their places are free at once.
  for (auto& c : connections_) open += c->handle_ != -1 ? 1 : 0;
  return open < maxConnections_;
}

int TServerSocket::ActiveConnections() const {
  int n = 0;
  for (auto& c : connections_) n += c->Connected() ? 1 : 0;
  return n;
}

// The index runs over connected ones only, so it shifts when an earlier one closes. A negative or
// too large index gives null.
TCustomWinSocket* TServerSocket::Connections(int index) const {
  int n = 0;
  for (auto& c : connections_)
    if (c->Connected() && n++ == index) return c.get();
  return nullptr;
}

// ----- the connecting side -----

TClientSocket::TClientSocket(TComponent* owner) : TComponent(owner), socket_(new TCustomWinSocket()) {}

TClientSocket::~TClientSocket() { SocketReactor::Get().Remove(this); }

void TClientSocket::SetActive(bool value) {
  if (!value) {
    // Taken before Close clears the handle, so closing a client that is not open raises no event.
    const bool was = Active();
    socket_->Close();
    // Before the handler, which may open the client again: removing it afterwards would take the
    // new connection off the watch list.
    SocketReactor::Get().Remove(this);
    if (was && OnDisconnect) OnDisconnect(this, socket_.get());
    return;
  }
  if (Active()) return;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port_));
  if (!ParseAddress(host_, a.sin_addr)) throw Exception("Invalid host " + host_);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd == -1) throw Exception("Cannot make a socket");
  SetNonBlocking(fd);
  socket_->out_.clear();
  socket_->outStart_ = socket_->queued_ = 0;
  // Stored before connect, so that Close below releases the handle if connecting fails at once.
  socket_->handle_ = fd;
  socket_->peer_ = a;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    socket_->connected_ = true;
  } else if (errno == EINPROGRESS) {
    // The outcome comes later: Run waits for the handle to become writable and then asks for the
    // result.
    socket_->connecting_ = true;
  } else {
    const int error = errno;
    socket_->Close();
    throw Exception(AnsiString("Cannot connect to ") + host_ + ": " + std::strerror(error));
  }
  SocketReactor::Get().Add(this);
  // When connect succeeds at once, the handler runs inside this call, before SetActive returns to
  // its caller.
  if (socket_->connected_ && OnConnect) OnConnect(this, socket_.get());
}

// ----- the reactor -----

int SocketReactor::Reap() {
  int events = 0;
  for (size_t s = 0; s < servers.size(); ++s) {
    TServerSocket* server = servers[s];
    for (size_t i = 0; i < server->connections_.size();) {
      if (server->connections_[i]->handle_ != -1) {
        ++i;
        continue;
      }
      // Taken out of the list before the handler runs, so the server's counts no longer include it
      // while the pointer passed on stays valid. The object is deleted when gone leaves scope,
      // also on the early return. i stays put, as the next connection moves into its place.
      std::unique_ptr<TCustomWinSocket> gone = std::move(server->connections_[i]);
      server->connections_.erase(server->connections_.begin() + static_cast<long>(i));
      ++events;
      if (server->OnClientDisconnect) server->OnClientDisconnect(server, gone.get());
      if (!Has(server)) return events;  // the handler closed or destroyed the server
    }
  }
  return events;
}

// One round: expired connections are closed while the poll list is built, Reap reports them, poll
// waits, each ready socket gets its event, and a last Reap reports what closed meanwhile. The
// result counts events from all of these.
int SocketReactor::Run(int timeoutMs) {
  // What to watch: listening sockets, their connections, client sockets.
  struct Watched {
    TServerSocket* server;
    TClientSocket* client;
    TCustomWinSocket* socket;  // null: the server's listening socket
  };
  std::vector<pollfd> fds;
  std::vector<Watched> what;
  // The wait ends in time for the next connection deadline or the end of
  // an accept rest.
  using Clock = std::chrono::steady_clock;
  const auto steadyNow = Clock::now();
  int waitMs = timeoutMs;
  // Each server's times are on its own clock.
  auto until = [&](Clock::time_point when, Clock::time_point now) {
    // Rounded up, since a wait cut to 0 ms just before a deadline would make the caller spin. With
    // timeoutMs -1 and a deadline in 250.4 ms the wait is 251; another in 300 ms leaves it so.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(when - now).count();
    const int due = ms > 0 ? static_cast<int>(ms < 1000000 ? ms : 1000000) : 0;
    if (waitMs < 0 || due < waitMs) waitMs = due;
  };
  for (TServerSocket* server : servers) {
    if (server->Accepting()) {
      fds.push_back({server->listen_, POLLIN, 0});
      what.push_back({server, nullptr, nullptr});
    } else if (server->listen_ != -1 && server->restUntil_ > steadyNow) {
      until(server->restUntil_, steadyNow);
    }
    const auto now = server->Now();
    for (auto& c : server->connections_) {
      if (c->handle_ == -1) continue;
      if (c->deadline_ != Clock::time_point{}) {
        if (c->deadline_ <= now) {
          // Closed but not erased: erasing would upset the loop over connections_, and a handler
          // run here could change the lists being walked.
          c->Close();  // its disconnect event follows with the reap
          continue;
        }
        until(c->deadline_, now);
      }
      if (c->sendStallMs_ > 0 && c->Queued() > 0) {
        // If progress was last made at 10 s and the time-out is 5000 ms, the connection is closed
        // from 15 s on. Until then the wait is cut to end at that moment.
        const auto stalled = c->lastSent_ + std::chrono::milliseconds(c->sendStallMs_);
        if (stalled <= now) {
          c->Close();
          continue;
        }
        until(stalled, now);
      }
      // POLLOUT is asked for only while bytes wait: an idle socket is nearly always writable, and
      // the poll would return at once each time. fds and what grow together, since the same index
      // serves both below.
      fds.push_back({c->handle_, static_cast<short>(POLLIN | (c->Queued() == 0 ? 0 : POLLOUT)), 0});
      what.push_back({server, nullptr, c.get()});
    }
  }
  for (TClientSocket* client : clients) {
    TCustomWinSocket* c = client->socket_.get();
    if (c->handle_ == -1) continue;
    const short events =
        c->connecting_ ? POLLOUT : static_cast<short>(POLLIN | (c->Queued() == 0 ? 0 : POLLOUT));
    fds.push_back({c->handle_, events, 0});
    what.push_back({nullptr, client, c});
  }
  // Its handlers may close sockets already in fds, which is why alive is asked again after the
  // poll.
  int events = Reap();
  if (fds.empty()) {
    // Nothing to watch, but a rest may end within the wait.
    if (events == 0 && waitMs > 0) ::poll(nullptr, 0, waitMs);
    return events;
  }
  int ready;
  do {
    // If the reap has run events already, the poll only looks and does not wait, so the caller
    // gets its result promptly.
    ready = ::poll(fds.data(), fds.size(), events > 0 ? 0 : waitMs);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return events;

  // A handler may close or destroy any socket: each is looked up again
  // before its event runs.
  auto alive = [&](const Watched& w) {
    if (w.server) {
      // The order matters: the server is looked up by address, then the connection among its own,
      // and only then is the socket read, as either may have been deleted.
      if (!Has(w.server)) return false;
      if (!w.socket) return w.server->listen_ != -1;
      for (auto& c : w.server->connections_)
        if (c.get() == w.socket) return w.socket->handle_ != -1;
      return false;
    }
    return Has(w.client) && w.socket->handle_ != -1;
  };
  for (size_t i = 0; i < fds.size(); ++i) {
    const short revents = fds[i].revents;
    if (!revents || !alive(what[i])) continue;
    const Watched& w = what[i];
    if (w.server && !w.socket) {
      // A new connection.
      sockaddr_in peer{};
      socklen_t size = sizeof peer;
      // One connection per server and round; others pending make the next poll ready again.
      // Accepting is thus asked before each one: with a limit of 2, one open and three pending,
      // one is taken and the other two wait.
      const int fd = ::accept4(w.server->listen_, reinterpret_cast<sockaddr*>(&peer), &size,
                               SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd == -1) {
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
          w.server->restUntil_ = Clock::now() + std::chrono::milliseconds(TServerSocket::kAcceptRestMs);
        continue;
      }
      SetNonBlocking(fd);
      if (w.server->unsentLimit_ > 0)
        ::setsockopt(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &w.server->unsentLimit_,
                     sizeof w.server->unsentLimit_);
      // The constructor is protected and open to this struct as a friend, which std::make_unique
      // is not.
      auto connection = std::unique_ptr<TCustomWinSocket>(new TCustomWinSocket());
      connection->handle_ = fd;
      connection->connected_ = true;
      connection->peer_ = peer;
      // The limits are copied, so changing them on the server later leaves this connection as it
      // is. The clock is shared instead, so SetClock reaches it.
      connection->sendLimit_ = w.server->sendQueueLimit_;
      connection->sendStallMs_ = w.server->sendStallMs_;
      connection->sendMinRate_ = w.server->sendMinRate_;
      connection->clock_ = w.server->clock_;
      TCustomWinSocket* made = connection.get();
      // Listed before the event, so the handler finds the connection among the server's own. made
      // stays valid because the move hands over the pointer, not the object.
      w.server->connections_.push_back(std::move(connection));
      ++events;
      if (w.server->OnClientConnect) w.server->OnClientConnect(w.server, made);
      continue;
    }
    TCustomWinSocket* c = w.socket;
    // Writable while connecting means the attempt has ended; SO_ERROR tells how, with 0 for
    // success. A failed attempt raises OnDisconnect without an OnConnect before it.
    if (c->connecting_) {
      int error = 0;
      socklen_t size = sizeof error;
      ::getsockopt(c->handle_, SOL_SOCKET, SO_ERROR, &error, &size);
      c->connecting_ = false;
      ++events;
      if (error != 0) {
        // Closed before the handler, so the handler may start a new attempt on the same client.
        c->Close();
        if (w.client->OnDisconnect) w.client->OnDisconnect(w.client, c);
        continue;
      }
      c->connected_ = true;
      if (w.client->OnConnect) w.client->OnConnect(w.client, c);
      continue;
    }
    if ((revents & POLLOUT) && c->Queued() > 0) {
      c->Flush();
      // Queued() is also 0 after a failed send has closed the connection, so alive tells an
      // emptied queue from a dropped one. A SendBuf that sends everything at once does not raise
      // this event.
      if (w.server && c->Queued() == 0 && alive(w) && w.server->OnClientWrite) {
        ++events;
        w.server->OnClientWrite(w.server, c);
      }
    }
    if (!alive(w)) continue;
    if (revents & (POLLIN | POLLHUP | POLLERR)) {
      ++events;
      // What arrived before the peer went is handed over first, even when the poll reports a
      // hang-up.
      if (c->ReceiveLength() > 0) {
        if (w.server && w.server->OnClientRead) w.server->OnClientRead(w.server, c);
        if (w.client && w.client->OnRead) w.client->OnRead(w.client, c);
        continue;
      }
      // Readable with nothing to read: the peer has gone. Unless a handler
      // earlier in this round read what had come (a server serving a
      // waiting login before it admits a newcomer): then nothing is there
      // yet, and the connection stays.
      char byte;
      const ssize_t peeked = ::recv(c->handle_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
      if (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !(revents & (POLLHUP | POLLERR)))
        continue;
      c->Close();
      // Raised here because Reap does not visit clients; a server's connection gets its event from
      // the reap below.
      if (w.client && w.client->OnDisconnect) w.client->OnDisconnect(w.client, c);
    }
  }
  // Connections closed by the handlers of this round get their disconnect events before the call
  // returns.
  return events + Reap();
}

int ProcessSocketEvents(int timeoutMs) { return SocketReactor::Get().Run(timeoutMs); }

}  // namespace vcl
