// Tests of clsString's searches, tokens, replacements and paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QarnBase/pcollection.h"
#include "QarnBase/string.h"
#include "QarnBase/tests/test_support.h"

using qarnbase::clsPCollection;
using qarnbase::clsString;

namespace {

using qarnbase::test::C;
using qarnbase::test::S;

std::vector<std::string> AllTokens(const clsString& text, char sep, bool quotes, bool skipEmpty,
                                   char quote = '\'') {
  std::vector<std::string> out;
  int pos = 0;
  while (pos >= 0) out.push_back(S(text.GetToken(sep, pos, quotes, skipEmpty, quote)));
  return out;
}

std::vector<std::string> Tokens(const clsPCollection<clsString>& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(S(*list.GetItem(i)));
  return out;
}

std::vector<int> Ints(const clsPCollection<int>& list) {
  std::vector<int> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(*list.GetItem(i));
  return out;
}

}  // namespace

TEST(StringSearch, FindStopsAtNulAndRejectsOutOfRangeStarts) {
  const clsString text = C(std::string("ab,c\0,x", 7));
  EXPECT_EQ(text.Find(',', 0), 2);
  EXPECT_EQ(text.Find(',', 3), -1);  // the ',' after the NUL is not seen
  EXPECT_EQ(text.Find('a', -1), -1);
  EXPECT_EQ(text.Find('x', 7), -1);
  EXPECT_EQ(clsString().Find('a', 0), -1);
}

TEST(StringSearch, FindUnquotedSkipsQuotedStretches) {
  const struct {
    const char* text;
    const char* what;
    int pos;
    char q1, q2;
    int expected;
  } cases[] = {
      {"a 'x=1' x=2", "x=", 0, '\'', '"', 8},
      {"a \"it's\" it", "IT", 0, '\'', '"', 9},  // a ' inside "..." does not open
      {"select 'from' FROM t", "from", 0, '\'', '"', 14},
      {"'ab'ab", "'ab", 0, '\'', '"', 3},  // the closing byte can begin a match
      {"abc", "b", 0, 0, 0, 1},
      {"abc", "", 1, 0, 0, 1},  // an empty text is found at the start
      {"abc", "", 3, 0, 0, -1},
      {"abc", "b", -1, 0, 0, -1},
      {"abc", "abcd", 0, 0, 0, -1},
      {"'unclosed abc", "abc", 0, '\'', '"', -1},
      {"a 'b c' 'd'' x' x", "x", 0, '\'', '"', 16},  // a doubled quote closes and opens again
      {"'ab' b", "b", 0, '\'', '"', 5},
      {"'abc' b", "c'", 0, '\'', '"', -1},  // what matches only inside the quotes is not found
  };
  for (const auto& c : cases)
    EXPECT_EQ(C(c.text).FindUnquoted(C(c.what), c.pos, c.q1, c.q2), c.expected) << c.text << " / " << c.what;
}

TEST(StringSearch, CountCharModes) {
  const clsString text("xx'x'axx");
  EXPECT_EQ(text.CountChar('x', 0, '\''), 4);
  EXPECT_EQ(text.CountChar('x', 1, '\''), 2);
  EXPECT_EQ(text.CountChar('x', 2, '\''), 2);
  EXPECT_EQ(text.CountChar('x', 3, '\''), 0);
  EXPECT_EQ(text.CountChar('x', 0, 0), 5);                   // quote 0: no quoted stretches
  EXPECT_EQ(clsString("'x'xa").CountChar('x', 1, '\''), 1);  // quoted bytes do not end the run
}

