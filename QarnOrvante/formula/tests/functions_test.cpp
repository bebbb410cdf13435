// The built-in functions that need no tables: one table of formula and
// expected result (or error code) per subject, evaluated in order in one
// parser, so a case may rely on what an earlier one set.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "QarnBase/tests/test_support.h"
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/formula/parser.h"
#include "QarnOrvante/formula/tests/fixture.h"

using orvante::clsArchivio;
using orvante::clsParser;
using qarnbase::clsString;
using qarnbase::test::C;
using qarnbase::test::S;
using qarnbase::test::TempDir;

namespace {

using orvante::test::ExpectAll;

// Each test gets a new archive and parser, so variables, options and the number format set by one
// test do not reach another. Inside a test they persist from table to table.
class Functions : public ::testing::Test {
 protected:
  // Declared before the parser, which is built with its address, and therefore destroyed after it.
  clsArchivio archive;
  clsParser parser{&archive};
};

TEST_F(Functions, ArgumentsTextsAndNumberLists) {
  // FE puts FE_ in front of its argument, so FE('rate') reads this variable, while FE('none')
  // finds nothing and gives code 9.
  parser.AddVariable2(clsString("FE_rate"), orvante::clsOperando(0.2));
  // FP counts the arguments after its first from 1, and an index outside them gives an empty text,
  // not an error. FMID starts at 1 too; a count of -1 runs to the end. With one separator FSUM
  // adds up a single list. With two it adds column by column: 1+10, 2+20 and 3+30 give 11;22;33.
  // The first list sets the number of columns, and a column with a gap in any list stays empty, as
  // in "3;" from three lists of two, three and one items.
  ExpectAll(parser, {
                        {"FP(2, 'a', 'b', 'c')", 0, "b"},
                        {"FP(3, 'a', 'b', 'c')", 0, "c"},
                        {"FP(0, 'a')", 0, ""},
                        {"FP(4, 'a', 'b', 'c')", 0, ""},
                        {"FP(-1, 'a')", 0, ""},
                        {"2 + FP(1, 5)", 0, "7"},
                        {"FN('3.5')", 0, "3.5"},
                        {"FN(0x10)", 0, "16"},
                        {"FN('abc')", 0, "0"},
                        {"FE('rate')", 0, "0.2"},
                        {"FE('rate')='0.20'", 0, "1"},  // a number still: compared as one
                        {"FE('none')", 9, ""},
                        {"FE('a', 'b')", 10, ""},
                        {"FQ(\"it's\")", 0, "'it''s'"},
                        {"FQ('')", 0, "''"},
                        {"FQ('a', 'b')", 10, ""},
                        {"FS(1, '-', 2.5)", 0, "1-2.5"},
                        {"FS()", 8, ""},
                        {"FSS(', ', 'a', 'b', 'c')", 0, "a, b, c"},
                        {"FSS(',')", 8, ""},
                        {"FSORT('pear,Apple,fig', ',')", 0, "Apple,fig,pear"},
                        {"FSORT('b,,a', ',')", 0, ",a,b"},
                        {"FSORT('b,a')", 8, ""},
                        {"FSUBST('Hello hello', 'HELLO', 'bye')", 0, "bye bye"},
                        {"FSUBST('abc', '', 'x')", 0, "abc"},
                        {"FSUBST('abc', 'b')", 8, ""},
                        {"FMID('abcdef', 2, 3)", 0, "bcd"},
                        {"FMID('abcdef', 3)", 0, "cdef"},
                        {"FMID('abc', 0)", 0, ""},
                        {"FMID('abc', 5)", 0, ""},
                        {"FMID('abc', 3)", 0, "c"},
                        {"FMID('abc', 4)", 0, ""},
                        {"FMID('abcdef', 2, -1)", 0, "bcdef"},
                        {"FMID('abcdef', 2, 0)", 0, ""},
                        {"FMID('abc', -2147483648)", 0, ""},
                        {"FMID('abc')", 8, ""},
                        {"FSUM(',', '1,2,3')", 0, "6"},
                        {"FMUL(',', '2,3.5')", 0, "7"},
                        {"FSUM(',', '1,,3')", 0, "0"},
                        {"FMUL(',', '2 , 3 ')", 0, "6"},
                        {"FSUM(',', '   ')", 24, ""},
                        {"FSUM(',')", 0, ""},
                        {"FSUM()", 8, ""},
                        {"FSUM(',', ';', '1,2,3', '10,20,30')", 0, "11;22;33"},
                        {"FSUM(',', ';', '1,2,3', '10,20')", 0, "11;22;"},
                        {"FMUL(',', ';', '2,,4', '3,3,3')", 0, "6;;12"},
                        {"FSUM(',', ';', '1,2,3', '1,,1')", 0, "2;;4"},
                        {"FSUM(',', ';', '1,2', '1,2,3', '1')", 0, "3;"},
                        {"FSUM(',', ';', '1,2', ' ')", 24, ""},
                    });
}

// The functions disagree on what is true, and the table fixes that: IF takes a text as true unless
// it is exactly '0', so '', '0.0' and 'abc' all pass, whereas AND reads 'abc' as the number 0.
TEST_F(Functions, LogicSelectionAndAggregates) {
  // NOT gives 1 only if all its arguments are 0, and NEG negates its last argument. FSELECT walks
  // pairs of key and value without regard to case, and a matching key that lacks its value gives
  // an empty text. FVALIDATE evaluates each condition text and returns the message of the first
  // true one; a condition that fails to compute, such as 'nosuch', is passed over. The $ row reads
  // what the row just before it left behind, so those two must stay together.
  ExpectAll(parser, {
                        {"IF('', 1, 2)", 0, "1"},
                        {"IF('0', 1, 2)", 0, "2"},
                        {"IF('0.0', 1, 2)", 0, "1"},
                        {"IF(0, 'a', 5)", 0, "5"},
                        {"IF(0, 'a', 5)='5.0'", 0, "1"},  // the number 5, not the text
                        {"IF(1, 2)", 8, ""},
                        {"AND('abc')", 0, "0"},
                        {"AND(1, 2, 3)", 0, "1"},
                        {"AND(1, 0, 3)", 0, "0"},
                        {"IF('abc', 1, 2)", 0, "1"},
                        {"OR(0, 0)", 0, "0"},
                        {"OR(0, 2)", 0, "1"},
                        {"NOT(0, 0)", 0, "1"},
                        {"NOT(0, 3)", 0, "0"},
                        {"NEG(1, 2, 3)", 0, "-3"},
                        {"AND()", 8, ""},
                        {"NEG()", 8, ""},
                        {"MIN(3, 1.5, 2)", 0, "1.5"},
                        {"MAX(2, 2)", 0, "2"},
                        {"MAX(1, 3, 2)", 0, "3"},
                        {"MIN(1, FASIN(2))", 0, "nan"},  // not greater or equal: taken
                        {"MAX(1, FASIN(2))", 0, "1"},
                        {"AVG(1, 2)", 0, "1.5"},
                        {"AVG(1, 2, 3)", 0, "2"},
                        {"MIN()", 6, ""},
                        {"AVG()", 6, ""},
                        {"FNE('', '', 'x', 'y')", 0, "x"},
                        {"FNE(0)", 0, "0"},
                        {"FNE('', '')", 0, ""},
                        {"FNE()", 8, ""},
                        {"FSELECT('b', 'a', 1, 'B', 2)", 0, "2"},
                        {"FSELECT('z', 'a', 1, 'b', 2)", 0, ""},
                        {"FSELECT('a', 'a', 1)", 8, ""},
                        {"FSELECT('c', 'a', 1, 'c')", 0, ""},
                        {"FVALIDATE('1', 'first', '1', 'second')", 0, "first"},
                        {"FVALIDATE('0', 'm')", 0, ""},
                        {"FVALIDATE('nosuch', 'bad', '2>1', 'good')", 0, "good"},
                        {"FVALIDATE('0', 'a', '0', 'last')", 0, ""},
                        {"$", 0, "last"},
                        {"FVALIDATE('1', 'a', '1')", 8, ""},
                        {"1 + FVALIDATE('1', 2) * 3", 0, "7"},  // the outer stack is untouched
                    });
}

// FTRIM takes exactly one byte to strip and compares it by case: any other length is code 12, and
// trimming 'aAa' by 'a' leaves A.
TEST_F(Functions, TextsAndEncodings) {
  // FCHAR drops the fraction and wraps at 256: 321 becomes 65, the letter A, and 256 becomes 0,
  // which gives an empty text. FREVERSE swaps groups of the given size from both ends inwards
  // while two whole groups remain, and leaves the middle alone: for 'abcdefg' and 2, ab and fg
  // change places, then the three bytes cde are too few for another swap. FINSTR ignores case and
  // counts from 0, for its start as well as its result, with -1 for not found. F64 writes 64 bits
  // as eight lines of eight, highest first.
  ExpectAll(parser, {
                        {"FTRIM('xxabxx', 'x')", 0, "ab"},
                        {"FTRIML('xxabxx', 'x')", 0, "abxx"},
                        {"FTRIMR('xxabxx', 'x')", 0, "xxab"},
                        {"FTRIM('xxx', 'x')", 0, ""},
                        {"FTRIM('aAa', 'a')", 0, "A"},
                        {"FTRIM('ab', 'xy')", 12, ""},
                        {"FTRIM('ab', '')", 12, ""},
                        {"FTRIM('ab', FCHAR(256))", 12, ""},
                        {"FTRIM('ab')", 8, ""},
                        {"FLEN('')", 0, "0"},
                        {"FLEN(10)", 0, "2"},
                        {"FLEN(0.5)", 0, "3"},
                        {"FCASE('hello world', 3)", 0, "Hello World"},
                        {"FCASE('hELLO', 2)", 0, "HELLO"},
                        {"FCASE('AbC', 1)", 0, "abc"},
                        {"FCASE('AbC', 0)", 0, "ABC"},
                        {"FCASE(12, 7)", 0, "12"},
                        {"FCASE(12, 7)='12.0'", 0, "1"},  // still the number
                        {"FCHAR(65)", 0, "A"},
                        {"FCHAR(0)", 0, ""},
                        {"FCHAR(256)", 0, ""},
                        {"FCHAR(321)", 0, "A"},
                        {"FCHAR(65.9)", 0, "A"},
                        {"FREVERSE('abcde', 1)", 0, "edcba"},
                        {"FREVERSE('abcdef', 2)", 0, "efcdab"},
                        {"FREVERSE('abcde', 2)", 0, "decab"},
                        {"FREVERSE('abc', 2)", 0, "abc"},
                        {"FREVERSE('abcdefg', 2)", 0, "fgcdeab"},
                        {"FREVERSE('abc', 0)", 0, "abc"},
                        {"FINSTR('B', 'abcb')", 0, "1"},
                        {"FINSTR('b', 'abcb', 2)", 0, "3"},
                        {"FINSTR('z', 'abc')", 0, "-1"},
                        {"FINSTR('', 'abc')", 0, "0"},
                        {"FINSTR('a', 'abc', -1)", 0, "-1"},
                        {"FINSTR('bc', 'abc', 2)", 0, "-1"},
                        {"FINSTR('a')", 8, ""},
                        {"FMD5('')", 0, "D41D8CD98F00B204E9800998ECF8427E"},
                        {"FMD5('abc')", 0, "900150983CD24FB0D6963F7D28E17F72"},
                        {"FMD5(1)", 0, "C4CA4238A0B923820DCC509A6F75849B"},
                        {"FHEX(255)", 0, "00000000000000FF"},
                        {"FHEX(-1)", 0, "FFFFFFFFFFFFFFFF"},
                        {"FBIN(0)", 0, "0"},
                        {"FBIN(5)", 0, "101"},
                        {"F64(1)", 0,
                         "00000000\n00000000\n00000000\n00000000\n00000000\n00000000\n"
                         "00000000\n00000001\n"},
                        {"F64(0x8000000000000000)", 0,
                         "10000000\n00000000\n00000000\n00000000\n00000000\n00000000\n00000000\n00000000\n"},
                        {"FHEX()", 8, ""},
                    });
}

TEST_F(Functions, TextFilesOnlyBelowTheBaseFolderAndWhenTrusted) {
  // The base folder is made inside this one, so secret.txt lies directly above it and really
  // exists. A ../ path that got through would return its text, not fail for want of a file.
  TempDir dir;
  TempDir outside;
  std::filesystem::create_directory(dir.Dir() / "base");
  // The explicit length keeps the NUL byte in the file; without it the string would end at "ab"
  // and the case would prove nothing. FTEXT returns the text up to that byte.
  dir.Write("base/zero.txt", std::string("ab\0cd", 5));
  dir.Write("base/empty.txt", "");
  dir.Write("secret.txt", "secret");
  outside.Write("other.txt", "other");
  // The link has a harmless name below the base, so only following it to its target shows that it
  // leads out.
  std::filesystem::create_symlink(dir.Path("secret.txt"), dir.Path("base/link.txt"));
  std::filesystem::create_directory(dir.Dir() / "base/sub");
  // Nobody writes to this pipe, so an ordinary blocking open for reading would hang the test. The
  // assertion matters because a pipe that was never made would also yield code 22, as a missing
  // file.
  ASSERT_EQ(0, mkfifo(dir.Path("base/fifo").c_str(), 0600));
  const std::string base = dir.Path("base");
  // 17 << 20 is 17,825,792 bytes, more than the cap allows.
  const std::string big(17 << 20, 'x');
  dir.Write("base/big.txt", big);

  // Without a base folder nothing is read.
  ExpectAll(parser, {{"FTEXT('" + base + "/zero.txt')", 22, ""}});
  // Setting the base folder is what enables reading: the same absolute path that was refused above
  // now gives its text.
  parser.SetFileBase(C(base));
  // Code 22 covers a missing file, a path outside the base, something that is no regular file and
  // a file too large. The table cannot tell these apart, so each refused target other than
  // missing.txt is created first. Both slash and backslash separate folders. Only a wrong number
  // of arguments has its own code, 8.
  ExpectAll(parser, {
                        {"FTEXT('" + base + "/zero.txt')", 0, "ab"},
                        {"FTEXT('zero.txt')", 0, "ab"},  // relative to the base folder
                        {"FTEXT('" + base + "\\empty.txt')", 0, ""},
                        {"FTEXT('" + base + "/missing.txt')", 22, ""},
                        {"FTEXT('" + base + "/../secret.txt')", 22, ""},
                        {"FTEXT('../secret.txt')", 22, ""},
                        {"FTEXT('link.txt')", 22, ""},  // leads outside
                        {"FTEXT('" + outside.Path("other.txt") + "')", 22, ""},
                        {"FTEXT('sub')", 22, ""},      // not a regular file
                        {"FTEXT('fifo')", 22, ""},     // nor is a pipe, and opening it must not wait
                        {"FTEXT('big.txt')", 22, ""},  // over the size cap
                        {"FTEXT('" + base + "')", 22, ""},
                        {"FTEXT('')", 22, ""},
                        {"FTEXT()", 8, ""},
                    });
  // Only this one bit is cleared and the base folder stays set, so the refusal of a file that was
  // readable a moment ago comes from the capability alone. Reading needs both.
  parser.SetCapabilities(parser.GetCapabilities() & ~clsParser::pcReadFiles);
  ExpectAll(parser, {{"FTEXT('zero.txt')", 22, ""}});
}

// The list functions take their separators as arguments, and most want exactly one byte: ',,' or
// an empty separator ends in an error code. FONLYONE accepts an empty one and then returns the
// text unchanged.
TEST_F(Functions, Lists) {
  // FNOREP empties a repeated item but keeps its separator, so the others hold their places:
  // a,b,a,c,b becomes a,b,,c,. With a third argument each item is a number and a name, and the
  // numbers of equal names add up: 3 and 1 for apple give 4:apple, a number that is no number
  // counting as 0. FMIX pairs two lists by position, and c, without a partner, gets an empty
  // value. FANY computes its formula once per item in place of #ANY#, with | standing for the
  // quotes inside it; items 1 and 2 joined by nothing give 12, so the last row is 1 + 12*2 = 25.
  ExpectAll(parser, {
                        {"FNOREP('a,b,a,c,b', ',')", 0, "a,b,,c,"},
                        {"FNOREP('a,A', ',')", 0, "a,"},
                        {"FNOREP('3:apple,2:pear,1:apple', ',', ':')", 0, "4:apple,2:pear,"},
                        {"FNOREP('x:a,y:a', ',', ':')", 0, "0:a,"},
                        {"FNOREP('', ',')", 0, ""},
                        {"FNOREP('a,b', ',,')", 12, ""},
                        {"FNOREP('a', ',', '')", 13, ""},
                        {"FNOREP('a,b,', ',')", 0, "a,b"},
                        {"FNOREP('a')", 8, ""},
                        {"FONLYONE('a,,,b', ',')", 0, "a,b"},
                        {"FONLYONE('xAAaAy', 'a')", 0, "xay"},
                        {"FONLYONE('abc', '')", 0, "abc"},
                        {"FONLYONE('abc')", 8, ""},
                        {"FMIX('a,b,c', ',', '1;2', ';', '=', '&')", 0, "a=1&b=2&c="},
                        {"FMIX('', ',', '', ',', '=', '&')", 0, ""},
                        {"FMIX('', ',', 'x', ',', '-', '+')", 0, "-x"},
                        {"FMIX('a', ',,', 'x', ',', '-', '+')", 8, ""},
                        {"FMIX('a', ',', 'x', '', '-', '+')", 8, ""},
                        {"FANY('1,2,3', ',', '#ANY#*2', '+')", 0, "2+4+6"},
                        {"FANY('a,b', ',', '|<| & |#any#| & |>|', ';')", 0, "<a>;<b>"},
                        {"FANY('', ',', '#ANY#', ';')", 0, ""},
                        {"FANY('1,x', ',', '#ANY#', ';')", 4, ""},
                        {"FANY('1', '', '#ANY#', ';')", 8, ""},
                        {"1 + FANY('1,2', ',', '#ANY#', '') * 2", 0, "25"},
                    });
  // The unknown x is met inside the formula FANY runs for the item. Its code 4 is passed on, but
  // the position refers to the outer formula, counted from 0: after the 1 and the + comes index 2.
  clsString result;
  ASSERT_EQ(4, parser.Compute(clsString("1+FANY('x', ',', '#ANY#', ';')"), result, false));
  EXPECT_EQ(2, parser.GetState().ErrorPosition);  // at FANY's name
}

// The rows form one sequence: what FSET, FSWAP and FSETVARS store is read by later rows, so moving
// a row can change the results after it.
TEST_F(Functions, VariablesAndOptions) {
  // For an unset name FV gives an empty text, but FVAR and FVARN give 0. FSET takes pairs and
  // returns the last value. FSETVARS with a last argument of 1 adds to what is there; with 0 it
  // clears first, so x is gone afterwards while c reads 3, hence "03". A name runs up to its =
  // sign, so 'a;b=2' sets one variable called a;b. FNOTA looks for NOTA_ in front of each listed
  // name and gives 1 if one is set. FPARSE lists each name of a formula once, in order of first
  // use.
  ExpectAll(parser, {
                        {"FV('x')", 0, ""},
                        {"FVAR('x')", 0, "0"},
                        {"FVARN('x')", 0, "0"},
                        {"FVAROK('x')", 0, "0"},
                        {"FVARKO('x')", 0, "1"},
                        {"FVAROK('')", 0, "0"},
                        {"FSET('x', 5, 'y', 'a')", 0, "a"},
                        {"FV('x')", 0, "5"},
                        {"FV('x')='5.0'", 0, "1"},  // the type is kept
                        {"FVAR('y')", 0, "a"},
                        {"FVARN('y')", 0, "0"},
                        {"FVAROK('X')", 0, "1"},
                        {"FSET('x', 5, 'y')", 8, ""},
                        {"FSET('x')", 8, ""},
                        {"FSWAP('z', 7)", 0, "0"},
                        {"FSWAP('z', 8)", 0, "7"},
                        {"FSWAP('z', 8)='7.0'", 0, "0"},  // the text 7 came back
                        {"FSETVARS('a=1;b=2', ';', 1)", 0, "2"},
                        {"FV('a') & FV('b')", 0, "12"},
                        {"FSETVARS('', ';', 1)", 0, "1"},
                        {"FSETVARS('a;b=2', ';', 1)", 0, "1"},
                        {"FV('a;b')", 0, "2"},
                        {"FSETVARS('c=3', ';', 0)", 0, "1"},
                        {"FVAROK('x') & FV('c')", 0, "03"},
                        {"FSET('NOTA_y', 1)", 0, "1"},
                        {"FNOTA('x,y')", 0, "1"},
                        {"FNOTA('x', 'y')", 0, "1"},
                        {"FNOTA('x', '')", 0, "0"},
                        {"FNOTA()", 8, ""},
                        {"FSETOPT('Lang', 'it')", 0, "it"},
                        {"FGETOPT('LANG')", 0, "it"},
                        {"FGETOPT('never')", 0, ""},
                        {"FPARSE('X', 'A')", 8, ""},
                        {"FPARSE('p', 'A+A')", 0, "A"},
                        {"FPARSE('parameters', 'b*a+c+a')", 0, "b,a,c"},
                    });
}

TEST_F(Functions, VariableNamesByLevel) {
  // Clearing brings the built-in variables back into level 0.
  parser.ClearVariables();
  // These two go into the current level, 1, not among the built-in names of level 0.
  parser.AddVariable2(clsString("a"), orvante::clsOperando(1.0));
  parser.AddVariable2(clsString("b"), orvante::clsOperando("x"));
  // The outer level is listed first and each level is sorted by itself, so a and b follow TAB. The
  // first argument keeps the names that contain it, whatever their case: 'A' matches TAB and a. A
  // second argument switches to name=value pairs joined by that text.
  ExpectAll(parser, {
                        {"FVARNAMES('')", 0, "CR,CRLF,LF,NULL,TAB,a,b"},
                        {"FVARNAMES('', ';')", 0, "CR=\r;CRLF=\r\n;LF=\n;NULL=;TAB=\t;a=1;b=x"},
                        {"FVARNAMES('A')", 0, "TAB,a"},
                        {"FVARNAMES()", 8, ""},
                    });
  // Starts over, so that the same two names can be placed in level 0 instead.
  parser.ClearVariables();
  parser.AddGlobalVariable(clsString("a"), clsString("1"));
  parser.AddGlobalVariable(clsString("b"), clsString("x"));
  // Now all names share one sorted level, and a and b come before CR. The closing comma is the
  // join to level 1, which is empty; when nothing matches in either level there is no comma.
  ExpectAll(parser, {{"FVARNAMES('')", 0, "a,b,CR,CRLF,LF,NULL,TAB,"}, {"FVARNAMES('zz')", 0, ""}});
}

// The rounding functions differ on negative numbers and halves, so nearly every one is tried on
// both sides of zero.
TEST_F(Functions, Numbers) {
  // FINT and ROUND take halves away from zero, so -2.5 becomes -3. FINT with -1 goes down and with
  // 1 goes up, and its result is held to the 32-bit range. FROUND with a step cuts towards zero to
  // a multiple: 7.9 by 2 is 6. ROUNDUP and ROUNDDOWN follow the number line, so -1.21 becomes -1.2
  // and -1.3. FDIST takes two points of three coordinates: the root of 9+16+144 is 13. FDPIC
  // changes how later FCURR calls write numbers, until FDPIC(0) restores it; a second argument of
  // 0 to FCURR overrides it for that call.
  ExpectAll(parser, {
                        {"FABS(-2.5)", 0, "2.5"},
                        {"FSIN(0)", 0, "0"},
                        {"FCOS(0)", 0, "1"},
                        {"FATAN(1)*4", 0, "3.1415926536"},
                        {"FRAD(180)", 0, "3.1415926536"},
                        {"FDEG(FRAD(90))", 0, "90"},
                        {"FASIN(2)", 0, "nan"},
                        {"FABS(1, 2)", 8, ""},
                        {"FSQR(16)", 0, "4"},
                        {"FSQR(-1)", 19, ""},
                        {"FINT(2.5)", 0, "3"},
                        {"FINT(2.49)", 0, "2"},
                        {"FINT(-2.5)", 0, "-3"},
                        {"FINT(-2.5, -1)", 0, "-3"},
                        {"FINT(-2.5, 1)", 0, "-2"},
                        {"FINT(2.7, 5)", 0, "0"},
                        {"FINT(2.5, 1, 1)", 0, "3"},  // mode read only with two arguments
                        {"FINT(1.0e20)", 0, "2147483647"},
                        {"FINT(-1.0e20, -1)", 0, "-2147483648"},
                        {"FINT()", 8, ""},
                        {"FROUND(2.5)", 0, "3"},
                        {"FROUND(-2.5)", 0, "-3"},
                        {"FROUND(7.9, 2)", 0, "6"},
                        {"FROUND(-7.9, 2)", 0, "-6"},
                        {"FROUND(10, 0)", 20, ""},
                        {"FROUND(10, 'x')", 20, ""},
                        {"FMOD(-7, 3)", 0, "-1"},
                        {"FMOD(7, 0)", 20, ""},
                        {"FMOD(7)", 8, ""},
                        {"FDIST(0, 0, 0, 3, 4, 12)", 0, "13"},
                        {"FDIST(1, 2, 3)", 8, ""},
                        {"ROUND(2.5, 0)", 0, "3"},
                        {"ROUND(-2.5, 0)", 0, "-3"},
                        {"ROUND(1.25, 1)", 0, "1.3"},
                        {"ROUND(2.4, 0)", 0, "2"},
                        {"ROUND(1.5, 10)", 0, "1.5"},
                        {"ROUND(1, 11)", 12, ""},
                        {"ROUND(1, -1)", 12, ""},
                        {"ROUND(1)", 8, ""},
                        {"ROUNDUP(-1.21, 1)", 0, "-1.2"},
                        {"ROUNDDOWN(-1.21, 1)", 0, "-1.3"},
                        {"ROUNDUP(-2.5, 0)", 0, "-2"},
                        {"SUM(1, '2', 3.5)", 0, "6.5"},
                        {"SUM()", 6, ""},
                        {"SUM(1, S.A1:C4, 2)", 0, "3"},  // no sheet S: the range adds nothing
                        {"FCURR(1234567.891)", 0, "1,234,567.89"},
                        {"FCURR(1234.5, 1, 1)", 0, "1234,50"},
                        {"FCURR(5, 0, 2)", 0, "5.00"},
                        {"FCURR(-1234.5)", 0, "-1,234.50"},
                        {"FCURR(0.005)", 0, "0.01"},
                        {"FCURR()", 8, ""},
                        {"FLEN(FCURR(1e300)) < 40", 0, "1"},
                        {"FDPIC(1)", 0, "1"},
                        {"FCURR(1234.5)", 0, "1.234,50"},
                        {"FCURR(1234.5, 0, 2)", 0, "1,234.50"},
                        {"FDPIC(0)", 0, "0"},
                        {"FCURR(1234.5)", 0, "1,234.50"},
                        {"FDPIC()", 8, ""},
                    });
}

// The token functions count from 0. FTOKENLW returns everything up to and including the given
// token and FTOKENRW what follows it, so for index 1 of 'a;b;c' they give a;b and c.
TEST_F(Functions, TokensEqualityAndFill) {
  // FTOKENL and FTOKENR split at the first separator only, so the right part of 'x;y;z' is y;z; an
  // empty separator never splits. The sign of FFILL's width picks the side: 5 pads on the left and
  // 3 keeps the last three bytes, while -5 pads on the right and -3 keeps the first three. Widths
  // far beyond the limit are code 12, including -2147483648, which has no positive counterpart in
  // 32 bits.
  ExpectAll(parser, {
                        {"FEQ('abc', 'x', 'ABC')", 0, "1"},
                        {"FEQ('abc', 'x')", 0, "0"},
                        {"FEQ(1, '1')", 0, "1"},
                        {"FEQ('abc')", 8, ""},
                        {"FTOKEN('a;b;c', ';', 1)", 0, "b"},
                        {"FTOKENLW('a;b;c', ';', 1)", 0, "a;b"},
                        {"FTOKENRW('a;b;c', ';', 1)", 0, "c"},
                        {"FTOKENLW('a;b;c', ';', 2)", 0, "a;b;c"},
                        {"FTOKENRW('a;b;c', ';', 2)", 0, ""},
                        {"FTOKENRW('a;b;c', ';', 0)", 0, "b;c"},
                        {"FTOKEN('a;;c', ';', 1, 0)", 0, "a"},
                        {"FTOKEN('a;b', ';', 5, 0)", 0, ""},
                        {"FTOKEN('a;b;', ';', 2)", 0, ""},
                        {"FTOKEN(';a', ';', 0)", 0, ""},
                        {"FTOKEN('a;b', ';', 0, 1)", 23, ""},
                        {"FTOKEN('a;b', ';', -1)", 0, ""},
                        {"FTOKEN('x;y', '', 0)", 0, "x;y"},
                        {"FTOKEN('a;b')", 8, ""},
                        {"FTOKENR('x;y', '')", 0, ""},
                        {"FTOKENL('x;y', '')", 0, "x;y"},
                        {"FTOKENL('x;y', ';')", 0, "x"},
                        {"FTOKENR('x;y;z', ';')", 0, "y;z"},
                        {"FTOKENR('x', ';')", 0, ""},
                        {"FTOKENR('x')", 8, ""},
                        {"FFILL('abc', 5, '0')", 0, "00abc"},
                        {"FFILL('abcdef', 3, ' ')", 0, "def"},
                        {"FFILL('abc', -5, '.')", 0, "abc.."},
                        {"FFILL('abcdef', -3, ' ')", 0, "abc"},
                        {"FFILL('abc', 0, ' ')", 0, ""},
                        {"FLEN(FFILL('ab', 4, ''))", 0, "4"},
                        {"FFILL('x', 2000000000, 'y')", 12, ""},
                        {"FFILL('x', -2147483648, 'y')", 12, ""},
                        {"FFILL('x', 2)", 8, ""},
                    });
}

// Results that would outgrow the limit of a built text fail instead of
// allocating: a formula must not make the process take gigabytes.
TEST_F(Functions, BuiltTextsAreCapped) {
  // Large enough that one copy fits under the limit and two do not, so each case turns on how
  // often the text is used.
  const std::string wide = "FFILL('', 16000000, 'x')";
  // A list of 1000 separators has 1001 empty items, which makes FMIX repeat its joining text that
  // many times.
  const std::string commas = "FFILL('', 1000, ',')";
  // FSS puts its first argument between the others: one gap gives 16,000,000 + 2 bytes and passes,
  // two gaps give 32,000,003 and fail with code 1. The FMIX and the first FSUBST case would each
  // need about 16 GB. The last row replaces 1000 letters by two bytes each, which shows that many
  // replacements are fine as long as the result is small.
  ExpectAll(parser, {
                        {"FLEN(" + wide + ")", 0, "16000000"},
                        {"FLEN(FS(" + wide + ", 'x'))", 0, "16000001"},
                        {"FS(" + wide + ", " + wide + ")", 1, ""},
                        {"FLEN(FSS(" + wide + ", 1, 2))", 0, "16000002"},
                        {"FSS(" + wide + ", 1, 2, 3)", 1, ""},
                        {"FMIX(" + commas + ", ',', '', ',', " + wide + ", '')", 1, ""},
                        {"FSUBST(FFILL('', 1000, 'a'), 'a', " + wide + ")", 1, ""},
                        {"FLEN(FSUBST(FFILL('', 1000, 'a'), 'a', 'bb'))", 0, "2000"},
                    });
}

}  // namespace
