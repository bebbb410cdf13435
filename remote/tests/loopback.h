// Test helpers: a listening socket on an ephemeral loopback port, and a
// connected pair of clsSockets over it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <stdexcept>
#include <string>

#include "remote/socket.h"

namespace qsockets::test {

// A plain listening socket on 127.0.0.1 and a port the system chose.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 64) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
      throw std::runtime_error("cannot listen on loopback");
    port_ = ntohs(a.sin_port);
  }
  ~Listener() { ::close(fd_); }
  int Port() const { return port_; }
  // The next connection's handle (blocks); -1 on failure.
  int Accept() { return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Two connected sockets over loopback: client connected with clsSocket::Connect,
// server made from the accepted handle with the plain filter.
struct Pair {
  Listener listener;
  clsSocket client{/*owner=*/nullptr, -1};
  std::unique_ptr<clsSocket> server;

  explicit Pair(clsSocket* owner = nullptr) {
    if (!client.Connect("127.0.0.1", listener.Port(), /*blocking=*/true, "", /*filterContext=*/nullptr))
      throw std::runtime_error("cannot connect");
    server = std::make_unique<clsSocket>(owner, listener.Accept());
    DefaultFilterContext.Attach(server.get(), 1);
  }
};

// Writes raw bytes on a handle, all of them.
inline void RawWrite(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) throw std::runtime_error("raw write failed");
    done += size_t(n);
  }
}

// Reads exactly n raw bytes from a handle ("" when the peer closes first).
inline std::string RawRead(int fd, size_t n) {
  std::string out(n, '\0');
  size_t done = 0;
  while (done < n) {
    ssize_t got = ::recv(fd, out.data() + done, n - done, 0);
    if (got <= 0) return "";
    done += size_t(got);
  }
  return out;
}

// A raw connection to port from the loopback address from (127.0.0.x:
// another peer address on the same machine); -1 when it cannot be made.
// Without wait, it returns before the server accepts (the handle is then
// non-blocking).
inline int ConnectFrom(const char* from, int port, bool wait = true) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (wait ? 0 : SOCK_NONBLOCK), 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, from, &local.sin_addr);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  server.sin_port = htons(uint16_t(port));
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      (::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0 &&
       (wait || errno != EINPROGRESS))) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

// Bytes from a hex text; spaces are ignored ("01 0700" -> 3 bytes).
inline std::string Hex(const std::string& text) {
  std::string out;
  int high = -1;
  for (char c : text) {
    if (c == ' ') continue;
    int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : c - 'A' + 10;
    if (high < 0) {
      high = v;
    } else {
      out += char(high * 16 + v);
      high = -1;
    }
  }
  return out;
}

}  // namespace qsockets::test