TEST(StringSearch, GetTokenSequences) {
  using V = std::vector<std::string>;
  EXPECT_EQ(AllTokens(C("a,,b"), ',', false, false), (V{"a", "", "b"}));
  EXPECT_EQ(AllTokens(C("a,,b"), ',', false, true), (V{"a", "b"}));
  EXPECT_EQ(AllTokens(C("a,b,"), ',', false, false), (V{"a", "b"}));
  EXPECT_EQ(AllTokens(C(",a"), ',', false, false), (V{"", "a"}));
  EXPECT_EQ(AllTokens(C(","), ',', false, false), (V{""}));
  EXPECT_EQ(AllTokens(C(""), ',', false, false), (V{""}));
  EXPECT_EQ(AllTokens(clsString(), ',', false, false), (V{""}));
  EXPECT_EQ(AllTokens(C(",,a"), ',', false, true), (V{"a"}));
  EXPECT_EQ(AllTokens(C("x='a,b',y"), ',', true, false), (V{"x='a,b'", "y"}));
  EXPECT_EQ(AllTokens(C("x='a,b',y"), ',', false, false), (V{"x='a", "b'", "y"}));
  EXPECT_EQ(AllTokens(C("\"a,b\",c"), ',', true, false), (V{"\"a,b\"", "c"}));
  // A separator that is the last byte ends the token even inside quotes.
  EXPECT_EQ(AllTokens(C("'a,"), ',', true, false), (V{"'a"}));
  EXPECT_EQ(AllTokens(C("'a,b"), ',', true, false), (V{"'a,b"}));
  // Separator 0: the rest of the text up to its first NUL.
  EXPECT_EQ(AllTokens(C("a,b"), '\0', false, false), (V{"a,b"}));
}

TEST(StringSearch, GetTokenCursor) {
  const clsString text("a,,b");
  int pos = 0;
  EXPECT_EQ(S(text.GetToken(',', pos, false, false, '\'')), "a");
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(S(text.GetToken(',', pos, false, false, '\'')), "");
  EXPECT_EQ(pos, 3);
  EXPECT_EQ(S(text.GetToken(',', pos, false, false, '\'')), "b");
  EXPECT_EQ(pos, -1);
  EXPECT_EQ(S(text.GetToken(',', pos, false, false, '\'')), "");
  EXPECT_EQ(pos, -1);
  pos = -5;  // a negative cursor is left as it is
  EXPECT_EQ(S(text.GetToken(',', pos, false, false, '\'')), "");
  EXPECT_EQ(pos, -5);
  pos = 9;
  text.GetToken(',', pos, /*honourQuotes=*/false, /*skipEmpty=*/false, '\'');
  EXPECT_EQ(pos, -1);
}

// A token ends at its separator or at a NUL, whichever comes first, also
// far into a long text (the search goes through windows that grow): each
// stop is placed before, at and after the windows' edges.
TEST(StringSearch, GetTokenStopsAtTheFirstSeparatorOrNulAnywhere) {
  for (const int stop : {0, 1, 63, 64, 65, 191, 192, 193, 5000}) {
    for (const char byte : {',', '\0'}) {
      SCOPED_TRACE(std::to_string(stop) + (byte ? " separator" : " NUL"));
      std::string bytes(static_cast<size_t>(stop) + 300, 'x');
      bytes[static_cast<size_t>(stop)] = byte;
      bytes[static_cast<size_t>(stop) + 200] = byte ? '\0' : ',';  // the other one, later
      clsString text;
      text.SetBytes(bytes.data(), static_cast<int>(bytes.size()));
      int pos = 0;
      const clsString token = text.GetToken(',', pos, /*honourQuotes=*/false, /*skipEmpty=*/false, '\'');
      EXPECT_EQ(token.Length(), stop);
      EXPECT_EQ(pos, stop + 1);
    }
  }
}

TEST(StringSearch, NthTokenAndBetween) {
  int pos = 0;
  EXPECT_EQ(S(C("a,b,c").NthToken(',', pos, 1)), "b");
  EXPECT_EQ(pos, 4);
  pos = 0;
  EXPECT_EQ(S(C("a,b").NthToken(',', pos, 5)), "");
  EXPECT_EQ(pos, -1);

  const clsString text("t[3]x[4]");
  pos = 0;
  EXPECT_EQ(S(text.Between('[', ']', pos)), "3");
  EXPECT_EQ(pos, 4);
  EXPECT_EQ(S(text.Between('[', ']', pos)), "4");
  EXPECT_EQ(pos, -1);
  EXPECT_EQ(S(text.Between('[', ']', pos)), "");
  EXPECT_EQ(pos, -1);
  pos = 0;
  EXPECT_EQ(S(C("say %name% now").Between('%', pos)), "name");
  pos = 0;
  EXPECT_EQ(S(C("abc").Between('(', ')', pos)), "");
  EXPECT_EQ(pos, -1);
}

