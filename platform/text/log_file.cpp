// Appending lines to a bounded log file, rotating it once past its bound.
#include "platform/text/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/text/file_replace.h"

namespace qarntext {

namespace {

int OpenLog(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

}  // namespace

bool AppendLogLine(const std::string& path, std::string_view line, long long limit) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  int fd = OpenLog(path);
  if (fd < 0) return false;
  struct stat st {};
  if (limit > 0 && ::fstat(fd, &st) == 0 && st.st_size > 0 &&
      st.st_size + static_cast<long long>(line.size()) > limit) {
    // What was written reaches the disk before it becomes the older part.
    ::fsync(fd);
    ::close(fd);
    if (!RenameDurably(path, path + kRotatedLogSuffix)) return false;
    fd = OpenLog(path);
    if (fd < 0) return false;
  }
  const bool written = WriteAllBytes(fd, line.data(), line.size());
  const int error = errno;
  ::close(fd);
  errno = error;
  return written;
}

}  // namespace qarntext
