// The working file of a recording against a second kestro on the same
// folder, whose step runs between this one's open and its lock.
#include "app/recording_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/text/tests/fixture.h"

namespace {

qarnbase::clsString Lib(const std::string& path) { return qarnbase::clsString(path.c_str()); }

}  // namespace

// The start-up offer holds a leftover working file while a recorder puts
// its live file at that name: the offer never holds the old file, so it
// never inspects, recovers or removes the live one in its place.
TEST(RecordingFile, HoldRefusesAFileTheNameNoLongerShows) {
  qarntext::test::TempDir dir("recording_file");
  const std::string work = dir.Path("a.dat.recording");
  dir.Write("a.dat.recording", "");
  dir.Write("live", "the recorder's rows");
  int recorder = -1;
  clsRecordingFile offer;
  bool held = true;
  {
    qarntext::test::BetweenOpenAndLock between([&] {
      recorder = ::open(dir.Path("live").c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_EQ(::flock(recorder, LOCK_EX | LOCK_NB), 0);
      ASSERT_EQ(std::rename(dir.Path("live").c_str(), work.c_str()), 0);
    });
    held = offer.Hold(Lib(work));
  }
  EXPECT_FALSE(held);
  EXPECT_EQ(offer.Fd(), -1);
  // Looked at again, the name is the recorder's and held.
  EXPECT_FALSE(offer.Hold(Lib(work)));
  EXPECT_EQ(errno, EWOULDBLOCK);
  EXPECT_EQ(dir.Read("a.dat.recording"), "the recorder's rows");
  ::close(recorder);
}

// Between Reserve's exclusive create and its lock, another kestro may take
// the new, empty file (its offer holds it, or holds and removes it): the
// name is the other's then. Reserve never unlinks it and takes the next
// name, held by itself and still at its name.
TEST(RecordingFile, ReserveLeavesANameAnotherTookBetweenItsCreateAndItsLock) {
  for (const bool removed : {false, true}) {
    SCOPED_TRACE(removed ? "held and removed" : "held");
    qarntext::test::TempDir dir("recording_file");
    const std::string first = dir.Path("a.dat.recording");
    clsRecordingFile other, mine;
    bool reserved = false;
    {
      qarntext::test::BetweenOpenAndLock between([&] {
        ASSERT_TRUE(other.Hold(Lib(first)));
        if (removed) {
          ASSERT_EQ(std::remove(first.c_str()), 0);
          other.Release();
        }
      });
      reserved = mine.Reserve(Lib(dir.Path("a.dat")));
    }
    ASSERT_TRUE(reserved) << std::strerror(errno);
    EXPECT_STREQ(mine.Path().c_str(), dir.Path("a.dat.2.recording").c_str());
    EXPECT_EQ(std::filesystem::exists(first), !removed);
    // Mine is the file at its name.
    struct stat held {
    }, named{};
    ASSERT_EQ(::fstat(mine.Fd(), &held), 0);
    ASSERT_EQ(::stat(mine.Path().c_str(), &named), 0);
    EXPECT_EQ(held.st_ino, named.st_ino);
  }
}
