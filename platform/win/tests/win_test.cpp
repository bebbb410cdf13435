/*
 * Exercises the Win32-style registry, file, environment, shell, version and window functions
 * against the real file system, environment and processes, with no mocks. Tests that touch the
 * disk work in a TempDir, and the settings, temporary and data folders are set through environment
 * variables, so the expected values do not depend on the user's own. Where a value must have
 * reached the store, a new registry object reads it back. The shell tests start small scripts and
 * receive the exit status from the reaping thread through a promise.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "platform/text/tests/fixture.h"
#include "platform/win/win.h"

namespace {

using qarntext::test::ScopedEnv;
using qarntext::test::TempDir;

// Reads the bytes unchanged; a file that cannot be opened gives an empty string, the same as an
// empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Points the settings store at a private folder for one test.
struct SettingsFolder {
  // Must stay declared before env: members are initialised in declaration order, and env takes its
  // value from dir.
  TempDir dir;
  ScopedEnv env{"XDG_CONFIG_HOME", dir.String()};
};

TEST(Registry, RoundTripIgnoresCaseAndLeadingBackslash) {
  SettingsFolder settings;
  {
    // This object is gone before the next one opens the key, so the values read below must come
    // from the store.
    win::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Qarn\\Kestro", true));
    reg.WriteString("Privacy", "1");
    // Blank, '=', line break, backslash, brackets, a control byte and a byte above 127 must all
    // come back unchanged from the stored form.
    reg.WriteString("Odd Name=x", "line1\nline2\\ [x]\x01\xE8");
  }
  win::TRegistry reg;
  // With false as its second argument OpenKey must not create the key, so a key nobody wrote fails
  // to open.
  EXPECT_FALSE(reg.OpenKey("software\\qarn\\other", false));
  ASSERT_TRUE(reg.OpenKey("SOFTWARE\\QARN\\KESTRO\\", false));
  EXPECT_TRUE(reg.ValueExists("privacy"));
  EXPECT_EQ(reg.ReadString("PRIVACY"), "1");
  EXPECT_EQ(reg.ReadString("odd name=X"), "line1\nline2\\ [x]\x01\xE8");
  EXPECT_FALSE(reg.ValueExists("missing"));
  EXPECT_THROW(reg.ReadString("missing"), win::ERegistryException);

  // Another root is another store.
  win::TRegistry machine(win::HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(machine.OpenKey("Software\\Qarn\\Kestro", false));

  struct stat st {};
  ASSERT_EQ(stat(win::TRegistry::StorePath(win::HKEY_CURRENT_USER).c_str(), &st), 0);
  // Only the owner may read or write the store, whatever other permission bits a new file might
  // get.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Registry, WritesFromTwoObjectsBothSurvive) {
  SettingsFolder settings;
  win::TRegistry a, b;
  ASSERT_TRUE(a.OpenKey("K", true));
  ASSERT_TRUE(b.OpenKey("k", true));
  a.WriteString("one", "1");
  b.WriteString("two", "2");  // b read the store before a wrote: a's value must stay
  win::TRegistry c;
  ASSERT_TRUE(c.OpenKey("K", false));
  EXPECT_EQ(c.ReadString("one"), "1");
  EXPECT_EQ(c.ReadString("two"), "2");
  EXPECT_TRUE(c.DeleteValue("ONE"));
  // A fresh object shows that the deletion reached the store and not just the values c holds.
  win::TRegistry d;
  ASSERT_TRUE(d.OpenKey("K", false));
  EXPECT_FALSE(d.ValueExists("one"));
}

TEST(Registry, WithoutOpenKeyOrConfigFolderNothingIsWritten) {
  win::TRegistry reg;
  EXPECT_THROW(reg.WriteString("a", "b"), win::ERegistryException);
  TempDir dir;
  // The variable names a path that the next line fills with a regular file, so no folder can be
  // made there and OpenKey has to fail even when asked to create.
  ScopedEnv config("XDG_CONFIG_HOME", dir.String() + "/file");
  dir.Write("file", "x");  // the configuration folder's place is taken by a file
  EXPECT_FALSE(reg.OpenKey("K", true));
}

TEST(Files, AtomicWriteReplacesWholeFileAndKeepsMode) {
  TempDir dir;
  std::string path = dir.Path("a.bin");
  ASSERT_TRUE(win::WriteFileAtomic(path, "hello", 5));
  EXPECT_EQ(ReadFile(path), "hello");
  // A mode set by hand between the two writes: the second one must carry over the mode of the file
  // it replaces. The shorter text also shows that nothing of "hello" remains.
  chmod(path.c_str(), 0640);
  ASSERT_TRUE(win::WriteFileAtomic(path, "x", 1));
  EXPECT_EQ(ReadFile(path), "x");
  struct stat st {};
  stat(path.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // A folder in the way, or a missing folder: false, and no stray files.
  EXPECT_FALSE(win::WriteFileAtomic(dir.String(), "x", 1));
  EXPECT_FALSE(win::WriteFileAtomic(dir.Path("no/such/file"), "x", 1));
  int files = 0;
  // Counts regular files directly in the folder; only a.bin may be there, so a temporary file left
  // by a failed write would make it 2.
  for (auto& e : std::filesystem::directory_iterator(dir.Dir())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST(Files, CreateNewFileRefusesExistingNamesAndLinks) {
  TempDir dir;
  ASSERT_TRUE(win::CreateNewFile(dir.Path("n"), "abc", 3, 0600));
  EXPECT_FALSE(win::CreateNewFile(dir.Path("n"), "zzz", 3, 0600));
  EXPECT_EQ(dir.Read("n"), "abc");
  // The link dangles, as its target was never made. Creating through it would make the target
  // appear, which the last check rules out.
  std::filesystem::create_symlink(dir.Path("target"), dir.Path("link"));
  EXPECT_FALSE(win::CreateNewFile(dir.Path("link"), "x", 1, 0600));
  EXPECT_FALSE(std::filesystem::exists(dir.Path("target")));
}

TEST(Files, TempPathIsPrivateAndRefusesForeignFolders) {
  TempDir dir;
  ScopedEnv tmpdir("TMPDIR", dir.String());
  std::string temp = win::GetTempPath();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), '/');
  struct stat st {};
  ASSERT_EQ(stat(temp.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The same folder is refused while others may enter it and accepted again once its mode is back
  // to 0700, so the check has to be made at each call and a refusal must not be remembered.
  chmod(temp.c_str(), 0777);  // opened to others: no longer ours alone
  EXPECT_EQ(win::GetTempPath(), "");
  chmod(temp.c_str(), 0700);
  EXPECT_EQ(win::GetTempPath(), temp);
}

// Letter case is ignored and the mask must cover the whole name, so "*.dat" misses "a.dat.bak".
// "*.*" also takes names without a dot, and '?' needs exactly one character. In "xaybz" the stars
// of "x*y*z" stand for "a" and "b"; "xazby" fails because it does not end in z.
TEST(Files, MaskMatchingFollowsTheFolderSearch) {
  struct Case {
    const char* mask;
    const char* name;
    bool match;
  } cases[] = {
      {"*.dat", "a.dat", true},  {"*.dat", "A.DAT", true}, {"*.dat", "a.dat.bak", false},
      {"*.*", "noext", true},    {"a?c", "abc", true},     {"a?c", "ac", false},
      {"*b*", "abc", true},      {"*", "", true},          {"x*y*z", "xaybz", true},
      {"x*y*z", "xazby", false},
  };
  for (const Case& c : cases) EXPECT_EQ(win::MaskMatches(c.mask, c.name), c.match) << c.mask << " " << c.name;
}

TEST(Files, FindFilesListsSortedWithAttributes) {
  TempDir dir;
  // Written before a.dat, so the order expected below comes from sorting and not from the order of
  // creation.
  dir.Write("b.dat", "12345");
  dir.Write("a.dat", "");
  dir.Write("c.txt", "");
  std::filesystem::create_directory(dir.Path("sub.dat"));
  std::vector<win::FindEntry> found;
  // The false leaves folders out: sub.dat fits the mask but is not among the two entries. The
  // later call with true lists it as the third.
  ASSERT_TRUE(win::FindFiles(dir.String(), "*.dat", false, found));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, "a.dat");
  EXPECT_EQ(found[1].name, "b.dat");
  EXPECT_EQ(found[1].size, 5u);
  EXPECT_EQ(found[1].attributes & win::FILE_ATTRIBUTE_ARCHIVE, win::FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_NE(found[1].packedTime, 0);
  found.clear();
  ASSERT_TRUE(win::FindFiles(dir.String(), "*.dat", true, found));
  ASSERT_EQ(found.size(), 3u);
  EXPECT_TRUE(found[2].isFolder);
  EXPECT_FALSE(win::FindFiles(dir.Path("missing"), "*", true, found));
}

TEST(Environment, AppDataFallsBackToTheDataFolder) {
  bool found = false;
  ScopedEnv appData("APPDATA", ""), data("XDG_DATA_HOME", "/data/home"), home("HOME", "/home/u");
  appData.Unset();
  EXPECT_EQ(win::GetEnvironmentVariable("APPDATA", found), "/data/home");
  EXPECT_TRUE(found);
  data.Unset();
  EXPECT_EQ(win::GetEnvironmentVariable("APPDATA", found), "/home/u/.local/share");
  // A variable that is set but empty counts as unset, so the fallback still applies.
  appData.Set("");
  EXPECT_EQ(win::GetEnvironmentVariable("APPDATA", found), "/home/u/.local/share");
  // A value that is really set is handed back as it is, backslash included, with no conversion to
  // a local path.
  appData.Set("C:\\x");
  EXPECT_EQ(win::GetEnvironmentVariable("APPDATA", found), "C:\\x");
  unsetenv("QARN_SURELY_UNSET");
  EXPECT_EQ(win::GetEnvironmentVariable("QARN_SURELY_UNSET", found), "");
  EXPECT_FALSE(found);
}

TEST(Shell, ParametersSplitLikeACommandLine) {
  using V = std::vector<std::string>;
  EXPECT_EQ(win::SplitParameters(""), V{});
  EXPECT_EQ(win::SplitParameters("  a  b "), (V{"a", "b"}));
  EXPECT_EQ(win::SplitParameters("\"a b\" c"), (V{"a b", "c"}));
  EXPECT_EQ(win::SplitParameters("\"\""), V{""});
  // Inside the stretch each pair of quotes gives one literal quote. Of the three after hi, the
  // first two are such a pair and the third ends the stretch. The ';' is an ordinary character and
  // separates nothing.
  EXPECT_EQ(win::SplitParameters("\"say \"\"hi\"\"\" x;rm"), (V{"say \"hi\"", "x;rm"}));
}

TEST(Shell, ProgramGetsItsArgumentsWithoutAShell) {
  TempDir dir;
  std::string script = dir.Path("prog.sh");
  // The stream is a temporary, so the script is written out and closed at the end of this
  // statement, before it is made executable and started.
  std::ofstream(script)
      << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/out\"\n";
  chmod(script.c_str(), 0700);
  std::promise<int> done;
  ASSERT_TRUE(
      win::ShellExecute(script, "\"a b\" $(touch pwned) ;x", [&](int status) { done.set_value(status); }));
  auto f = done.get_future();
  ASSERT_EQ(f.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(f.get(), 0);
  // The script prints one argument per line. The quotes keep "a b" together, while "$(touch
  // pwned)" is split at its blank into two plain arguments, as no shell expands it.
  EXPECT_EQ(dir.Read("out"), "a b\n$(touch\npwned)\n;x\n");
  EXPECT_FALSE(std::filesystem::exists(dir.Path("pwned")));
}

// A document goes to the desktop's opener; when it finds no program, the
// caller is told its status and says so itself: the opener's own lines
// (English, naming its script's lines) do not reach the program's terminal.
TEST(Shell, TheOpenersFailureComesAsItsStatusNotItsLines) {
  TempDir dir;
  const std::string opener = dir.Path("xdg-open");
  std::ofstream(opener) << "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n";
  chmod(opener.c_str(), 0700);
  const char* path = getenv("PATH");
  const std::string saved = path ? path : "";
  // The folder goes first in PATH, so the script above is found before an xdg-open installed on
  // the system.
  setenv("PATH", (dir.Path("") + ":" + saved).c_str(), 1);
  // The opener's standard error is this process's for the time of the start.
  const int kept = dup(2);
  const std::string errors = dir.Path("errors");
  const int into = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(into, 2);
  std::promise<int> done;
  const bool started =
      win::ShellExecute(dir.Path("cartella"), "", [&](int status) { done.set_value(status); });
  // Standard error and PATH are put back before the first ASSERT, which would leave the test at
  // once and keep them changed for the tests that follow.
  dup2(kept, 2);
  close(kept);
  close(into);
  setenv("PATH", saved.c_str(), 1);
  ASSERT_TRUE(started);
  auto f = done.get_future();
  ASSERT_EQ(f.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(f.get(), 3);
  // A line the opener wrote to an inherited standard error would have landed in this file.
  EXPECT_EQ(dir.Read("errors"), "");
}

TEST(Shell, NothingToStartIsReported) {
  EXPECT_FALSE(win::ShellExecute("", ""));
  int status = 0;
  EXPECT_FALSE(win::SpawnDetached({"qarn-no-such-program-here"}, [&](int s) { status = s; }));
  // Read right after the call without waiting, so the -1 must be reported before SpawnDetached
  // returns.
  EXPECT_EQ(status, -1);
}

TEST(Version, BlockHasOneTranslationAndTheFileVersion) {
  unsigned language = 0, codePage = 0;
  ASSERT_TRUE(win::VerQueryTranslation(language, codePage));
  char path[64];
  // Built from the numbers just returned, 0x0410 and 0x04E4, giving
  // "\StringFileInfo\041004E4\FileVersion", which fits the 64 bytes.
  snprintf(path, sizeof path, "\\StringFileInfo\\%04X%04X\\FileVersion", language, codePage);
  std::string value;
  ASSERT_TRUE(win::VerQueryString(path, value));
  EXPECT_EQ(std::count(value.begin(), value.end(), '.'), 3);
  EXPECT_FALSE(win::VerQueryString("\\StringFileInfo\\04090000\\FileVersion", value));
  // The name must match as a whole; "FileVersionX" is not taken for "FileVersion".
  EXPECT_FALSE(win::VerQueryString(std::string(path) + "X", value));
}

TEST(Window, StyleWordsArePerWindow) {
  // Only the addresses serve as window handles; the numbers themselves are never read.
  int a = 0, b = 0;
  EXPECT_EQ(win::GetWindowLong(&a, win::GWL_EXSTYLE), 0);
  EXPECT_EQ(win::SetWindowLong(&a, win::GWL_EXSTYLE, 0x1000), 0);
  EXPECT_EQ(win::GetWindowLong(&a, win::GWL_EXSTYLE), 0x1000);
  EXPECT_EQ(win::GetWindowLong(&b, win::GWL_EXSTYLE), 0);
  EXPECT_EQ(win::GetWindowLong(&a, win::GWL_STYLE), 0);
  win::ForgetWindow(&a);
  EXPECT_EQ(win::GetWindowLong(&a, win::GWL_EXSTYLE), 0);
  EXPECT_EQ(win::GetWindowLong(nullptr, win::GWL_EXSTYLE), 0);
}

}  // namespace
