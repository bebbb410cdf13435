// The working file of a recording at the edges of its names: a kept one is
// never taken again, the next free number is; and only "<something>.dat"
// followed by the working suffix (numbered or not) names a lesson.
#include "app/recording_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "QarnBase/tests/test_support.h"
#include "platform/text/file_replace.h"

using qarnbase::clsString;
using qarnbase::test::S;
using qarnbase::test::TempDir;

TEST(RecordingFileBounds, AKeptWorkingFileIsNeverTakenTheNextFreeNameIs) {
  TempDir dir;
  dir.Write("a.dat.recording", "kept from a run before");
  dir.Write("a.dat.2.recording", "kept too");
  clsRecordingFile file;
  ASSERT_TRUE(file.Reserve(dir.LibPath("a.dat")));
  EXPECT_EQ(S(file.Path()), S(dir.LibPath("a.dat.3.recording")));
  EXPECT_EQ(dir.Read("a.dat.recording"), "kept from a run before");
  EXPECT_EQ(dir.Read("a.dat.2.recording"), "kept too");
  // The name is this run's: a second one takes the one after it.
  clsRecordingFile second;
  ASSERT_TRUE(second.Reserve(dir.LibPath("a.dat")));
  EXPECT_EQ(S(second.Path()), S(dir.LibPath("a.dat.4.recording")));
}

TEST(RecordingFileBounds, OnlyALessonNameFollowedByTheSuffixIsAWorkingFile) {
  struct Case {
    const char* path;
    const char* lesson;
  } cases[] = {
      {"x.dat.recording", "x.dat"}, {"x.DAT.recording", "x.DAT"}, {"x.dat.12.recording", "x.dat"},
      {".dat.recording", ""},       {".dat.3.recording", ""},     {"x.dat.recordin", ""},
      {".recording", ""},           {"x.txt.recording", ""},      {"x.dat..recording", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(S(LessonOfWorkFile(clsString(c.path))), c.lesson);
  }
}

// The lesson made under another name takes the working file's place as the
// safe replacement ends: its bytes synced before the rename, the rename
// synced in its folder; and the file stays locked for this process.
namespace {
std::vector<std::string> steps;
int WatchSync(int fd) {
  struct stat st {};
  ::fstat(fd, &st);
  steps.push_back(S_ISDIR(st.st_mode) ? "sync folder" : "sync file");
  return qarntext::SystemFileCalls().Sync(fd);
}
int WatchRename(const char* from, const char* to) {
  steps.push_back("rename");
  return qarntext::SystemFileCalls().Rename(from, to);
}
}  // namespace

TEST(RecordingFileBounds, TheMadeLessonIsInstalledDurably) {
  TempDir dir;
  clsRecordingFile file;
  ASSERT_TRUE(file.Reserve(dir.LibPath("a.dat")));
  dir.Write("a.dat.recording.new", "the lesson");
  qarntext::clsFileCalls watched = qarntext::SystemFileCalls();
  watched.Sync = WatchSync;
  watched.Rename = WatchRename;
  const qarntext::clsFileCalls* before = qarntext::SetFileCalls(&watched);
  steps.clear();
  const bool installed = file.Install(dir.LibPath("a.dat.recording.new"));
  qarntext::SetFileCalls(before);
  ASSERT_TRUE(installed);
  EXPECT_EQ(steps, (std::vector<std::string>{"sync file", "rename", "sync folder"}));
  EXPECT_EQ(dir.Read("a.dat.recording"), "the lesson");
  clsRecordingFile other;
  EXPECT_FALSE(other.Hold(dir.LibPath("a.dat.recording")));
}