TEST(StringSearch, BeforeAndAfter) {
  EXPECT_EQ(S(C("=x").BeforeFirst('=')), "");
  EXPECT_EQ(S(C("k=v=w").BeforeFirst('=')), "k");
  EXPECT_EQ(S(C("abc").BeforeFirst('=')), "abc");
  EXPECT_EQ(S(C("k=v=w").AfterFirst('=', false)), "v=w");
  EXPECT_EQ(S(C("abc").AfterFirst('=', true)), "");
  EXPECT_EQ(S(C("abc").AfterFirst('=', false)), "abc");
  EXPECT_EQ(S(C("a.b.c").BeforeLast('.', false)), "a.b");
  EXPECT_EQ(S(C("abc").BeforeLast('.', false)), "abc");
  EXPECT_EQ(S(C("abc").BeforeLast('.', true)), "");
  EXPECT_EQ(S(C("a.b.c").AfterLast('.')), "c");
  EXPECT_EQ(S(C("a.b.").AfterLast('.')), "");
  EXPECT_EQ(S(C("abc").AfterLast('.')), "abc");
  // The search from the end gives up at a NUL inside the text.
  EXPECT_EQ(S(C(std::string("a.b\0c", 5)).AfterLast('.')), std::string("a.b\0c", 5));
}

TEST(StringSearch, InPlaceCuts) {
  clsString s("path/to/file");
  EXPECT_EQ(s.CutThroughFirst('/'), 7);
  EXPECT_EQ(S(s), "to/file");
  EXPECT_EQ(s.CutThroughFirst('#'), 7);

  s = "a/b/c";
  s.KeepAfterLast('/');
  EXPECT_EQ(S(s), "c");
  s = "a/b/";
  s.KeepAfterLast('/');
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_FALSE(s.HasBuffer());

  s = "a/b/c";
  s.CutAtLast('/', /*emptyIfAbsent=*/false);
  EXPECT_EQ(S(s), "a/b");
  s = "abc";
  s.CutAtLast('/', /*emptyIfAbsent=*/false);
  EXPECT_EQ(S(s), "abc");
  s.CutAtLast('/', /*emptyIfAbsent=*/true);
  EXPECT_FALSE(s.HasBuffer());
}

TEST(StringSearch, TokenizeJsonObject) {
  clsPCollection<clsString> tokens(1);
  const int n =
      C("{\"a\":1}")
          .Tokenize(":{[,]}", tokens, /*keepQuoted=*/true, '"', '"', '\\', clsString(), clsString());
  EXPECT_EQ(n, 6);
  EXPECT_EQ(Tokens(tokens), (std::vector<std::string>{"{", "\"a\"", ":", "1", "}", ""}));

  // Escaped and doubled quotes stay inside the quoted token.
  C("[\"x\\\"y\", \"p\"\"q\"]")
      .Tokenize(":{[,]}", tokens, /*keepQuoted=*/true, '"', '"', '\\', clsString(), clsString());
  EXPECT_EQ(Tokens(tokens), (std::vector<std::string>{"[", "\"x\\\"y\"", ",", " \"p\"\"q\"", "]", ""}));
}

