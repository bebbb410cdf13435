// Tests of the lists of texts and integers.
#include "QarnBase/strings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "QarnBase/tests/test_support.h"
#include "platform/text/tests/fixture.h"

namespace qarnbase {
namespace {

// The items of a list as std::strings; "<none>" for an empty slot.
template <class List>
std::vector<std::string> Items(const List& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) {
    // Removing an item can leave a null slot that still counts, so the pointer is tested before
    // use.
    const clsString* item = list.GetItem(i);
    out.push_back(item ? test::S(*item) : "<none>");
  }
  return out;
}

std::vector<std::string> Keys(const clsStrings& list) {
  std::vector<std::string> out;
  // An item without a key shows up as an empty text, so this helper cannot tell a missing key from
  // an empty one.
  for (int i = 0; i < list.Count(); ++i) out.push_back(list.GetKeyText(i).c_str());
  return out;
}

using Texts = std::vector<std::string>;

void WriteBytes(const std::string& path, const std::string& bytes) {
  // Binary mode keeps CR LF as given. The temporary stream is closed at the end of the statement,
  // so the bytes are in the file before a test reads it.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Stream buffer iterators copy each byte, blanks and line ends included, where formatted reading
  // would skip them.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CharSplit, EmptyPiecesCountButNotATrailingOne) {
  // A separator closes the piece before it, and a last piece is added only if it has bytes. So ","
  // gives one empty item, not two, and "a," just "a".
  struct Case {
    const char* text;
    Texts items;
  };
  const Case cases[] = {
      {"a,,b", {"a", "", "b"}}, {"a,", {"a"}}, {",a", {"", "a"}}, {"", {}}, {",", {""}},
  };
  for (const Case& c : cases) {
    clsCStrings cs;
    EXPECT_EQ(cs.SetText(c.text, ','), static_cast<int>(c.items.size())) << c.text;
    EXPECT_EQ(Items(cs), c.items) << c.text;
    EXPECT_EQ(Items(clsStrings(c.text, ',')), c.items) << c.text;
  }
  // The token-reading constructor gives an empty text one empty item.
  EXPECT_EQ(Items(clsCStrings("", ',')), Texts{""});
  EXPECT_EQ(Items(clsCStrings("'x', y", ',', true, '\'')), (Texts{"x", "y"}));
}

TEST(CharSplit, SetTextUnquotesTrimsAndReplacesTheList) {
  clsCStrings cs;
  cs.SetText("old", ',');
  // The commas cut the text into " 'a", "' ", " \"b\" " and "'it''s'". The first starts with a
  // blank, so its quote is not seen as an opening one and survives. The second loses its quote and
  // is then trimmed to nothing. Double quotes stay because only the single quote was asked for.
  EXPECT_EQ(cs.SetText(" 'a,' , \"b\" ,'it''s'", ',', true, '\''), 4);
  // Quotes do not protect separators here, and unquoting comes before trimming.
  EXPECT_EQ(Items(cs), (Texts{"'a", "", "\"b\"", "it's"}));

  clsCInts ints;
  EXPECT_EQ(ints.SetText("1, 2,x", ',', true, 0), 3);
  EXPECT_EQ(ints.GetValue(0), 1);
  EXPECT_EQ(ints.GetValue(1), 2);
  // Text that is no number still takes a place in the list, with the value 0.
  EXPECT_EQ(ints.GetValue(2), 0);
}

TEST(CharSplit, GetTextJoinsARangeAndQuotesOnlyNumbers) {
  clsCInts ints;
  ints.SetText("1,2,3", ',');
  EXPECT_STREQ(ints.GetText(",", '\'').c_str(), "'1','2','3'");
  // The numbers after the quote are the first and last index, both included. A last index past the
  // end is cut to the last item, and a first behind the last gives an empty text.
  EXPECT_STREQ(ints.GetText("-", 0, 1, 9).c_str(), "2-3");
  EXPECT_STREQ(ints.GetText("-", 0, 1, 1).c_str(), "2");
  EXPECT_STREQ(ints.GetText("-", 0, 2, 1).c_str(), "");

  clsCStrings cs;
  cs.SetText("a,b", ',');
  EXPECT_STREQ(cs.GetText(",", '\'').c_str(), "a,b");
}

TEST(DelimitedText, ModesSplitKeysAndValues) {
  // Mode 0 stores no keys, 1 uses the whole piece as key and item, 2 splits at the equals sign, 3
  // takes the key from the split but keeps the whole piece as the item, and 7 stores nothing.
  // Blanks around the equals sign stay, since trimming is not asked for. In mode 2 a piece without
  // one becomes a key with an empty value.
  struct Case {
    int mode;
    Texts keys;
    Texts items;
  };
  const Case cases[] = {
      {0, {"", "", ""}, {"a=1", "b", "C = 3"}},
      {1, {"a=1", "b", "C = 3"}, {"a=1", "b", "C = 3"}},
      {2, {"a", "b", "C "}, {"1", "", " 3"}},
      {3, {"a", "b", "C "}, {"a=1", "b", "C = 3"}},
      {7, {}, {}},
  };
  for (const Case& c : cases) {
    clsStrings list;
    EXPECT_EQ(list.SetDelimitedText("a=1;b;C = 3", ';', c.mode), static_cast<int>(c.items.size()));
    EXPECT_EQ(Keys(list), c.keys) << c.mode;
    EXPECT_EQ(Items(list), c.items) << c.mode;
  }
}

TEST(DelimitedText, QuotesProtectSeparatorsOnlyWhenRespected) {
  clsStrings list;
  list.SetDelimitedText("alpha = one, beta='x,y'", ',', 2, /*trim=*/true, /*respectQuotes=*/true,
                        /*unquote=*/false, 0, /*keyPrefix=*/false);
  EXPECT_EQ(Keys(list), (Texts{"alpha", "beta"}));
  EXPECT_EQ(Items(list), (Texts{"one", "'x,y'"}));
  // Keys are found without regard to case. The quotes are still there because they only protected
  // the comma and unquote was off.
  EXPECT_STREQ(list.GetValue("BETA").c_str(), "'x,y'");

  list.SetDelimitedText("alpha = one, beta='x,y'", ',', 2, /*trim=*/true, /*respectQuotes=*/false,
                        /*unquote=*/false, 0, /*keyPrefix=*/false);
  // The comma inside the quotes now splits as well, and the rest "y'", having no equals sign,
  // becomes a key of its own.
  EXPECT_EQ(Keys(list), (Texts{"alpha", "beta", "y'"}));

  list.SetDelimitedText("k='a;b' ; \"q\"=\"it's\"", ';', 2, /*trim=*/true, /*respectQuotes=*/true,
                        /*unquote=*/true, 0, /*keyPrefix=*/true);
  // The key prefix is the separator itself, put before each key, including the first. Unquoting
  // applies to keys and values alike.
  EXPECT_EQ(Keys(list), (Texts{";k", ";q"}));
  EXPECT_EQ(Items(list), (Texts{"a;b", "it's"}));
}

TEST(DelimitedText, SetTextSplitsLines) {
  clsStrings list;
  // CR LF and a lone LF each end a line. Two in a row make an empty line, but the one at the end
  // of the text adds no further item.
  EXPECT_EQ(list.SetText("one\r\ntwo\n\nthree\r\n"), 4);
  EXPECT_EQ(Items(list), (Texts{"one", "two", "", "three"}));
  EXPECT_EQ(list.SetText(""), 0);
  EXPECT_EQ(list.Count(), 0);
}

TEST(DelimitedText, ParseUrlSplitsAndDecodesTheQuery) {
  clsStrings list;
  // The part before the question mark is returned and the list receives the query; %41 is the
  // hexadecimal code of 'A'.
  EXPECT_STREQ(list.ParseUrl("page?a=1&b=%41", true, false).c_str(), "page");
  EXPECT_EQ(Keys(list), (Texts{"a", "b"}));
  EXPECT_EQ(Items(list), (Texts{"1", "A"}));

  clsStrings prefixed;
  prefixed.ParseUrl("page?a=1&b=%41", /*decode=*/false, /*keyPrefix=*/true);
  // The prefix is '&' for the first pair too, although a question mark precedes it in the address.
  EXPECT_EQ(Keys(prefixed), (Texts{"&a", "&b"}));
  EXPECT_EQ(Items(prefixed), (Texts{"1", "%41"}));

  clsStrings none;
  EXPECT_STREQ(none.ParseUrl("page", true, false).c_str(), "page");
  EXPECT_EQ(none.Count(), 0);
}

TEST(StringList, AddValueSetsReplacesOrKeepsDuplicates) {
  clsStrings list;
  EXPECT_EQ(list.AddValue("k", "1"), 0);
  EXPECT_EQ(list.AddValue("K", "2"), 1);  // duplicates allowed
  // The third argument replaces the value of the first matching key, the fourth leaves it alone
  // and returns its index. That is why "3" and not "4" is left at index 0. A key that is not there
  // is appended in either case shown.
  EXPECT_EQ(list.AddValue("k", "3", true, false), 0);
  EXPECT_EQ(list.AddValue("k", "4", false, true), 0);
  EXPECT_EQ(list.AddValue("new", "5", false, true), 2);
  EXPECT_EQ(Items(list), (Texts{"3", "2", "5"}));
  EXPECT_STREQ(list.GetValue("NEW").c_str(), "5");
  EXPECT_STREQ(list.GetValue("absent").c_str(), "");
}

TEST(StringList, ExtractValueLeavesAHole) {
  clsStrings list;
  list.AddValue("a", "1");
  list.AddValue("b", "2");
  EXPECT_STREQ(list.ExtractValue("a").c_str(), "1");
  // The slot stays as null, so the count and the indexes of later items do not change.
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetItem(0), nullptr);
  EXPECT_STREQ(list.ExtractValue("a").c_str(), "");
  EXPECT_STREQ(list.GetString(0).c_str(), "");
  // A hole cannot be filled this way; SetString changes only an item that exists.
  EXPECT_FALSE(list.SetString(0, "x"));
  EXPECT_TRUE(list.SetString(1, "x"));
  EXPECT_STREQ(list.GetValue("b").c_str(), "x");
}

