#include <gtest/gtest.h>

#include "QarnBase/check.h"
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/linked_field.h"
#include "QarnOrvante/archive/tests/sql_fixture.h"
#include "QarnOrvante/record/row_reference.h"

using namespace orvante;
using qarnbase::clsCInts;
using qarnbase::clsString;
using qarnbase::clsStrings;

namespace orvante {
// Breaks a linked field on purpose, as a faulty change would.
struct clsLinkedFieldTestPeer {
  static void PointAt(clsLinkedField& link, clsRowSet* owner) { link.owner_ = owner; }
  static void ForgetLoaded(clsLinkedField& link) { link.loaded_ = false; }
  static void AlsoInline(clsLinkedField& link) { link.inline_ = "'a':'b'"; }
};
}  // namespace orvante

namespace {

// A detail set with a Code column whose rows give the filter's values.
struct LinkFixture : SqlFixture {
  LinkFixture() {
    Table("Folders", "Code,Name,Parent", "LTL",
          {{"1", "Tables", "0"}, {"2", "User", "1"}, {"3", "app", "1"}, {"4", "Zeta", "2"}});
    detail = Table("Detail", "Code,Note", "TT", {{"1", "a"}, {"9' or 'x'='x", "b"}});
  }
  clsRowSet* detail = nullptr;
};

TEST(LinkedField, QueryTextFromTheSpecification) {
  LinkFixture f;
  struct Case {
    const char* spec;
    int row;
    const char* sql;
  } cases[] = {
      {"idParent=Folders.Code?Parent=#Code#:Name", 0,
       "select Code,Name from Folders where Parent='1' order by Name"},
      // No row: every reference becomes =0, which the condition language
      // reads as "always".
      {"idParent=Folders.Code?Parent=#Code#:Name", -2,
       "select Code,Name from Folders where Parent==0 order by Name"},
      // A row's text is spliced as a quoted literal, never as statement text.
      {"idParent=Folders.Code?Parent=#Code#:Name", 1,
       "select Code,Name from Folders where Parent='9'' or ''x''=''x' order by Name"},
      // Text after the display field and "," is not part of the link.
      {"idParent=Folders.Code:Name,more", 0, "select Code,Name from Folders order by Name"},
      // Only names the archive knows are accepted.
      {"idParent=Nowhere.Code:Name", 0, ""},
      {"idParent=Folders.Missing:Name", 0, ""},
      {"idParent=Folders.Code:Name from Folders;drop", 0, ""},
      {"idParent=Folders where 1=1 or Code.Code:Name", 0, ""},
      {"Protection=|'0':'locked'", 0, ""},
      {"NoEquals", 0, ""},
  };
  for (const Case& c : cases) {
    const clsLinkedField link(f.detail, clsString(c.spec));
    EXPECT_STREQ(c.sql, link.QueryText(c.row).c_str()) << c.spec;
  }
  EXPECT_STREQ("NoEquals", clsLinkedField(f.detail, clsString("NoEquals")).GetName().c_str());
}

TEST(LinkedField, QueryFormLoadsOnFirstLookup) {
  LinkFixture f;
  f.Table("Colors", "id,Name", "LT", {{"3", "red"}, {"1", "Blue"}, {"2", "blue"}});
  const int openSets = f.archive.GetRowSetCount();
  clsLinkedField link(f.detail, clsString("idColor=Colors.id:Name"));
  EXPECT_FALSE(link.IsLoaded());
  EXPECT_STREQ("red", link.GetValue("3").c_str());
  EXPECT_TRUE(link.IsLoaded());
  // The first pair in query order (by display text) wins; case is ignored.
  EXPECT_STREQ("1", link.GetKey("BLUE").c_str());
  EXPECT_STREQ("", link.GetValue("9").c_str());
  EXPECT_STREQ("", link.GetKey("green").c_str());
  // A reload replaces the pairs and closes its query.
  f.archive.FindRowSet("Colors")->SetTextField(1, clsString("green"), 0);
  EXPECT_EQ(3, link.Reload(-2));
  EXPECT_STREQ("3", link.GetKey("green").c_str());

  // A filter reference of a row: only the children of folder 1.
  clsLinkedField children(f.detail, clsString("idParent=Folders.Code?Parent=#Code#:Name"));
  EXPECT_EQ(2, children.Reload(0));
  EXPECT_STREQ("app", children.GetValue("3").c_str());
  // The hostile row value is a literal that matches nothing.
  EXPECT_EQ(0, children.Reload(1));
  EXPECT_TRUE(children.IsLoaded());

  // A link to a missing table loads nothing and stays unloaded.
  clsLinkedField missing(f.detail, clsString("idX=Nowhere.a:b"));
  EXPECT_STREQ("", missing.GetValue("1").c_str());
  EXPECT_FALSE(missing.IsLoaded());
  // Every query a load opened was closed again.
  EXPECT_EQ(openSets, f.archive.GetRowSetCount());
}

TEST(LinkedField, InlineListKeepsOrderAndDuplicates) {
  clsLinkedField link(/*owner=*/nullptr,
                      clsString("Protection=|'0':'locked'|'1':'unlocked'|'2':'hidden'|'1':'again'|junk"));
  EXPECT_EQ(5, link.Reload(-2));
  EXPECT_STREQ("Protection", link.GetName().c_str());
  EXPECT_STREQ("unlocked", link.GetValue("1").c_str());
  EXPECT_STREQ("2", link.GetKey("HIDDEN").c_str());
  // An entry without quotes is an empty pair.
  EXPECT_STREQ("", link.GetValues().GetKeyText(4).c_str());
  EXPECT_STREQ("", link.GetValues().GetString(4).c_str());
  EXPECT_EQ(5, link.Reload(3));
}

TEST(LinkedFields, RowSetBuildsOneLookupPerItem) {
  LinkFixture f;
  f.detail->SetLinkedFields("Code=Folders.Code:Name,Note=|'a':'Alpha'");
  f.detail->BuildLinkedFields();
  EXPECT_STREQ("Tables", f.detail->GetLinkedFieldValue("code", "1").c_str());
  EXPECT_STREQ("a", f.detail->GetLinkedFieldKey("Note", "alpha").c_str());
  EXPECT_STREQ("", f.detail->GetLinkedFieldValue("Missing", "1").c_str());
  EXPECT_EQ(0, f.detail->ReloadLinkedField("Missing", 0));
  EXPECT_EQ(1, f.detail->ReloadLinkedField("Note", 0));
  ASSERT_NE(nullptr, f.detail->FindLinkedField("Note"));
  EXPECT_EQ(nullptr, f.detail->FindLinkedField("Extra"));

  EXPECT_EQ(0, f.detail->MergeLinkedFields("Extra=|'x':'X'"));
  EXPECT_STREQ("X", f.detail->GetLinkedFieldValue("Extra", "x").c_str());
  EXPECT_STREQ("Alpha", f.detail->GetLinkedFieldValue("Note", "a").c_str());

  clsStrings values;
  values.Add(clsString("stale"));
  EXPECT_EQ(4, f.detail->GetLinkedFieldValues("Code", values));
  EXPECT_STREQ("4", values.GetKeyText(3).c_str());
  EXPECT_STREQ("Zeta", values.GetString(3).c_str());
  EXPECT_EQ(0, f.detail->GetLinkedFieldValues("Missing", values));

  // A result over the table reads the table's LinkFields.
  const int q = f.archive.SqlQuery("select * from Detail", 0, clsString());
  clsRowSet* result = f.archive.GetQuery(q);
  ASSERT_NE(nullptr, result);
  EXPECT_STREQ("Code=Folders.Code:Name,Note=|'a':'Alpha'", result->GetLinkedFields().c_str());
}

// A select result answers its table's lookups at once, and a reload keeps
// the set's own links.
TEST(LinkedFields, SelectBuildsTheLookups) {
  LinkFixture f;
  clsArchivio& a = f.archive;
  f.detail->SetLinkedFields("Code=Folders.Code:Name");
  const int q = a.SqlQuery("select Note,Code from Detail where Code='1'", 0, clsString());
  ASSERT_GE(q, 0);
  EXPECT_STREQ("app", a.SqlGetLinkedFieldValue(q, "Code", "3").c_str());
  EXPECT_STREQ("2", a.SqlGetLinkedFieldKey(q, "code", "User").c_str());
  EXPECT_EQ(4, a.SqlReloadLinkedField(q, "Code", -2));
  EXPECT_EQ(0, a.SqlMergeLinkedFields(q, "Note=|'a':'Alpha'"));
  EXPECT_EQ(1, a.SqlReload(q));
  EXPECT_STREQ("Alpha", a.SqlGetLinkedFieldValue(q, "Note", "a").c_str());
  EXPECT_STREQ("Zeta", a.SqlGetLinkedFieldValue(q, "Code", "4").c_str());
  // A table without link texts gives a result without lookups.
  const int folders = a.SqlQuery("select * from Folders", 0, clsString());
  EXPECT_STREQ("", a.SqlGetLinkedFieldValue(folders, "Code", "1").c_str());
}

TEST(LinkedFieldsDeathTest, ChecksFireOnABrokenLookup) {
  if (!qarnbase::kChecksOn) GTEST_SKIP() << "checks are compiled away";
  LinkFixture f;
  f.detail->SetLinkedFields("Code=Folders.Code:Name");
  f.detail->BuildLinkedFields();
  clsLinkedField* link = f.detail->FindLinkedField("Code");
  ASSERT_NE(nullptr, link);
  EXPECT_EQ(4, f.detail->ReloadLinkedField("Code", 0));
  f.detail->CheckInvariants();
  const struct {
    const char* what;
    void (*breakIt)(clsLinkedField&, clsRowSet*);
    const char* condition;
  } cases[] = {
      {"points at another set",
       [](clsLinkedField& l, clsRowSet* other) { clsLinkedFieldTestPeer::PointAt(l, other); },
       "owner_ == owner"},
      {"pairs while not loaded",
       [](clsLinkedField& l, clsRowSet*) { clsLinkedFieldTestPeer::ForgetLoaded(l); }, "loaded_"},
      {"both forms", [](clsLinkedField& l, clsRowSet*) { clsLinkedFieldTestPeer::AlsoInline(l); }, "inline_"},
  };
  clsRowSet* other = f.archive.FindRowSet("Folders");
  for (const auto& c : cases)
    EXPECT_DEATH(
        {
          c.breakIt(*link, other);
          f.detail->CheckInvariants();
        },
        c.condition)
        << c.what;
}

TEST(MasterSources, NewRowsTakeTheMasterKeyAndReloadRestrictsToIt) {
  SqlFixture f;
  f.Table("Orders", "idOrder,Client", "LT", {{"11", "A"}, {"12", "B"}});
  f.Table("Lines", "Pos,OrderId,Qty,X", "LLLL",
          {{"2", "12", "1", "1"}, {"1", "12", "5", "0"}, {"3", "11", "1", "1"}, {"4", "12", "0", "1"}});
  const int master = f.archive.SqlQuery("select * from Orders", 0, clsString());
  f.archive.SqlSetCurrentRow(master, 1);
  const int q = f.archive.SqlQuery("select * from Lines", 0, clsString());
  clsRowSet* detail = f.archive.GetQuery(q);
  ASSERT_NE(nullptr, detail);
  EXPECT_EQ(0, f.archive.SqlAddMasterSource(q, clsMaster(master, "idOrder", "OrderId")));
  EXPECT_EQ(-1, f.archive.SqlAddMasterSource(q + 100, clsMaster(master, "idOrder", "OrderId")));

  const int row = detail->NewDataRow(false);
  EXPECT_EQ(12, detail->GetIntField("OrderId", row));
  detail->DeleteRow(row);

  EXPECT_EQ(2, detail->ReloadFromMasterSources("select * from Lines where X=1 order by Pos", "Qty>0"));
  EXPECT_STREQ("select * from Lines where Qty>0 and OrderId=12 order by Pos", detail->GetQuery().c_str());
  EXPECT_STREQ("Qty>0 and OrderId=12", detail->GetQueryWhere().c_str());
  EXPECT_STREQ("1,2", f.Column(q, 0).c_str());

  clsCInts columns;
  EXPECT_EQ(1, f.archive.SqlGetMasterDestFields(q, columns));
  EXPECT_EQ(1, columns.GetValue(0));
  EXPECT_EQ(0, f.archive.SqlGetMasterDestFields(-1, columns));

  // A detail field the set does not have is never spliced: the reload fails.
  detail->AddMasterSource(clsMaster(master, "idOrder", "OrderId=1 or 1"));
  EXPECT_EQ(-1, detail->ReloadFromMasterSources("select * from Lines", clsString()));
  detail->AddMasterSource(clsMaster(master, "idOrder", "Missing"));
  f.archive.SqlClearMasterSources(q);
  columns.Clear();
  EXPECT_EQ(0, detail->GetMasterDestFields(columns));

  // Without masters and condition the statement runs without a where clause.
  EXPECT_EQ(4, detail->ReloadFromMasterSources("select * from Lines where X=1", clsString()));
  EXPECT_STREQ("select * from Lines", detail->GetQuery().c_str());
  EXPECT_EQ(-1, detail->ReloadFromMasterSources("update Lines set X=1", clsString()));
}

TEST(LinkedFields, ByQueryIndex) {
  LinkFixture f;
  clsArchivio& a = f.archive;
  const int q = a.SqlQuery("select * from Detail", 0, clsString());
  EXPECT_EQ(0, a.SqlSetLinkedFields(q, "Code=Folders.Code:Name,Note=|'a':'A1'"));
  EXPECT_STREQ("Code=Folders.Code:Name,Note=|'a':'A1'", a.SqlGetLinkedFields(q).c_str());
  clsStrings items;
  EXPECT_EQ(0, a.SqlGetLinkedFields(q, items));
  // Each item under its field name.
  ASSERT_EQ(2, items.Count());
  EXPECT_STREQ("Note=|'a':'A1'", items.GetValue("note").c_str());
  EXPECT_EQ(0, a.SqlMergeLinkedFields(q, clsString()));
  EXPECT_STREQ("User", a.SqlGetLinkedFieldValue(q, "Code", "2").c_str());
  EXPECT_STREQ("4", a.SqlGetLinkedFieldKey(q, "Code", "zeta").c_str());
  EXPECT_EQ(1, a.SqlReloadLinkedField(q, "Note", 0));
  EXPECT_EQ(4, a.SqlGetLinkedFieldValues(q, "Code", items));

  // A bad index changes nothing and gives the neutral values.
  for (int bad : {-1, 99}) {
    EXPECT_EQ(-1, a.SqlGetLinkedFields(bad, items));
    EXPECT_STREQ("", a.SqlGetLinkedFields(bad).c_str());
    EXPECT_EQ(0, a.SqlSetLinkedFields(bad, "x=|'1':'2'"));
    EXPECT_STREQ("", a.SqlGetLinkedFieldValue(bad, "Code", "2").c_str());
    EXPECT_STREQ("", a.SqlGetLinkedFieldKey(bad, "Code", "User").c_str());
    EXPECT_EQ(0, a.SqlReloadLinkedField(bad, "Code", 0));
    EXPECT_EQ(0, a.SqlGetLinkedFieldValues(bad, "Code", items));
    EXPECT_EQ(0, a.SqlMergeLinkedFields(bad, clsString()));
  }
  EXPECT_STREQ("Code=Folders.Code:Name,Note=|'a':'A1'", f.detail->GetLinkedFields().c_str());

  // Reloading by a bad index runs the statement in a scratch result that
  // does not stay open.
  const int sets = a.GetRowSetCount();
  EXPECT_EQ(4, a.SqlReloadFromMasterSources(-1, "select * from Folders", clsString()));
  EXPECT_EQ(sets, a.GetRowSetCount());
  EXPECT_EQ(2, a.SqlReloadFromMasterSources(q, "select * from Detail", clsString()));
}

}  // namespace