TEST(StringSearch, TokenizeMarkupWithVerbatimBlocks) {
  clsPCollection<clsString> tokens(1);
  const clsString cdataOpen("<![CDATA["), cdataClose("]]>");
  C("<a t=\"1>2\"> x <![CDATA[<b>]]></a>")
      .Tokenize("<>", tokens, /*keepQuoted=*/false, '"', 0, 0, cdataOpen, cdataClose);
  EXPECT_EQ(Tokens(tokens), (std::vector<std::string>{"<", "a t=\"1>2\"", ">", "<b>", "<", "/a", ">", ""}));
  // An unterminated quoted stretch at the end produces nothing, not even the
  // final empty token.
  C("<a t=\"x").Tokenize("<>", tokens, /*keepQuoted=*/false, '"', 0, 0, cdataOpen, cdataClose);
  EXPECT_EQ(Tokens(tokens), (std::vector<std::string>{"<"}));
}

TEST(StringSearch, TokenizeOperatorsKeepsEveryByte) {
  clsPCollection<clsString> tokens(1);
  const std::string text = "a+'b c'*(x = \"q\")";
  C(text).Tokenize("+-*/~,()<>=#&[] \t\n\r", tokens, /*keepQuoted=*/true, '\'', '"', 0, clsString(),
                   clsString());
  std::string joined;
  for (const auto& t : Tokens(tokens)) joined += t;
  EXPECT_EQ(joined, text);
  EXPECT_EQ(Tokens(tokens).back(), "");
  // Blank-only text between separators gives an empty token; other text is trimmed.
  C("a ,  , b").Tokenize(",", tokens, /*keepQuoted=*/false, 0, 0, 0, clsString(), clsString());
  EXPECT_EQ(Tokens(tokens), (std::vector<std::string>{"a", ",", "", ",", "b", ""}));
}

// Quoted stretches, doubled quotes inside them and one left open, as a
// condition is cut: each closed stretch is one token as it stands.
TEST(StringSearch, TokenizeQuotedStretchesWithoutEscape) {
  clsPCollection<clsString> tokens(1);
  C("a='it''s  x' or b=\"q'\"")
      .Tokenize(" =", tokens, /*keepQuoted=*/true, '\'', '"', 0, clsString(), clsString());
  EXPECT_EQ(Tokens(tokens),
            (std::vector<std::string>{"a", "=", "'it''s  x'", " ", "or", " ", "b", "=", "\"q'\"", ""}));
  C("a='xy").Tokenize(" =", tokens, /*keepQuoted=*/true, '\'', '"', 0, clsString(), clsString());
  EXPECT_EQ(Tokens(tokens), (std::vector<std::string>{"a", "="}));
}

// A text cut in parts at every byte, and in parts of a few bytes: the
// parts' tokens one after another are Tokenize's, quoted stretches (doubled
// quotes, separators inside, one left open, a NUL inside) and blanks around
// pending text included, and no part ends before its until.
TEST(StringSearch, TokenizeInPartsGivesTheTokensOfTheWholeText) {
  const std::string texts[] = {
      "a='it''s  x' or b=\"q'\" and c =  d",
      "id=-1 or id=-2 or  id=-3",
      "a='xy",
      "x=='' y'z'w=1",
      std::string("p='a\0'b' q", 11),
      "==== ",
      "longname",
      "",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const clsString whole = C(text);
    clsPCollection<clsString> tokens(1);
    whole.Tokenize(" =", tokens, /*keepQuoted=*/true, '\'', '"', 0);
    const std::vector<std::string> expected = Tokens(tokens);
    for (int step = 0; step <= int(text.size()) + 1; ++step) {
      SCOPED_TRACE(step);
      std::vector<std::string> joined;
      int parts = 0;
      for (int from = 0; from >= 0 && parts <= int(text.size()) + 1; ++parts) {
        const int next =
            whole.TokenizePart(from, from + step, " =", tokens, /*keepQuoted=*/true, '\'', '"', 0);
        if (next >= 0) EXPECT_GT(next, from + step);
        for (const std::string& t : Tokens(tokens)) joined.push_back(t);
        from = next;
      }
      EXPECT_EQ(joined, expected);
    }
  }
}