TEST(StringList, JoinWithKeysQuotesAndRanges) {
  clsStrings list;
  list.AddValue("a", "1");
  list.Add("plain");
  list.AddValue("c", "it's");
  // A last index of -1 means up to the end. The item without a key still gets the equals sign, so
  // each entry has the same form.
  EXPECT_STREQ(list.Join(",", true, true, "=", 0, -1, 0).c_str(), "a=1,=plain,c=it's");
  // A missing key is not quoted, so ":'plain'" starts with the colon. The separators stay unquoted
  // too.
  EXPECT_STREQ(list.Join(",", true, true, ":", 0, -1, '\'').c_str(), "'a':'1',:'plain','c':'it''s'");
  EXPECT_STREQ(list.Join("|", true, false, "=", 1, 99, 0).c_str(), "plain|it's");
  // With the first switch off, no separator is written between the items.
  EXPECT_STREQ(list.Join("|", false, false, "=", 0, 1, 0).c_str(), "1plain");
  // Without shifting, index 0 becomes a hole, which the next join passes over while still writing
  // the separator for index 1.
  list.RemoveAt(0, /*shift=*/false, /*detach=*/false, /*fillFromEnd=*/false);
  // The separator goes before every index after the first asked for.
  EXPECT_STREQ(list.Join("|", true, false, "=", 0, -1, 0).c_str(), "|plain|it's");
}

