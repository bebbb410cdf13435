// The working file of a recording, locked by its writer.
#include "app/recording_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "framework/utilitiescomuni.h"
#include "platform/text/file_lock.h"
#include "platform/text/file_replace.h"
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
    // Made here, yet another process may lock it (and remove it, empty as
    // it is) before this one does: the name is then theirs to clear, never
    // this process's to unlink, and the next one is taken.
    const int fd = qarntext::OpenLocked(Os(name), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
      if (errno == EEXIST || errno == EWOULDBLOCK || errno == ESTALE) continue;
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
  const int fd = qarntext::OpenLocked(Os(staged), O_RDWR);
  if (fd < 0) return false;
  // The lesson made whole reaches the disk before its name does, and the
  // name survives a crash: the safe replacement's last steps, on a file
  // this process already holds locked.
  if (qarntext::FileCalls().Sync(fd) != 0 || !qarntext::RenameDurably(Os(staged), Os(path_))) {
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
  // Checked to be the file at the name once locked: a recorder may put its
  // live file there between this open and this lock.
  const int fd = qarntext::OpenLocked(Os(path), O_RDWR);
  if (fd < 0) return false;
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

namespace {

constexpr const char* kWorkFilesValue = "WorkFiles";

// The noted names, one a line.
std::vector<qarnbase::clsString> ReadNoted(const char* settingsKey) {
  const std::string text = ReadRegistryString(settingsKey, kWorkFilesValue, "").c_str();
  std::vector<qarnbase::clsString> names;
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    if (end > start) names.emplace_back(text.substr(start, end - start).c_str());
    start = end + 1;
  }
  return names;
}

void WriteNoted(const char* settingsKey, const std::vector<qarnbase::clsString>& names) {
  std::string text;
  for (const qarnbase::clsString& name : names) text += std::string(name.c_str()) + "\n";
  try {
    WriteRegistryString(settingsKey, kWorkFilesValue, qarnbase::clsString(text.c_str()));
  } catch (const std::exception&) {
    // Settings that cannot be written lose the note, never the recording.
  }
}

}  // namespace

void NoteWorkFile(const char* settingsKey, const qarnbase::clsString& path) {
  std::vector<qarnbase::clsString> names = NotedWorkFiles(settingsKey);
  for (const qarnbase::clsString& name : names)
    if (Os(name) == Os(path)) return;
  names.push_back(path);
  WriteNoted(settingsKey, names);
}

std::vector<qarnbase::clsString> NotedWorkFiles(const char* settingsKey) {
  const std::vector<qarnbase::clsString> noted = ReadNoted(settingsKey);
  std::vector<qarnbase::clsString> there;
  for (const qarnbase::clsString& name : noted)
    if (::access(Os(name).c_str(), F_OK) == 0) there.push_back(name);
  if (there.size() != noted.size()) WriteNoted(settingsKey, there);
  return there;
}
