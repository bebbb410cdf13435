// Feeds arbitrary paths to the one check of the files remote sessions name:
// whatever the path (climbing, links, a dangling link, a link to a folder,
// odd bytes), what the check accepts lies beneath the data folder, and a
// file outside it is never opened, made or changed.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "remote/data_folder.h"

namespace {

namespace fs = std::filesystem;

// A data folder with a file, a subfolder and links out of it, beside a
// folder outside it that holds a file of its own.
struct Tree {
  Tree() {
    std::string pattern = (fs::temp_directory_path() / "qarn_data_fuzz_XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    char real[PATH_MAX];
    if (!::realpath(pattern.c_str(), real)) std::abort();
    root = real;
    data = root + "/data";
    fs::create_directories(data + "/sub");
    fs::create_directories(root + "/outside");
    std::ofstream(data + "/a.txt") << "a";
    std::ofstream(root + "/outside/secret") << "secret";
    fs::create_symlink("../outside", data + "/ln");
    fs::create_symlink("../outside/made", data + "/dang");
    fs::create_symlink(data + "/ln", data + "/chain");
  }
  ~Tree() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  std::string root, data;
};

// The folder a descriptor's magic link names.
std::string Named(const std::string& path) {
  char target[PATH_MAX];
  const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

bool Beneath(const std::string& path, const std::string& folder) {
  return path.compare(0, folder.size() + 1, folder + "/") == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Tree tree;
  std::string path(reinterpret_cast<const char*>(data), size);
  if (path.find('\0') != std::string::npos) return 0;
  // Relative to the folder, or as given when it is absolute.
  if (path.empty() || path[0] != '/') path = tree.data + "/" + path;
  for (const qsockets::enFileUse use : {qsockets::enFileUse::Read, qsockets::enFileUse::Write}) {
    qsockets::clsDataFolderFile file;
    if (file.Open(tree.data, path, use, {}) != nullptr) continue;
    const std::string& opened = file.OperationPath();
    if (use == qsockets::enFileUse::Read) {
      if (!Beneath(Named(opened), tree.data)) std::abort();
    } else {
      const std::string stage = opened.substr(0, opened.rfind('/'));
      if (!Beneath(Named(stage), tree.data)) std::abort();
    }
  }
  // Nothing outside the data folder was made or changed.
  if (fs::exists(tree.root + "/outside/made")) std::abort();
  std::ifstream secret(tree.root + "/outside/secret");
  std::string bytes;
  secret >> bytes;
  if (bytes != "secret") std::abort();
  return 0;
}
