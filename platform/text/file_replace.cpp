// Whole-file replacement through a temporary file, fsync and rename.
#include "platform/text/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <set>

#include "platform/text/file_lock.h"

namespace qarntext {

namespace {

// The length of the random part mkostemp gives a temporary file's name.
constexpr size_t kRandomPart = 6;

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

// The sweep of RemoveStaleTemporaries: in target's folder, the files whose
// names ours(name) accepts.
int RemoveStale(const std::string& target,
                const std::function<bool(const std::string& name, const std::string& prefix)>& ours) {
  const clsFileCalls& sys = FileCalls();
  const std::string prefix = TemporaryPrefix(target);
  const size_t slash = prefix.rfind('/');
  const std::string namePrefix = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
  const std::string folderPath = FolderOf(target);
  DIR* folder = ::opendir(folderPath.c_str());
  if (!folder) return 0;
  const int errorBefore = errno;
  int removed = 0;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (!ours(name, namePrefix)) continue;
    const std::string path = folderPath + "/" + name;
    // Nobody's lock, and the name still the file locked: one renamed over
    // it meanwhile may be a live replacement's.
    const int fd = OpenLocked(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat held {
    }, target{};
    // A file just made but not yet locked by its replacement is still
    // empty: only a file with bytes in it (or empty for a minute) is stale.
    // One with bytes whose target is missing stays: a replacement killed
    // before its rename, of a target lost since, leaves in it all there is.
    const std::string targetPath = path.substr(0, path.size() - kRandomPart - TemporaryPrefix("").size());
    const bool orphan = ::lstat(targetPath.c_str(), &target) != 0 && errno == ENOENT;
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        (held.st_size > 0 ? !orphan : held.st_mtime < sys.Now() - 60) && sys.Unlink(path.c_str()) == 0)
      ++removed;
    sys.Close(fd);
  }
  ::closedir(folder);
  errno = errorBefore;
  return removed;
}

}  // namespace

clsFileReplacement::~clsFileReplacement() { Discard(); }

bool clsFileReplacement::Begin(const std::string& named, unsigned mode) {
  Discard();
  if (named.empty() || named.back() == '/') {
    errno = named.empty() ? ENOENT : EISDIR;
    return false;
  }
  // A name that is a link stays one: the file it names is replaced, and its
  // temporary file is made beside that file, on the same disk.
  const std::string target = LinkTarget(named);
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
  // What replacements killed before left here would fill the disk.
  RemoveStaleTemporariesOnce(target);
  const clsFileCalls& sys = FileCalls();
  // mkostemp makes the file 0600: nobody else reads it half written.
  std::string temp = TemporaryPrefix(target) + "XXXXXX";
  const int fd = sys.MakeTemporary(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // Locked before its first byte: a file of this name that is unlocked and
  // not empty was left by a replacement that died.
  lock_ = sys.Open(temp.c_str(), O_RDONLY | O_CLOEXEC);
  if (lock_ < 0 || sys.Lock(lock_, LOCK_EX) != 0) {
    const int error = errno;
    sys.Close(fd);
    if (lock_ >= 0) sys.Close(lock_);
    lock_ = -1;
    sys.Unlink(temp.c_str());
    errno = error;
    return false;
  }
  target_ = target;
  temp_ = std::move(temp);
  fd_ = fd;
  finished_ = false;
  writeError_ = 0;
  return true;
}

bool clsFileReplacement::Write(const void* data, size_t size) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  // A write that failed leaves a hole: the file may not replace the target
  // even when its writer goes on (a stream whose callback's failure is not
  // carried to its end) and later writes succeed.
  if (writeError_) {
    errno = writeError_;
    return false;
  }
  if (WriteAllBytes(fd_, data, size)) return true;
  writeError_ = errno ? errno : EIO;
  return false;
}

bool clsFileReplacement::Finish() {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  const clsFileCalls& sys = FileCalls();
  if (writeError_) errno = writeError_;
  bool ok = !writeError_ && sys.Chmod(fd_, mode_) == 0 && sys.Sync(fd_) == 0;
  const int error = errno;
  // A close can report the write that failed (on a network file system):
  // the file is then not whole.
  ok = sys.Close(fd_) == 0 && ok;
  if (!ok && error) errno = error;
  fd_ = -1;
  finished_ = ok;
  return ok;
}

