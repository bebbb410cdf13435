// Whole-file replacement through a temporary file, fsync and rename.
#include "platform/text/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qarntext {

namespace {

// The process's umask. Linux shows it in /proc/self/status; elsewhere it can
// only be read by setting it, which races with threads creating files.
unsigned CurrentUmask() {
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    long mask = -1;
    while (mask < 0 && std::fgets(line, sizeof line, status))
      if (std::strncmp(line, "Umask:", 6) == 0) mask = std::strtol(line + 6, nullptr, 8);
    std::fclose(status);
    if (mask >= 0) return static_cast<unsigned>(mask);
  }
  const mode_t old = ::umask(022);
  ::umask(old);
  return old;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

clsFileReplacement::~clsFileReplacement() { Discard(); }

bool clsFileReplacement::Begin(const std::string& target, unsigned mode) {
  Discard();
  if (target.empty() || target.back() == '/') {
    errno = target.empty() ? ENOENT : EISDIR;
    return false;
  }
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      return false;
    }
    mode_ = st.st_mode & 07777;
  } else {
    mode_ = mode == kDefaultFileMode ? 0666 & ~CurrentUmask() : mode & 07777;
  }
  // mkostemp makes the file 0600: nobody else reads it half written.
  std::string temp = target + ".~tmp-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  target_ = target;
  temp_ = std::move(temp);
  fd_ = fd;
  finished_ = false;
  return true;
}

bool clsFileReplacement::Write(const void* data, size_t size) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  return WriteAllBytes(fd_, data, size);
}

bool clsFileReplacement::Finish() {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  bool ok = ::fchmod(fd_, mode_) == 0 && ::fsync(fd_) == 0;
  const int error = errno;
  ok = ::close(fd_) == 0 && ok;
  if (!ok && error) errno = error;
  fd_ = -1;
  finished_ = ok;
  return ok;
}

bool clsFileReplacement::Replace() {
  if (!finished_) errno = EBADF;
  if (!finished_ || ::rename(temp_.c_str(), target_.c_str()) != 0) {
    Discard();
    return false;
  }
  temp_.clear();
  finished_ = false;
  // The rename itself reaches the disk with the folder's entry. It has
  // happened either way, so a folder that cannot be synced is no failure.
  const int error = errno;
  const int folder = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  errno = error;
  return true;
}

void clsFileReplacement::Discard() {
  const int error = errno;
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
  fd_ = -1;
  temp_.clear();
  finished_ = false;
  errno = error;
}

bool WriteAllBytes(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteFileAtomic(const std::string& path, const void* data, size_t size, unsigned mode) {
  clsFileReplacement file;
  return file.Begin(path, mode) && file.Write(data, size) && file.Finish() && file.Replace();
}

}  // namespace qarntext
