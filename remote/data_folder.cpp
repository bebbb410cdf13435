// The one check of the files remote sessions name: opened beneath the data
// folder, link by link refused, by descriptor.
#include "remote/data_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>

#include "platform/text/file_replace.h"
#include "platform/text/text.h"

namespace qsockets {

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool Identity(const std::string& path, clsFileIdentity& id) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  id = {st.st_dev, st.st_ino};
  return true;
}

bool Resolved(const std::string& path, std::string& real) {
  char buffer[PATH_MAX];
  if (path.empty() || !::realpath(path.c_str(), buffer)) return false;
  real = buffer;
  return true;
}

// The folders that hold path: its own, and that of the file it names when
// it is a link (where a save puts its copies, ledger and temporaries).
std::vector<std::string> HoldersOf(const std::string& path) {
  std::vector<std::string> holders{FolderOf(path)};
  const std::string target = qarntext::LinkTarget(path);
  if (target != path) holders.push_back(FolderOf(target));
  return holders;
}

// Absolute, without a trailing '/' (but "/" itself).
std::string Absolute(const std::string& path) {
  std::string whole = path;
  if (whole.empty() || whole[0] != '/') {
    char buffer[PATH_MAX];
    if (!::getcwd(buffer, sizeof buffer)) return std::string();
    whole = std::string(buffer) + "/" + whole;
  }
  while (whole.size() > 1 && whole.back() == '/') whole.pop_back();
  return whole;
}

// The rest of path after folder and a '/', when path lies in folder by its
// text; false otherwise.
bool After(const std::string& path, const std::string& folder, std::string& rest) {
  if (folder.empty()) return false;
  const std::string inside = folder == "/" ? folder : folder + "/";
  if (path.compare(0, inside.size(), inside) != 0) return false;
  rest = path.substr(inside.size());
  return true;
}

bool Own(const struct stat& st, const std::vector<clsFileIdentity>& own) {
  return std::find(own.begin(), own.end(), clsFileIdentity{st.st_dev, st.st_ino}) != own.end();
}

}  // namespace

