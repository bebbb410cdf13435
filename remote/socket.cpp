// IPv4 stream sockets: handles, waits, whole-buffer reads and writes, packet hooks and the packet log.
#include "remote/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <string>

#include "platform/text/text.h"
#include "QarnBase/mutex.h"

namespace qsockets {

clsSocketEngine SocketEngine;
clsSocketFilterContext DefaultFilterContext;

// ----- clsSocketEngine -----

clsSocketEngine::~clsSocketEngine() { Cleanup(); }

bool clsSocketEngine::Startup() {
  started_ = true;
  return started_;
}

bool clsSocketEngine::Cleanup() {
  started_ = false;
  return true;
}

// ----- the plain filter -----

int clsSocketFilter::Read(int handle, char* buffer, int size) {
  for (;;) {
    ssize_t n = ::recv(handle, buffer, static_cast<size_t>(size), 0);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<int>(n);
  }
}

int clsSocketFilter::Write(int handle, const char* data, int length) {
  for (;;) {
    // MSG_NOSIGNAL: a peer that has gone must give an error, not kill the
    // process with SIGPIPE.
    ssize_t n = ::send(handle, data, static_cast<size_t>(length), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<int>(n);
  }
}

bool clsSocketFilterContext::Attach(clsSocket* socket, int /*mode*/) {
  if (!socket) return false;
  return socket->SetFilter(new clsSocketFilter(this));
}

namespace {

// The filter said "nothing now" rather than "broken".
bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

// Creates the file when missing with owner-only rights: the packet log holds
// what clients sent.
void CreatePrivateFile(const clsString& path) {
  const std::string os = qarntext::OsPath(std::string_view(path.c_str(), size_t(path.Length())));
  int fd = ::open(os.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

}  // namespace

// ----- clsSocket -----

clsSocket::clsSocket(clsSocket* owner, int handle)
    : receiveBuffer_(new char[kChunkSize]), ahead_(new char[kChunkSize]), handle_(handle), owner_(owner) {
  std::memset(&address_, 0, sizeof address_);
  PrepareHandle();
}

void clsSocket::PrepareHandle() {
  const int h = handle_.load();
  if (h == -1) return;
  const int flags = ::fcntl(h, F_GETFL, 0);
  blockingHandle_ = flags != -1 && (flags & O_NONBLOCK) == 0;
  // A blocking read or write ends after one slice at most, and a shutdown
  // (Interrupt) ends it at once: waits on a blocking handle need no poll.
  timeval slice{waitSliceMs_ / 1000, (waitSliceMs_ % 1000) * 1000};
  // A read waits no longer than a message may take, so a message's deadline
  // is kept without a poll before every read.
  const int readMs =
      packetDeadlineMs_ > 0 && packetDeadlineMs_ < waitSliceMs_ ? packetDeadlineMs_ : waitSliceMs_;
  timeval read{readMs / 1000, (readMs % 1000) * 1000};
  ::setsockopt(h, SOL_SOCKET, SO_RCVTIMEO, &read, sizeof read);
  ::setsockopt(h, SOL_SOCKET, SO_SNDTIMEO, &slice, sizeof slice);
}

void clsSocket::SetPacketDeadline(int milliseconds) {
  packetDeadlineMs_ = milliseconds > 0 ? milliseconds : 0;
  PrepareHandle();
}

void clsSocket::SetWaitSlice(int milliseconds) {
  waitSliceMs_ = milliseconds > 0 ? milliseconds : 1;
  PrepareHandle();
}

bool clsSocket::Lock() { return mutex_.Lock(); }
bool clsSocket::Unlock() { return mutex_.Unlock(); }

bool clsSocket::IsConnected() { return handle_.load() != -1 && (!owner_ || owner_->IsConnected()); }

void clsSocket::CloseHandle() {
  qarnbase::clsLock hold(handleLock_);
  const int h = handle_.exchange(-1);
  if (h == -1) return;
  // Another thread may have read the handle number a moment ago and be about
  // to send on it (a notification, a kick). Were the number closed now, the
  // next accept could reuse it and that send would reach a stranger. So the
  // connection is shut down at once (the peer sees it end) and the number is
  // only given back when the socket opens again or goes. That holds also
  // when the shutdown fails (a connection the peer already reset): the
  // number is just as open to reuse.
  ::shutdown(h, SHUT_RDWR);
  if (parkedHandle_ != -1) ::close(parkedHandle_);
  parkedHandle_ = h;
}

void clsSocket::ReleaseParked() {
  qarnbase::clsLock hold(handleLock_);
  if (parkedHandle_ != -1) ::close(parkedHandle_);
  parkedHandle_ = -1;
}

void clsSocket::Interrupt() {
  qarnbase::clsLock hold(handleLock_);
  int h = handle_.load();
  if (h == -1) return;
  ::shutdown(h, SHUT_RDWR);
  interrupted_ = true;
}

bool clsSocket::Close() {
  if (IsConnected()) CloseHandle();
  // A socket whose owner has closed is no longer "connected", but its own
  // handle must not leak.
  CloseHandle();
  qarnbase::clsLock hold(logLock_);
  return logFile_.Close();
}

bool clsSocket::OnPacket(clsTcpPacket*) { return false; }

bool clsSocket::OnPacketFrom(clsSocket*, clsTcpPacket* packet) { return OnPacket(packet); }

int clsSocket::PacketLimit() { return 0; }

long long clsSocket::DecodeLimit() { return 0; }

void clsSocket::OnPacketSent(clsSocket*, clsTcpPacket*) {}

void clsSocket::OnConnectionEnded(clsSocket*) {}

bool clsSocket::SetFilter(clsSocketFilter* filter) {
  if (filter != filter_) delete filter_;
  filter_ = filter;
  return true;
}

clsSocketFilter* clsSocket::GetFilter() { return filter_; }

bool clsSocket::Open(bool blocking, const clsString& logFile) {
  if (IsConnected()) return true;
  if (!SocketEngine.Startup()) return false;
  {
    qarnbase::clsLock hold(logLock_);
    logFile_.Close();
    if (logFile.Length() > 0) {
      CreatePrivateFile(logFile);
      logFile_.Open(logFile, "a+b");
    }
  }
  blocking_ = blocking;
  aheadStart_ = aheadEnd_ = 0;  // what a previous connection left unread
  CloseHandle();                // a handle left over from a closed owner
  ReleaseParked();
  int h = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (h == -1) return false;
  int one = 1;
  // Requests and replies are small and answered at once: waiting to merge
  // them with later bytes only adds latency.
  ::setsockopt(h, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  int flags = ::fcntl(h, F_GETFL, 0);
  if (flags != -1) ::fcntl(h, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK));
  interrupted_ = false;
  handle_ = h;
  PrepareHandle();
  return IsConnected();
}

void clsSocket::SetAddress(const clsString& host, int port) {
  name_ = port != 0 ? host + ":" + port : host;
  std::memset(&address_, 0, sizeof address_);
  address_.sin_port = htons(static_cast<uint16_t>(port));
  in_addr parsed{};
  if (host.Length() > 0 && ::inet_pton(AF_INET, host.c_str(), &parsed) == 1) {
    address_.sin_family = AF_INET;
    address_.sin_addr = parsed;
  }
}

bool clsSocket::Connect(const clsString& host, int port, bool blocking, const clsString& logFile,
                        clsSocketFilterContext* filterContext) {
  if (IsConnected()) return IsHealthy();
  if (!Open(blocking, logFile)) return false;
  SetAddress(host, port);
  // An address without family would not fail: connect with AF_UNSPEC only
  // dissolves an association and reports success.
  int rc = address_.sin_family != AF_INET
               ? -1
               : ::connect(handle_.load(), reinterpret_cast<const sockaddr*>(&address_), sizeof address_);
  if (rc != 0 && address_.sin_family == AF_INET && (errno == EINPROGRESS || errno == EINTR)) {
    // A non-blocking connect (or one interrupted by a signal) finishes in the
    // background: wait one slice for its outcome.
    int error = 0;
    socklen_t size = sizeof error;
    if (PollFor(POLLOUT, /*wait=*/true) > 0 &&
        ::getsockopt(handle_.load(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
      rc = 0;
  }
  if (rc != 0) {
    Close();
    return false;
  }
  if (filterContext)
    filterContext->Attach(this, 0);
  else if (!filter_)
    DefaultFilterContext.Attach(this, 0);
  return true;
}

int clsSocket::PollFor(short events, bool wait) {
  int h = handle_.load();
  if (h == -1) return -1;
  pollfd p{h, events, 0};
  for (;;) {
    int rc = ::poll(&p, 1, wait ? waitSliceMs_ : 0);
    if (rc < 0 && errno == EINTR) continue;
    return rc;
  }
}

int clsSocket::PollForMs(short events, int milliseconds) {
  int h = handle_.load();
  if (h == -1) return -1;
  pollfd p{h, events, 0};
  for (;;) {
    int rc = ::poll(&p, 1, milliseconds);
    if (rc < 0 && errno == EINTR) continue;
    return rc;
  }
}

bool clsSocket::WaitReadable(bool wait) {
  return IsConnected() && (Pending() > 0 || PollFor(POLLIN, wait) > 0);
}

bool clsSocket::WaitReadableFor(int milliseconds) {
  return IsConnected() && (Pending() > 0 || PollForMs(POLLIN, milliseconds > 0 ? milliseconds : 0) > 0);
}

int clsSocket::TakeAhead(char* out, int n) {
  const int take = n < Pending() ? n : Pending();
  std::memcpy(out, ahead_ + aheadStart_, static_cast<size_t>(take));
  aheadStart_ += take;
  if (aheadStart_ == aheadEnd_) aheadStart_ = aheadEnd_ = 0;
  return take;
}

bool clsSocket::FillAhead(bool wait) {
  if (Pending() > 0) return true;
  if (!filter_ || !IsConnected()) return false;
  try {
    if (!(wait && blockingHandle_) && PollFor(POLLIN, wait) <= 0) return false;
    const int n = filter_->Read(handle_.load(), ahead_, kChunkSize);
    if (n > 0) {
      aheadStart_ = 0;
      aheadEnd_ = n;
      return true;
    }
    if (n == 0) return true;  // the peer closed: the next read sees it
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return false;
    Close();
  } catch (const std::exception&) {
  }
  return false;
}

bool clsSocket::WaitWritable(bool wait) { return IsConnected() && PollFor(POLLOUT, wait) > 0; }

bool clsSocket::IsHealthy() {
  int h = handle_.load();
  if (!IsConnected() || h == -1) return false;
  pollfd p{h, POLLPRI, 0};
  int rc = ::poll(&p, 1, 0);
  if (rc == 0) return true;
  // Only urgent data or an error count; a readable end of stream is for the
  // next read to find.
  return rc > 0 && (p.revents & (POLLPRI | POLLERR | POLLNVAL)) == 0;
}

bool clsSocket::ReadAll(void* buffer, int length, bool wait, bool midMessage) {
  if (length <= 0) return length == 0;
  if (!filter_) return false;
  using Clock = std::chrono::steady_clock;
  char* out = static_cast<char*>(buffer);
  int got = 0;
  // A message begins with this read unless it continues one; a deadline
  // runs from the message's first byte.
  if (!midMessage) messageOpen_ = false;
  missedDeadline_ = false;
  auto open = [&] {
    if (messageOpen_) return;
    messageOpen_ = true;
    messageEnd_ = Clock::now() + std::chrono::milliseconds(packetDeadlineMs_);
  };
  if (midMessage) open();
  try {
    while (got < length && IsConnected()) {
      if (Pending() > 0) {
        if (got == 0) open();
        got += TakeAhead(out + got, length - got);
        continue;
      }
      const bool inMessage = midMessage || got > 0;
      const bool deadline = inMessage && packetDeadlineMs_ > 0;
      long long left = 0;
      if (deadline) {
        left = std::chrono::duration_cast<std::chrono::milliseconds>(messageEnd_ - Clock::now()).count();
        if (left <= 0) {
          missedDeadline_ = true;
          return Stalled();
        }
      }
      if (!(wait && blockingHandle_)) {
        // Each wait is cut to what is left of the message's time.
        const bool cut = deadline && left < waitSliceMs_;
        if (PollForMs(POLLIN, wait ? static_cast<int>(cut ? left : waitSliceMs_) : 0) <= 0) {
          if (!wait) return false;
          if (!inMessage) continue;
          missedDeadline_ = cut;
          return Stalled();
        }
      }
      // On a blocking handle the read itself waits, at most one slice or the
      // message's time (the handle's receive time-out is the shorter), so
      // no poll is needed before it.
      // A short remainder is read into the read-ahead, which takes whatever
      // has arrived beyond it too; a long one straight into place.
      const bool ahead = length - got < kChunkSize;
      int n = ahead ? filter_->Read(handle_.load(), ahead_, kChunkSize)
                    : filter_->Read(handle_.load(), out + got, length - got);
      if (n > 0) {
        if (ahead) {
          aheadStart_ = 0;
          aheadEnd_ = n;
          continue;
        }
        if (got == 0) open();
        got += n;
        continue;
      }
      if (n == 0) break;  // the peer closed its side
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // A blocking read that saw nothing for its time-out.
        if (wait && blockingHandle_ && inMessage) {
          missedDeadline_ = deadline && Clock::now() >= messageEnd_;
          return Stalled();
        }
        continue;
      }
      if (errno == EINTR) continue;
      Close();
      return false;
    }
  } catch (const std::exception&) {
    try {
      Close();
    } catch (const std::exception&) {
    }
    return false;
  }
  return got == length;
}

bool clsSocket::Stalled() {
  // The peer began a message and stopped sending: give up rather than hold
  // a thread (and the framing) for ever.
  Close();
  return false;
}

const char* clsSocket::ReadChunk(int& count, bool wait) {
  count = 0;
  if (Pending() > 0) {
    count = TakeAhead(receiveBuffer_, kChunkSize);
    return receiveBuffer_;
  }
  try {
    if (filter_ && WaitReadable(wait)) {
      int n = filter_->Read(handle_.load(), receiveBuffer_, kChunkSize);
      count = n > 0 ? n : 0;
    }
  } catch (const std::exception&) {
    count = 0;
  }
  return receiveBuffer_;
}

clsString clsSocket::ReadString(bool wait) {
  int count = 0;
  const char* bytes = ReadChunk(count, wait);
  clsString text;
  if (count > 0) text.SetBytes(bytes, count);
  return text;
}

bool clsSocket::WritingSlowerThan(int bytesPerSecond, int graceMs) const {
  const long long start = writeStart_.load();
  if (start == 0 || bytesPerSecond <= 0) return false;
  const long long elapsedMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now().time_since_epoch() - std::chrono::steady_clock::duration(start))
          .count();
  return elapsedMs >= graceMs &&
         writeSent_.load() * 1000 < static_cast<long long>(bytesPerSecond) * elapsedMs;
}

bool clsSocket::WriteAll(const void* data, int length, bool wait) {
  if (!filter_) return true;
  using Clock = std::chrono::steady_clock;
  const char* in = static_cast<const char*>(data);
  int sent = 0;
  const bool writeWaits = wait && blockingHandle_;
  // The write is watched from its start: others may ask how fast it goes.
  struct clsUnderWay {
    clsSocket& s;
    explicit clsUnderWay(clsSocket& socket) : s(socket) {
      s.writeSent_ = 0;
      s.writeStart_ = Clock::now().time_since_epoch().count() | 1;
    }
    ~clsUnderWay() { s.writeStart_ = 0; }
  } underWay{*this};
  // The minimum rate is judged over each slice: what the slice moved.
  auto sliceStart = Clock::now();
  long long sliceSent = 0;
  const int minRate = sendMinRate_.load();
  try {
    while (sent < length) {
      if (!IsConnected()) return false;
      // Closed, or the peer takes nothing (now, or for a whole slice).
      if (!writeWaits && !WaitWritable(wait)) return false;
      int piece = length - sent < kWritePiece ? length - sent : kWritePiece;
      int n = filter_->Write(handle_.load(), in + sent, piece);
      if (n > 0) {
        sent += n;
        sliceSent += n;
        writeSent_ = sent;
        if (minRate > 0 && sent < length) {
          const auto now = Clock::now();
          const long long ms =
              std::chrono::duration_cast<std::chrono::milliseconds>(now - sliceStart).count();
          if (ms >= waitSliceMs_) {
            if (sliceSent * 1000 < static_cast<long long>(minRate) * ms) return false;
            sliceStart = now;
            sliceSent = 0;
          }
        }
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && writeWaits && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;  // a whole slice
      if (n < 0 && !WouldBlock()) return false;
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

clsString clsSocket::GetPeerText() const {
  char text[INET_ADDRSTRLEN] = "0.0.0.0";
  ::inet_ntop(AF_INET, &address_.sin_addr, text, sizeof text);
  return clsString(text) + ":" + static_cast<int>(ntohs(address_.sin_port));
}

}  // namespace qsockets
