// Utilitiescomuni: whole files, copies, the program's folder, environment,
// temporary names and the folder walk.
#include <cxxabi.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "framework/utilitiescomuni.h"
#include "platform/text/file_lock.h"
#include "platform/text/text.h"
#include "platform/vcl/sysutils.h"
#include "platform/win/files.h"

using qarnbase::clsCollection;
using qarnbase::clsFile;

char* ReadWholeFile(const AnsiString& path, int& size) {
  size = 0;
  std::string os = qarntext::OsPath(path.str());
  int fd = qarntext::OpenToRead(os);
  if (fd < 0) return nullptr;
  struct stat st {};
  // The size is an int: a file of 2 GiB or more cannot be held.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || st.st_size > INT_MAX - 32) {
    ::close(fd);
    return nullptr;
  }
  const int n = static_cast<int>(st.st_size);
  // Rounded to 16 bytes with at least three zero bytes behind the content,
  // so the buffer is also a C string.
  const size_t capacity = static_cast<size_t>(((n + 2) & ~15) + 16);
  char* buffer = static_cast<char*>(std::calloc(capacity, 1));
  if (!buffer) {
    ::close(fd);
    return nullptr;
  }
  int got = 0;
  while (got < n) {
    ssize_t r = ::read(fd, buffer + got, static_cast<size_t>(n - got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      std::free(buffer);
      ::close(fd);
      return nullptr;
    }
    if (r == 0) break;
    got += static_cast<int>(r);
  }
  ::close(fd);
  size = got;
  return buffer;
}

bool FileEquals(const char* data, int size, const AnsiString& path) {
  if (!data) return false;
  int n = 0;
  char* file = ReadWholeFile(path, n);
  bool same = file && n == size && std::memcmp(file, data, static_cast<size_t>(n)) == 0;
  std::free(file);
  return same;
}

bool WriteBufferToFile(const AnsiString& fileName, const char* buffer, int count, bool createFolders) {
  if (count < 0 || fileName.IsEmpty()) return false;
  const size_t n = buffer ? static_cast<size_t>(count) : 0;
  if (win::WriteFileAtomic(fileName.str(), buffer, n)) return true;
  if (!createFolders) return false;
  clsString folder = AnsiToClsString(fileName).ExtractFilePath();
  if (folder.Length() == 0 || !win::CreateFolderPath(folder.c_str())) return false;
  return win::WriteFileAtomic(fileName.str(), buffer, n);
}

bool FileCopy(const AnsiString& source, const AnsiString& target, bool verify, bool createFolders,
              bool skipIfSame) {
  int size = 0;
  char* data = ReadWholeFile(source, size);
  if (!data) return false;
  bool same = skipIfSame && FileEquals(data, size, target);
  bool ok = same || WriteBufferToFile(target, data, size, createFolders);
  if (ok && !same && verify) ok = FileEquals(data, size, target);
  std::free(data);
  return ok;
}

AnsiString GetExePath() {
  clsString folder(win::GetExeFolder().c_str());
  return ClsStringToAnsi(folder.ToBackslash());
}

clsString GetEnvVar(const char* name) {
  if (!name) return clsString();
  bool found = false;
  std::string value = win::GetEnvironmentVariable(name, found);
  // The value had to fit a buffer of 260 characters with its NUL.
  if (!found || value.size() >= 260) return clsString();
  clsString result;
  result.SetBytes(value.data(), static_cast<int>(value.size()));
  return result;
}

AnsiString JoinPath(const AnsiString& folder, const AnsiString& name) {
  clsString path = AnsiToClsString(name);
  path.PrependPath(AnsiToClsString(folder));
  return ClsStringToAnsi(path);
}

AnsiString ShownPath(const AnsiString& path) {
  std::string text = path.str();
  std::replace(text.begin(), text.end(), '\\', '/');
  return AnsiString(std::move(text));
}

clsString TimeToken() {
  // The random part is 0..32767 as the C runtime's generator gives it, but
  // drawn from a generator seeded per process: an unseeded rand() starts
  // every process on the same sequence, so two programs started within the
  // same 8.64 s would pick the same name.
  static std::minstd_rand generator(std::random_device{}());
  clsString stamp, random;
  stamp.SetInt(static_cast<int>(vcl::Now() * 10000), 26, 8);
  random.SetInt(static_cast<int>(generator() % 32768), 26, 6);
  return stamp + random;
}

clsString TempPath(bool unique) {
  clsString folder(win::GetTempPath().c_str());
  if (folder.Length() == 0) return clsString();
  if (unique) {
    // A name already taken (by another program at the same moment) is
    // never shared: another token is tried.
    clsString base = folder;
    bool made = false;
    for (int attempt = 0; attempt < 8 && !made; ++attempt) {
      folder = base + TimeToken();
      made = win::CreateFolderExclusive(folder.c_str());
    }
    if (!made) return clsString();
  } else {
    folder.Truncate(folder.Length() - 1);
  }
  return folder.ToBackslash();
}

