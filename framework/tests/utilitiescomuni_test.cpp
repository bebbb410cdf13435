/*
 * Exercises the shared helper functions for text, dates, files, temporary names, folder walks,
 * settings, mail, message boxes, the wait cursor and window styles, mostly by comparing results at
 * the edges of their input. Tests that touch the disk work in a TempDir of their own, and those
 * whose helpers read the environment swap the variable through ScopedEnv. S and C carry text
 * between std::string and the library's string type. The date separator, the screen cursor and the
 * scripted dialogs are shared by the whole process, so a test that uses them has to clear them
 * first or put them back.
 */
#include "framework/utilitiescomuni.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "QarnBase/tests/test_support.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/sysutils.h"
#include "platform/vcl/stdctrls.h"

namespace {

using qarnbase::clsCollection;
using qarnbase::clsFile;
using qarnbase::test::C;
using qarnbase::test::S;
using qarnbase::test::ScopedEnv;
using qarnbase::test::TempDir;

// A library path of a name inside the test's folder, as the program writes
// them (joined with '\').
AnsiString Lib(const TempDir& dir, const std::string& name) { return AnsiString(S(dir.LibPath(name))); }

// The explicit lengths keep the NUL inside the input; without them the std::string constructor
// would stop there itself and prove nothing. Both directions cut at that byte, so the five bytes
// of "ab\0cd" arrive as "ab".
TEST(TextBridge, StopsAtTheFirstNul) {
  EXPECT_EQ(S(AnsiToClsString(AnsiString(std::string("ab\0cd", 5)))), "ab");
  EXPECT_EQ(S(AnsiToClsString(AnsiString())), "");
  EXPECT_EQ(ClsStringToAnsi(C(std::string("xy\0z", 4))).str(), "xy");
  EXPECT_EQ(ClsStringToAnsi(clsString()).str(), "");
}

// The search goes on behind each match and never looks at inserted text: "aaa" with "aa" to "b"
// gives "ba", and "X" to "XX" comes to an end. An empty pattern changes nothing, and case counts.
TEST(TextHelpers, ReplaceAllNeverOverlapsOrRescans) {
  struct Case {
    const char *text, *pattern, *with, *result;
  } cases[] = {
      {"aaa", "aa", "b", "ba"}, {"abc", "", "x", "abc"}, {"aXbX", "X", "XX", "aXXbXX"},
      {"", "a", "b", ""},       {"abab", "ab", "", ""},  {"Aa", "a", "b", "Ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplaceAll(c.text, c.pattern, c.with).str(), c.result) << c.text;
}

// LeftText takes a count and TextFrom a position that starts at 1. Too large a count gives the
// whole text, while position 0 gives an empty text, not the whole one.
TEST(TextHelpers, LeftTextAndTextFromClampAtTheEnds) {
  EXPECT_EQ(LeftText("abc", 0).str(), "");
  EXPECT_EQ(LeftText("abc", -1).str(), "");
  EXPECT_EQ(LeftText("abc", 2).str(), "ab");
  EXPECT_EQ(LeftText("abc", 9).str(), "abc");
  EXPECT_EQ(TextFrom("abc", 0).str(), "");
  EXPECT_EQ(TextFrom("abc", 1).str(), "abc");
  EXPECT_EQ(TextFrom("abc", 3).str(), "c");
  EXPECT_EQ(TextFrom("abc", 4).str(), "");
}

// NextToken returns the token that starts at pos and moves pos behind the next separator, or to 0
// after the last token. A separator at the end therefore still yields one empty token: "a," gives
// "a" and then "". An empty separator never matches, so the whole text is one token.
TEST(TextHelpers, NextTokenWalksEveryToken) {
  auto walk = [](const char* text, const char* sep) {
    std::vector<std::string> out;
    int pos = 1;
    while (pos > 0) out.push_back(NextToken(text, sep, pos).str());
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(walk("a,,b", ","), (V{"a", "", "b"}));
  EXPECT_EQ(walk("a,", ","), (V{"a", ""}));
  EXPECT_EQ(walk("a::b::", "::"), (V{"a", "b", ""}));
  EXPECT_EQ(walk("abc", ""), (V{"abc"}));
  // Position 0 means the text is used up: a further call returns nothing and leaves it at 0, so a
  // loop on pos > 0 cannot start over.
  int pos = 0;
  EXPECT_EQ(NextToken("a,b", ",", pos).str(), "");
  EXPECT_EQ(pos, 0);
  // Counting from 1, "b" stands at 3 and its comma at 4, so the next token starts at 5.
  pos = 3;
  EXPECT_EQ(NextToken("a,b,c", ",", pos).str(), "b");
  EXPECT_EQ(pos, 5);
}

// TextBefore cuts at the first separator and TextAfterLast at the last, so "a.b.c" gives "a" and
// "c". When the separator is absent both return the whole text, which a caller cannot tell from a
// real cut.
TEST(TextHelpers, TextBeforeAndTextAfterLast) {
  EXPECT_EQ(TextBefore("abc", '.').str(), "abc");
  EXPECT_EQ(TextAfterLast("abc", '.').str(), "abc");
  EXPECT_EQ(TextBefore("a.b.c", '.').str(), "a");
  EXPECT_EQ(TextAfterLast("a.b.c", '.').str(), "c");
  EXPECT_EQ(TextAfterLast("a.b.", '.').str(), "");
  EXPECT_EQ(TextBefore(".a", '.').str(), "");
}

// Day 0 is 30 December 1899, so 1 January 1900 is day 2 and, 365 days later, 1 January 1901 is day
// 367, the floor. With the flag set, a date below the floor becomes an empty text; without it day
// 366 is still written. Day 0 is empty even without the flag.
TEST(Dates, DateToTextHonoursTheFloor) {
  EXPECT_EQ(DateFloor(), 367);
  EXPECT_EQ(DateToText(0, false).str(), "");
  const double lastOf1900 = vcl::EncodeDate(1900, 12, 31);
  EXPECT_EQ(DateToText(lastOf1900, true).str(), "");
  EXPECT_EQ(DateToText(lastOf1900, false).str(), "31/12/1900");
  EXPECT_EQ(DateToText(DateFloor(), true).str(), "01/01/1901");
  // The separator is a global that DateToText reads on each call. It must go back to '/' below, or
  // later tests in the same process would see dots.
  vcl::DateSeparator = '.';
  EXPECT_EQ(DateToText(vcl::EncodeDate(2021, 7, 4), true).str(), "04.07.2021");
  vcl::DateSeparator = '/';
  // A stamp has no separators, so DateSeparator plays no part: date and time are 14 digits, each
  // field padded with zeros, as in 15:03:09 to "150309".
  EXPECT_EQ(DateTimeToStamp(0).str(), "");
  EXPECT_EQ(DateTimeToStamp(vcl::EncodeDate(2021, 7, 14) + vcl::EncodeTime(15, 3, 9, 0)).str(),
            "20210714150309");
}

// The day comes first, '/' and '-' both part the date, and a two-digit year gets 2000 added, so 99
// is 2099. The time may use '.' or ':' and go down to milliseconds. Text that does not have this
// form gives 0 without an exception, and so does day 0; dots are not accepted in the date.
TEST(Dates, TextToDateTimeForms) {
  using vcl::EncodeDate;
  using vcl::EncodeTime;
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"3-4-21 10.30", EncodeDate(2021, 4, 3) + EncodeTime(10, 30, 0, 0)},
      {"  01-02-03  ", EncodeDate(2003, 2, 1)},
      {"31/12/1999", EncodeDate(1999, 12, 31)},
      {"7/1/99 23:59:58:500", EncodeDate(2099, 1, 7) + EncodeTime(23, 59, 58, 500)},
      {"3/4", 0},
      {"31.12.1999", 0},
      {"", 0},
      {"   ", 0},
      {"x/y/z", 0},
      {"0/1/2000", 0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(TextToDateTime(c.text), c.value) << c.text;
  // These have the right form but impossible values, and they throw instead of giving 0. The last
  // two guard against narrowing before the range check: 65537 cut to 16 bits would be year 1, and
  // 99999999999 does not fit a 32-bit int.
  for (const char* bad : {"29/02/2021", "32/1/2000", "1/13/2000", "1/1/2000 24:00", "1/1/2000 1:60",
                          "1/1/65537", "1/1/2000 99999999999:00"})
    EXPECT_THROW(TextToDateTime(bad), vcl::EConvertError) << bad;
}

// The buffer belongs to the caller, who releases it with free. An empty file still gives a buffer,
// so a null result means failure and not "no content".
TEST(Files, ReadWholeFileEndsWithZeros) {
  TempDir dir;
  for (int n : {0, 13, 14, 15, 16, 30}) {
    dir.Write("f", std::string(n, 'x'));
    int size = -1;
    char* data = ReadWholeFile(Lib(dir, "f"), size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, n);
    // At least three zero bytes behind the content, all inside the buffer
    // (AddressSanitizer checks the reach).
    EXPECT_EQ(data[n], 0);
    EXPECT_EQ(data[n + 1], 0);
    EXPECT_EQ(data[n + 2], 0);
    free(data);
  }
  // Starting from 7 shows that a failed read sets the size to 0 itself. A folder fails the same
  // way as a missing file.
  int size = 7;
  EXPECT_EQ(ReadWholeFile(Lib(dir, "missing"), size), nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(ReadWholeFile(AnsiString(dir.String()), size), nullptr);
}

// The length is passed along, so a NUL does not end the comparison: "ab\0d" differs only in the
// byte behind it. A matching start of the file is not enough, and a missing file does not equal an
// empty buffer.
TEST(Files, FileEqualsComparesEveryByte) {
  TempDir dir;
  dir.Write("f", std::string("ab\0c", 4));
  EXPECT_TRUE(FileEquals("ab\0c", 4, Lib(dir, "f")));
  EXPECT_FALSE(FileEquals("ab\0d", 4, Lib(dir, "f")));
  EXPECT_FALSE(FileEquals("ab\0", 3, Lib(dir, "f")));
  EXPECT_FALSE(FileEquals(nullptr, 0, Lib(dir, "f")));
  EXPECT_FALSE(FileEquals("", 0, Lib(dir, "missing")));
}

// The order matters: the first call must leave no folder behind, the second makes both, and only
// then can the third succeed without the flag. Null data empties the file whatever the length
// says, while a negative length is refused.
TEST(Files, WriteBufferToFileMakesFoldersOnlyWhenAsked) {
  TempDir dir;
  EXPECT_FALSE(WriteBufferToFile(Lib(dir, "a\\b\\f.txt"), "xyz", 3, false));
  EXPECT_FALSE(std::filesystem::exists(dir.Path("a")));
  EXPECT_TRUE(WriteBufferToFile(Lib(dir, "a\\b\\f.txt"), "xyz", 3, true));
  EXPECT_EQ(dir.Read("a/b/f.txt"), "xyz");
  EXPECT_TRUE(WriteBufferToFile(Lib(dir, "a\\b\\f.txt"), nullptr, 3, false));
  EXPECT_EQ(dir.Read("a/b/f.txt"), "");
  EXPECT_FALSE(WriteBufferToFile(Lib(dir, "g"), "x", -1, false));
}

TEST(Files, FileCopySkipsSameAndVerifies) {
  TempDir dir;
  dir.Write("src", "payload");
  // The folder "sub" does not exist yet, so this call has to make it; the later copies to the same
  // target find it there.
  ASSERT_TRUE(FileCopy(Lib(dir, "src"), Lib(dir, "sub\\dst"), true, true, false));
  EXPECT_EQ(dir.Read("sub/dst"), "payload");
  // Identical target: written not at all, so the file keeps its identity.
  auto inode = [&] {
    // Zeroed first, so a failing stat gives 0 and not stray bytes. A target replaced by a new file
    // would normally show another inode number.
    struct stat st {};
    stat(dir.Path("sub/dst").c_str(), &st);
    return st.st_ino;
  };
  auto before = inode();
  EXPECT_TRUE(FileCopy(Lib(dir, "src"), Lib(dir, "sub\\dst"), true, false, true));
  EXPECT_EQ(inode(), before);
  dir.Write("sub/dst", "other");
  EXPECT_TRUE(FileCopy(Lib(dir, "src"), Lib(dir, "sub\\dst"), false, false, true));
  EXPECT_EQ(dir.Read("sub/dst"), "payload");
  // A target that cannot be written, and a missing source.
  EXPECT_FALSE(FileCopy(Lib(dir, "src"), Lib(dir, "sub"), true, false, false));
  // A missing source must not leave an empty target behind.
  EXPECT_FALSE(FileCopy(Lib(dir, "none"), Lib(dir, "x"), false, true, false));
  EXPECT_FALSE(std::filesystem::exists(dir.Path("x")));
}

// Exactly one backslash joins the parts, whether they bring their own or none, and '/' inside a
// part becomes a backslash. GetExePath ends in a backslash, so a file name can be appended
// directly.
TEST(Files, JoinPathAndExePath) {
  EXPECT_EQ(JoinPath("c:\\a\\", "\\b/c").str(), "c:\\a\\b\\c");
  EXPECT_EQ(JoinPath("a", "b").str(), "a\\b");
  AnsiString exe = GetExePath();
  ASSERT_FALSE(exe.IsEmpty());
  EXPECT_EQ(exe.str().back(), '\\');
}

// 259 characters is the longest value returned. At 260 the result is empty, not shortened, and so
// looks the same as an unset variable.
TEST(Files, GetEnvVarRefusesLongValues) {
  ScopedEnv var("QARN_TEST_VAR", std::string(259, 'v'));
  EXPECT_EQ(GetEnvVar("QARN_TEST_VAR").Length(), 259);
  var.Set(std::string(260, 'v'));
  EXPECT_EQ(GetEnvVar("QARN_TEST_VAR").Length(), 0);
  var.Unset();
  EXPECT_EQ(GetEnvVar("QARN_TEST_VAR").Length(), 0);
}

// Ten digits and the sixteen letters A to P make 26 symbols. An empty string passes too, since
// all_of is true for an empty range.
bool IsBase26(const std::string& s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'P'); });
}

TEST(TempNames, Shapes) {
  TempDir dir;
  ScopedEnv tmpdir("TMPDIR", dir.String().c_str());
  std::string token = S(TimeToken());
  EXPECT_EQ(token.size(), 14u);
  EXPECT_TRUE(IsBase26(token)) << token;

  // The base folder lies under TMPDIR and carries the user id. It comes back with backslashes,
  // which is why the disk checks below convert it with ToSlash first.
  std::string base = S(TempPath(false));
  EXPECT_EQ(base, S(C(dir.String() + "/qarn-" + std::to_string(getuid())).ToBackslash()));

  std::string unique = S(TempPath(true));
  ASSERT_EQ(unique.rfind(base + "\\", 0), 0u) << unique;
  EXPECT_TRUE(IsBase26(unique.substr(base.size() + 1)));
  EXPECT_TRUE(std::filesystem::is_directory(S(C(unique).ToSlash())));
  for (int i = 0; i < 20; ++i) {  // within one time unit: never the same folder
    std::string another = S(TempPath(true));
    ASSERT_FALSE(another.empty());
    EXPECT_NE(another, unique);
  }

  // prefix.yyyymmddhhnnss_XXXXXXXX.ext inside the folder, nothing made there.
  std::string name = S(TempFileName("qarn", "txt", /*unique=*/false));
  ASSERT_EQ(name.rfind(base + "\\qarn.", 0), 0u) << name;
  // The backslash and "qarn." are 6 characters. What remains is 14 digits of date and time, '_' at
  // index 14, eight characters at 15 to 22 and ".txt" from 23, together 27.
  std::string rest = name.substr(base.size() + 6);
  ASSERT_EQ(rest.size(), 14u + 1 + 8 + 4) << rest;
  EXPECT_EQ(rest[14], '_');
  EXPECT_EQ(rest.substr(23), ".txt");
  EXPECT_FALSE(std::filesystem::exists(S(C(name).ToSlash())));

  // Without an extension there is no dot at the end; the search starts behind "qarn." so that the
  // prefix's own dot is not found. Without a prefix its dot goes as well, and the name starts with
  // the first digit of the year.
  std::string plain = S(TempFileName("qarn", "", /*unique=*/false));
  EXPECT_EQ(plain.find('.', base.size() + 6), std::string::npos) << plain;
  std::string bare = S(TempFileName("", "dat", /*unique=*/false));
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(bare[base.size() + 1]))) << bare;

