// The functions that reach the archive's tables, scripts and macros: one
// archive with the system tables and a few small tables, formulas evaluated
// in its current session.
#include <gtest/gtest.h>

#include <string>

#include "QarnBase/tests/test_support.h"
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/tests/sql_fixture.h"
#include "QarnOrvante/formula/parser.h"
#include "QarnOrvante/formula/tests/fixture.h"

using orvante::clsParser;
using qarnbase::clsString;
using qarnbase::clsStrings;
using qarnbase::test::C;
using qarnbase::test::S;

namespace {

class Tables : public ::testing::Test, public SqlFixture {
 protected:
  Tables() {
    archive.CreateSystemTables();
    Table("T", "X,Y,Valore", "LTL", {{"10", "a", "100"}, {"20", "b", "200"}, {"30", "c", "300"}});
    Table("C", "Name,City", "TT", {{"N1", "Rome"}, {"N2", "Rome"}, {"N3", "Milan"}});
    Table("D", "Name", "T", {{"Rome"}});
    // Its one Rome row is deleted: no search may see it.
    orvante::clsRowSet* e = Table("E", "City", "T", {{"Rome"}});
    e->DeleteRow(0);
    Table("P", "Tipo,Testo", "LT", {{"2", "A"}, {"2", "B"}});
    Table("R", "Valore,X,Y", "TTT", {{"k", "Ma", "Mz"}, {"k", "Rp", "Rz"}, {"j", "A", "Z"}});
    orvante::clsRowSet* f = Table("F", "Code,Year,Name", "LLT", {{"5", "2020", "five"}});
    f->GetTableInfo().FastGet = "Code=, Year=";
  }

  clsParser& parser() { return *archive.GetCurrentUser(); }

  void ExpectAll(std::initializer_list<orvante::test::FormulaCase> cases) {
    orvante::test::ExpectAll(parser(), cases);
  }

  int Rows(const char* table) {
    clsString result;
    parser().Compute(C(std::string("FRCOUNT('") + table + "', '')"), result, /*substitute=*/false);
    return result.ToInt();
  }