clsString TempFileName(const char* prefix, const char* extension, bool unique) {
  clsString folder = TempPath(unique);
  // Without a private folder there is no safe place: an empty folder part
  // would put the file at the root of the file system.
  if (folder.Length() == 0) return clsString();
  clsString name;
  if (prefix && *prefix) name = clsString(prefix) + ".";
  name = name + clsString::UniqueFileName(clsString(extension ? extension : ""));
  return folder + "\\" + name;
}

namespace {

// How far up a walk looks for the folders above its start.
constexpr int kMaxFolderDepth = 256;

struct WalkArgs {
  const AnsiString& mask;
  clsCollection<clsFile>* list;
  const AnsiString& pattern;
  const AnsiString& replacement;
  WalkFolderFilter filter;
  void* userData;
  bool recurse, deleteAfter, flat, skipUnchanged;
  // The folders from the walk's start down to the one being walked, as the
  // disk knows them (device, inode).
  std::vector<std::pair<uint64_t, uint64_t>>* ancestors;
};

void WalkOne(const WalkArgs& a, const AnsiString& folder, const AnsiString& namePrefix,
             const AnsiString& target) {
  bool stop = false;  // each folder level stops on its own
  std::vector<win::FindEntry> entries;
  win::FindFiles(folder.str(), a.mask.str(), /*withFolders=*/true, entries);
  if (!entries.empty() && !target.IsEmpty()) win::CreateFolderPath(target.str());
  for (const win::FindEntry& e : entries) {
    if (stop) break;
    if (e.isFolder) continue;
    AnsiString path = JoinPath(namePrefix, e.name);
    if (a.filter && !a.filter(path.c_str(), false, &stop, a.userData)) continue;
    if (a.list) {
      auto* file = new clsFile();
      file->EntryTime = e.packedTime;
      file->EntrySizeLow = static_cast<uint32_t>(e.size);
      file->EntrySizeHigh = static_cast<uint32_t>(e.size >> 32);
      file->EntryAttributes = e.attributes;
      a.list->Add(AnsiToClsString(path), file);
    }
    if (!target.IsEmpty()) {
      AnsiString destination = JoinPath(target, e.name);
      if (!a.pattern.IsEmpty()) destination = ReplaceAll(destination, a.pattern, a.replacement);
      FileCopy(path, destination, /*verify=*/false, /*createFolders=*/true, a.skipUnchanged);
    }
    if (a.deleteAfter) clsFile::Remove(AnsiToClsString(path));
  }
  if (stop) return;
  entries.clear();
  win::FindFiles(folder.str(), "*.*", /*withFolders=*/true, entries);
  const size_t depth = a.ancestors->size();
  for (const win::FindEntry& e : entries)
    if (e.name == ".") a.ancestors->emplace_back(e.device, e.inode);
  for (const win::FindEntry& e : entries) {
    if (stop) break;
    if (!e.isFolder || !a.recurse || e.name == "." || e.name == "..") continue;
    // Linked folders are followed (a lessons folder may well be a link),
    // but not one that leads back to a folder on the way here or above the
    // start: that would walk for ever, or walk the start again.
    if (std::find(a.ancestors->begin(), a.ancestors->end(), std::make_pair(e.device, e.inode)) !=
        a.ancestors->end())
      continue;
    AnsiString sub = JoinPath(folder, e.name);
    if (a.filter && !a.filter(sub.c_str(), true, &stop, a.userData)) continue;
    AnsiString subPrefix = namePrefix.IsEmpty() ? AnsiString() : JoinPath(namePrefix, e.name);
    AnsiString subTarget = a.flat || target.IsEmpty() ? target : JoinPath(target, e.name);
    WalkOne(a, sub, subPrefix, subTarget);
  }
  a.ancestors->resize(depth);
}

}  // namespace

int WalkFolder(const AnsiString& folder, const AnsiString& namePrefix, const AnsiString& mask,
               const AnsiString& target, bool recurse, clsCollection<clsFile>* list,
               const AnsiString& pattern, const AnsiString& replacement, WalkFolderFilter filter,
               void* userData, bool deleteAfter, bool flat, bool skipUnchanged) {
  try {
    // The walk's start and the folders above it, up to the root of the file
    // system: a link that leads to one of them leads back around the start.
    std::vector<std::pair<uint64_t, uint64_t>> ancestors;
    AnsiString up = folder;
    for (int level = 0; level < kMaxFolderDepth; ++level) {
      std::vector<win::FindEntry> here;
      win::FindFiles(up.str(), ".", /*withFolders=*/true, here);
      if (here.empty()) break;
      const std::pair<uint64_t, uint64_t> id(here[0].device, here[0].inode);
      if (!ancestors.empty() && ancestors.back() == id) break;
      ancestors.push_back(id);
      up = JoinPath(up, "..");
    }
    WalkArgs args{mask,    list,        pattern, replacement,   filter,    userData,
                  recurse, deleteAfter, flat,    skipUnchanged, &ancestors};
    WalkOne(args, folder, namePrefix, target);
    return list ? list->Count() : 0;
  } catch (const abi::__forced_unwind&) {
    throw;
  } catch (...) {
    if (list) list->Clear(true);
    return 0;
  }
}
