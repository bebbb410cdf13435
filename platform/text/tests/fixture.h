// What the tests of every library share, from the lowest layer up: a private
// temporary folder per test and an environment variable set for one scope.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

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

}  // namespace qarntext::test