TEST(StringList, CopyAddFromFindAndRemoval) {
  clsStrings a("x;Y;x; ;", ';');
  // Only "Y" gets a key. AddFrom below compares keys, so both "x" items are added although their
  // texts are the same.
  a.SetKey(1, clsVariantString(clsString("y")));
  clsStrings b(a);
  EXPECT_EQ(Items(b), Items(a));
  EXPECT_STREQ(b.GetKeyText(1).c_str(), "y");
  b = b;
  EXPECT_EQ(b.Count(), 4);

  clsStrings c;
  c.AddValue("y", "mine");
  c.AddFrom(a, /*addAll=*/false);  // "Y" is skipped: its key is present
  EXPECT_EQ(Items(c), (Texts{"mine", "x", "x", " "}));

  EXPECT_EQ(a.Find("y", scEqual), 1);
  EXPECT_EQ(a.Find("z", scEqual), -1);
  // The text is compared without regard to case, and without shifting the two removed items leave
  // holes.
  EXPECT_EQ(a.RemoveAll("X", false), 2);
  EXPECT_EQ(Items(a), (Texts{"<none>", "Y", "<none>", " "}));
  // False removes only the null slots; true also removes items that consist of blanks.
  a.RemoveEmpty(false);
  EXPECT_EQ(Items(a), (Texts{"Y", " "}));
  a.RemoveEmpty(true);
  EXPECT_EQ(Items(a), (Texts{"Y"}));

  const char* texts[] = {"p", nullptr, "q"};
  // A null pointer in the array becomes an empty item, so the positions still match those of the
  // array.
  EXPECT_EQ(Items(clsStrings(texts, 3)), (Texts{"p", "", "q"}));
}

