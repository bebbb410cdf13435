// A fuzzer's input as a connection delivers it: the bytes a peer sent, then
// its end.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace qarnfuzz {

// The reading end of a socket pair that holds size bytes of data and then
// ends, so that a short packet fails instead of waiting for more; -1 when
// no pair could be made. The caller closes it. data must fit the pair's
// buffer (the fuzzers take 64 KiB at most).
inline int InputStream(const uint8_t* data, size_t size) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return -1;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fds[1], data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fds[1]);
  return fds[0];
}

}  // namespace qarnfuzz
