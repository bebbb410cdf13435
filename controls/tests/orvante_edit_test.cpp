// The field edit and memo over a query holder: loading on each notice,
// saving on exit and before a programmatic move, creating a row when none is
// current, and letting go of a data source that is destroyed.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controls/orvante_edit.h"
#include "controls/orvo_edit.h"
#include "controls/tests/fixture.h"
#include "QarnOrvante/archive/tests/field_values.h"
#include "platform/vcl/dialogs.h"

namespace {

using qarnbase::clsString;
using qarntest::S;

std::string T(const vcl::AnsiString& a) { return a.c_str(); }

void Type(vcl::TWinControl& control, const std::string& text) {
  for (char c : text) {
    char key = c;
    control.HandleKeyPress(key);
  }
}

// People holder -> source -> name edit, name edit 2, city memo.
struct Edits : qarntest::ArchiveFixture {
  Edits() {
    ds.SetSql("select * from People order by id");
    ds.SetOrvanteArchive(&archive);
    src->SetOrvanteDataSet(&ds);
    name.SetFieldName("name");
    name.SetOrvanteDataSource(src.get());
    name2.SetFieldName("name");
    name2.SetOrvanteDataSource(src.get());
    city.SetFieldName("city");
    city.SetOrvanteDataSource(src.get());
    ds.SetConnected(true);
  }
  TOrvanteDataSet ds{nullptr};
  std::unique_ptr<TOrvanteDataSource> src = std::make_unique<TOrvanteDataSource>(nullptr);
  TOrvanteEdit name{nullptr};
  TOrvanteEdit name2{nullptr};
  TOrvanteMemo city{nullptr};
};

TEST_F(Edits, ShowTheCurrentRowAndFollowTheCursor) {
  EXPECT_EQ(T(name.Text()), "anna");
  EXPECT_EQ(T(city.Text()), "Roma");
  ds.Next();
  EXPECT_EQ(T(name.Text()), "bruno");
  EXPECT_EQ(T(city.Text()), "Pisa");
  name.SetMaxLength(3);
  ds.Next();
  EXPECT_EQ(T(name.Text()), "car");
}

struct Reaction {
  int kind;
  bool shows;  // false: emptied
};

TEST_F(Edits, EachNoticeShowsOrEmpties) {
  const std::vector<Reaction> table = {
      {NM_DISCONNECTED, false},  {NM_STRUCTURE_CHANGED, false},
      {NM_REFRESH, false},       {NM_CONNECTED, true},
      {NM_RELOAD, true},         {NM_DATA_CHANGED, true},
      {NM_CURSOR_CHANGED, true}, {NM_ARRAY_INDEX_CHANGED, true},
  };
  for (const Reaction& r : table) {
    SCOPED_TRACE(r.kind);
    name.SetText(r.shows ? "stale" : "anna");
    const clsNotifyMessage message(&ds, r.kind, 0, 0);
    EXPECT_TRUE(name.NotifyMe(&message));
    EXPECT_EQ(T(name.Text()), r.shows ? "anna" : "");
  }
}

TEST_F(Edits, LeavingWritesTheTypedTextAndTellsTheOtherControls) {
  name.SelectAll();
  Type(name, "alba");
  EXPECT_EQ(T(name2.Text()), "anna");
  name.HandleExit();
  EXPECT_EQ(S(ds.GetTextFieldByName("name", 0, -1)), "alba");
  EXPECT_EQ(T(name2.Text()), "alba");  // the write through the current row is announced
  EXPECT_EQ(ds.GetRowCount(), 3);
}

TEST_F(Edits, LeavingWithoutARowCreatesOneAndWritesIntoIt) {
  // A read of another row while the cursor is before the first row must
  // leave it there, or the save would overwrite the visited row.
  ds.SetCurrentRow(-1);
  EXPECT_EQ(ds.GetIntFieldByName("id", 1, -1), 2);
  name.SetText("");
  Type(name, "dario");
  name.HandleExit();
  EXPECT_EQ(ds.GetRowCount(), 4);
  EXPECT_EQ(ds.GetCurrentRow(), 3);
  EXPECT_EQ(S(ds.GetTextFieldByName("name", 3, -1)), "dario");
  EXPECT_EQ(S(ds.GetTextFieldByName("name", 1, -1)), "bruno");
}

TEST_F(Edits, AReadOnlyHolderGetsNoRowAndNoText) {
  ds.SetReadOnly(true);
  ds.SetCurrentRow(-1);
  Type(name, "x");
  name.HandleExit();
  EXPECT_EQ(ds.GetRowCount(), 3);
  ds.SetCurrentRow(0);
  Type(name, "y");
  name.HandleExit();
  EXPECT_EQ(S(ds.GetTextFieldByName("name", 0, -1)), "anna");
}

TEST_F(Edits, PassingThroughWithoutTypingCreatesNothing) {
  ds.SetCurrentRow(-1);
  name.HandleExit();
  city.HandleExit();
  EXPECT_EQ(ds.GetRowCount(), 3);
}

TEST_F(Edits, TypedTextIsSavedBeforeAProgrammaticMove) {
  city.SelectAll();
  Type(city, "Siena");
  ds.SetCurrentRow(2);
  EXPECT_EQ(T(city.Text()), "Bari");
  EXPECT_EQ(S(ds.GetTextFieldByName("city", 0, -1)), "Siena");
}

TEST_F(Edits, ADestroyedDataSourceIsLetGo) {
  src.reset();
  EXPECT_EQ(name.GetOrvanteDataSource(), nullptr);
  EXPECT_EQ(T(name.Text()), "");
  Type(name, "z");
  name.HandleExit();  // under ASan a call into the freed source would fault
  EXPECT_EQ(S(ds.GetTextFieldByName("name", 0, -1)), "anna");
}

TEST_F(Edits, DestroyingAnEditUnsubscribesIt) {
  auto extra = std::make_unique<TOrvanteEdit>(nullptr);
  extra->SetOrvanteDataSource(src.get());
  EXPECT_GE(src->Notifier()->FindClient(extra.get()), 0);
  TOrvanteEdit* gone = extra.get();
  extra.reset();
  EXPECT_EQ(src->Notifier()->FindClient(gone), -1);
  ds.Next();
  EXPECT_EQ(T(name.Text()), "bruno");
}

// The in-place editor of a plain TOrvoEdit with texts of its own.
class TextEdit : public TOrvoEdit {
 public:
  TextEdit() : TOrvoEdit(nullptr) {}
  vcl::AnsiString GetSourceText() override { return source; }
  void SetSourceText(const vcl::AnsiString& text) override {
    source = text;
    ++writes;
    if (reenter) SaveEditorChanges(true);
  }
  vcl::AnsiString GetEditText() override { return Editor()->Text(); }
  void SetEditText(const vcl::AnsiString& text) override { Editor()->SetText(text); }
  vcl::AnsiString source = "start";
  int writes = 0;
  bool reenter = false;
};

TEST(OrvoEdit, EditorLoadsSavesOnceAndHonoursVisibility) {
  TextEdit edit;
  edit.SetBounds(0, 0, 100, 40);
  int changed = 0;
  edit.OnEditChanged = [&](vcl::TObject*) { ++changed; };
  EXPECT_TRUE(edit.SetEditor(/*show=*/true, /*focus=*/false));
  EXPECT_EQ(T(edit.Editor()->Text()), "start");
  EXPECT_FALSE(edit.Modified());
  edit.Editor()->SetText("typed");
  edit.reenter = true;  // a source that saves again writes only once
  edit.SaveEditorChanges(/*visible=*/false);
  EXPECT_EQ(edit.writes, 1);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(T(edit.source), "typed");
  EXPECT_FALSE(edit.Editor()->Visible());
  // Hidden: nothing is written.
  edit.Editor()->SetText("hidden");
  edit.SaveEditorChanges(false);
  EXPECT_EQ(edit.writes, 1);
}

TEST(OrvoEdit, SelectOnFocusMaximizeAndResize) {
  TextEdit edit;
  edit.SetBounds(0, 0, 120, 50);
  edit.SetEditOptions(TOrvoEditOptions() << oeSelectOnfocus);
  edit.SetEditor(true, false);
  EXPECT_EQ(edit.Editor()->SelLength(), 5);
  edit.Editor()->SetText("more");
  edit.SetMaximizeEditor(true);
  EXPECT_EQ(T(edit.source), "more");
  EXPECT_EQ(edit.Editor()->Width(), 119);
  EXPECT_EQ(edit.Editor()->Height(), 49);
  edit.Editor()->SetVisible(false);
  edit.SetBounds(0, 0, 80, 30);
  EXPECT_TRUE(edit.Editor()->Visible());
}

TEST(OrvoEdit, PlainEditorNeverModifiesAndKeepsItsReadOnlyOfCreation) {
  TOrvoEdit plain(nullptr);
  plain.SetReadOnly(true);
  int changed = 0;
  plain.OnEditChanged = [&](vcl::TObject*) { ++changed; };
  plain.SetEditor(true, false);
  plain.Editor()->SetText("x");
  plain.SaveEditorChanges(true);
  EXPECT_EQ(changed, 0);
  EXPECT_FALSE(plain.Editor()->ReadOnly());
  TOrvoMemo loose(nullptr);
  EXPECT_EQ(loose.Edit(), nullptr);
}

}  // namespace