TEST(IntegerList, ValuesUnderTextKeys) {
  clsIntegers list;
  EXPECT_EQ(list.AddValue("one", 1), 0);
  EXPECT_EQ(list.AddValue("ONE", 11), 1);
  // Of two keys that differ only in case, the first one added is found. An absent key gives 0, the
  // same as a stored zero.
  EXPECT_EQ(list.GetValue("One"), 1);
  EXPECT_EQ(list.GetValue("two"), 0);
  EXPECT_EQ(list.GetInt(1), 11);
  EXPECT_EQ(list.GetInt(5), 0);
  EXPECT_STREQ(list.GetKey(1).c_str(), "ONE");
  EXPECT_STREQ(list.GetKey(5).c_str(), "");
}

TEST(Config, GetBlockReturnsThroughTheMatchingClose) {
  clsConfig config;
  config.SetText("name;{;a;{;b;};c;};after", ';');
  // Nested braces are counted: the block opened at index 1 runs past the "}" at 5 to its own at 7.
  // An index that holds no "{" returns just that item, and one out of range an empty list, not
  // null.
  auto block = config.GetBlock(1);
  EXPECT_EQ(Items(*block), (Texts{"{", "a", "{", "b", "}", "c", "}"}));
  EXPECT_EQ(Items(*config.GetBlock(0)), Texts{"name"});
  EXPECT_EQ(Items(*config.GetBlock(3)), (Texts{"{", "b", "}"}));
  EXPECT_EQ(Items(*config.GetBlock(4)), (Texts{"b"}));
  EXPECT_EQ(config.GetBlock(99)->Count(), 0);
  config.Clear(/*deleteItems=*/true, /*keepArray=*/false);
  config.OpenBlock().CloseBlock();
  EXPECT_EQ(Items(config), (Texts{"{", "}"}));
}

TEST(Clauses, SplitByKeywordsFollowsTheKeywordOrder) {
  // The blank belongs to each keyword and is part of what has to match.
  clsCStrings keywords("select |from |where ", '|');
  clsStrings clauses;
  EXPECT_EQ(clsString("select a from t where x").SplitByKeywords(keywords, clauses), 3);
  EXPECT_EQ(Keys(clauses), (Texts{"select ", "from ", "where "}));
  EXPECT_EQ(Items(clauses), (Texts{"a ", "t ", "x"}));

  clsStrings reversed;
  clsCStrings late("where |select ", '|');
  // Each keyword is looked for after the one before it. "select " does not occur behind "where ",
  // so only one clause is found.
  EXPECT_EQ(clsString("select a from t where x").SplitByKeywords(late, reversed), 1);
  EXPECT_EQ(Items(reversed), Texts{"x"});

  clsStrings quoted;
  clsString("SELECT 'from x' FROM t").SplitByKeywords(keywords, quoted);
  // A keyword inside quotes is passed over, and case does not matter, so FROM is the one that
  // splits.
  EXPECT_EQ(Items(quoted), (Texts{"'from x' ", "t"}));

  clsStrings none;
  EXPECT_EQ(clsString("nothing here").SplitByKeywords(keywords, none), 0);

  // A keyword that ends a longer word is part of that word (a table called
  // Nowhere); one after a sign or a blank is a keyword.
  struct Case {
    // A letter, digit or underscore before a keyword makes it part of a longer word, while '*'
    // does not. In "select*from t where(x)" only "from " counts, since the other two lack their
    // blank.
    const char* text;
    Texts items;
  } words[] = {
      {"select a from Nowhere where x", {"a ", "Nowhere ", "x"}},
      {"select a from Somewhere", {"a ", "Somewhere"}},
      {"select a_from b from t", {"a_from b ", "t"}},
      {"select a,b9from t", {"a,b9from t"}},
      {"select*from t where(x)", {"t where(x)"}},
      {"select * from t where 'nowhere ' <> Nowhere", {"* ", "t ", "'nowhere ' <> Nowhere"}},
  };
  for (const Case& c : words) {
    clsStrings clauses;
    clsString(c.text).SplitByKeywords(keywords, clauses);
    EXPECT_EQ(Items(clauses), c.items) << c.text;
  }
}

