// The working file of a recording, locked by its writer.
#include "app/recording_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/text/text.h"

namespace {

constexpr const char* kWorkSuffix = ".recording";

std::string Os(const qarnbase::clsString& path) { return qarntext::OsPath(path.c_str()); }

// The working file name of lesson numbered n (1: the plain one).
qarnbase::clsString WorkName(const qarnbase::clsString& lesson, int n) {
  if (n == 1) return lesson + kWorkSuffix;
  return lesson + "." + n + kWorkSuffix;
}

}  // namespace

bool clsRecordingFile::Reserve(const qarnbase::clsString& lesson) {
  Release();
  // A kept working file (one offered back and put off) is never replaced.
  for (int n = 1; n < 1000; ++n) {
    const qarnbase::clsString name = WorkName(lesson, n);
    const int fd = ::open(Os(name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      ::unlink(Os(name).c_str());
      errno = error;
      return false;
    }
    fd_ = fd;
    path_ = name;
    return true;
  }
  errno = EEXIST;
  return false;
}

bool clsRecordingFile::Install(const qarnbase::clsString& staged) {
  const int fd = ::open(Os(staged).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(Os(staged).c_str(), Os(path_).c_str()) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return false;
  }
  // The reserved file is gone from the name; its descriptor goes, the new
  // one holds the name's lock.
  ::close(fd_);
  fd_ = fd;
  return true;
}

bool clsRecordingFile::Hold(const qarnbase::clsString& path) {
  Release();
  const int fd = ::open(Os(path).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return false;
  }
  fd_ = fd;
  path_ = path;
  return true;
}

void clsRecordingFile::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_ = qarnbase::clsString();
}

qarnbase::clsString LessonOfWorkFile(const qarnbase::clsString& path) {
  std::string name = path.c_str();
  const size_t suffix = std::strlen(kWorkSuffix);
  if (name.size() <= suffix || name.compare(name.size() - suffix, suffix, kWorkSuffix) != 0) return {};
  name.resize(name.size() - suffix);
  // A numbered one: "<lesson>.N".
  size_t digits = 0;
  while (digits < name.size() && std::isdigit(static_cast<unsigned char>(name[name.size() - 1 - digits])))
    ++digits;
  if (digits > 0 && digits < name.size() && name[name.size() - 1 - digits] == '.')
    name.resize(name.size() - 1 - digits);
  if (name.size() < 5) return {};
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext != ".dat") return {};
  return qarnbase::clsString(name.c_str());
}