TEST(StringSearch, TokenizeUnclosedQuoteWithEscapeKeepsTextWithoutTerminator) {
  clsPCollection<clsString> tokens(1);
  C("{\"ab").Tokenize(":{[,]}", tokens, /*keepQuoted=*/true, '"', '"', '\\', clsString(), clsString());
  ASSERT_EQ(tokens.Count(), 2);
  EXPECT_EQ(S(*tokens.GetItem(1)), "\"ab");
}

TEST(StringSearch, Replace) {
  const struct {
    const char* text;
    const char* what;
    const char* with;
    bool firstOnly, matchCase, wordStart;
    const char* expected;
  } cases[] = {
      {"banana", "a", "xy", false, false, false, "bxynxynxy"},
      {"banana", "a", "xy", true, false, false, "bxynana"},
      {"banana", "an", "", false, false, false, "ba"},
      {"BaNaNa", "A", "o", false, false, false, "BoNoNo"},
      {"BaNaNa", "A", "o", false, true, false, "BaNaNa"},
      {"cat concat cat", "cat", "dog", false, false, true, "dog concat dog"},
      {"aaaa", "aa", "b", false, false, false, "bb"},  // no overlapping matches
      {"abc", "", "x", false, false, false, "abc"},
      {"", "a", "x", false, false, false, ""},
      {"abc", "abcd", "x", false, false, false, "abc"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(S(C(c.text).Replace(C(c.what), C(c.with), c.firstOnly, c.matchCase, c.wordStart)), c.expected)
        << c.text << " / " << c.what;
}

TEST(StringSearch, ReplaceInPlaceBuffers) {
  clsString s("banana");
  const int capacity = s.Capacity();
  const char* buffer = s.Data();
  s.ReplaceInPlace(C("an"), C("N"), /*firstOnly=*/false, /*matchCase=*/false, /*wordStart=*/false);
  EXPECT_EQ(S(s), "bNNa");
  EXPECT_EQ(s.Data(), buffer);  // a shrinking text stays in its buffer
  EXPECT_EQ(s.Capacity(), capacity);

  s.ReplaceInPlace(C("N"), C("<->"), /*firstOnly=*/false, /*matchCase=*/true, /*wordStart=*/false);
  EXPECT_EQ(S(s), "b<-><->a");
  EXPECT_EQ(s.Capacity(), 10);  // a growing one gets new length + 2

  // The replacement may be the string itself.
  s = "ab";
  s.ReplaceInPlace(C("b"), s, /*firstOnly=*/false, /*matchCase=*/false, /*wordStart=*/false);
  EXPECT_EQ(S(s), "aab");
  s = "ab";
  s.ReplaceInPlace(s, s, /*firstOnly=*/false, /*matchCase=*/false, /*wordStart=*/false);
  EXPECT_EQ(S(s), "ab");
}

TEST(StringSearch, CompactBlanks) {
  EXPECT_EQ(S(C("select  a ,\r\n b  from 'x  y'  ").CompactBlanks(false)), "select a , b from 'x  y'");
  EXPECT_EQ(S(C("a , b").CompactBlanks(true)), "a ,b");
  EXPECT_EQ(S(C("a *  b").CompactBlanks(true)), "a * b");  // '*' keeps its blank
  EXPECT_EQ(S(C("  a  ").CompactBlanks(false)), " a");
  EXPECT_EQ(S(C("x \"a   b").CompactBlanks(false)), "x \"a   b");  // unclosed quote runs to the end
  EXPECT_EQ(S(C("x  'a  b''  c'  \"d  ' e\"  y").CompactBlanks(false)), "x 'a  b''  c' \"d  ' e\" y");
  EXPECT_EQ(S(C(std::string("a  b\0c", 6)).CompactBlanks(false)), "a b");
  EXPECT_EQ(S(clsString().CompactBlanks(false)), "");
  // Blanks only: the one blank the leading run became stays.
  for (const char* blanks : {" ", "   ", " \r\n "})
    EXPECT_EQ(S(C(blanks).CompactBlanks(false)), " ") << blanks;
}

TEST(StringPath, Paths) {
  clsString p("/sub/file.dat");
  p.PrependPath(C("C:\\data\\"));
  EXPECT_EQ(S(p), "C:\\data\\sub\\file.dat");
  EXPECT_EQ(S(clsString::CombinePath(C(""), C("dir/"))), "dir");
  EXPECT_EQ(S(clsString::CombinePath(C("a/b"), C("c/d/"))), "a\\b\\c\\d");
  EXPECT_EQ(S(clsString::CombinePath(C("C:\\x"), C(""))), "C:\\x");
  p = "root";
  p.AppendPath(C("/x/y"));
  EXPECT_EQ(S(p), "root\\x\\y");

  const struct {
    const char* text;
    const char* ext;
    const char* expected;
  } extensions[] = {
      {"a.b.dat", "txt", "a.b.txt"}, {"file", "txt", "file.txt"}, {"x.dat", "", "x"},
      {"x.dat", ".bak", "x.bak"},    {"a.b\\file", "c", "a.c"},
  };
  for (const auto& c : extensions) {
    clsString s(c.text);
    s.SetExtension(C(c.ext));
    EXPECT_EQ(S(s), c.expected) << c.text;
  }
  EXPECT_EQ(S(C("a.tar.gz").GetExtension()), "gz");
  EXPECT_EQ(S(C("a\\b/c").ToBackslash()), "a\\b\\c");
  EXPECT_EQ(S(C("a\\b/c").ToSlash()), "a/b/c");
}

TEST(StringPath, ExtractParts) {
  EXPECT_EQ(S(C("C:\\a.b\\name.tar.gz").ExtractFileName(false, false)), "name.tar");
  EXPECT_EQ(S(C("C:\\a.b\\name.tar.gz").ExtractFileName(true, false)), "name.tar.gz");
  EXPECT_EQ(S(C("C:\\dir\\").ExtractFileName(true, false)), "");
  EXPECT_EQ(S(C("C:name").ExtractFileName(true, false)), "name");
  EXPECT_EQ(S(C("dir/.profile").ExtractFileName(false, false)), "");
  EXPECT_EQ(S(C("dir/x.y/z.txt").ExtractFileName(false, true)), "dir\\x.y\\z");
  EXPECT_EQ(S(C("").ExtractFileName(true, true)), "");

  EXPECT_EQ(S(C("a/b\\c.txt").ExtractFilePath('\\')), "a\\b");
  EXPECT_EQ(S(C("a/b\\c.txt").ExtractFilePath('/')), "a/b");
  EXPECT_EQ(S(C("c.txt").ExtractFilePath('\\')), "");
}

TEST(StringSearch, SplitSyllables) {
  const struct {
    const char* word;
    std::vector<int> starts;
  } cases[] = {
      {"casa", {0, 2, 4}},
      {"gatto", {0, 3, 5}},
      {"altro", {0, 2, 5}},
      {"quadro", {0, 3, 6}},
      {"ab-cd", {0, 2, 3, 5}},
      {"re", {}},
      {"", {}},
      {"tavolo", {0, 2, 4, 6}},
      {"pasta", {0, 2, 5}},
  };
  for (const auto& c : cases) {
    clsPCollection<int> starts(1);
    const int n = C(c.word).SplitSyllables(starts);
    EXPECT_EQ(Ints(starts), c.starts) << c.word;
    EXPECT_EQ(n, starts.Count());
  }
  // Any bytes at all end, with ascending positions that stay inside the word.
  std::string noise;
  for (int i = 0; i < 2000; ++i) {
    const int b = (i * 131 + 17) % 256;
    noise += static_cast<char>(b == 0 ? 1 : b);
  }
  clsPCollection<int> starts(1);
  C(noise).SplitSyllables(starts);
  std::vector<int> v = Ints(starts);
  for (size_t i = 1; i < v.size(); ++i) EXPECT_LE(v[i - 1], v[i]);
  if (!v.empty()) {
    EXPECT_EQ(v.back(), 2000);
  }
}
