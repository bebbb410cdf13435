// Whole-file replacement through a temporary file.
#include "platform/text/file_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/text/tests/fixture.h"

using qarntext::clsFileReplacement;
using qarntext::WriteFileAtomic;

namespace {

// A private folder removed with everything in it.
struct Folder : qarntext::test::TempDir {
  Folder() : TempDir("file_replace") {}
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  const std::string path = String();
};

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

unsigned Mode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

}  // namespace

TEST(FileReplace, NewFilesTakeTheModeAskedAndReplacedFilesKeepTheirs) {
  Folder dir;
  const mode_t mask = ::umask(027);
  const std::string bytes("a\0b\xFF", 4);
  EXPECT_TRUE(WriteFileAtomic(dir.Path("plain"), bytes.data(), bytes.size()));
  EXPECT_TRUE(WriteFileAtomic(dir.Path("private"), "x", 1, 0600));
  ::umask(mask);
  EXPECT_EQ(Read(dir.Path("plain")), bytes);
  EXPECT_EQ(Mode(dir.Path("plain")), 0640u);  // 0666 less the umask
  EXPECT_EQ(Mode(dir.Path("private")), 0600u);
  ::chmod(dir.Path("plain").c_str(), 0604);
  EXPECT_TRUE(WriteFileAtomic(dir.Path("plain"), "", 0, 0600));
  EXPECT_EQ(Read(dir.Path("plain")), "");
  EXPECT_EQ(Mode(dir.Path("plain")), 0604u);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"plain", "private"}));
}

TEST(FileReplace, AnUnfinishedOrFailedReplacementLeavesTheTargetAsItWas) {
  Folder dir;
  const std::string target = dir.Path("t");
  ASSERT_TRUE(WriteFileAtomic(target, "old", 3));
  {
    // Written through the descriptor, then abandoned.
    clsFileReplacement out;
    ASSERT_TRUE(out.Begin(target));
    ASSERT_EQ(::write(out.Descriptor(), "new", 3), 3);
    EXPECT_EQ(dir.Names().size(), 2u);
  }
  EXPECT_EQ(Read(target), "old");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"t"});
  // Replace before Finish is refused.
  clsFileReplacement early;
  ASSERT_TRUE(early.Begin(target));
  EXPECT_FALSE(early.Replace());
  // The rename fails when a folder has taken the target's place meanwhile.
  clsFileReplacement out;
  ASSERT_TRUE(out.Begin(dir.Path("gone")));
  ASSERT_TRUE(out.Write("new", 3));
  ASSERT_TRUE(out.Finish());
  std::filesystem::create_directories(dir.Path("gone/inside"));
  EXPECT_FALSE(out.Replace());
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path("gone/inside")));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"gone", "t"}));
}

TEST(FileReplace, FailuresSayWhy) {
  Folder dir;
  struct Case {
    std::string path;
    int error;
  } cases[] = {
      {dir.path, EISDIR},
      {dir.path + "/", EISDIR},
      {dir.Path("missing/file"), ENOENT},
      {"", ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    errno = 0;
    EXPECT_FALSE(WriteFileAtomic(c.path, "x", 1));
    EXPECT_EQ(errno, c.error);
  }
  EXPECT_TRUE(dir.Names().empty());
}
