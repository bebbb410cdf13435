// Whole-file replacement through a temporary file.
#include "platform/text/file_replace.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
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

#include "platform/text/tests/failing_writes.h"
#include "platform/text/tests/fixture.h"

using qarntext::clsFileCalls;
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
  // Begun first: its own sweep of the folder would take the dead ones.
  clsFileReplacement live;
  ASSERT_TRUE(live.Begin(target));
  ASSERT_TRUE(live.Write("half", 4));
  dir.Write("a.qrn.~tmp-dead01", "left by a killed save");
  dir.Write("a.qrn.~tmp-empty1", "");  // just made: its writer may not hold it yet
  dir.Write("a.qrn.~tmp-toolong", "not a name the replacement makes");
  dir.Write("b.qrn.~tmp-dead02", "another target's");
  dir.Write("a.qrn", "the archive");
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

namespace {

// The system calls as a test sees them: each noted, and one made to fail.
struct Watch {
  // What the descriptor is: "temp" (a replacement's temporary), "folder",
  // or the file's name.
  static std::string What(int fd) {
    char link[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1);
    if (n <= 0) return "?";
    const std::string path(link, static_cast<size_t>(n));
    if (std::filesystem::is_directory(path)) return "folder";
    return path.find(".~tmp-") != std::string::npos ? "temp" : path.substr(path.rfind('/') + 1);
  }
  // The step that fails (as noted, e.g. "sync temp"), with EIO.
  static bool Fails(const std::string& step) {
    steps.push_back(step);
    if (step != failing) return false;
    errno = EIO;
    return true;
  }
  static inline std::vector<std::string> steps;
  static inline std::string failing;
  static inline long long now = 0;
  // Called when the sweep has locked a file (a non-blocking lock).
  static inline void (*onSweepLock)(int fd) = nullptr;

  Watch() {
    steps.clear();
    failing.clear();
    onSweepLock = nullptr;
    now = 0;
    calls = qarntext::SystemFileCalls();
    calls.MakeTemporary = [](char* pattern, int flags) {
      return Fails("make temp") ? -1 : qarntext::SystemFileCalls().MakeTemporary(pattern, flags);
    };
    calls.Write = [](int fd, const void* data, size_t size) -> ssize_t {
      return Fails("write " + What(fd)) ? -1 : qarntext::SystemFileCalls().Write(fd, data, size);
    };
    calls.Chmod = [](int fd, unsigned mode) {
      return Fails("chmod " + What(fd)) ? -1 : qarntext::SystemFileCalls().Chmod(fd, mode);
    };
    calls.Sync = [](int fd) { return Fails("sync " + What(fd)) ? -1 : qarntext::SystemFileCalls().Sync(fd); };
    calls.Close = [](int fd) {
      // The descriptor goes either way, as a real failing close leaves it.
      const bool fail = Fails("close " + What(fd));
      const int result = qarntext::SystemFileCalls().Close(fd);
      if (fail) errno = EIO;
      return fail ? -1 : result;
    };
    calls.Rename = [](const char* from, const char* to) {
      return Fails("rename") ? -1 : qarntext::SystemFileCalls().Rename(from, to);
    };
    calls.Lock = [](int fd, int operation) {
      const int result = qarntext::SystemFileCalls().Lock(fd, operation);
      if (result == 0 && (operation & LOCK_NB) && onSweepLock) onSweepLock(fd);
      return result;
    };
    calls.Now = []() { return now ? now : qarntext::SystemFileCalls().Now(); };
    previous = qarntext::SetFileCalls(&calls);
  }
  ~Watch() { qarntext::SetFileCalls(previous); }
  clsFileCalls calls{};
  const clsFileCalls* previous = nullptr;
};

}  // namespace

// The new bytes reach the disk before the rename, and the rename reaches it
// after: a crash at any moment leaves the old file or the new one.
TEST(FileReplace, TheFileIsSyncedBeforeTheRenameAndTheFolderAfter) {
  Folder dir;
  ASSERT_TRUE(WriteFileAtomic(dir.Path("t"), "old", 3));
  Watch watch;
  ASSERT_TRUE(WriteFileAtomic(dir.Path("t"), "new", 3));
  std::vector<std::string> steps;
  for (const std::string& step : Watch::steps)
    if (step.rfind("write", 0) != 0) steps.push_back(step);
  // The last "close t" lets go of the lock the temporary held.
  EXPECT_EQ(steps, (std::vector<std::string>{"make temp", "chmod temp", "sync temp", "close temp", "rename",
                                             "close t", "sync folder", "close folder"}));
}

// Any step that fails fails the replacement with the system's reason, and
// leaves the old file and no temporary.
TEST(FileReplace, EachFailingStepFailsTheReplacement) {
  for (const char* step : {"make temp", "write temp", "chmod temp", "sync temp", "close temp", "rename"}) {
    SCOPED_TRACE(step);
    Folder dir;
    ASSERT_TRUE(WriteFileAtomic(dir.Path("t"), "old", 3));
    Watch watch;
    Watch::failing = step;
    errno = 0;
    EXPECT_FALSE(WriteFileAtomic(dir.Path("t"), "new", 3));
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(Read(dir.Path("t")), "old");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"t"});
  }
}

