// Test helpers for attacks on the servers from outside: raw connections
// from chosen loopback addresses, whole sends and reads, a server run in a
// child process of its own (so that its memory is its own), and the figures
// a well-behaved client gathers meanwhile.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace qsockets::test {

using Clock = std::chrono::steady_clock;

inline long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A blocking connection to port on loopback, from the address from when
// given, with 2 s send and receive time-outs; -1 when it cannot be made.
// receiveBuffer, when given, fixes the receive buffer (a peer that does not
// read then stops the server's writes after a few KB, not megabytes).
inline int RawConnect(int port, const char* from = nullptr, int receiveBuffer = 0) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Set first: a connect to a server whose queue is full gives up too.
  const timeval slice{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &slice, sizeof slice);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &slice, sizeof slice);
  if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  if (from) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

inline bool SendAll(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// Reads until text ends with tail; false on a closed or silent connection.
inline bool ReadUntil(int fd, const std::string& tail, std::string& text) {
  char buffer[4096];
  while (text.size() < tail.size() || text.compare(text.size() - tail.size(), tail.size(), tail) != 0) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    text.append(buffer, size_t(n));
  }
  return true;
}

// A child process running f until the parent closes the pipe; f gets the
// pipe's write end to report its port (and, at the end, its figures).
inline pid_t Child(const std::function<void(int write, int read)>& f, int& toChild, int& fromChild) {
  int down[2], up[2];
  if (::pipe(down) != 0 || ::pipe(up) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(down[1]);
    ::close(up[0]);
    f(up[1], down[0]);
    ::_exit(0);
  }
  ::close(down[0]);
  ::close(up[1]);
  toChild = down[1];
  fromChild = up[0];
  return pid;
}

// Whether the parent wrote to, or closed, the pipe whose read end is read.
inline bool ParentGone(int read) {
  pollfd p{read, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

// A well-behaved client's request times and the server's memory.
struct Figures {
  std::vector<long long> times;
  long maxRss = 0;
  long long Worst() const { return times.empty() ? -1 : *std::max_element(times.begin(), times.end()); }
  std::string Text() {
    std::sort(times.begin(), times.end());
    if (times.empty()) return "no requests";
    return "requests " + std::to_string(times.size()) + ", median " +
           std::to_string(times[times.size() / 2]) + " ms, worst " + std::to_string(times.back()) +
           " ms, server resident at most " + std::to_string(maxRss / 1024) + " MB";
  }
};

}  // namespace qsockets::test