TEST(ListFiles, CStringsReadLinesAndKeepTheLastOne) {
  test::TempDir dir("qarn_strings");
  const std::string path = dir.Path("lines.txt");
  WriteBytes(path, "one\r\ntwo\n\nlone\rcr\r\nlast");
  clsCStrings lines;
  ASSERT_TRUE(lines.LoadFromFile(path.c_str()));
  // A CR alone is no line end and stays in the text. The last line counts although nothing ends
  // it.
  EXPECT_EQ(Items(lines), (Texts{"one", "two", "", "lone\rcr", "last"}));
  ASSERT_TRUE(lines.AppendFromFile(path.c_str()));
  EXPECT_EQ(lines.Count(), 10);
  EXPECT_FALSE(lines.AppendFromFile(dir.Path("missing.txt").c_str()));

  // A line longer than a read piece comes in pieces.
  WriteBytes(path, std::string(65534 + 10, 'x') + "\r\ny");
  ASSERT_TRUE(lines.LoadFromFile(path.c_str()));
  ASSERT_EQ(lines.Count(), 3);
  EXPECT_EQ(lines.GetItem(0)->Length(), 65534);
  EXPECT_EQ(lines.GetItem(1)->Length(), 10);
  EXPECT_STREQ(lines.GetItem(2)->c_str(), "y");
  // Read whole, it is one line, and the list is cleared first.
  ASSERT_TRUE(lines.LoadWholeLines(path.c_str()));
  ASSERT_EQ(lines.Count(), 2);
  EXPECT_EQ(lines.GetItem(0)->Length(), 65534 + 10);
  EXPECT_STREQ(lines.GetItem(1)->c_str(), "y");
  EXPECT_FALSE(lines.LoadWholeLines(dir.Path("missing.txt").c_str()));

  // A CR LF pair split between two reads of the file is still one line end.
  std::string many = "\n";
  // The single LF in front shifts the four-byte lines by one, so each CR sits at an offset of the
  // form 4k + 3. A read that ends at a multiple of 4 then falls between CR and LF.
  for (int i = 0; i < 16400; ++i) many += "ab\r\n";
  WriteBytes(path, many);
  ASSERT_TRUE(lines.LoadFromFile(path.c_str()));
  ASSERT_EQ(lines.Count(), 16401);
  int good = 0;
  // Item 0 is the empty line made by the leading LF, so the count starts at 1.
  for (int i = 1; i < lines.Count(); ++i)
    good += lines.GetItem(i)->Compare("ab") == 0 && lines.GetItem(i)->Length() == 2;
  EXPECT_EQ(good, 16400);
}

TEST(ListFiles, CStringsSaveWithLineEnds) {
  test::TempDir dir("qarn_strings");
  const std::string path = dir.Path("out.txt");
  clsCStrings lines;
  lines.SetText("a,,b", ',');
  ASSERT_TRUE(lines.SaveToFile(path.c_str(), "\r\n", true));
  ASSERT_TRUE(lines.SaveToFile(path.c_str(), "|", false));
  // The line end follows each item, the last one included. The first save replaced the file and
  // the second, with false, added to it.
  EXPECT_EQ(ReadBytes(path), "a\r\n\r\nb\r\na||b|");
  EXPECT_FALSE(lines.SaveToFile(dir.Path("no/such/dir.txt").c_str(), "\n", true));
}