// An empty temporary may be one just made and not locked yet: it is stale
// only once it is over a minute old.
TEST(FileReplace, AnEmptyTemporaryIsStaleAfterAMinute) {
  Folder dir;
  const std::string target = dir.Path("a.qrn");
  Watch watch;
  Watch::now = 2000000000;
  for (const auto& [age, removed] : {std::pair{60, 0}, std::pair{61, 1}}) {
    SCOPED_TRACE(age);
    dir.Write("a.qrn.~tmp-empty1", "");
    const timespec when[2] = {{Watch::now - age, 0}, {Watch::now - age, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.Path("a.qrn.~tmp-empty1").c_str(), when, 0), 0);
    EXPECT_EQ(qarntext::RemoveStaleTemporaries(target), removed);
  }
}

// Between the sweep's look at a temporary and its removal, a live
// replacement's file may take the name: the sweep removes only the file it
// found unheld.
TEST(FileReplace, TheSweepRemovesOnlyTheFileItLocked) {
  Folder dir;
  const std::string target = dir.Path("a.qrn");
  dir.Write("a.qrn", "the archive");
  dir.Write("a.qrn.~tmp-dead01", "left by a killed save");
  dir.Write("newcomer", "a live replacement's bytes");
  Watch watch;
  static std::string from, to;
  from = dir.Path("newcomer");
  to = dir.Path("a.qrn.~tmp-dead01");
  Watch::onSweepLock = [](int) { std::filesystem::rename(from, to); };
  EXPECT_EQ(qarntext::RemoveStaleTemporaries(target), 0);
  EXPECT_EQ(Read(to), "a live replacement's bytes");
}

// What a killed writer left goes at the first replacement into that folder,
// whatever the target; but not while its target is missing: it may be all
// that is left of it.
TEST(FileReplace, TheFirstReplacementInAFolderSweepsItsStaleTemporaries) {
  Folder dir;
  dir.Write("r.pdf", "%PDF old");
  dir.Write("r.pdf.~tmp-a1b2c3", "left by a killed export");
  dir.Write("other.xml", "<a/>");
  dir.Write("other.xml.~tmp-d4e5f6", "left by a killed save");
  dir.Write("lost.qrn.~tmp-g7h8i9", "all there is of lost.qrn");
  dir.Write("notes.~tmp-x", "not a name a replacement makes");
  ASSERT_TRUE(WriteFileAtomic(dir.Path("r.pdf"), "%PDF", 4));
  EXPECT_EQ(dir.Names(),
            (std::vector<std::string>{"lost.qrn.~tmp-g7h8i9", "notes.~tmp-x", "other.xml", "r.pdf"}));
}

// A target that is a symbolic link (relative, absolute, a chain, or to a
// file not made yet) keeps being a link: the file it names gets the bytes.
TEST(FileReplace, ALinkStaysALinkAndTheFileItNamesIsReplaced) {
  Folder dir;
  std::filesystem::create_directory(dir.Path("real"));
  dir.Write("real/a", "old");
  std::filesystem::create_symlink("real/a", dir.Path("relative"));
  std::filesystem::create_symlink(dir.Path("relative"), dir.Path("chain"));
  std::filesystem::create_symlink("real/b", dir.Path("dangling"));
  const struct {
    const char* link;
    const char* file;
  } cases[] = {{"relative", "real/a"}, {"chain", "real/a"}, {"dangling", "real/b"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    const std::string bytes = std::string("new through ") + c.link;
    ASSERT_TRUE(WriteFileAtomic(dir.Path(c.link), bytes.data(), bytes.size()));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path(c.link)));
    EXPECT_EQ(Read(dir.Path(c.file)), bytes);
  }
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"chain", "dangling", "real", "relative"}));
}

// A write that failed is not forgotten when the writer goes on: a stream
// that keeps writing after a failure it was told of leaves a hole, and the
// file with the hole must not replace the target.
TEST(FileReplace, AFailedWriteFailsTheFinishEvenWhenLaterWritesSucceed) {
  Folder dir;
  ASSERT_TRUE(WriteFileAtomic(dir.Path("t"), "old", 3));
  clsFileReplacement out;
  ASSERT_TRUE(out.Begin(dir.Path("t")));
  {
    qarntext::test::FailingWrite full(1);
    errno = 0;
    EXPECT_FALSE(out.Write("lost", 4));
    EXPECT_EQ(errno, ENOSPC);
  }
  EXPECT_FALSE(out.Write("more", 4));
  errno = 0;
  EXPECT_FALSE(out.Finish());
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_FALSE(out.Replace());
  EXPECT_EQ(Read(dir.Path("t")), "old");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"t"});
}