  clsStrings Script(const std::string& text, int* code = nullptr) {
    clsStrings lines(C(text), '\n');
    clsStrings output;
    const int r = parser().ExecuteScript(lines, output);
    if (code) *code = r;
    return output;
  }
};

TEST_F(Tables, StatementTextsQuoteEveryValue) {
  ExpectAll({
      {"FT('T?', 'a')", 0, "select @0,X from T where X='a'"},
      {"FT('T?', 'a', 'b')", 0, "select @0,X,Y from T where X='a' and Y='b'"},
      {"FTY('T?', 2, 'a')", 0, "select @0[2],X from T where X='a'"},
      {"FMAX('T?', 5, 'b')", 0, "select @0,X,Y from T where X>='5' and Y>='b' order by X asc,Y asc"},
      {"FMIN('T?', \"O'Neil\")", 0, "select @0,X from T where X<='O''Neil' order by X desc"},
      {"FGETX('T?', 'Name', 'X<=', 5, '_<Y')", 0, "select Name from T where X<=5 and 5<Y"},
      {"FGET('T?', 'Name', 'Code=5')", 0, "select Name from T where Code=5"},
      {"FGET('T?', 'Name', 'Code=5', 'x', 'City')", 0, "select Name,City from T where Code=5"},
      {"FLIST('T?', 'Name,City', 'City=1', ';')", 0, "select Name,City from T where City=1"},
      {"FGETV('ZSYSVARS?', 'a')", 0, "select Value from ZSYSVARS where Name='a'"},
      {"FGETF('F?', 'Name', 5, 2020)", 0, "select Name from F where Code=5 and Year=2020"},
      // Wrong counts, empty names and error operands are soft failures.
      {"FLIST('T?', 'a', 'b', 'c', 'd')", 14, ""},
      {"FTY('T?', 'a')", 14, ""},
      {"FT('?', 'a')", 14, ""},
      {"FT('T?', 1/0)", 14, ""},
  });
}

// FGETX and FGETF take a value that is already one literal as it is (so a
// stored formula that quotes its value still matches) and quote anything
// else: no value can add a condition, a clause or a second statement.
TEST_F(Tables, ValuesGoInAsOneLiteral) {
  struct Literal {
    const char* value;  // the formula text of the value argument
    const char* condition;
  } cases[] = {
      {"5", "Code=5"},
      {"'-2.5e3'", "Code=-2.5e3"},
      {"' 7 '", "Code=7"},
      {"'''abc'''", "Code='abc'"},
      {"'\"abc\"'", "Code='abc'"},
      {"'''it''''s'''", "Code='it''s'"},
      {"'\"a''b\"'", "Code='a''b'"},
      {"'abc'", "Code='abc'"},
      {"''", "Code=''"},
      {"'1.2.3'", "Code='1.2.3'"},
      {"'0x1A'", "Code='0x1A'"},
      {"'+inf'", "Code='+inf'"},
      // Attempts to leave the literal are quoted whole.
      {"'5 or 1=1'", "Code='5 or 1=1'"},
      {"'''a''b'", "Code='''a''b'"},
      {"'5 order by Name'", "Code='5 order by Name'"},
      {"'''a'' or Code>''0'''", "Code='''a'' or Code>''0'''"},
      {"'''a''b'''", "Code='''a''b'''"},
      {"'''a'' ''b'''", "Code='''a'' ''b'''"},
      {"'''a'", "Code='''a'"},
      {"'\"a'''", "Code='\"a'''"},
      {"'{FEXECUTE(1)}'", "Code='{FEXECUTE(1)}'"},
      {"'5;drop'", "Code='5;drop'"},
      {"'Name'", "Code='Name'"},
  };
  for (const Literal& c : cases) {
    const std::string condition = c.condition;
    ExpectAll({{std::string("FGETX('F?', 'Name', 'Code=', ") + c.value + ")", 0,
                "select Name from F where " + condition},
               {std::string("FGETF('F?', 'Name', ") + c.value + ", 2020)", 0,
                "select Name from F where " + condition + " and Year=2020"}});
  }
  ExpectAll({
      // Stored formulas with quoted values find their row again.
      {"FGETX('F', 'Name', 'Code=', '''5''', 'Year=', '\"2020\"')", 0, "five"},
      {"FGETF('F', 'Name', '''5''', 2020)", 0, "five"},
      {"FGETX('C', 'Name', 'City=', '''Milan''')", 0, "N3"},
      {"FGETX('C', 'Name', 'City=', 'Milan')", 0, "N3"},
      // A value that would widen the condition matches nothing.
      {"FGETX('C', 'Name', 'City=', '''x'' or City<>''x''')", 14, ""},
      {"FGETF('F', 'Name', '6 or 1=1', 2020)", 14, ""},
      // FGETV quotes every value as it is.
      {"FGETV('ZSYSVARS?', '''a''')", 0, "select Value from ZSYSVARS where Name='''a'''"},
  });
}

TEST_F(Tables, LookupsOnTables) {
  ExpectAll({
      {"FGETV('ZSYSOPTIONS', 'BACKUP_ON_SAVING')", 0, "true"},
      {"FGETX('ZSYSFOLDERS', 'Name', 'Code=', '6')", 0, "ZSYSTRASH"},
      {"FT('T', 20)", 0, "200"},
      {"FT('T', 20, 'b')", 0, "200"},
      {"FT('T', 20, 'a')", 14, ""},
      {"FT('T', 99)", 14, ""},
      {"FMAX('T', 15)", 0, "200"},
      {"FMIN('T', 15)", 0, "100"},
      {"FGET('select Valore from T where X=30')", 0, "300"},
      {"FGET('T', 'Valore', 'X=10')", 0, "100"},
      {"FGET('T', 'Valore')", 14, ""},
      {"FGETF('F', 'Name', 5, 2020)", 0, "five"},
      {"FGETF('F', 'Name', 5, 2021)", 14, ""},
      {"FLIST('C', 'Name,City', 'City=''Rome''', '; ')", 0, "N1; Rome; N2; Rome"},
      {"FLIST('C', 'Name,Nope', 'City=''Milan''', '; ')", 0, "N3"},
      {"FLIST('C', 'Name', 'City=''Oslo''', '; ')", 14, ""},
      // Range mode: only rows whose City lies in a range of R for the key k
      // (Rome lies below Rp..Rz; the range of j would hold every city).
      {"FLIST('C', 'Name', 'Name<>''x''', ',', 'City', 'R', 'k')", 0, "N3"},
      {"FLIST('C', 'Name', 'Name<>''x''', ',', 'City', 'R', 'none')", 0, ""},
      {"FLIST('C', 'Name', 'Name<>''x''', ',', 'City', 'Nope', 'k')", 0, "N1,N2,N3"},
      {"FRCOUNT('C', '')", 0, "3"},
      {"FRCOUNT('C', 'City=''Rome''')", 0, "2"},
      {"FRCOUNT('Nope', '')", 8, ""},
      {"FRCOUNT('C')", 8, ""},
  });
}

TEST_F(Tables, NothingOutsideTheTablesAndValuesRuns) {
  ExpectAll({
      // A read-only function runs a select and nothing else.
      {"FGET('update T set Valore=0')", 14, ""},
      {"FGET('delete from C')", 14, ""},
      // Values are literals, names must exist.
      {"FT('T', 'x'' or X>''0')", 14, ""},
      {"FT('T', 10, 'z'' or Y>''')", 14, ""},
      {"FGET('T where 1=1 or X', 'Valore', 'X=10')", 14, ""},
      {"FGET('T', 'Valore,Y', 'X=10')", 14, ""},
      {"FGETX('T', 'Valore from C where 1=1 or Valore', 'X=', 10)", 14, ""},
      {"FEXECUTE('1+1', 'PATCH', 'delete from P')", 0, "2"},
  });
  EXPECT_EQ(3, Rows("C"));
  EXPECT_EQ(2, Rows("P"));
  ExpectAll({{"FT('T', 10)", 0, "100"}});
}

// A parser of no archive (a formula checked on its own) fails these
// functions instead of reaching for tables that are not there.
TEST(TablesWithoutArchive, FailInsteadOfCrashing) {
  clsParser lone(nullptr);
  for (const char* formula : {"FSEARCH('table', 'T')", "FSEARCH('tables')", "FTSEARCH('Rome')",
                              "FRCOUNT('T', '')", "FT('T', 10)", "FINTER('T', 15)"}) {
    clsString result;
    EXPECT_NE(0, lone.Compute(C(formula), result, false)) << formula;
  }
}

TEST_F(Tables, InterpolationBetweenNeighbours) {
  Table("H", "X,Valore", "LL", {{"0", "0"}, {"3", "401"}, {"7", "401"}});
  ExpectAll({
      {"FINTER('T', 15)", 0, "150"},
      {"FINTER('T', 20)", 0, "200"},
      {"FINTER('T', 5)", 0, "100"},
      {"FINTER('T', 35)", 0, "300"},
      {"FINTER('T', 12.5)", 0, "125"},
      {"FINTER('H', 1)", 0, "133"},  // 133.67 truncated
      {"FINTER('H', 5)", 0, "401"},
      {"FINTER('T')", 8, ""},
      {"FINTER('Nope', 1)", 15, ""},
  });
}

TEST_F(Tables, ArchiveSearches) {
  ExpectAll({
      {"FSEARCH('Folder')", 0, "#Folder#"},
      {"FSEARCH('table')", 8, ""},
      {"FSEARCH('other', 'x')", 8, ""},
      {"FSEARCH()", 8, ""},
      {"FSEARCH('table', 'Nope')", 0, ""},
      {"FSEARCH('table', 'zsysvars')", 0, "Tables.System"},
      {"FSEARCH('table', 'C')", 0, ""},
      {"FSEARCH('value', 'City', 'Rome', 'Milan')", 0, "C"},
      {"FSEARCH('value', '', 'rome')", 0, "C,D"},
      {"FTSEARCH('300')", 0, "T"},
      // The formula sees one table's fields at a time, and no deleted row.
      {"FSEARCH('tables formula', 'City=''Rome''')", 0, "C"},
      {"FSEARCH('tables formula', 'City=''Milan''')", 0, "C"},
      {"FRADD(5, 7)", 0, "5"},
  });
  clsString all;
  ASSERT_EQ(0, parser().Compute(clsString("FSEARCH('TABLES')"), all, false));
  EXPECT_NE(std::string::npos, S(all).find("ZSYSVARS"));
  EXPECT_NE(std::string::npos, S(all).find("C,D,E"));
}

TEST_F(Tables, ScriptsWalkQueriesAndWriteRows) {
  int code = -1;
  clsStrings out = Script("query q as 'select * from C'\nloop on q\n  print q.Name\nnext q", &code);
  EXPECT_EQ(0, code);
  EXPECT_EQ("N1\nN2\nN3", S(out.Join(clsString("\n"))));
  // Keywords in any case; a loop without rows still runs its body once.
  out = Script("QUERY q as 'select * from C where City=''Oslo'''\nLoop on q\nPRINT 'x' & q.Name\nnext q");
  EXPECT_EQ("x", S(out.Join(clsString("\n"))));
  out = Script("print 'a'\nprintl 'b'\nset x = 1+1\nprint x*2\nnext q\nquery  q as 'select * from C'");
  EXPECT_EQ("ab\n2\n4", S(out.Join(clsString("\n"))));
  // update then set writes the read query's current row.
  out = Script("query q as 'select * from C where City=''Milan'''\nloop on q\nupdate q\nset q.Name = 'A'");
  EXPECT_EQ("A", S(out.Join(clsString("\n"))));
  ExpectAll({{"FGETX('C', 'Name', 'City=', 'Milan')", 0, "A"}});
  // new appends a row; a statement other than a select runs once.
  Script("query q as 'select * from C'\nloop on q\nnew q\nset q.Name = 'New'");
  Script("query w as 'insert into C(Name,City) values(''Z'',''Oslo'')'");
  EXPECT_EQ(5, Rows("C"));
  ExpectAll({{"FRCOUNT('C', 'Name=''New''')", 0, "1"}});
}

TEST_F(Tables, ScriptFunctionAndBudgets) {
  ExpectAll({
      // CR LF lines: the LF of each pair goes with the CR.
      {"FSCRIPT('set x = 1' & CRLF & 'set y = 2' & CR & 'set z = 3')", 0, "0"},
      {"x & y & z", 0, "123"},
      {"FSCRIPT('print 1/')", 0, "16"},
      {"FSCRIPT('')", 0, "0"},
      {"FSCRIPT('a', 'b')", 0, "0"},
  });
  parser().SetWorkBudget(5000);
  ExpectAll({
      // An endless loop and a macro calling itself end with error 18.
      {"FSCRIPT('query q as ''select * from C''' & CR & 'loop on q' & CR & 'seek q')", 18, ""},
      {"FMACROADD('m', 'FMACRO(^^m^^)')", 0, "m"},
      {"FMACRO('m')", 18, ""},
      {"FMACROADD('d', 'FMACRO(^^d^^) & FMACRO(^^d^^)')", 0, "d"},
      {"FMACRO('d')", 18, ""},
      {"FMACROADD('e', 'FEXECUTE(^^FMACRO(°e°)^^)')", 0, "e"},
      {"FMACRO('e')", 18, ""},
      // Searches whose formula searches again multiply until the budget ends.
      {"FMACROADD('s', 'FSEARCH(^^tables formula^^, ^^FMACRO(°s°)^^)')", 0, "s"},
      {"FMACRO('s')", 18, ""},
      // The next evaluation has its budget again.
      {"FSCRIPT('set k = 7')", 0, "0"},
  });
  int code = 0;
  Script("query q as 'select * from C'\nloop on q\nseek q", &code);
  EXPECT_EQ(clsParser::peMacro, code);
}

// Texts count in the budget, and a text result keeps to the language's
// limit: a short formula cannot build gigabytes, or take minutes, and an
// overflow never passes for a result.
TEST_F(Tables, TextsSpendTheBudgetAndKeepToTheLimit) {
  ExpectAll({
      // 9 MiB & 9 MiB passes the limit: an error, not a text.
      {"FLEN(FFILL('', 9437184, 'x') & FFILL('', 9437184, 'y'))", 1, ""},
      {"FLEN(FFILL('', 8388608, 'x') & FFILL('', 8388608, 'y'))", 0, "16777216"},
      // A macro that doubles a text at every call ends with an error well
      // before the limit would let it run long.
      {"FMACROADD('twice', 'FSET(^^t^^, FVAR(^^t^^) & FVAR(^^t^^)) & FMACRO(^^twice^^)')", 0, "twice"},
      {"FSET('t', 'ab') & FMACRO('twice')", 18, ""},
  });
  // The bytes built spend the budget: 2 MiB of joins is 2048 units.
  parser().SetWorkBudget(2000);
  ExpectAll({{"FLEN(FFILL('', 1048576, 'x') & FFILL('', 1048576, 'y'))", 18, ""},
             {"FLEN(FFILL('', 1000000, 'x') & FFILL('', 1000000, 'y'))", 0, "2000000"}});
}

// A macro that calls itself with a long text is stopped by the bytes it
// copies at every level, long before the depth limit.
TEST_F(Tables, RecursionWithALongMacroEndsSoon) {
  parser().SetWorkBudget(100000);
  const std::string padding(1 << 20, 'x');
  parser().SetMacro(C("deep"), C("FSET('levels', FVAR('levels') + 1) & FMACRO('deep') & '" + padding + "'"));
  ExpectAll({{"FSET('levels', 0) & FMACRO('deep')", 18, ""}});
  ExpectAll({{"FVAR('levels')", 0, "6"}});
}

TEST_F(Tables, Macros) {
  ExpectAll({
      {"FMACROADD('greet', '''Hello '' & ''#1#''')", 0, "greet"},
      {"FMACROGET('greet', 'Ann')", 0, "'Hello ' & 'Ann'"},
      {"FMACRO('greet', 'Ann')", 0, "Hello Ann"},
      {"FMACROGET('greet')", 0, "'Hello ' & '#1#'"},
      {"FMACRO('nosuch', 1)", 0, "nosuch"},
      {"FMACRO()", 18, ""},
      {"FMACROADD('bad', '1+(')", 0, "bad"},
      {"FMACRO('bad')", 0, ""},
      {"FMACROADD('q', '^^x^^°')", 0, "q"},
      {"FMACROGET('q')", 0, "\"x\"'"},
      {"FMACROADD('q', 'two')", 0, "q"},
      {"FMACROGET('q')", 0, "two"},
      {"FMACROADD('', 'x')", 0, ""},
      {"FMACRODEL('q')", 0, "q"},
      {"FMACROGET('q')", 0, "q"},
      {"FMACROADD('a')", 18, ""},
      {"FEXECUTE('1+1' & LF & '1+(' & LF & '2+2')", 0, "2\n4"},
      {"FEXECUTE('1' & LF & LF & '2' & LF)", 0, "1\n\n2"},
      {"FEXECUTE('1' & LF & '1+(')", 18, ""},
      {"FEXECUTE('1+1', 'patch', 'select * from P')", 0,
       "2\xA6"
       "A\xA6"
       "B"},
      {"FEXECUTE('1+(', 'PATCH', 'select * from P')", 0,
       "\xA6"
       "A\xA6"
       "B"},
      {"FEXECUTE()", 18, ""},
  });
  EXPECT_EQ(2, parser().GetMacros().Count());
  ExpectAll({{"FMACROCLEAR()", 6, ""}});
  EXPECT_EQ(0, parser().GetMacros().Count());
}

TEST_F(Tables, UntrustedFormulasLoseScriptsMacrosAndWrites) {
  parser().SetCapabilities(clsParser::pcAll & ~clsParser::pcUntrusted);
  ExpectAll({
      {"FSCRIPT('set x = 1')", 18, ""},
      {"FMACROADD('a', '1')", 18, ""},
      {"FEXECUTE('1')", 18, ""},
      {"FT('T', 10)", 0, "100"},
  });
  Script(
      "query w as 'insert into C(Name,City) values(''Z'',''Oslo'')'\n"
      "query q as 'select * from C'\nloop on q\nnew q\nset q.Name = 'W'");
  EXPECT_EQ(3, Rows("C"));
}

TEST(StoredVariables, BuiltInsThenZsysvarsThenSubstitutions) {
  orvante::clsArchivio archive;
  orvante::clsRowSet* vars = archive.FindRowSet(clsString("ZSYSVARS"));
  ASSERT_NE(nullptr, vars);
  int row = vars->NewDataRow(false);
  vars->SetTextField(clsString("Name"), clsString("TAB"), row);
  vars->SetTextField(clsString("Value"), clsString("x"), row);
  orvante::clsRowSet* substs = archive.FindRowSet(clsString("ZSYSSUBSTS"));
  row = substs->NewDataRow(false);
  substs->SetTextField(clsString("Macro"), clsString("k"), row);
  substs->SetTextField(clsString("Value"), clsString("v"), row);
  EXPECT_EQ(1, archive.LoadVariables());
  EXPECT_EQ(1, archive.LoadMacros());
  clsParser& parser = *archive.GetCurrentUser();
  clsString result;
  ASSERT_EQ(0, parser.Compute(clsString("TAB & CRLF & LF & CR & NULL"), result, false));
  EXPECT_EQ("x\r\n\n\r", S(result));
  ASSERT_EQ(0, parser.Compute(clsString("'k'"), result, true));
  EXPECT_EQ("v", S(result));
  // A new session and a cleared parser see them at once.
  archive.Login();
  ASSERT_EQ(0, archive.GetCurrentUser()->Compute(clsString("TAB"), result, false));
  EXPECT_EQ("x", S(result));
  archive.RemoveUser(-2);
  EXPECT_EQ(0, archive.LoadVariables());
  EXPECT_EQ(0, archive.LoadMacros());
}

TEST(StoredVariables, UntrustedLoadsAndRemoteSessionsLoseCapabilities) {
  qarnbase::test::TempDir dir;
  const clsString path = C(dir.Path("a.qrn"));
  orvante::clsArchivio archive;
  ASSERT_TRUE(archive.New(path, clsString(), 0, false));
  orvante::clsArchivio::clsLoadArchive options;
  options.Untrusted = true;
  ASSERT_EQ(1, archive.LoadArchive(path, &options));
  EXPECT_EQ(0u, archive.GetCurrentUser()->GetCapabilities() & clsParser::pcUntrusted);
  archive.Login();
  EXPECT_EQ(0u, archive.GetCurrentUser()->GetCapabilities() & clsParser::pcUntrusted);
  ASSERT_EQ(1, archive.LoadArchive(path, nullptr));
  EXPECT_TRUE(archive.GetCurrentUser()->Can(clsParser::pcUntrusted));
  const int remote = archive.Login();
  EXPECT_TRUE(archive.SetRemoteSession(remote));
  EXPECT_FALSE(archive.GetCurrentUser()->Can(clsParser::pcScripts));
  EXPECT_TRUE(archive.GetBaseUser()->Can(clsParser::pcScripts));
  EXPECT_FALSE(archive.SetRemoteSession(99));
}

}  // namespace