// Every scalar field type, every value typed by way(source, field, column,
// given), which answers whether it was written: what it writes reads back
// as the value typed, or the typing is refused with the reason and the
// stored value stays.
template <class Way>
void TypeEveryValue(Way&& way) {
  qarnbase::test::TempDir dir;
  TOrvanteArchive archive{nullptr};
  archive.SetArchive(vcl::AnsiString(dir.LibPath("values.qrn").c_str()));
  archive.Engine()->SetLogFolder(clsString(dir.String().c_str()));
  archive.SetConnected(true);
  std::string fields = "id", types = "L";
  for (const char* t = field_values::kTypes; *t; ++t) (fields += ",") += *t, types += *t;
  ASSERT_TRUE(archive.CreateTable(orvante::clsTableInfo(nullptr, "V", fields.c_str(), types.c_str())));
  ASSERT_EQ(archive.SqlExecute("insert into V (id) values (1)"), 1);
  TOrvanteDataSet ds{nullptr};
  TOrvanteDataSource src{nullptr};
  ds.SetSql("select * from V");
  ds.SetOrvanteArchive(&archive);
  src.SetOrvanteDataSet(&ds);
  ds.SetConnected(true);
  for (const char* t = field_values::kTypes; *t; ++t) {
    const std::string field(1, *t);
    const std::vector<std::string> must = field_values::MustTake(*t);
    std::vector<std::string> values = field_values::Given();
    values.insert(values.end(), must.begin(), must.end());
    for (const std::string& given : values) {
      // What is typed is a text of the window system: no NUL is in it.
      if (given.find('\0') != std::string::npos) continue;
      SCOPED_TRACE(field + " '" + given + "'");
      const std::string before = S(ds.GetTextFieldByName(clsString(field.c_str()), 0, -1));
      vcl::ScriptedDialogs().Clear();
      if (!way(src, field, static_cast<int>(t - field_values::kTypes) + 1, given)) {
        EXPECT_EQ(S(ds.GetTextFieldByName(clsString(field.c_str()), 0, -1)), before);
        EXPECT_EQ(std::find(must.begin(), must.end(), given), must.end()) << "refused";
        continue;
      }
      const std::string stored = S(ds.GetTextFieldByName(clsString(field.c_str()), 0, -1));
      EXPECT_TRUE(field_values::ReadsBackAsGiven(*t, given, stored)) << "read back '" << stored << "'";
    }
  }
}

TEST(FieldEdits, ATypedValueReadsBackAsTypedOrIsRefused) {
  TypeEveryValue([](TOrvanteDataSource& src, const std::string& field, int, const std::string& given) {
    TOrvanteEdit edit{nullptr};
    edit.SetFieldName(vcl::AnsiString(field.c_str()));
    edit.SetOrvanteDataSource(&src);
    edit.SetText(vcl::AnsiString(given.c_str()));
    edit.SetModified(true);
    if (edit.Post()) return true;
    // Refused in a box that says why.
    EXPECT_EQ(vcl::ScriptedDialogs().asked.size(), 1u);
    return false;
  });
}

// A grid cell writes what is typed through the holder's typed setter.
TEST(FieldEdits, ATypedCellReadsBackAsTypedOrIsRefused) {
  TypeEveryValue([](TOrvanteDataSource& src, const std::string&, int column, const std::string& given) {
    try {
      src.GetOrvanteDataSet()->SetTypedTextByColumn(column, clsString(given.c_str()), 0, -1);
      return true;
    } catch (const vcl::EConvertError& e) {
      EXPECT_NE(std::string(e.Message.c_str()).find("'" + given + "'"), std::string::npos)
          << e.Message.c_str();
      return false;
    }
  });
}
