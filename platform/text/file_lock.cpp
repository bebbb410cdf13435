// Owner locks of open files and who holds them.
#include "platform/text/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/text/file_replace.h"

namespace qarntext {

// Returns a descriptor that holds an exclusive lock on the plain file path names at that moment,
// or -1 with errno set. The lock lasts as long as the open file, so the caller keeps the
// descriptor open while it needs the lock. ESTALE means the path no longer led to the locked file,
// and trying again may help.
int OpenLocked(const std::string& path, int flags, unsigned mode, std::string* holder) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return -1;
  if (FileCalls().Lock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Kept aside because LockHolder and close make system calls of their own that may change
    // errno.
    const int error = errno;
    if (holder && (error == EWOULDBLOCK || error == EAGAIN)) *holder = LockHolder(fd);
    ::close(fd);
    errno = error;
    return -1;
  }
  struct stat held {
  }, named{};
  // Looked up only after the lock is taken: a rename before that point shows up here as a
  // different file. The lookup treats a symbolic link the way the open did.
  const int looked = (flags & O_NOFOLLOW) ? ::lstat(path.c_str(), &named) : ::stat(path.c_str(), &named);
  if (::fstat(fd, &held) == 0 && !S_ISREG(held.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  // A link count of 0 means the file was deleted while open. Inode numbers are unique only within
  // one device, so both must agree.
  if (held.st_nlink > 0 && looked == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino)
    return fd;
  ::close(fd);
  errno = ESTALE;
  return -1;
}

// Only ESTALE is worth another turn; a lock held elsewhere or a missing file is reported at once.
// After eight stale turns the answer is EAGAIN.
int TakeOwnerLock(const std::string& path, std::string* holder) {
  // A replacement renames a new file over path: the lock of the old one
  // then guards nothing. A few turns settle any such race.
  for (int attempt = 0; attempt < 8; ++attempt) {
    // No write access is needed for this lock. Without O_NONBLOCK, opening a FIFO would wait for a
    // writer; nothing is created, so the mode is 0.
    const int fd = OpenLocked(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW, 0, holder);
    if (fd >= 0 || errno != ESTALE) return fd;
  }
  errno = EAGAIN;
  return -1;
}

// Opens plain files only and refuses a symbolic link as the last part of the path. O_NONBLOCK
// keeps a FIFO from holding up the open before its kind can be checked, and it stays set on the
// returned descriptor.
int OpenBeside(const std::string& path, int flags, unsigned mode) {
  const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
  const int error = errno;
  ::close(fd);
  errno = S_ISREG(st.st_mode) ? error : EINVAL;
  return -1;
}

// Follows symbolic links, unlike OpenBeside.
int OpenToRead(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = errno;
    ::close(fd);
    // A directory can be opened for reading without an error, so it is told apart here, before a
    // first read would fail.
    errno = S_ISDIR(st.st_mode) ? EISDIR : S_ISREG(st.st_mode) ? error : EINVAL;
    return -1;
  }
  // A plain file's reads never wait in the sense O_NONBLOCK means; the flag
  // goes so that nothing reading the descriptor sees EAGAIN.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

FILE* OpenStreamToRead(const std::string& path) {
  const int fd = OpenToRead(path);
  if (fd < 0) return nullptr;
  // On success the stream owns the descriptor and fclose closes it; on failure it is still ours to
  // close.
  FILE* stream = ::fdopen(fd, "rb");
  if (!stream) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return stream;
}

// Empty for a plain file, a directory or a path that cannot be looked up: there the system's own
// error text says enough.
std::string NotAFileReason(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return std::string();
  const char* what = S_ISFIFO(st.st_mode)   ? "a FIFO"
                     : S_ISCHR(st.st_mode)  ? "a character device"
                     : S_ISBLK(st.st_mode)  ? "a block device"
                     : S_ISSOCK(st.st_mode) ? "a socket"
                                            : "something other";
  return std::string("it is ") + what + ", not a file";
}

// The kind of file goes first, since the EINVAL that OpenToRead gives for a FIFO would only read
// "Invalid argument".
std::string ReadFailureReason(const std::string& path, int error) {
  const std::string notAFile = NotAFileReason(path);
  return notAFile.empty() ? std::string(std::strerror(error)) : notAFile;
}

// Meant for a message only: the holder may let go or end while this reads, so every failure falls
// back to "another program".
std::string LockHolder(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return "another program";
  // Lines read "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF".
  long pid = -1;
  if (FILE* locks = std::fopen("/proc/locks", "re")) {
    char line[256];
    while (pid < 0 && std::fgets(line, sizeof line, locks)) {
      char kind[16], mode[16], access[16];
      long owner = 0;
      unsigned major = 0, minor = 0;
      unsigned long long inode = 0;
      if (std::strstr(line, "->")) continue;  // a waiter, not the holder
      // All seven values must be read before any is compared. The device numbers are hexadecimal;
      // the line above gives owner 1234, device 8:1 and inode 5678.
      if (std::sscanf(line, "%*[^:]: %15s %15s %15s %ld %x:%x:%llu", kind, mode, access, &owner, &major,
                      &minor, &inode) == 7 &&
          std::strcmp(kind, "FLOCK") == 0 && inode == st.st_ino && major == ::major(st.st_dev) &&
          minor == ::minor(st.st_dev))
        pid = owner;
    }
    std::fclose(locks);
  }
  if (pid <= 0) return "another program";
  std::string name = "another program";
  const std::string comm = "/proc/" + std::to_string(pid) + "/comm";
  if (FILE* in = std::fopen(comm.c_str(), "re")) {
    char text[64] = {};
    if (std::fgets(text, sizeof text, in)) {
      text[std::strcspn(text, "\n")] = '\0';
      if (text[0]) name = text;
    }
    std::fclose(in);
  }
  // Two separate opens of one file conflict even within a single process, so the holder can be
  // this very program.
  if (pid == ::getpid()) name = "this program";
  return name + " (process " + std::to_string(pid) + ")";
}

}  // namespace qarntext