  // No private folder: no name, rather than one at the root.
  tmpdir.Set(dir.String() + "/file");
  // TMPDIR now names a plain file, below which no folder can be made. The variable is read on each
  // call, so it is enough that the file exists before the two calls below.
  dir.Write("file", "x");
  EXPECT_EQ(TempPath(false).Length(), 0);
  EXPECT_EQ(TempFileName("qarn", "txt", false).Length(), 0);
}

// Reaches the callback through WalkFolder's untyped user pointer, so the callback must cast it
// back to exactly this type.
struct StopFirst {
  int calls = 0;
};
// The return value accepts or skips the entry, while stop ends the listing. Because it returns
// true here, the file that sets stop is still added to the list.
bool StopAtFirstFile(const char*, bool isFolder, bool* stop, void* user) {
  ++static_cast<StopFirst*>(user)->calls;
  if (!isFolder) *stop = true;
  return true;
}
// Refusing a folder keeps the walk out of everything below it, so b/4.dat is never offered. Files
// pass even if their path ends in "b".
bool SkipBFolders(const char* path, bool isFolder, bool*, void*) {
  return !(isFolder && std::string(path).ends_with("b"));
}

TEST(WalkFolder, ListsCopiesAndStops) {
  TempDir dir;
  dir.Write("1.dat", "one");
  dir.Write("2.dat", "two!");
  dir.Write("x.txt", "");
  std::filesystem::create_directories(dir.Path("a"));
  std::filesystem::create_directories(dir.Path("b"));
  dir.Write("a/3.dat", "three");
  dir.Write("b/4.dat", "four");
  // A linked folder is walked (c, elsewhere on the disk); links that lead
  // back up the way down are not, directly (a/loop) or through a link (back).
  TempDir elsewhere;
  elsewhere.Write("5.dat", "five");
  std::filesystem::create_directory_symlink(elsewhere.String(), dir.Path("c"));
  std::filesystem::create_directory_symlink(dir.String(), dir.Path("a/loop"));
  std::filesystem::create_directory_symlink(dir.String(), elsewhere.Path("back"));
  AnsiString root(dir.String());

  // Each file found is added under its full path. A folder's own files come before its
  // sub-folders, in name order here: 1.dat, 2.dat, a\3.dat, b\4.dat, c\5.dat, hence the indexes
  // below. The return value is the size of the list, not the number found by this walk, so the
  // second walk, which adds one file, returns 6.
  clsCollection<clsFile> list;
  EXPECT_EQ(WalkFolder(root, root, "*.dat", "", true, &list, "", "", nullptr, nullptr, false, false, false),
            5);
  EXPECT_EQ(S(list.GetKeyText(0)), JoinPath(root, "1.dat").str());
  EXPECT_EQ(list.GetItem(1)->EntrySizeLow, 4u);
  EXPECT_EQ(S(list.GetKeyText(2)), JoinPath(root, "a\\3.dat").str());
  EXPECT_EQ(S(list.GetKeyText(4)), JoinPath(root, "c\\5.dat").str());

  // A second walk adds to the list; the filter skips folder b and stop ends
  // the top folder at its first file, so no sub-folder is visited.
  StopFirst state;
  EXPECT_EQ(
      WalkFolder(root, root, "*.dat", "", true, &list, "", "", StopAtFirstFile, &state, false, false, false),
      6);
  EXPECT_EQ(state.calls, 1);
  EXPECT_EQ(S(list.GetKeyText(5)), JoinPath(root, "1.dat").str());

  // Copies: flat into one folder, renamed by the pattern, b skipped; then
  // moved (deleteAfter) into a tree of the same shape.
  list.Clear(true);
  // The target lies inside the folder being walked, but the copies end in ".bak" and do not match
  // "*.dat", so they are not picked up again.
  AnsiString flat = Lib(dir, "flat");
  EXPECT_EQ(WalkFolder(root, root, "*.dat", flat, true, &list, ".dat", ".bak", SkipBFolders, nullptr, false,
                       true, false),
            4);
  EXPECT_EQ(dir.Read("flat/3.bak"), "three");
  EXPECT_EQ(dir.Read("flat/5.bak"), "five");
  EXPECT_FALSE(std::filesystem::exists(dir.Path("flat/4.bak")));
  list.Clear(true);
  AnsiString sub = Lib(dir, "a");
  EXPECT_EQ(WalkFolder(sub, sub, "3.*", Lib(dir, "moved"), true, &list, "", "", nullptr, nullptr, true, false,
                       false),
            1);
  EXPECT_EQ(dir.Read("moved/3.dat"), "three");
  EXPECT_FALSE(std::filesystem::exists(dir.Path("a/3.dat")));
}

