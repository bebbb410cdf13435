// The owner lock of a file the system keeps open for writing: an exclusive
// flock, taken without waiting, held by a descriptor until it is closed. The
// system drops it when its process dies, so a lock never outlives its
// owner. A second process that asks is told who holds it.
//
// Paths are OS paths (UTF-8, '/'). Thread-safe: no state of its own.
#pragma once

#include <string>

namespace qarntext {

// Takes the owner lock of the file at path. The descriptor that holds it
// (close it to release the lock), or -1 with errno set: EWOULDBLOCK when
// another open file holds it (holder, when given, then names that program,
// see LockHolder), ENOENT when there is no file, else the system's reason.
// A lock taken is on the very file path names now: a file renamed over
// path meanwhile is locked again.
int TakeOwnerLock(const std::string& path, std::string* holder = nullptr);

// Who holds a lock on the file open as fd, as "name (process N)"; "another
// program" when the system does not say.
std::string LockHolder(int fd);

}  // namespace qarntext
