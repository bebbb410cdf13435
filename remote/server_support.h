// What the files of the archive server share beside its header: whether a
// connection has ended, and the session the archive had before a request.
#pragma once

#include <poll.h>

#include <cerrno>

#include "QarnOrvante/archive/component/orvante_archive.h"
#include "remote/socket.h"

namespace qsockets::serving {

// Whether the connection has ended (its peer closed it, or the server shut
// it down to stop its thread).
inline bool Ended(clsSocket& connection, int waitMs) {
  const int handle = connection.GetHandle();
  if (handle == -1) return true;
  pollfd p{handle, POLLRDHUP, 0};
  int ready;
  do {
    ready = ::poll(&p, 1, waitMs);
  } while (ready < 0 && errno == EINTR);
  return ready != 0;
}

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

}  // namespace qsockets::serving