// Key and value names are matched without regard to case, and a leading backslash on the key makes
// no difference. XDG_CONFIG_HOME points into the test's folder, which keeps the user's real
// settings out of it.
TEST(Settings, RegistryStringsRoundTripWithMixedCase) {
  TempDir dir;
  ScopedEnv config("XDG_CONFIG_HOME", dir.String().c_str());
  EXPECT_EQ(S(ReadRegistryString("\\Software\\Qarn\\Kestro", "privacy", "dflt")), "dflt");
  WriteRegistryString("\\Software\\Qarn\\Kestro", "Privacy", C("yes"));
  EXPECT_EQ(S(ReadRegistryString("software\\qarn\\KESTRO", "PRIVACY", "dflt")), "yes");
  EXPECT_EQ(S(ReadRegistryString("Software\\Qarn\\Kestro", "ExePath", "")), "");
  // A store that cannot be read gives the default; one that cannot be made
  // writes nothing.
  config.Set(dir.String() + "/f");
  // The configuration folder is now a plain file, so no store can be read or made below it.
  dir.Write("f", "");
  EXPECT_NO_THROW(WriteRegistryString("K", "n", C("v")));
  EXPECT_EQ(S(ReadRegistryString("K", "n", "d")), "d");
}

TEST(Version, TextsOfTheBuiltInVersion) {
  std::string full = GetVersionText(true).str();
  EXPECT_EQ(std::count(full.begin(), full.end(), '.'), 3) << full;
  EXPECT_EQ(GetVersionValue("FileVersion").str(), full);
  EXPECT_EQ(GetVersionValue("NoSuchValue").str(), "");
  EXPECT_EQ(ShortVersionText("2.0.0.117").str(), "2.117");
  EXPECT_EQ(ShortVersionText("5").str(), "5.5");
  EXPECT_EQ(GetVersionText(false).str(), ShortVersionText(full).str());
}