TEST(ListFiles, StringsSaveKeysEscapedAndLoadBack) {
  test::TempDir dir("qarn_strings");
  const std::string path = dir.Path("pairs.txt");
  clsStrings list;
  list.AddValue("k", "C:\\x \"y\"");
  list.Add("");
  ASSERT_TRUE(list.SaveToFile(path.c_str(), true, false, true, '='));
  // Without escaping, the backslash and quotes are written as they are. An item with no key still
  // gets the equals sign.
  EXPECT_EQ(ReadBytes(path), "k=C:\\x \"y\"\r\n=\r\n");
  ASSERT_TRUE(list.SaveToFile(path.c_str(), true, true, true, 0));
  // Escaping puts keys and values in double quotes and doubles each quote and backslash inside. A
  // separator of 0 writes nothing between key and value.
  EXPECT_EQ(ReadBytes(path), "\"k\"\"C:\\\\x \"\"y\"\"\"\r\n\"\"\r\n");
  ASSERT_TRUE(list.SaveToFile(path.c_str(), false, false, false, '='));
  EXPECT_EQ(ReadBytes(path), "\"k\"\"C:\\\\x \"\"y\"\"\"\r\n\"\"\r\nC:\\x \"y\"\r\n\r\n");

  WriteBytes(path, "l1\r\nl2\nl3");
  clsStrings loaded;
  loaded.Add("stale");
  EXPECT_TRUE(loaded.LoadFromFile(path.c_str()));
  EXPECT_EQ(Items(loaded), (Texts{"l1", "l2", "l3"}));
  EXPECT_TRUE(loaded.LoadFromFile(path.c_str(), 4));
  // With a piece size the file is cut into blocks of that many bytes and line ends are kept: nine
  // bytes make 4 + 4 + 1.
  EXPECT_EQ(Items(loaded), (Texts{"l1\r\n", "l2\nl", "3"}));
  // A missing file empties the list and yet returns true, unlike clsCStrings, which reports false.
  EXPECT_TRUE(loaded.LoadFromFile(dir.Path("missing").c_str()));
  EXPECT_EQ(loaded.Count(), 0);
}

// Every writer of a whole file goes through the safe replacement: on a full
// disk (a small tmpfs filled up) each fails and the old file stays whole.
TEST(ListFiles, WholeFileWritersOnAFullDiskLeaveTheOldFile) {
  qarntext::test::SmallDisk disk(256);
  if (!disk.Ready()) GTEST_SKIP() << disk.Why();
  const std::string path = disk.Path("layout.xml");
  const std::string old(1836, 'o');
  WriteBytes(path, old);
  // The old file has to be written before this, as no room is left for it afterwards.
  disk.Fill();
  const std::string bytes(64 * 1024, 'n');
  clsString big;
  big.Assign(static_cast<int>(bytes.size()), bytes.data());
  clsCStrings lines;
  clsStrings pairs;
  // Each list comes to more than 64 KiB: 4096 lines of 17 + 2 bytes are 77824 bytes, and the pairs
  // take 28 bytes each.
  for (int i = 0; i < 4096; ++i) {
    lines.AddCopy(clsString("a line of sixteen"));
    pairs.AddValue(clsString("key"), clsString("a value of some length"));
  }
  // The lambdas hold references to the locals above and run only within this test. All save to the
  // same path, and the old content is checked after each.
  const struct {
    const char* what;
    std::function<bool()> save;
  } writers[] = {
      {"clsString", [&] { return big.SaveToFile(path.c_str(), true); }},
      {"clsCStrings", [&] { return lines.SaveToFile(path.c_str(), "\r\n", true); }},
      {"clsStrings", [&] { return pairs.SaveToFile(path.c_str(), true, false, true, '='); }},
  };
  for (const auto& w : writers) {
    EXPECT_FALSE(w.save()) << w.what;
    EXPECT_EQ(ReadBytes(path), old) << w.what;
  }
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(disk.Dir().Dir()))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names.size(), 2u);  // the filler and the file, no temporary left
}

}  // namespace
}  // namespace qarnbase
