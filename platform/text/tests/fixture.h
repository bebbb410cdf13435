// What the tests of every library share, from the lowest layer up: a private
// temporary folder per test and an environment variable set for one scope.
#pragma once

#include <stdlib.h>
#include <sys/file.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <functional>
#include <utility>

#include "platform/text/file_replace.h"

namespace qarntext::test {

// A folder of its own under the system's temporary folder, made with mkdtemp
// so no other process or test can share it, and removed with everything in
// it when the object goes. Throws when the folder cannot be made, which fails
// the test that asked for it.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "qarn_test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot make a temporary folder from " + pattern);
    dir_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Dir() const { return dir_; }
  // The folder as an OS path.
  std::string String() const { return dir_.string(); }
  // An OS path of a file inside the folder.
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // The whole content of a file inside the folder ("" when it is missing).
  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Replaces a file inside the folder with exactly these bytes.
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }

 private:
  std::filesystem::path dir_;
};

// Sets an environment variable for one scope (the settings and temporary
// folders, the data folder) and puts the old value back, so tests run in one
// process do not see each other's folders.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = getenv(name)) {
      old_ = old;
      had_ = true;
    }
    Set(value);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  void Set(const std::string& value) { setenv(name_, value.c_str(), 1); }
  void Unset() { unsetenv(name_); }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// A small disk of its own: a tmpfs of the given size mounted on a private
// folder, for saves that meet a full disk. Mounting needs the right to mount
// (root); without it Ready() is false and Why() says so, and the test skips.
class SmallDisk {
 public:
  explicit SmallDisk(size_t kilobytes) : dir_("qarn_disk") {
    const std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0700";
    if (::mount("qarn_test", dir_.String().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
      mounted_ = true;
    else
      why_ = std::string("no tmpfs could be mounted for a full disk: ") + std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(dir_.String().c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Ready() const { return mounted_; }
  const std::string& Why() const { return why_; }
  const TempDir& Dir() const { return dir_; }
  std::string Path(const std::string& name) const { return dir_.Path(name); }
  // Fills what is left of the disk with the file "filler", as dd would.
  void Fill() const {
    std::FILE* out = std::fopen(Path("filler").c_str(), "wb");
    if (!out) return;
    const std::string block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), out) == block.size()) {
    }
    std::fclose(out);
  }
  // Frees the disk again.
  void Free() const { std::filesystem::remove(Path("filler")); }
  // Makes the disk read-only, as a home on a read-only mount; false when it
  // cannot be remounted so.
  bool ReadOnly() const {
    return ::mount("qarn_test", dir_.String().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                   nullptr) == 0;
  }

 private:
  TempDir dir_;
  bool mounted_ = false;
  std::string why_;
};

// Runs step (what another process does), once, as the next lock taken
// without waiting is asked for through FileCalls(): after that open, before
// that lock. A race shown by its order, not by timing.
class BetweenOpenAndLock {
 public:
  explicit BetweenOpenAndLock(std::function<void()> step) {
    step_ = std::move(step);
    calls_ = SystemFileCalls();
    calls_.Lock = [](int fd, int operation) {
      if ((operation & LOCK_NB) && step_) std::exchange(step_, nullptr)();
      return SystemFileCalls().Lock(fd, operation);
    };
    previous_ = SetFileCalls(&calls_);
  }
  ~BetweenOpenAndLock() {
    SetFileCalls(previous_);
    step_ = nullptr;
  }
  BetweenOpenAndLock(const BetweenOpenAndLock&) = delete;
  BetweenOpenAndLock& operator=(const BetweenOpenAndLock&) = delete;

 private:
  static inline std::function<void()> step_;
  clsFileCalls calls_{};
  const clsFileCalls* previous_ = nullptr;
};

}  // namespace qarntext::test