// A stand-in mail program: copies its one argument's file and mode beside
// itself, so the test sees what the real one would read.
std::string WriteFakeMailer(const TempDir& dir) {
  std::string path = dir.Path("mailer");
  // The stream is a temporary and closes at the end of the statement, so the script is complete
  // before it runs. The script writes "mode" first and brings "got" into place with mv, so a test
  // that waits for "got" finds both files whole.
  std::ofstream(path)
      << "#!/bin/sh\nd=$(dirname \"$0\")\n[ $# -eq 1 ] || exit 3\n"
         "stat -c %a \"$1\" > \"$d/mode\"\ncp \"$1\" \"$d/got.tmp\" && mv \"$d/got.tmp\" \"$d/got\"\n";
  chmod(path.c_str(), 0700);
  return path;
}

TEST(Mail, CommandFileIsExactPrivateAndRemoved) {
  TempDir dir;
  std::filesystem::create_directory(dir.Path("tmp"));
  ScopedEnv tmpdir("TMPDIR", dir.Path("tmp").c_str());
  std::string mailer = WriteFakeMailer(dir);
  // The call returns without waiting for the mail program, so the test polls for up to 20 seconds
  // (2000 times 10 ms). In the body both CR LF and a lone LF become '|', which keeps it on the one
  // line the command file has for it.
  ASSERT_TRUE(SendMailWith(C(mailer), C("a@x.it"), C("b@x.it"), C("c@x.it"), C("Oggetto"),
                           C("riga 1\r\nriga 2\nriga 3")));
  for (int i = 0; i < 2000 && !std::filesystem::exists(dir.Path("got")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(dir.Read("got"),
            "command=send\r\nsilent=true\r\nsubject=Oggetto\r\nbody=riga 1|riga 2|riga 3\r\nto=a@x.it\r\n"
            "cc=b@x.it\r\nhidden_cc=c@x.it\r\n");
  EXPECT_EQ(dir.Read("mode"), "600\n");
  // Once the mail program has ended its command file is gone.
  std::string temp = dir.Path("tmp/qarn-" + std::to_string(getuid()));
  // Counts the entries left in the private folder. The folder itself must remain, since
  // directory_iterator throws on a missing path.
  auto files = [&] { return std::distance(std::filesystem::directory_iterator(temp), {}); };
  for (int i = 0; i < 2000 && files() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(files(), 0);
}

// The command file holds one name=value pair per line, so a break inside an address or the subject
// would add a command of its own, such as "command=x". Each such call must fail without running
// the script, which would leave "got" behind.
TEST(Mail, RefusesLineBreaksInHeadersAndAMissingProgram) {
  TempDir dir;
  ScopedEnv tmpdir("TMPDIR", dir.String().c_str());
  std::string mailer = WriteFakeMailer(dir);
  EXPECT_FALSE(SendMailWith(C(mailer), C("a@x.it\r\ncommand=x"), C(""), C(""), C("s"), C("b")));
  EXPECT_FALSE(SendMailWith(C(mailer), C("a"), C("b\n"), C(""), C("s"), C("b")));
  EXPECT_FALSE(SendMailWith(C(mailer), C("a"), C(""), C("\rc"), C("s"), C("b")));
  EXPECT_FALSE(SendMailWith(C(mailer), C("a"), C(""), C(""), C("s\nto=evil"), C("b")));
  // A break after a NUL byte is a break all the same.
  const std::string hidden("s\0\r\nto=evil", 12);
  EXPECT_FALSE(SendMailWith(C(mailer), C("a"), C(""), C(""), C(hidden), C("b")));
  EXPECT_FALSE(SendMailWith(C(mailer), C(std::string("a\0\nb", 4)), C(""), C(""), C("s"), C("b")));
  EXPECT_FALSE(SendMailWith(C(dir.Path("none")), C("a"), C(""), C(""), C("s"), C("b")));
  EXPECT_FALSE(SendMail(C("a"), C(""), C(""), C("s"), C("b")));  // no mail program beside the tests
  EXPECT_FALSE(std::filesystem::exists(dir.Path("got")));
}

TEST(Notice, PrivacyTextIsLatinOneWithLineFeeds) {
  std::string text = PrivacyNoticeText().str();
  EXPECT_EQ(text.rfind("Informativa privacy:\n\n", 0), 0u);
  // In Latin-1 the accented letter is the single byte E0, where UTF-8 would need two. The colon
  // ends the hex escape, as it is not a hex digit.
  EXPECT_NE(text.find("\n\nLimitazione di responsabilit\xE0:\n\n"), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(text.back(), '\n');
}

TEST(MessageBoxes, TitleFlagsAndAnswer) {
  auto& dialogs = vcl::ScriptedDialogs();
  dialogs.Clear();
  vcl::Application->SetTitle("Kestro");
  // The queued answer goes to the first box; the warning that follows has none waiting and gets
  // IDOK.
  dialogs.Answer(vcl::IDYES);
  EXPECT_EQ(AppMessageBox("Sure?", true, vcl::MB_YESNO, ""), vcl::IDYES);
  EXPECT_EQ(WarningBox("Careful", "Own"), vcl::IDOK);
  InfoBox("Done");
  ASSERT_EQ(dialogs.asked.size(), 3u);
  EXPECT_EQ(dialogs.asked[0].caption.str(), "Kestro");
  // The true argument adds MB_DEFBUTTON2, so Enter on a yes/no question chooses No. The empty
  // title falls back to the application's, while "Own" replaces it.
  EXPECT_EQ(dialogs.asked[0].flags, vcl::MB_YESNO | vcl::MB_DEFBUTTON2);
  EXPECT_EQ(dialogs.asked[1].caption.str(), "Own");
  EXPECT_EQ(dialogs.asked[1].flags, vcl::MB_ICONWARNING);
  EXPECT_EQ(dialogs.asked[2].flags, vcl::MB_ICONINFORMATION);
  EXPECT_EQ(dialogs.asked[2].text.str(), "Done");
}

// Waits are counted: the first push remembers the cursor and shows the hourglass, and only the pop
// that brings the count back to 0 restores it. With two pushes, one pop leaves the hourglass on.
TEST(WaitCursor, NestsAndResets) {
  vcl::Screen->SetCursor(vcl::crCross);
  PushMouseWait();
  PushMouseWait();
  EXPECT_EQ(vcl::Screen->Cursor(), vcl::crHourGlass);
  PopMouseWait();
  EXPECT_EQ(vcl::Screen->Cursor(), vcl::crHourGlass);
  PopMouseWait();
  EXPECT_EQ(vcl::Screen->Cursor(), vcl::crCross);
  PopMouseWait();  // unmatched: the default cursor
  EXPECT_EQ(vcl::Screen->Cursor(), vcl::crDefault);
  PushMouseWait();
  PushMouseWait();
  // Drops both levels at once, for code that cannot match each push with a pop.
  ClearMouseWait();
  EXPECT_EQ(MouseWaitDepth(), 0);
  EXPECT_EQ(vcl::Screen->Cursor(), vcl::crDefault);
}

// Only a wait that begins lets the waiting events run (the hourglass shows
// before the work): a nested wait and the ends of waits run none, so no
// paint or key is handled half way through the work.
TEST(WaitCursor, OnlyTheWaitThatBeginsHandlesTheWaitingEvents) {
  int ran = 0;
  auto post = [&] { vcl::Application->Post([&ran] { ++ran; }); };
  post();
  PushMouseWait();
  EXPECT_EQ(ran, 1);
  post();
  PushMouseWait();
  PopMouseWait();
  PopMouseWait();
  EXPECT_EQ(ran, 1);
  PushMouseWait();  // a new wait
  EXPECT_EQ(ran, 2);
  post();
  ClearMouseWait();
  EXPECT_EQ(ran, 2);
  // Runs the event left over from ClearMouseWait. It also empties the queue while ran still
  // exists, as the posted callbacks hold a reference to it.
  vcl::Application->ProcessMessages();
  EXPECT_EQ(ran, 3);
}

// The object's own class counts as well as its ancestors. A timer is a component but not a visual
// control, and a null object is of no class, not even TObject.
TEST(Classes, KindOfClassWalksAncestorsCaseSensitively) {
  vcl::TTimer timer(nullptr);
  EXPECT_TRUE(IsKindOfClass("TTimer", &timer));
  EXPECT_TRUE(IsKindOfClass("TComponent", &timer));
  EXPECT_TRUE(IsKindOfClass("TObject", &timer));
  EXPECT_FALSE(IsKindOfClass("tcomponent", &timer));
  EXPECT_FALSE(IsKindOfClass("TControl", &timer));
  EXPECT_FALSE(IsKindOfClass("TObject", nullptr));
}

TEST(Classes, EnableChildControlsTouchesDirectChildrenOnly) {
  vcl::TForm form(nullptr);
  auto* panel = new vcl::TWinControl(&form);
  panel->SetParent(&form);
  auto* label = new vcl::TLabel(&form);
  label->SetParent(&form);
  // The form owns this label, but its parent is the panel. Parentage decides what is switched, so
  // it stays enabled while the panel around it is disabled.
  auto* inner = new vcl::TLabel(&form);
  inner->SetParent(panel);
  EnableChildControls(&form, /*enabled=*/false);
  EXPECT_FALSE(panel->Enabled());
  EXPECT_FALSE(label->Enabled());
  EXPECT_TRUE(inner->Enabled());
  EnableChildControls(&form, /*enabled=*/true);
  EXPECT_TRUE(panel->Enabled());
  EnableChildControls(/*parent=*/nullptr, /*enabled=*/false);
}

TEST(Windows, RightAlignedStyle) {
  // The address of a local int serves as the window handle, with its style kept under that
  // address.
  int window = 0;
  win::SetWindowLong(&window, win::GWL_EXSTYLE, 0x20);
  SetRightAligned(&window, /*right=*/false);
  EXPECT_EQ(win::GetWindowLong(&window, win::GWL_EXSTYLE), 0x20);
  // Only bit 0x1000 may change: 0x20 becomes 0x1020 and then 0x20 again, so the other style bits
  // survive. Clearing the bit when it is not set, as above, changes nothing.
  SetRightAligned(&window, /*right=*/true);
  EXPECT_EQ(win::GetWindowLong(&window, win::GWL_EXSTYLE), 0x1020);
  SetRightAligned(&window, /*right=*/false);
  EXPECT_EQ(win::GetWindowLong(&window, win::GWL_EXSTYLE), 0x20);
}

}  // namespace
