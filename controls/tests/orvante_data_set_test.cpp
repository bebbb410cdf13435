// The query holder over a local archive: the notices of each operation in
// order, the cursor, the temporary-row protocol, typed access and its
// guards, rows, master/detail, linked fields and text exchange.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/record/row_reference.h"
#include "controls/orvante_data_set.h"
#include "controls/orvante_data_source.h"
#include "controls/tests/fixture.h"
#include "platform/vcl/clipbrd.h"

namespace {

using qarnbase::clsString;
using qarntest::Recorder;
using qarntest::S;
using qarntest::Seen;

// archive -> People holder -> data source -> recorder "C"; the recorder
// "D" listens to the holder itself.
struct DataSet : qarntest::ArchiveFixture {
  DataSet() {
    ds.SetName("DS");
    src.SetName("SRC");
    ds.SetSql("select * from People order by id");
    ds.SetOrvanteArchive(&archive);
    onHolder.Listen(ds.Notifier());
    src.SetOrvanteDataSet(&ds);
    onSource.Listen(src.Notifier());
  }
  void Connect() {
    ds.SetConnected(true);
    ASSERT_TRUE(ds.GetConnected());
    ASSERT_TRUE(src.GetConnected());
    log.clear();
  }
  std::vector<Seen> log;
  Recorder onSource{"C", &log};
  Recorder onHolder{"D", &log};
  TOrvanteDataSet ds{nullptr};
  TOrvanteDataSource src{nullptr};
};

TEST_F(DataSet, ConnectingRunsTheQueryAndTellsTheChain) {
  ds.SetConnected(true);
  EXPECT_TRUE(ds.GetConnected());
  EXPECT_GE(ds.GetSqlId(), 0);
  EXPECT_EQ(ds.GetRowCount(), 3);
  EXPECT_EQ(ds.GetColCount(), 4);
  EXPECT_EQ(S(ds.GetFieldTypes()), "LTTL");
  EXPECT_EQ(log, (std::vector<Seen>{{"D", "DS", NM_CONNECTED, 0}, {"C", "SRC", NM_CONNECTED, 0}}));
}

TEST_F(DataSet, ReloadOfAConnectedHolderSendsTheDocumentedSequence) {
  Connect();
  EXPECT_TRUE(ds.Reload(true));
  const std::vector<Seen> expected = {
      {"D", "DS", NM_DISCONNECTED, 0},
      {"C", "SRC", NM_DISCONNECTED, 0},
      {"D", "DS", NM_CONNECTED, 0},
      {"C", "SRC", NM_CONNECTED, 0},
      // the holder's NM_RELOAD: the source reloads (off, on), then forwards
      {"D", "DS", NM_RELOAD, 0},
      {"C", "SRC", NM_DISCONNECTED, 0},
      {"C", "SRC", NM_CONNECTED, 0},
      {"C", "DS", NM_RELOAD, 0},
  };
  EXPECT_EQ(log, expected);
}

TEST_F(DataSet, ArchiveConnectionFlowsDownTheChain) {
  Connect();
  archive.SetConnected(false);
  EXPECT_FALSE(ds.GetConnected());
  EXPECT_FALSE(src.GetConnected());
  EXPECT_EQ(ds.GetSqlId(), -1);  // the archive's queries ended with it
  archive.SetConnected(true);
  EXPECT_TRUE(ds.GetConnected());  // AutoConnect
  EXPECT_TRUE(src.GetConnected());
  EXPECT_EQ(ds.GetRowCount(), 3);
}

struct Move {
  const char* what;
  std::function<int(TOrvanteDataSet&)> op;
  int result;
  std::vector<Seen> notices;
};

// Every move announces itself before the archive's cursor moves: the
// will-change notice carries the row the cursor is leaving.
TEST_F(DataSet, CursorMovesAreAnnouncedBeforeAndAfter) {
  const std::vector<Move> table = {
      {"SetCurrentRow(2)",
       [](TOrvanteDataSet& d) {
         d.SetCurrentRow(2);
         return d.GetCurrentRow();
       },
       2,
       {{"D", "DS", NM_CURSOR_WILL_CHANGE, 1},
        {"C", "DS", NM_CURSOR_WILL_CHANGE, 1},
        {"D", "DS", NM_CURSOR_CHANGED, 2},
        {"C", "DS", NM_CURSOR_CHANGED, 2}}},
      {"First",
       [](TOrvanteDataSet& d) { return d.First(); },
       0,
       {{"D", "DS", NM_CURSOR_WILL_CHANGE, 1},
        {"C", "DS", NM_CURSOR_WILL_CHANGE, 1},
        {"D", "DS", NM_CURSOR_CHANGED, 0},
        {"C", "DS", NM_CURSOR_CHANGED, 0}}},
      {"Next",
       [](TOrvanteDataSet& d) { return d.Next(); },
       2,
       {{"D", "DS", NM_CURSOR_WILL_CHANGE, 1},
        {"C", "DS", NM_CURSOR_WILL_CHANGE, 1},
        {"D", "DS", NM_CURSOR_CHANGED, 2},
        {"C", "DS", NM_CURSOR_CHANGED, 2}}},
      {"Previous",
       [](TOrvanteDataSet& d) { return d.Previous(); },
       0,
       {{"D", "DS", NM_CURSOR_WILL_CHANGE, 1},
        {"C", "DS", NM_CURSOR_WILL_CHANGE, 1},
        {"D", "DS", NM_CURSOR_CHANGED, 0},
        {"C", "DS", NM_CURSOR_CHANGED, 0}}},
      {"Last",
       [](TOrvanteDataSet& d) { return d.Last(); },
       2,
       {{"D", "DS", NM_CURSOR_WILL_CHANGE, 1},
        {"C", "DS", NM_CURSOR_WILL_CHANGE, 1},
        {"D", "DS", NM_CURSOR_CHANGED, 2},
        {"C", "DS", NM_CURSOR_CHANGED, 2}}},
      {"FindRowByStrName carla",
       [](TOrvanteDataSet& d) { return d.FindRowByStrName("name", "carla", TOrvanteDataSet::dsFindFirst); },
       2,
       {{"D", "DS", NM_CURSOR_WILL_CHANGE, 1},
        {"C", "DS", NM_CURSOR_WILL_CHANGE, 1},
        {"D", "DS", NM_CURSOR_CHANGED, 2},
        {"C", "DS", NM_CURSOR_CHANGED, 2}}},
      {"FindRowByIntColumn no match",
       [](TOrvanteDataSet& d) { return d.FindRowByIntColumn(0, 99, TOrvanteDataSet::dsFindFirst); },
       -2,
       {{"D", "DS", NM_CURSOR_WILL_CHANGE, 1},
        {"C", "DS", NM_CURSOR_WILL_CHANGE, 1},
        {"D", "DS", NM_CURSOR_CHANGED, -2},
        {"C", "DS", NM_CURSOR_CHANGED, -2}}},
      {"Locate leaves the cursor",
       [](TOrvanteDataSet& d) { return d.FindRowByIntName("id", 3, TOrvanteDataSet::dsLocateFirst); },
       2,
       {}},
  };
  Connect();
  for (const Move& m : table) {
    SCOPED_TRACE(m.what);
    ds.SetCurrentRow(1);
    // Every editor-style listener reads the row the notice says: check the
    // cursor is still on the old row while the will-change is delivered.
    int rowDuringWillChange = -9;
    ds.OnCursorChanged = nullptr;
    log.clear();
    struct Peek : vcl::TWinControl {
      Peek(TOrvanteDataSet* d, int* out) : vcl::TWinControl(nullptr), d_(d), out_(out) {}
      void Dispatch(void* message) override {
        auto* msg = static_cast<vcl::TMessage*>(message);
        if (msg->Msg == kNotifyMessage &&
            reinterpret_cast<const clsNotifyMessage*>(msg->LParam)->Kind == NM_CURSOR_WILL_CHANGE)
          *out_ = d_->GetCurrentRow();
      }
      TOrvanteDataSet* d_;
      int* out_;
    } peek(&ds, &rowDuringWillChange);
    peek.SetName("peek");
    ds.Notifier()->AddClient(&peek, NM_CURSOR_WILL_CHANGE);
    EXPECT_EQ(m.op(ds), m.result);
    ds.Notifier()->RemoveClient(&peek);
    EXPECT_EQ(log, m.notices);
    if (!m.notices.empty()) {
      EXPECT_EQ(rowDuringWillChange, 1);
    }
  }
}

TEST_F(DataSet, SettingTheSameRowTwiceSendsNothingUntilReload) {
  Connect();
  ds.SetCurrentRow(1);
  log.clear();
  ds.SetCurrentRow(1);
  EXPECT_TRUE(log.empty());
  ds.Reload(true);
  log.clear();
  ds.SetCurrentRow(ds.GetCurrentRow());
  EXPECT_EQ(log.size(), 4u);
}

TEST_F(DataSet, AMoveThatLandsWhereTheCursorWasSendsNothing) {
  struct Case {
    const char* what;
    int (TOrvanteDataSet::*move)();
    int row;
  };
  const Case table[] = {{"Next past the end", &TOrvanteDataSet::Next, -2},
                        {"Previous before the start", &TOrvanteDataSet::Previous, -1},
                        {"First on the first", &TOrvanteDataSet::First, 0},
                        {"Last on the last", &TOrvanteDataSet::Last, 2}};
  Connect();
  int changed = 0;
  ds.OnCursorChanged = [&changed](vcl::TObject*) { ++changed; };
  for (const Case& c : table) {
    SCOPED_TRACE(c.what);
    ds.SetCurrentRow(c.row == -2 ? 2 : c.row == -1 ? 0 : 1);
    EXPECT_EQ((ds.*c.move)(), c.row);  // the first call moves
    log.clear();
    changed = 0;
    EXPECT_EQ((ds.*c.move)(), c.row);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(ds.GetCurrentRow(), c.row);
  }
}

TEST_F(DataSet, DisconnectedAnswers) {
  EXPECT_EQ(ds.Next(), -2);
  EXPECT_EQ(ds.Last(), -2);
  EXPECT_EQ(ds.First(), -1);
  EXPECT_EQ(ds.Previous(), -1);
  EXPECT_TRUE(ds.Bof());
  EXPECT_TRUE(ds.Eof());
  TOrvanteDataSet lone(nullptr);
  EXPECT_FALSE(lone.Reload(true));
  EXPECT_FALSE(lone.GetConnected());
  EXPECT_EQ(lone.GetCurrentRow(), -2);
  EXPECT_EQ(lone.GetIntFieldByName("id", 0, -1), 0);
  EXPECT_TRUE(lone.GetTextFieldByName("name", 0, -1).IsEmpty());
}

TEST_F(DataSet, TypedAccessReadsOtherRowsAndPutsTheCursorBack) {
  Connect();
  EXPECT_EQ(S(ds.GetTextFieldByName("name", 1, -1)), "bruno");
  EXPECT_EQ(S(ds.GetTextFieldByColumn(2, 2, -1)), "Bari");
  EXPECT_TRUE(ds.GetTextFieldByColumn(-1, 0, -1).IsEmpty());
  EXPECT_TRUE(ds.GetTextFieldByName("", 0, -1).IsEmpty());
  EXPECT_EQ(ds.GetFieldTypeByColumn(4), '\0');
  EXPECT_EQ(ds.GetFieldTypeByColumn(3), 'L');
  // Before the first row, past the last, or on a row: the cursor always
  // returns where it was.
  for (int start : {-1, -2, 0, 2}) {
    SCOPED_TRACE(start);
    ds.SetCurrentRow(start);
    EXPECT_EQ(ds.GetIntFieldByName("id", 1, -1), 2);
    EXPECT_EQ(ds.GetCurrentRow(), start);
    ds.SetIntFieldByColumn(3, 7, 1, -1);
    EXPECT_EQ(ds.GetCurrentRow(), start);
    ds.SetTextFieldByName("city", "Lecce", 1, -1);
    EXPECT_EQ(ds.GetCurrentRow(), start);
  }
  EXPECT_EQ(ds.GetIntFieldByName("idTeam", 1, -1), 7);
  EXPECT_EQ(S(ds.GetTextFieldByName("city", 1, -1)), "Lecce");
}

TEST_F(DataSet, WritesLandOnlyWhereTheyCanAndSayWhatTheyDid) {
  Connect();
  ds.SetCurrentRow(0);
  std::vector<std::string> saved;
  ds.OnAfterSaveField = [&](vcl::TObject*, const clsString& name) { saved.push_back(S(name)); };
  // An unknown field writes nothing: not Modified, no handler.
  ds.SetTextFieldByName("nofield", "x", -3, -1);
  ds.SetIntFieldByColumn(9, 1, -3, -1);
  EXPECT_FALSE(ds.GetModified());
  EXPECT_TRUE(saved.empty());
  // Through -3 (the current row) a write by name is announced.
  log.clear();
  ds.SetTextFieldByName("name", "anita", -3, -1);
  EXPECT_TRUE(ds.GetModified());
  EXPECT_EQ(saved, (std::vector<std::string>{"name"}));
  EXPECT_EQ(log, (std::vector<Seen>{{"D", "DS", NM_DATA_CHANGED, 0}, {"C", "DS", NM_DATA_CHANGED, 0}}));
  EXPECT_EQ(S(ds.GetTextFieldByName("name", 0, -1)), "anita");
  ds.SetIntFieldByColumn(3, 5, -3, -1);
  EXPECT_EQ(saved.back(), "idTeam");
  // Read-only: nothing written, not Modified; the current row is still told.
  ds.SetModified(false);
  ds.SetReadOnly(true);
  log.clear();
  ds.SetTextFieldByName("name", "zed", 0, -1);
  ds.SetIntFieldByName("idTeam", 9, 0, -1);
  EXPECT_FALSE(ds.GetModified());
  EXPECT_EQ(S(ds.GetTextFieldByName("name", 0, -1)), "anita");
  EXPECT_EQ(ds.GetIntFieldByName("idTeam", 0, -1), 5);
  EXPECT_EQ(log.size(), 4u);
  // Nor does a whole-row write pass a read-only holder.
  qarnbase::clsCStrings values(clsString("9\tzed\tX\t0"), '\t');
  ds.SetAllFieldValues(values);
  EXPECT_EQ(S(ds.GetTextFieldByName("name", 0, -1)), "anita");
  ds.SetReadOnly(false);
  ds.SetAllFieldValues(values);
  EXPECT_EQ(S(ds.GetTextFieldByName("name", 0, -1)), "zed");
  EXPECT_EQ(saved.back(), "*");
}

TEST_F(DataSet, AStaleQueryIdNeverWrites) {
  Connect();
  ds.SetAutoConnect(false);
  archive.SetConnected(false);
  archive.SetConnected(true);
  // Another holder now owns the archive's first query.
  TOrvanteDataSet other(nullptr);
  other.SetSql("select * from Teams");
  other.SetOrvanteArchive(&archive);
  other.SetConnected(true);
  ASSERT_TRUE(other.GetConnected());
  ds.SetTextFieldByColumn(1, "intruder", 0, -1);
  ds.SetTextFieldByName("title", "intruder", -3, -1);
  EXPECT_EQ(S(other.GetTextFieldByColumn(1, 0, -1)), "red");
  EXPECT_FALSE(ds.GetModified());
}

TEST_F(DataSet, NewDataRowAnnouncesTwoMovesThenTheRecord) {
  Connect();
  ds.SetCurrentRow(0);
  log.clear();
  onSource.Hide();
  std::vector<std::string> events;
  ds.OnBeforeNewRecord = [&](vcl::TObject*) { events.push_back("before"); };
  ds.OnNewRecord = [&](vcl::TObject*) { events.push_back("after"); };
  const int row = ds.NewDataRow(/*makeCurrent=*/true, /*rowFlag=*/false);
  EXPECT_EQ(row, 3);
  EXPECT_EQ(ds.GetCurrentRow(), 3);
  std::vector<int> kinds;
  for (const Seen& s : log)
    if (s.who == "D") kinds.push_back(s.kind);
  EXPECT_EQ(kinds, (std::vector<int>{NM_CURSOR_WILL_CHANGE, NM_CURSOR_WILL_CHANGE, NM_CURSOR_CHANGED,
                                     NM_CURSOR_WILL_CHANGE, NM_CURSOR_CHANGED, NM_NEW_RECORD}));
  EXPECT_EQ(events, (std::vector<std::string>{"before", "after"}));
  ds.SetReadOnly(true);
  EXPECT_EQ(ds.NewDataRow(true, false), -1);
}

TEST_F(DataSet, DeleteHandlersCanVetoOrChooseTheRows) {
  Connect();
  ds.OnBeforeDelete = [](vcl::TObject*, qarnbase::clsCInts&, bool& cancel) { cancel = true; };
  EXPECT_EQ(ds.DeleteRow(0), 0);
  EXPECT_EQ(ds.GetRowCount(), 3);
  // The handler empties the list: the given row still goes.
  ds.OnBeforeDelete = [](vcl::TObject*, qarnbase::clsCInts& rows, bool&) { rows.Clear(true); };
  ds.DeleteRow(0);
  EXPECT_EQ(ds.GetRowCount(), 2);
  EXPECT_EQ(S(ds.GetTextFieldByName("name", 0, -1)), "bruno");
  // DeleteRows deletes what the handler leaves in its copy.
  ds.OnBeforeDelete = [](vcl::TObject*, qarnbase::clsCInts& rows, bool&) { rows.SetText("1", ','); };
  qarnbase::clsCInts both;
  both.SetText("0,1", ',');
  ds.DeleteRows(both);
  EXPECT_EQ(ds.GetRowCount(), 1);
  EXPECT_EQ(S(ds.GetTextFieldByName("name", 0, -1)), "bruno");
}

// A delete takes the row out of the open result and tells the chain to
// show it again; the query is not run again (a row the archive got since
// the query ran stays out, as it would after any edit).
TEST_F(DataSet, ADeleteChangesTheOpenResultWithoutRunningTheQuery) {
  Connect();
  ds.SetCurrentRow(2);
  ASSERT_EQ(archive.SqlExecute("insert into People (id,name) values (9,'zoe')"), 1);
  log.clear();
  EXPECT_EQ(ds.DeleteRow(0), 1);
  EXPECT_EQ(ds.GetRowCount(), 2);
  EXPECT_EQ(S(ds.GetTextFieldByName("name", -3, -1)), "carla");
  const std::vector<Seen> told{
      {"D", "DS", NM_CURSOR_WILL_CHANGE, 2}, {"D", "DS", NM_RELOAD, 0}, {"D", "DS", NM_CURSOR_CHANGED, 1}};
  std::vector<Seen> holder;
  for (const Seen& s : log)
    if (s.who == "D") holder.push_back(s);
  EXPECT_EQ(holder, told);
}

// After a delete the cursor, and so the next edit, stays on the record it
// was on, whatever went above it; when that record went, on the row that
// took its place, never past the last.
TEST_F(DataSet, ADeleteKeepsTheCursorOnItsRecord) {
  struct Case {
    const char* name;
    int cursor;
    const char* deleted;  // rows, as a list
    const char* current;  // the record the cursor is on after
    int rows;
  };
  const Case cases[] = {
      {"a row above", 1, "0", "bruno", 2},
      {"two rows above", 2, "0,1", "carla", 1},
      {"a row below", 1, "2", "bruno", 2},
      {"the record itself, in the middle", 1, "1", "carla", 2},
      {"the record itself, the last row", 2, "2", "bruno", 2},
      {"every row", 0, "0,1,2", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct Fresh : qarntest::ArchiveFixture {
      void TestBody() override {}
    } fresh;
    TOrvanteDataSet data(nullptr);
    data.SetSql("select * from People order by id");
    data.SetOrvanteArchive(&fresh.archive);
    data.SetConnected(true);
    data.SetCurrentRow(c.cursor);
    qarnbase::clsCInts rows;
    rows.SetText(c.deleted, ',');
    if (rows.Count() == 1)
      data.DeleteRow(rows.GetValue(0));
    else
      data.DeleteRows(rows);
    ASSERT_EQ(data.GetRowCount(), c.rows);
    ASSERT_LT(data.GetCurrentRow(), c.rows);
    if (c.rows == 0) {
      EXPECT_EQ(data.GetCurrentRow(), -1);
      continue;
    }
    EXPECT_EQ(S(data.GetTextFieldByName("name", -3, -1)), c.current);
    data.SetTextFieldByName("city", "Lecce", -3, -1);
    EXPECT_EQ(
        S(fresh.archive.QueryStr(
            ("select city from People where name='" + std::string(c.current) + "'").c_str(), "none", false)),
        "Lecce");
  }
}

TEST_F(DataSet, DuplicateRowCopiesTheCurrentRowAndMakesTheCopyCurrent) {
  Connect();
  ds.SetCurrentRow(1);
  const int copy = ds.DuplicateRow(-3, /*reload=*/false, /*rowFlag=*/false);
  EXPECT_EQ(copy, 3);
  EXPECT_EQ(ds.GetCurrentRow(), 3);
  EXPECT_EQ(S(ds.GetTextFieldByName("name", 3, -1)), "bruno");
}

TEST_F(DataSet, LinkedFieldsAreTakenOnlyWhileConnected) {
  const clsString link("idTeam=Teams.idTeam:title");
  ds.SetLinkedFields(link);
  EXPECT_TRUE(ds.GetLinkedFields().IsEmpty());
  Connect();
  ds.SetLinkedFields(link);
  EXPECT_EQ(S(ds.GetLinkedFields()), S(link));
  // Definitions merged into every new query show values for keys.
  ds.SetLinkedFieldsExtra(link);
  ds.Reload(true);
  EXPECT_EQ(S(ds.GetLinkedFieldValue("idTeam", "2")), "blue");
  EXPECT_EQ(S(ds.GetLinkedFieldKey("idTeam", "red")), "1");
}

TEST_F(DataSet, MergeFromClipboardPutsTheHeaderFirst) {
  Connect();
  vcl::Clipboard()->SetAsText("4\tdario\tComo\t2\r\n5\telsa\tAsti\t1\r\n");
  EXPECT_TRUE(ds.MergeFromClipboard(/*b1=*/false, /*hasHeader=*/false, "id\tname\tcity\tidTeam"));
  EXPECT_EQ(ds.GetRowCount(), 5);
  EXPECT_EQ(ds.FindRowByStrName("name", "elsa", TOrvanteDataSet::dsLocateFirst), 4);
  EXPECT_EQ(S(ds.GetTextFieldByName("city", 4, -1)), "Asti");
  vcl::Clipboard()->SetAsText("");
  EXPECT_FALSE(ds.MergeFromClipboard(false, false, ""));
}

TEST_F(DataSet, AMalformedPasteChangesNothing) {
  Connect();
  // The second row has more cells than the header names: the whole paste
  // is refused.
  vcl::Clipboard()->SetAsText("id\tname\r\n4\tdario\r\n5\telsa\tx\ty\r\n");
  EXPECT_FALSE(ds.MergeFromClipboard(false, /*hasHeader=*/true, ""));
  EXPECT_EQ(ds.GetRowCount(), 3);
  EXPECT_EQ(ds.FindRowByStrName("name", "dario", TOrvanteDataSet::dsLocateFirst), -2);
}

TEST_F(DataSet, ALinkedFieldFilterTakesTheRowsValueAsALiteral) {
  Connect();
  // Bruno's city is text that would widen the lookup were it pasted into
  // the statement as it stands.
  ds.SetTextFieldByName("city", "x' or title='blue", 1, -1);
  ds.SetLinkedFieldsExtra("idTeam=Teams.idTeam?title=#city#:title");
  ds.Reload(true);
  ds.ReloadLinkedField("idTeam", 1);
  EXPECT_EQ(S(ds.GetLinkedFieldValue("idTeam", "2")), "");
  ds.SetTextFieldByName("city", "blue", 1, -1);
  ds.ReloadLinkedField("idTeam", 1);
  EXPECT_EQ(S(ds.GetLinkedFieldValue("idTeam", "2")), "blue");
}

TEST_F(DataSet, SaveToListWritesTheRowsAsText) {
  Connect();
  qarnbase::clsStrings lines;
  qarnbase::clsCInts none;
  EXPECT_TRUE(ds.SaveToList(lines, false, 0, false, none, /*header=*/true));
  ASSERT_EQ(lines.Count(), 4);
  EXPECT_NE(S(lines.GetString(0)).find("\"name\""), std::string::npos);
  EXPECT_NE(S(lines.GetString(2)).find("bruno"), std::string::npos);
}

TEST_F(DataSet, TwoHoldersOnOneArchiveStayInStep) {
  Connect();
  TOrvanteDataSet second(nullptr);
  second.SetSql("select * from People order by id");
  second.SetOrvanteArchive(&archive);
  second.SetConnected(true);
  ASSERT_TRUE(second.GetConnected());
  EXPECT_NE(second.GetSqlId(), ds.GetSqlId());
  ds.SetCurrentRow(2);
  second.SetCurrentRow(0);
  EXPECT_EQ(ds.GetCurrentRow(), 2);  // each has its own cursor
  ds.SetTextFieldByName("city", "Lucca", -3, -1);
  second.Reload(true);
  EXPECT_EQ(S(second.GetTextFieldByName("city", 2, -1)), "Lucca");
  second.NewDataRow(true, false);
  second.SetTextFieldByName("name", "fabio", -3, -1);
  ds.Reload(true);
  EXPECT_EQ(ds.GetRowCount(), 4);
}

TEST_F(DataSet, AnArchiveReloadEndsEveryQueryIdAndNoneNamesAnotherQuery) {
  // The People holder keeps its query while disconnected; the Teams holder
  // stays connected and runs its query again after the reload.
  Connect();
  ds.SetConnected(false);
  const int peopleId = ds.GetSqlId();
  TOrvanteDataSet teams(nullptr);
  teams.SetSql("select * from Teams order by idTeam");
  teams.SetOrvanteArchive(&archive);
  teams.SetConnected(true);
  const int teamsId = teams.GetSqlId();
  ASSERT_GE(peopleId, 0);
  ASSERT_GE(teamsId, 0);

  EXPECT_TRUE(archive.Reload(true));
  EXPECT_TRUE(archive.Connected());
  EXPECT_EQ(ds.GetSqlId(), -1);  // told, though disconnected
  EXPECT_TRUE(teams.GetConnected());
  ASSERT_GE(teams.GetSqlId(), 0);
  EXPECT_EQ(S(teams.GetTextFieldByName("title", 0, -1)), "red");

  // Neither old id reads or writes anything, whatever query now stands
  // where it pointed.
  for (int stale : {peopleId, teamsId}) {
    EXPECT_NE(stale, teams.GetSqlId());
    EXPECT_TRUE(archive.SqlGetTextFieldByNameRow(stale, 0, "title", -1).IsEmpty()) << stale;
    EXPECT_TRUE(archive.SqlGetTextFieldByNameRow(stale, 0, "name", -1).IsEmpty()) << stale;
    EXPECT_EQ(archive.SqlGetRowCount(stale), -1) << stale;
    archive.SqlSetCurrentRow(stale, 0);
    archive.SqlSetTextFieldByName(stale, "title", "Stale", -1);
    archive.SqlSetTextFieldByName(stale, "name", "Stale", -1);
  }
  teams.Reload(true);
  EXPECT_EQ(S(teams.GetTextFieldByName("title", 0, -1)), "red");
  EXPECT_EQ(S(teams.GetTextFieldByName("title", 1, -1)), "blue");
  ds.SetConnected(true);
  ASSERT_GE(ds.GetSqlId(), 0);
  EXPECT_EQ(S(ds.GetTextFieldByName("name", 0, -1)), "anna");
  for (int row = 0; row < ds.GetRowCount(); ++row)
    EXPECT_NE(S(ds.GetTextFieldByName("name", row, -1)), "Stale");
}

// People of a team follow the team's cursor.
struct MasterDetail : DataSet {
  MasterDetail() {
    master.SetName("M");
    master.SetSql("select * from Teams order by idTeam");
    master.SetOrvanteArchive(&archive);
    ds.SetMasterSource(&master);
    ds.SetMasterFields("idTeam");
  }
  TOrvanteDataSet master{nullptr};
};

TEST_F(MasterDetail, DetailFollowsTheMastersCursor) {
  master.SetConnected(true);
  ASSERT_TRUE(ds.GetConnected());  // AutoConnect on the master's NM_CONNECTED
  master.SetCurrentRow(0);
  EXPECT_EQ(ds.GetRowCount(), 2);  // anna, carla
  master.SetCurrentRow(1);
  EXPECT_EQ(ds.GetRowCount(), 1);
  EXPECT_EQ(S(ds.GetTextFieldByName("name", 0, -1)), "bruno");
  log.clear();
  master.SetCurrentRow(0);
  // The detail reloads: its subscribers hear NM_RELOAD.
  bool reloaded = false;
  for (const Seen& s : log) reloaded |= s.who == "D" && s.kind == NM_RELOAD;
  EXPECT_TRUE(reloaded);
}

TEST_F(MasterDetail, ReconnectingADetailClosesItsPreviousQuery) {
  master.SetConnected(true);
  ASSERT_TRUE(ds.GetConnected());
  const int first = ds.GetSqlId();
  for (int i = 0; i < 3; ++i) {
    ds.SetConnected(false);
    ds.SetConnected(true);
  }
  // The earlier query is closed: the archive no longer answers for it.
  EXPECT_EQ(archive.SqlGetRowCount(first) == -1 || ds.GetSqlId() == first, true);
  EXPECT_LE(orvante::clsArchivio::QuerySlot(ds.GetSqlId()), orvante::clsArchivio::QuerySlot(first) + 1);
}

TEST_F(MasterDetail, AnArchiveReloadGivesMasterAndDetailNewQueries) {
  master.SetConnected(true);
  ASSERT_TRUE(ds.GetConnected());
  master.SetCurrentRow(1);
  const int oldDetail = ds.GetSqlId();
  EXPECT_TRUE(archive.Reload(true));
  EXPECT_TRUE(ds.GetConnected());
  ASSERT_GE(ds.GetSqlId(), 0);
  EXPECT_NE(ds.GetSqlId(), oldDetail);
  master.SetCurrentRow(1);
  EXPECT_EQ(ds.GetRowCount(), 1);
  EXPECT_EQ(S(ds.GetTextFieldByName("name", 0, -1)), "bruno");
}

TEST_F(MasterDetail, MasterFieldsPairsBecomeMasterSources) {
  master.SetConnected(true);
  ds.SetMasterFields("idTeam,idTeam");
  master.SetCurrentRow(1);
  EXPECT_EQ(ds.GetRowCount(), 1);
  qarnbase::clsCInts columns;
  ds.GetMasterDestFields(columns);
  ASSERT_EQ(columns.Count(), 1);
  EXPECT_EQ(*columns.GetItem(0), 3);
}

TEST_F(MasterDetail, ADetailWhoseMasterIsGoneForgetsIt) {
  auto doomed = std::make_unique<TOrvanteDataSet>(nullptr);
  ds.SetMasterSource(doomed.get());
  doomed.reset();
  EXPECT_EQ(ds.GetMasterSource(), nullptr);
}

}  // namespace
