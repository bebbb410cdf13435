// Whole-file replacement through a temporary file.
#include "platform/text/file_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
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

// What killed replacements left is removed by the next one's sweep: only
// names made for that target, and never a file a replacement still holds.
TEST(FileReplace, StaleTemporariesOfTheTargetGoAndHeldOnesStay) {
  Folder dir;
  const std::string target = dir.Path("a.qrn");
  const std::string prefix = qarntext::TemporaryPrefix(target);
  dir.Write("a.qrn.~tmp-dead01", "left by a killed save");
  dir.Write("a.qrn.~tmp-empty1", "");  // just made: its writer may not hold it yet
  dir.Write("a.qrn.~tmp-toolong", "not a name the replacement makes");
  dir.Write("b.qrn.~tmp-dead02", "another target's");
  dir.Write("a.qrn", "the archive");
  clsFileReplacement live;
  ASSERT_TRUE(live.Begin(target));
  ASSERT_TRUE(live.Write("half", 4));
  const std::string held = live.TemporaryPath();
  ASSERT_EQ(held.rfind(prefix, 0), 0u);
  EXPECT_EQ(qarntext::RemoveStaleTemporaries(target), 1);
  EXPECT_FALSE(std::filesystem::exists(dir.Path("a.qrn.~tmp-dead01")));
  for (const char* kept : {"a.qrn.~tmp-empty1", "a.qrn.~tmp-toolong", "b.qrn.~tmp-dead02", "a.qrn"})
    EXPECT_TRUE(std::filesystem::exists(dir.Path(kept))) << kept;
  // The live one is held until it is finished and renamed, then it is the file.
  EXPECT_TRUE(std::filesystem::exists(held));
  ASSERT_TRUE(live.Finish());
  EXPECT_EQ(qarntext::RemoveStaleTemporaries(target), 0);
  ASSERT_TRUE(live.Replace());
  EXPECT_EQ(Read(target), "half");
  // An empty one left for over a minute is stale too.
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5);
  std::filesystem::last_write_time(dir.Path("a.qrn.~tmp-empty1"), old);
  EXPECT_EQ(qarntext::RemoveStaleTemporaries(target), 1);
  EXPECT_FALSE(std::filesystem::exists(dir.Path("a.qrn.~tmp-empty1")));
}

// Whole files on a full disk (a small tmpfs filled up): the replacement
// fails with the system's reason and the old file is whole.
TEST(FileReplace, AFullDiskLeavesTheOldFileAndSaysWhy) {
  qarntext::test::SmallDisk disk(256);
  if (!disk.Ready()) GTEST_SKIP() << disk.Why();
  const std::string target = disk.Path("layout.xml");
  const std::string old(1836, 'o');
  ASSERT_TRUE(WriteFileAtomic(target, old.data(), old.size()));
  disk.Fill();
  const std::string bigger(64 * 1024, 'n');
  errno = 0;
  EXPECT_FALSE(WriteFileAtomic(target, bigger.data(), bigger.size()));
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(Read(target), old);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(disk.Dir().Dir()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"filler", "layout.xml"}));
}
