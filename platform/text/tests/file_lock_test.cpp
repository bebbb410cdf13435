// Taking a file shared by name: open, lock, and check that the file locked
// is still the one at the name. What another process does between the open
// and the lock runs there through the calls' seam, not by timing.
#include "platform/text/file_lock.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/text/file_replace.h"
#include "platform/text/tests/fixture.h"

namespace {

ino_t InodeOf(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? st.st_ino : 0;
}

ino_t InodeAt(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace

// Whatever the other process did meanwhile, the lock is never on a file the
// name no longer shows: the open-lock-check refuses it (ESTALE), and the
// owner lock looks again, finding the new file held or taking it.
TEST(FileLock, ALockIsOnlyEverOnTheFileAtTheName) {
  struct Case {
    const char* what;
    // What the other process does; held is a descriptor it keeps.
    void (*step)(qarntext::test::TempDir& dir, int& held);
    int error;       // errno of OpenLocked; 0 when it locks
    int ownerError;  // errno of TakeOwnerLock; 0 when it locks the file then at the name
  };
  const Case cases[] = {
      {"nothing", [](qarntext::test::TempDir&, int&) {}, 0, 0},
      {"removes the file", [](qarntext::test::TempDir& dir, int&) { std::remove(dir.Path("f").c_str()); },
       ESTALE, ENOENT},
      {"renames its live file over the name, locked",
       [](qarntext::test::TempDir& dir, int& held) {
         held = ::open(dir.Path("new").c_str(), O_RDONLY | O_CLOEXEC);
         ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
         ASSERT_EQ(std::rename(dir.Path("new").c_str(), dir.Path("f").c_str()), 0);
       },
       ESTALE, EWOULDBLOCK},
      {"renames a file over the name, unlocked",
       [](qarntext::test::TempDir& dir, int&) {
         ASSERT_EQ(std::rename(dir.Path("new").c_str(), dir.Path("f").c_str()), 0);
       },
       ESTALE, 0},
      {"locks the file",
       [](qarntext::test::TempDir& dir, int& held) {
         held = ::open(dir.Path("f").c_str(), O_RDONLY | O_CLOEXEC);
         ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
       },
       EWOULDBLOCK, EWOULDBLOCK},
  };
  for (const Case& c : cases)
    for (const bool owner : {false, true}) {
      SCOPED_TRACE(testing::Message() << "the other process " << c.what << (owner ? ", owner lock" : ""));
      qarntext::test::TempDir dir("file_lock");
      dir.Write("f", "old");
      dir.Write("new", "new");
      const std::string path = dir.Path("f");
      int held = -1;
      int fd = -1;
      std::string holder;
      {
        qarntext::test::BetweenOpenAndLock between([&] { c.step(dir, held); });
        errno = 0;
        fd = owner ? qarntext::TakeOwnerLock(path, &holder) : qarntext::OpenLocked(path, O_RDWR, 0, &holder);
      }
      const int error = errno;
      const int wanted = owner ? c.ownerError : c.error;
      if (wanted == 0) {
        ASSERT_GE(fd, 0) << std::strerror(error);
        EXPECT_EQ(InodeOf(fd), InodeAt(path));
      } else {
        EXPECT_EQ(fd, -1);
        EXPECT_EQ(error, wanted) << std::strerror(error);
      }
      // A lock another holds is told by who holds it.
      if (wanted == EWOULDBLOCK) EXPECT_EQ(holder.rfind("this program (process ", 0), 0u) << holder;
      if (fd >= 0) ::close(fd);
      if (held >= 0) ::close(held);
    }
}

// Creating exclusively and locking is one step for a name nobody has: a
// name taken is refused as the open refuses it.
TEST(FileLock, AnExclusiveCreateOfATakenNameIsRefused) {
  qarntext::test::TempDir dir("file_lock");
  const int made = qarntext::OpenLocked(dir.Path("f"), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(made, 0);
  errno = 0;
  EXPECT_EQ(qarntext::OpenLocked(dir.Path("f"), O_RDWR | O_CREAT | O_EXCL, 0600), -1);
  EXPECT_EQ(errno, EEXIST);
  ::close(made);
}

// Only a plain file still linked under a name is taken: a link at the name
// is not followed (ELOOP), a pipe is neither waited on nor locked (EINVAL),
// and a removed file still reached by a name (its descriptor's entry in
// /proc, whose stat shows the very same file) guards nothing (ESTALE).
TEST(FileLock, OnlyAPlainFileAtItsOwnNameIsTaken) {
  qarntext::test::TempDir dir("file_lock");
  dir.Write("f", "file");
  ASSERT_EQ(::symlink(dir.Path("f").c_str(), dir.Path("link").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.Path("pipe").c_str(), 0600), 0);
  dir.Write("gone", "removed");
  const int open = ::open(dir.Path("gone").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(open, 0);
  ASSERT_EQ(::unlink(dir.Path("gone").c_str()), 0);
  const std::string removed = "/proc/self/fd/" + std::to_string(open);
  struct Case {
    std::string path;
    int owner, beside;  // errno of TakeOwnerLock and OpenBeside; 0 when they open
  };
  const Case cases[] = {
      {dir.Path("f"), 0, 0},
      {dir.Path("link"), ELOOP, ELOOP},
      {dir.Path("pipe"), EINVAL, EINVAL},
      {removed, ESTALE, ELOOP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    errno = 0;
    int fd = c.path == removed ? qarntext::OpenLocked(c.path, O_RDONLY) : qarntext::TakeOwnerLock(c.path);
    EXPECT_EQ(c.owner ? errno : 0, c.owner) << std::strerror(errno);
    EXPECT_EQ(fd >= 0, c.owner == 0);
    if (fd >= 0) ::close(fd);
    errno = 0;
    fd = qarntext::OpenBeside(c.path, O_RDONLY);
    EXPECT_EQ(c.beside ? errno : 0, c.beside) << std::strerror(errno);
    EXPECT_EQ(fd >= 0, c.beside == 0);
    if (fd >= 0) ::close(fd);
  }
  ::close(open);
}

namespace {

// A person's file opened to be read: a plain file, through a link too, is
// opened; a FIFO, a device or a folder is refused at once with what it is
// (the open of a FIFO waited for a writer for ever).
TEST(FileLock, APersonsFileIsReadOnlyWhenItIsAPlainFile) {
  qarntext::test::TempDir dir("file_lock");
  dir.Write("f", "file");
  ASSERT_EQ(::symlink(dir.Path("f").c_str(), dir.Path("link").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.Path("pipe").c_str(), 0600), 0);
  struct Case {
    std::string path;
    int error;  // 0 when it opens
    const char* reason;
  };
  const Case cases[] = {
      {dir.Path("f"), 0, ""},
      {dir.Path("link"), 0, ""},
      {dir.Path("pipe"), EINVAL, "it is a FIFO, not a file"},
      {"/dev/zero", EINVAL, "it is a character device, not a file"},
      {dir.Path("."), EISDIR, ""},
      {dir.Path("missing"), ENOENT, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    errno = 0;
    const int fd = qarntext::OpenToRead(c.path);
    EXPECT_EQ(fd < 0 ? errno : 0, c.error) << std::strerror(errno);
    EXPECT_EQ(qarntext::NotAFileReason(c.path), c.reason);
    if (fd >= 0) {
      // A plain file's descriptor reads as any other: no O_NONBLOCK left.
      EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
      char bytes[8] = {};
      EXPECT_EQ(::read(fd, bytes, sizeof bytes), 4);
      ::close(fd);
    }
    FILE* stream = qarntext::OpenStreamToRead(c.path);
    EXPECT_EQ(stream != nullptr, c.error == 0);
    if (stream) std::fclose(stream);
    EXPECT_EQ(qarntext::ReadFailureReason(c.path, ENOENT), *c.reason ? c.reason : std::strerror(ENOENT));
  }
}

}  // namespace
