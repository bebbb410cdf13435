// The owner lock of a file the system keeps open for writing: an exclusive
// flock, taken without waiting, held by a descriptor until it is closed. The
// system drops it when its process dies, so a lock never outlives its
// owner. A second process that asks is told who holds it.
//
// Paths are OS paths (UTF-8, '/'). Thread-safe: no state of its own.
#pragma once

#include <cstdio>
#include <string>

namespace qarntext {

// The one way a file shared by name is taken: opens path (open(2)'s flags
// and mode; O_CLOEXEC is added), takes its exclusive flock without waiting,
// then checks that the file locked is still the one at path and still
// linked (device and inode equal, link count above 0). Without the check a
// file renamed over path, or removed, between the open and the lock would
// be held while the name shows another file, one its owner may be writing.
// With O_NOFOLLOW the name itself is compared (lstat), not what it points
// to. Only a plain file is locked: anything else is refused with EINVAL. The lock goes through
// FileCalls().Lock, so a test can run another process's step between the open and the lock. The descriptor,
// or -1 with errno: EWOULDBLOCK when another open file holds the lock (holder, when given, then names that
// program, see LockHolder), ESTALE when the name changed between the open and the lock (the caller may look
// again), else the open's reason (ENOENT, EEXIST with O_EXCL...).
int OpenLocked(const std::string& path, int flags, unsigned mode = 0, std::string* holder = nullptr);

// Takes the owner lock of the file at path, which is the file itself (its
// links followed first with LinkTarget): a link at path is refused (ELOOP). The descriptor that holds it
// (close it to release the lock), or -1 with errno set: EWOULDBLOCK when
// another open file holds it (holder, when given, then names that program,
// see LockHolder), ENOENT when there is no file, else the system's reason.
// A lock taken is on the very file path names now: a file renamed over
// path meanwhile is locked again.
int TakeOwnerLock(const std::string& path, std::string* holder = nullptr);

// Opens a file the system keeps beside a person's file (a claim, a ledger)
// without following a link and without waiting (a pipe or a device there
// would block the open): open(2)'s flags and mode, then O_NOFOLLOW,
// O_NONBLOCK and O_CLOEXEC. The descriptor, or -1 with errno: ELOOP for a
// link, EINVAL for anything but a plain file, else the open's reason.
int OpenBeside(const std::string& path, int flags, unsigned mode = 0);

// The one way a person's file is opened for reading: links are followed
// as the person meant, but the open never waits (O_NONBLOCK, cleared once
// the file is known to be a plain one), so a FIFO or a device at the name
// holds neither the open nor the reads. The descriptor (O_CLOEXEC), or -1
// with errno: EISDIR for a folder, EINVAL for anything else that is not a
// plain file (NotAFileReason says what it is), else the open's reason.
int OpenToRead(const std::string& path);
// OpenToRead as a stream for binary reading; null with errno as OpenToRead.
FILE* OpenStreamToRead(const std::string& path);
// Why a name cannot be read as a file, in words: "it is a FIFO, not a
// file" (a character device, a block device, a socket); empty when the
// name is a plain file, a folder or nothing.
std::string NotAFileReason(const std::string& path);
// The reason a read of path failed with error: NotAFileReason where that
// says something, else the system's text of error.
std::string ReadFailureReason(const std::string& path, int error);

// Who holds a lock on the file open as fd, as "name (process N)"; "another
// program" when the system does not say.
std::string LockHolder(int fd);

}  // namespace qarntext