bool clsFileReplacement::Replace() {
  if (!RenameTo(target_)) return false;
  // The rename itself reaches the disk with the folder's entry. It has
  // happened either way, so a folder that cannot be synced is no failure.
  SyncFolderOf(target_);
  return true;
}

bool clsFileReplacement::KeepAs(const std::string& path) { return RenameTo(path); }

bool clsFileReplacement::RenameTo(const std::string& path) {
  if (!finished_) errno = EBADF;
  if (!finished_ || FileCalls().Rename(temp_.c_str(), path.c_str()) != 0) {
    Discard();
    return false;
  }
  temp_.clear();
  finished_ = false;
  ReleaseLock();
  return true;
}

void clsFileReplacement::Discard() {
  const int error = errno;
  if (fd_ >= 0) FileCalls().Close(fd_);
  if (!temp_.empty()) FileCalls().Unlink(temp_.c_str());
  fd_ = -1;
  temp_.clear();
  finished_ = false;
  ReleaseLock();
  errno = error;
}

void clsFileReplacement::ReleaseLock() {
  if (lock_ >= 0) FileCalls().Close(lock_);
  lock_ = -1;
}

int clsFileReplacement::TakeLock() {
  const int lock = lock_;
  lock_ = -1;
  return lock;
}

int RemoveStaleTemporaries(const std::string& target) {
  // Exactly the names Begin makes for target (beside the file it names when
  // it is a link): the prefix and mkostemp's six.
  return RemoveStale(LinkTarget(target), [](const std::string& name, const std::string& prefix) {
    return name.size() == prefix.size() + kRandomPart && name.compare(0, prefix.size(), prefix) == 0;
  });
}

int RemoveStaleMarks(const std::string& target, const std::string& suffix) {
  return RemoveStale(target, [&suffix](const std::string& name, const std::string&) {
    return name.size() > suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
  });
}

int RemoveStaleTemporariesOnce(const std::string& target) {
  static std::mutex mutex;
  static std::set<std::string> swept;
  {
    const std::lock_guard<std::mutex> hold(mutex);
    if (!swept.insert(FolderOf(target)).second) return 0;
  }
  // Any target's: a name, ".~tmp-" and mkostemp's six.
  return RemoveStale(target, [](const std::string& name, const std::string&) {
    static const std::string mark = TemporaryPrefix(std::string());
    return name.size() > mark.size() + kRandomPart &&
           name.compare(name.size() - kRandomPart - mark.size(), mark.size(), mark) == 0;
  });
}

bool SyncFolderOf(const std::string& path) {
  const int error = errno;
  const clsFileCalls& sys = FileCalls();
  const int folder = sys.Open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool ok = folder >= 0 && sys.Sync(folder) == 0;
  if (folder >= 0) sys.Close(folder);
  errno = error;
  return ok;
}

bool RenameDurably(const std::string& from, const std::string& to) {
  if (FileCalls().Rename(from.c_str(), to.c_str()) != 0) return false;
  SyncFolderOf(to);
  if (FolderOf(from) != FolderOf(to)) SyncFolderOf(from);
  return true;
}

std::string TemporaryPrefix(const std::string& target) { return target + ".~tmp-"; }

std::string LinkTarget(const std::string& path) {
  // As the system follows links on open: at most 40 of them.
  std::string name = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
    std::string to(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = ::readlink(name.c_str(), to.data(), to.size());
    if (n <= 0 || static_cast<size_t>(n) >= to.size()) return name;
    to.resize(static_cast<size_t>(n));
    if (to[0] != '/') {
      const size_t slash = name.rfind('/');
      if (slash != std::string::npos) to = name.substr(0, slash + 1) + to;
    }
    name = std::move(to);
  }
  return name;
}

bool ReplaceWithFile(const std::string& from, const std::string& target) {
  return RenameDurably(from, LinkTarget(target));
}

bool WriteAllBytes(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = FileCalls().Write(fd, bytes, size);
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
