// Files, folders and the process's surroundings: temporary folder, search, safe writes.
#include "platform/win/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/text/file_replace.h"
#include "platform/text/text.h"

namespace win {
namespace {

std::string Os(std::string_view path) { return qarntext::OsPath(path); }

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool MatchFrom(std::string_view m, std::string_view n) {
  // Iterative wildcard match with one backtrack point for the last '*'.
  size_t mi = 0, ni = 0, star = std::string_view::npos, mark = 0;
  while (ni < n.size()) {
    if (mi < m.size() && (m[mi] == '?' || Fold(m[mi]) == Fold(n[ni]))) {
      ++mi;
      ++ni;
    } else if (mi < m.size() && m[mi] == '*') {
      star = mi++;
      mark = ni;
    } else if (star != std::string_view::npos) {
      mi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (mi < m.size() && m[mi] == '*') ++mi;
  return mi == m.size();
}

int32_t PackDosTime(time_t t) {
  struct tm tm {};
  if (!localtime_r(&t, &tm) || tm.tm_year < 80) return 0;
  uint32_t date = static_cast<uint32_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  uint32_t time = static_cast<uint32_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  return static_cast<int32_t>((date << 16) | time);
}

}  // namespace

std::string GetTempPath() {
  const char* base = std::getenv("TMPDIR");
  std::string dir = (base && *base) ? base : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  dir += "/qarn-" + std::to_string(::getuid());
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st {};
  // lstat: a link planted under our name is not our folder.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
      (st.st_mode & 077) != 0)
    return {};
  return qarntext::Utf8ToCp1252(dir) + "/";
}

namespace {

// Whether name is a symbolic link whose chain leads to nothing (a name
// missing, or under a file).
bool IsDanglingLink(const std::string& name) {
  struct stat st {};
  return ::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::stat(name.c_str(), &st) != 0 &&
         (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace

bool CreateFolderPath(std::string_view path) {
  std::string os = Os(path);
  while (os.size() > 1 && os.back() == '/') os.pop_back();
  if (os.empty()) return false;
  struct stat st {};
  if (::stat(os.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  for (size_t i = 1; i <= os.size(); ++i) {
    if (i < os.size() && os[i] != '/') continue;
    std::string part = os.substr(0, i);
    if (::mkdir(part.c_str(), 0700) == 0) continue;
    if (errno != EEXIST) return false;
    // A link that leads nowhere stands for the folder the person meant: the
    // folder it names is made, where its parent is, so that errno says why
    // when it cannot be (never the ENOENT of the walk going on through it).
    if (IsDanglingLink(part) && ::mkdir(qarntext::LinkTarget(part).c_str(), 0700) != 0 && errno != EEXIST)
      return false;
  }
  return ::stat(os.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

DanglingLink DanglingLinkIn(std::string_view path) {
  std::string os = Os(path);
  while (os.size() > 1 && os.back() == '/') os.pop_back();
  for (size_t i = 1; i <= os.size(); ++i) {
    if (i < os.size() && os[i] != '/') continue;
    std::string part = os.substr(0, i);
    if (IsDanglingLink(part))
      return {qarntext::Utf8ToCp1252(part), qarntext::Utf8ToCp1252(qarntext::LinkTarget(part))};
  }
  return {};
}

bool CreateFolderExclusive(std::string_view path) { return ::mkdir(Os(path).c_str(), 0700) == 0; }

bool FolderWritable(std::string_view path) {
  std::string os = Os(path);
  while (os.size() > 1 && os.back() == '/') os.pop_back();
  return !os.empty() && ::access(os.c_str(), W_OK | X_OK) == 0;
}

bool CreateNewFile(std::string_view path, const void* data, size_t size, unsigned mode) {
  std::string os = Os(path);
  int fd = ::open(os.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return false;
  bool ok = qarntext::WriteAllBytes(fd, data, size);
  ok = (::close(fd) == 0) && ok;
  if (!ok) ::unlink(os.c_str());
  return ok;
}

bool WriteFileAtomic(std::string_view path, const void* data, size_t size, unsigned mode) {
  return qarntext::WriteFileAtomic(Os(path), data, data ? size : 0, mode);
}

bool MaskMatches(std::string_view mask, std::string_view name) {
  // "*.*" is the Win32 way of saying every name, dots or not.
  if (mask == "*.*" || mask == "*") return true;
  return MatchFrom(mask, name);
}

bool FindFiles(std::string_view folder, std::string_view mask, bool withFolders,
               std::vector<FindEntry>& out) {
  std::string os = Os(folder);
  if (os.empty()) os = ".";
  DIR* dir = ::opendir(os.c_str());
  if (!dir) return false;
  std::vector<FindEntry> found;
  while (struct dirent* e = ::readdir(dir)) {
    std::string name = qarntext::Utf8ToCp1252(e->d_name);
    if (!MaskMatches(mask, name)) continue;
    std::string full = os + "/" + e->d_name;
    struct stat st {};
    if (::stat(full.c_str(), &st) != 0) continue;  // a dangling link: nothing to list
    FindEntry entry;
    entry.name = std::move(name);
    entry.isFolder = S_ISDIR(st.st_mode);
    struct stat link {};
    entry.isLink = ::lstat(full.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    entry.device = static_cast<uint64_t>(st.st_dev);
    entry.inode = static_cast<uint64_t>(st.st_ino);
    if (entry.isFolder && !withFolders) continue;
    entry.packedTime = PackDosTime(st.st_mtime);
    entry.size = entry.isFolder ? 0 : static_cast<uint64_t>(st.st_size);
    entry.attributes = entry.isFolder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if (!(st.st_mode & S_IWUSR)) entry.attributes |= FILE_ATTRIBUTE_READONLY;
    if (entry.name.size() > 1 && entry.name[0] == '.' && entry.name != "..")
      entry.attributes |= FILE_ATTRIBUTE_HIDDEN;
    found.push_back(std::move(entry));
  }
  ::closedir(dir);
  std::sort(found.begin(), found.end(),
            [](const FindEntry& a, const FindEntry& b) { return a.name < b.name; });
  for (auto& e : found) out.push_back(std::move(e));
  return true;
}

std::string GetExeFolderOs() {
  char buffer[4096];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  std::string path(buffer, static_cast<size_t>(n));
  path.resize(path.rfind('/') + 1);
  return path;
}

std::string GetExeFolder() { return qarntext::Utf8ToCp1252(GetExeFolderOs()); }

std::string GetEnvironmentVariable(std::string_view name, bool& found) {
  std::string key(name);
  const bool appData = key == "APPDATA";
  // An empty APPDATA names no folder: it counts as unset.
  if (const char* v = std::getenv(key.c_str()); v && (*v || !appData)) {
    found = true;
    return qarntext::Utf8ToCp1252(v);
  }
  found = false;
  if (!appData) return {};
  // The program keeps its downloads and setups in the application-data
  // folder; on this system that is the XDG data folder.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    found = true;
    return qarntext::Utf8ToCp1252(xdg);
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    found = true;
    return qarntext::Utf8ToCp1252(std::string(home) + "/.local/share");
  }
  return {};
}

}  // namespace win
