// The archive programs open only a whole archive: one that loads in part
// (cut short, say) is refused and stays as it is, so that their save on
// closing never writes the part over the whole.
#include "controls/tools/archive_tools.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "controls/tests/fixture.h"
#include "platform/vcl/dialogs.h"

namespace {

using orvantetools::OpenArchiveToEdit;
using qarntest::ArchiveFixture;

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

using OpenArchiveToEditTest = ArchiveFixture;

TEST_F(OpenArchiveToEditTest, OpensAWholeArchiveAndRefusesADamagedOne) {
  archive.SetConnected(false);
  const std::string whole = Bytes(dir.Path("people.qrn"));
  ASSERT_GT(whole.size(), 100u);
  {
    TOrvanteArchive opened(nullptr);
    EXPECT_TRUE(OpenArchiveToEdit(opened, dir.Path("people.qrn").c_str(), "test"));
    EXPECT_TRUE(opened.Connected());
  }
  // A new file is an empty archive to fill.
  {
    TOrvanteArchive fresh(nullptr);
    EXPECT_TRUE(OpenArchiveToEdit(fresh, dir.Path("new.qrn").c_str(), "test"));
  }
  // Not an archive, or an archive cut anywhere: refused, the file unchanged.
  std::vector<std::string> refused = {"hello, world"};
  for (size_t cut : {whole.size() / 2, whole.size() * 3 / 4, whole.size() - 2})
    refused.push_back(whole.substr(0, cut));
  for (const std::string& bytes : refused) {
    const std::string path = dir.Path("damaged.qrn");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    testing::internal::CaptureStderr();
    {
      TOrvanteArchive damaged(nullptr);
      EXPECT_FALSE(OpenArchiveToEdit(damaged, path.c_str(), "test")) << bytes.size();
      EXPECT_FALSE(damaged.Connected());
    }
    // Each refusal says why, whether the file is some other file or a cut one.
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("damaged.qrn does not open as a whole archive: "), std::string::npos) << said;
    if (bytes == refused.front())
      EXPECT_NE(
          said.find(": not an archive of this system: its first bytes are not an archive's; it is left"),
          std::string::npos)
          << said;
    EXPECT_TRUE(Bytes(path) == bytes) << bytes.size();
  }
}

// An archive another program holds is not opened to be edited: its save
// would replace the other one's. Closed, it opens again.
TEST_F(OpenArchiveToEditTest, AnArchiveHeldElsewhereIsRefusedWithItsHolder) {
  ASSERT_TRUE(archive.Connected());
  testing::internal::CaptureStderr();
  {
    TOrvanteArchive second(nullptr);
    EXPECT_FALSE(OpenArchiveToEdit(second, dir.Path("people.qrn").c_str(), "test"));
    EXPECT_FALSE(second.Connected());
  }
  const std::string said = testing::internal::GetCapturedStderr();
  const std::string holder =
      "people.qrn is open in this program (process " + std::to_string(::getpid()) + ")";
  EXPECT_NE(said.find(holder), std::string::npos) << said;
  archive.SetConnected(false);
  TOrvanteArchive third(nullptr);
  EXPECT_TRUE(OpenArchiveToEdit(third, dir.Path("people.qrn").c_str(), "test"));
}

// What a program started from a desktop says about the file it was given
// shows in a window too: a refusal, and a name that has no file yet (a
// mistyped one would otherwise open an empty archive without a word).
TEST_F(OpenArchiveToEditTest, RefusalsAndNewNamesAreSaidInABox) {
  vcl::ScriptedDialogs().Clear();
  testing::internal::CaptureStderr();
  {
    TOrvanteArchive second(nullptr);
    EXPECT_FALSE(OpenArchiveToEdit(second, dir.Path("people.qrn").c_str(), "test"));
  }
  dir.Write("text.qrn", "not an archive");
  {
    TOrvanteArchive text(nullptr);
    EXPECT_FALSE(OpenArchiveToEdit(text, dir.Path("text.qrn").c_str(), "test"));
  }
  {
    TOrvanteArchive fresh(nullptr);
    EXPECT_TRUE(OpenArchiveToEdit(fresh, dir.Path("nofile.qrn").c_str(), "test"));
  }
  const std::string said = testing::internal::GetCapturedStderr();
  const auto& asked = vcl::ScriptedDialogs().asked;
  ASSERT_EQ(asked.size(), 3u);
  const struct {
    const char* words;
    unsigned icon;
  } expected[] = {{"people.qrn is open in this program", vcl::MB_ICONERROR},
                  {"text.qrn does not open as a whole archive", vcl::MB_ICONERROR},
                  {"nofile.qrn does not exist yet: it is a new archive", vcl::MB_ICONINFORMATION}};
  for (size_t i = 0; i < asked.size(); ++i) {
    SCOPED_TRACE(expected[i].words);
    EXPECT_EQ(asked[i].kind, vcl::TDialogRequest::kMessageBox);
    EXPECT_NE(asked[i].text.str().find(expected[i].words), std::string::npos) << asked[i].text.c_str();
    EXPECT_EQ(asked[i].flags & 0xF0, expected[i].icon);
    EXPECT_NE(said.find(expected[i].words), std::string::npos) << said;
  }
  vcl::ScriptedDialogs().Clear();
}

// A save that fails says why, with the file as the system names it; the
// file is left as it was.
TEST_F(OpenArchiveToEditTest, AFailedSaveSaysWhyAndWhere) {
  archive.SetConnected(false);
  TOrvanteArchive opened(nullptr);
  ASSERT_TRUE(OpenArchiveToEdit(opened, dir.Path("people.qrn").c_str(), "test"));
  const std::string before = Bytes(dir.Path("people.qrn"));
  // The folder goes: the save cannot make its temporary file there.
  const std::string moved = dir.Path("elsewhere");
  std::filesystem::create_directory(moved);
  std::filesystem::rename(dir.Path("people.qrn"), moved + "/people.qrn");
  std::filesystem::create_directory(dir.Path("people.qrn"));
  opened.SetModified(true);
  const long failures = opened.Engine()->GetFailureCount();
  EXPECT_FALSE(opened.Save(false));
  EXPECT_EQ(orvantetools::SaveFailure(opened, failures), "Is a directory");
  EXPECT_EQ(Bytes(moved + "/people.qrn"), before);
}

}  // namespace