std::vector<clsFileIdentity> OwnIdentities(const std::vector<std::string>& files,
                                           const std::vector<std::string>& folders) {
  std::vector<clsFileIdentity> ids;
  clsFileIdentity id;
  for (const std::string& file : files) {
    if (file.empty()) continue;
    if (Identity(file, id)) ids.push_back(id);
    for (const std::string& holder : HoldersOf(file)) {
      if (!Identity(holder, id) || std::find(ids.begin(), ids.end(), id) != ids.end()) continue;
      ids.push_back(id);
      // Every plain file beside an own file is taken for the server's: a
      // hard link elsewhere to a copy, the ledger, a temporary or a claim
      // reaches it as surely as its name.
      const int folder = ::open(holder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      DIR* entries = folder >= 0 ? ::fdopendir(folder) : nullptr;
      if (!entries) {
        if (folder >= 0) ::close(folder);
        continue;
      }
      while (const dirent* entry = ::readdir(entries)) {
        struct stat st {};
        if (::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
          ids.push_back({st.st_dev, st.st_ino});
      }
      ::closedir(entries);
    }
  }
  for (const std::string& folder : folders)
    if (Identity(folder, id)) ids.push_back(id);
  return ids;
}

std::vector<std::string> OwnFolders(const std::vector<std::string>& files,
                                    const std::vector<std::string>& folders) {
  std::vector<std::string> found;
  std::string real;
  for (const std::string& file : files) {
    if (file.empty()) continue;
    for (const std::string& holder : HoldersOf(file))
      if (Resolved(holder, real)) found.push_back(real);
  }
  for (const std::string& folder : folders)
    if (Resolved(folder, real)) found.push_back(real);
  return found;
}

clsDataFolderFile::~clsDataFolderFile() {
  if (stage_ >= 0) {
    // Whatever the operation left in its private folder (a file not put in
    // place, a temporary, a claim) goes with the folder.
    if (DIR* entries = ::fdopendir(::dup(stage_))) {
      while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") ::unlinkat(stage_, name.c_str(), 0);
      }
      ::closedir(entries);
    }
    ::close(stage_);
    ::unlinkat(folder_, stageName_.c_str(), AT_REMOVEDIR);
  }
  if (file_ >= 0) ::close(file_);
  if (folder_ >= 0) ::close(folder_);
}

const char* clsDataFolderFile::Refused(const char* why) {
  if (file_ >= 0) ::close(file_);
  if (folder_ >= 0) ::close(folder_);
  file_ = folder_ = -1;
  operationPath_.clear();
  return why;
}

const char* clsDataFolderFile::Open(const std::string& folder, const std::string& path, enFileUse use,
                                    const std::vector<clsFileIdentity>& own) {
  // The path as the operation would open it: relative to the working
  // folder. It lies in the folder by its text, as the settings name the
  // folder or as the folder resolves.
  const std::string wanted = Absolute(path);
  std::string rest, real;
  if (wanted.empty() ||
      !(After(wanted, Absolute(folder), rest) || (Resolved(folder, real) && After(wanted, real, rest))))
    return Refused(kOutside);
  // Its parts, ".." taken back by its text: with no link followed, a
  // folder's ".." is the folder the walk came from.
  std::vector<std::string> parts;
  for (size_t from = 0; from <= rest.size();) {
    size_t end = rest.find('/', from);
    if (end == std::string::npos) end = rest.size();
    const std::string part = rest.substr(from, end - from);
    from = end + 1;
    if (part.empty() || part == ".") continue;
    if (part != "..") {
      parts.push_back(part);
    } else if (parts.empty()) {
      return Refused(kOutside);
    } else {
      parts.pop_back();
    }
  }
  if (parts.empty() || rest.back() == '/') return Refused(kNotPlainFile);
  // The data folder is the owner's setting: it is opened as named. From it
  // on, each folder is opened under the one before and never through a link.
  folder_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) return Refused(kNoFolder);
  struct stat st {};
  for (size_t i = 0;; ++i) {
    if (::fstat(folder_, &st) != 0) return Refused(kNoFolder);
    if (Own(st, own)) return Refused(kOwnFile);
    if (i + 1 == parts.size()) break;
    const int next = ::openat(folder_, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      const int error = errno;
      struct stat entry {};
      const bool link =
          ::fstatat(folder_, parts[i].c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode);
      return Refused(link || error == ELOOP ? kLink : kNoFolder);
    }
    ::close(folder_);
    folder_ = next;
  }
  name_ = parts.back();
  if (use == enFileUse::Read) {
    file_ = ::openat(folder_, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file_ < 0) {
      struct stat entry {};
      const bool link =
          ::fstatat(folder_, name_.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode);
      return Refused(link ? kLink : kNoFile);
    }
    if (::fstat(file_, &st) != 0 || !S_ISREG(st.st_mode)) return Refused(kNotPlainFile);
    if (Own(st, own)) return Refused(kOwnFile);
    operationPath_ = "/proc/self/fd/" + std::to_string(file_);
    return nullptr;
  }
  // A write: what the name holds now is only looked at; the new file
  // replaces the name itself (Commit).
  if (::fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) return Refused(kLink);
    if (!S_ISREG(st.st_mode)) return Refused(kNotPlainFile);
    if (Own(st, own)) return Refused(kOwnFile);
  } else if (errno != ENOENT) {
    return Refused(kNoFile);
  }
  // The operation writes into a folder of its own beside the name, made
  // here and private, where nobody else can put a link.
  std::random_device entropy;
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 16 && stage_ < 0; ++attempt) {
    std::string name = name_ + ".~stage-";
    for (int i = 0; i < 6; ++i) name += kLetters[entropy() % (sizeof kLetters - 1)];
    if (::mkdirat(folder_, name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return Refused(kNotWritable);
    }
    stage_ = ::openat(folder_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (stage_ < 0) {
      ::unlinkat(folder_, name.c_str(), AT_REMOVEDIR);
      return Refused(kNotWritable);
    }
    stageName_ = name;
  }
  if (stage_ < 0) return Refused(kNotWritable);
  operationPath_ = "/proc/self/fd/" + std::to_string(stage_) + "/file";
  return nullptr;
}

bool clsDataFolderFile::Commit() {
  if (stage_ < 0) {
    errno = EBADF;
    return false;
  }
  struct stat st {};
  if (::fstatat(stage_, "file", &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return false;
  }
  // Both names reach the held folders through their descriptors: the
  // rename replaces the entry of the name, whatever it holds now.
  const std::string to = "/proc/self/fd/" + std::to_string(folder_) + "/" + name_;
  const qarntext::clsFileCalls& sys = qarntext::FileCalls();
  if (sys.Rename(operationPath_.c_str(), to.c_str()) != 0) return false;
  sys.Sync(folder_);
  return true;
}

}  // namespace qsockets
