// The tree over two SQLite datasets, used as a user would: selecting, the pop-up commands, dragging with the
// mouse.
#include "controls/vcl_db/qarn_tree_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "controls/vcl_db/tests/tree_db.h"
#include "platform/vcl/tests/one_language.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/headless.h"
#include "platform/vcl/tests/fixture.h"
#include "platform/vcl/vcl.h"

using namespace vcl;

namespace {

class QarnTreeViewTest : public TreeDb {
 protected:
  void SetUp() override {
    TreeDb::SetUp();
    ScriptedDialogs().Clear();
    master = Query("select * from node order by ord, id");
    // The slave shows the records under the master's current one.
    slave = Query("select * from node where parent = :parent order by ord, id");
    slave->BeforeOpen = [this](TDataSet*) { slave->SetParam("parent", master->FieldByName("id")->Value()); };
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 300, 400);
    masterSource = new TDataSource(form);
    masterSource->SetDataSet(master.get());
    slaveSource = new TDataSource(form);
    slaveSource->SetDataSet(slave.get());
    tree = new TQarnTreeView(form);
    tree->SetParent(form);
    tree->SetBounds(10, 10, 250, 360);
    tree->SetListField("name");
    tree->SetKeyField("id");
    tree->SetLinkField("parent");
    tree->SetOrderField("ord");
    tree->SetIconField("icon");
    tree->SetKeyFieldSlave("id");
    tree->SetHideLinked(true);
    tree->SetAllowInternalEditing(true);
    tree->SetCaptionForMoveUp("Su");
    tree->SetCaptionForMoveDown("Gi\xF9");
    tree->SetDataSourceMaster(masterSource);
    tree->SetDataSourceSlave(slaveSource);
    tree->SetDragMode(dmAutomatic);
    form->Show();
    master->Open();
    slave->Open();
    tree->Reload();
  }
  void TearDown() override {
    delete form;
    slave.reset();
    master.reset();
    TreeDb::TearDown();
  }
  TTreeNode* Node(const char* caption) {
    for (int i = 0; i < tree->Items()->Count(); ++i)
      if (tree->Items()->Item(i)->Text() == caption) return tree->Items()->Item(i);
    return nullptr;
  }
  // The node with the caption that the tree shows, where several have it.
  TTreeNode* Shown(const char* caption) {
    for (int i = 0; i < tree->Items()->Count(); ++i)
      if (tree->Items()->Item(i)->Text() == caption && tree->Items()->Item(i)->IsVisible())
        return tree->Items()->Item(i);
    return nullptr;
  }
  // The node's row on the form.
  TPoint At(const char* caption) {
    TTreeNode* node = Shown(caption);
    EXPECT_NE(node, nullptr) << caption;
    TRect r = node->DisplayRect(/*textOnly=*/true);
    TPoint o = tree->FormOrigin();
    return TPoint(o.x + (r.Left + r.Right) / 2, o.y + (r.Top + r.Bottom) / 2);
  }
  void Select(const char* caption) {
    TPoint p = At(caption);
    headless::Click(*form, p.x, p.y);
  }
  // Selects the node, which loads its children, and expands it as the user
  // would to reach them.
  void Open(const char* caption) {
    Select(caption);
    Node(caption)->Expand(/*recurse=*/false);
  }
  void Drag(const char* from, const char* to) {
    TPoint a = At(from), b = At(to);
    // Two presses in one spot would make a double click: neither where the
    // last drag began nor at the centre, where Select clicks.
    a.x += 6 * (++drags_ % 2);
    a.y += 5;
    headless::MouseDown(*form, a.x, a.y);
    headless::MouseMove(*form, a.x, a.y + 8);
    headless::MouseMove(*form, b.x, b.y);
    headless::MouseUp(*form, b.x, b.y);
  }
  // The captions of a node's children (of the top level for null).
  std::vector<std::string> Children(const char* caption) {
    std::vector<std::string> out;
    TTreeNode* node = caption ? Node(caption) : nullptr;
    int n = node ? node->Count() : 0;
    TTreeNode* child = node ? node->getFirstChild() : tree->Items()->GetFirstNode();
    for (; child; child = child->getNextSibling()) out.push_back(child->Text().str());
    (void)n;
    return out;
  }

  std::unique_ptr<TSQLiteQuery> master, slave;
  TForm* form;
  TDataSource *masterSource, *slaveSource;
  TQarnTreeView* tree;
  int drags_ = 0;
};

using Names = std::vector<std::string>;

TEST_F(QarnTreeViewTest, TopLevelFromTheMasterChildrenFromTheSlaveOnSelection) {
  EXPECT_EQ(Children(nullptr), (Names{"A", "B", "C"}));
  EXPECT_EQ(Children("A"), Names{});
  Open("A");
  EXPECT_EQ(tree->SelectedKey(), 1);
  EXPECT_EQ(master->FieldByName("name")->AsString(), "A");
  EXPECT_EQ(Children("A"), (Names{"A1", "A2", "A3", "A4"}));
  // Selecting it again loads nothing twice; a child makes its own record current.
  Select("A3");
  EXPECT_EQ(master->FieldByName("name")->AsString(), "A3");
  Select("A");
  EXPECT_EQ(Children("A"), (Names{"A1", "A2", "A3", "A4"}));
  // A reload rebuilds the tree and keeps the selection on the same key.
  Select("B");
  tree->Reload();
  EXPECT_EQ(tree->Items()->Count(), 4);  // A, B (selected, with B1), C
  EXPECT_EQ(tree->Selected()->Text(), "B");
  EXPECT_EQ(Children("B"), Names{"B1"});
  // Without HideLinked every record shows at the top level too.
  tree->SetHideLinked(false);
  tree->Reload();
  EXPECT_EQ(Children(nullptr).size(), 8u);
}

// The children come from the master's own records where its database finds
// them, from the slave's query where it cannot (a link that is no column of
// the table): the same children, in the same order, either way. A record the
// master's select leaves out is no child of the master's.
TEST_F(QarnTreeViewTest, ChildrenFromTheMasterOrTheSlaveAreTheSame) {
  struct Case {
    const char* sql;
    Names children;
  };
  for (const Case& c : {Case{"select * from node order by ord, id", {"A1", "A2", "A3", "A4"}},
                        Case{"select id, name, parent + 0 as parent, ord, icon from node order by ord, id",
                             {"A1", "A2", "A3", "A4"}},
                        Case{"select * from node where name <> 'A2' order by ord, id", {"A1", "A3", "A4"}}}) {
    const char* sql = c.sql;
    SCOPED_TRACE(sql);
    master->SQL()->SetText(sql);
    master->Open();
    int opened = 0;
    slave->AfterOpen = [&](TDataSet*) { ++opened; };
    tree->Reload();
    Open("A");
    EXPECT_EQ(Children("A"), c.children);
    EXPECT_EQ(opened, std::string(sql).find("+ 0") != std::string::npos ? 1 : 0);
    slave->AfterOpen = nullptr;
  }
}

// Sub-items the database holds but the master's select leaves out are
// looked for in the master once, not once each.
TEST_F(QarnTreeViewTest, SubItemsTheMasterLeavesOutCostOneWalkAtMost) {
  Run("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 3000)"
      " INSERT INTO node SELECT 100 + i, 'C' || i, 3, i, 0 FROM k;");
  master->SQL()->SetText("select * from node where id < 100 or id % 2 = 0 order by ord, id");
  master->Open();
  tree->Reload();
  const long long before = master->RowsRead();
  Open("C");
  EXPECT_EQ(Node("C")->Count(), 1500);
  // A few reads per sub-item and one walk; a walk per left-out one read 3.8 million.
  EXPECT_LE(master->RowsRead() - before, 20 * master->RecordCount());
  // Deleting C takes the sub-items the master holds, and says how many.
  ScriptedDialogs().Answer(IDCANCEL);
  tree->ItemDelete();
  ASSERT_EQ(ScriptedDialogs().asked.size(), 1u);
  EXPECT_NE(ScriptedDialogs().asked[0].text.str().find("1500"), std::string::npos)
      << ScriptedDialogs().asked[0].text.str();
}

// Opening an item reads each child where the tree last saw its record; when
// the master's rows have moved since, behind the tree's back, every child
// still shows once, with its own name, in the master's order: a record
// deleted among the children (those after it moved up a row, the first ones
// shown already), and the master read again in another order.
TEST_F(QarnTreeViewTest, ChildrenShowInTheMastersOrderAfterItsRowsMoved) {
  Run("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 300)"
      " INSERT INTO node SELECT 100 + i, 'C' || i, 3, i, 0 FROM k;");
  master->Close();
  master->Open();
  Names ascending, descending;
  for (int i = 1; i <= 300; ++i) ascending.push_back("C" + std::to_string(i));
  descending.assign(ascending.rbegin(), ascending.rend());
  struct Case {
    const char* moved;
    std::function<void()> move;
    const Names& children;
  };
  for (const Case& c : {Case{"nothing", [] {}, ascending},
                        // A4 comes after C3 in the order by ord, id.
                        Case{"a record deleted among the children",
                             [&] {
                               ASSERT_TRUE(master->Locate("name", "A4"));
                               master->Delete();
                             },
                             ascending},
                        Case{"the master read again",
                             [&] {
                               master->Close();
                               master->SQL()->SetText("select * from node order by id desc");
                               master->Open();
                             },
                             descending}}) {
    SCOPED_TRACE(c.moved);
    // Nothing selected, so that the reload opens nothing.
    tree->SetSelected(nullptr);
    tree->Reload();
    c.move();
    Open("C");
    EXPECT_EQ(Children("C"), c.children);
    EXPECT_EQ(Node("C")->Count(), 300);
  }
}

TEST_F(QarnTreeViewTest, DraggingANodeHangsItsRecordUnderTheTarget) {
  Open("A");
  Select("A2");
  // Moving A2 down leaves the master on the last sibling's record; the drop
  // must still move A2's.
  tree->ItemMove(1);
  EXPECT_EQ(Children("A"), (Names{"A1", "A3", "A2", "A4"}));
  ASSERT_EQ(tree->Selected()->Text(), "A2");
  Drag("A2", "B");
  EXPECT_EQ(Read("select parent from node where id = 5"), "2");
  EXPECT_EQ(Read("select group_concat(name) from node where parent = 1"), "A1,A3,A4");
  EXPECT_EQ(Children("A"), (Names{"A1", "A3", "A4"}));
  EXPECT_EQ(Node("A2")->Parent(), Node("B"));
}

// A drop moves the dragged node to be the target's last child, with what
// is opened under it, and opens the target to show it: where linked records
// show only under their parent, and where every record shows at the top
// level too (there the drop must still be seen to move it).
TEST_F(QarnTreeViewTest, ADroppedNodeBecomesTheTargetsLastChildAndTheTargetOpens) {
  master->AfterPost = [this](TDataSet*) { tree->RecordChanged(); };
  for (bool hideLinked : {true, false}) {
    SCOPED_TRACE(hideLinked ? "HideLinked" : "every record at the top");
    Run("UPDATE node SET parent = 0 WHERE id = 3; UPDATE node SET parent = 3 WHERE id = 6");  // A3 under C
    master->Close();
    master->Open();
    tree->SetHideLinked(hideLinked);
    tree->SetSelected(nullptr);
    tree->Reload();
    Node("C")->Expand(/*recurse=*/false);
    ASSERT_EQ(Children("C"), Names{"A3"});
    const Names topBefore = Children(nullptr);
    Drag("C", "B");  // B has B1, not read yet
    EXPECT_EQ(Read("select parent from node where id = 3"), "2");
    TTreeNode* b = Node("B");
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->Expanded());
    EXPECT_EQ(Children("B"), (Names{"B1", "C"}));
    EXPECT_EQ(Node("C")->Parent(), b);
    EXPECT_EQ(Children("C"), Names{"A3"});  // what was opened under it came along
    Names topAfter = topBefore;
    topAfter.erase(std::find(topAfter.begin(), topAfter.end(), "C"));
    EXPECT_EQ(Children(nullptr), topAfter);
    EXPECT_EQ(tree->Selected(), Node("C"));
    Run("UPDATE node SET parent = 0 WHERE id = 3; UPDATE node SET parent = 1 WHERE id = 6");
  }
}

// Whether the target hangs under the dragged item is one question to the
// database, however deep the target lies: the master's cursor does not
// walk up its ancestors. While the question is up, the master (the box and
// the grid of the program) stands on the dragged record.
TEST_F(QarnTreeViewTest, ADropAsksOnceForTheTargetsAncestorsAndShowsTheDraggedRecordMeanwhile) {
  // D1..D5 under A1, each under the one before.
  Run("INSERT INTO node VALUES (20, 'D1', 4, 1, 0), (21, 'D2', 20, 1, 0), (22, 'D3', 21, 1, 0),"
      " (23, 'D4', 22, 1, 0), (24, 'D5', 23, 1, 0);");
  master->Close();
  master->Open();
  master->AfterPost = [this](TDataSet*) { tree->RecordChanged(); };
  tree->Reload();
  for (const char* item : {"A", "A1", "D1", "D2", "D3", "D4"}) Open(item);
  int moves = 0;
  master->AfterScroll = [&](TDataSet*) { ++moves; };
  struct Watching : TDialogService {
    TDataSet* master = nullptr;
    std::vector<std::string> shown;
    TDialogAnswer Ask(const TDialogRequest& request) override {
      shown.push_back(master->FieldByName("name")->AsString().str());
      return ScriptedDialogs().Ask(request);
    }
  } watching;
  watching.master = master.get();
  SetDialogService(&watching);
  tree->SetAskForMoveItem("Spostare?");
  ScriptedDialogs().Answer(IDYES);
  ScriptedDialogs().Answer(IDYES);
  moves = 0;
  Drag("C", "B");  // onto a top-level item
  const int shallow = moves;
  moves = 0;
  Drag("B", "D5");  // onto an item six levels down
  const int deep = moves;
  SetDialogService(nullptr);
  EXPECT_EQ(Read("select parent from node where id = 2"), "24");
  EXPECT_EQ(watching.shown, (std::vector<std::string>{"C", "B"}));
  EXPECT_LE(deep, shallow + 1) << "onto a top-level item the cursor moved " << shallow << " times";
}

TEST_F(QarnTreeViewTest, ADropThatWouldLoseRecordsOrIsNotConfirmedChangesNothing) {
  // Each refused drop says why, naming both items, in the program's language.
  auto saidWhy = [&](const std::string& target) {
    const auto& asked = ScriptedDialogs().asked;
    const bool said =
        asked.size() == 1 && asked[0].text.str() == "'" + target +
                                                        "' dipende da 'A': una voce non si sposta "
                                                        "sotto una delle sue sottovoci.";
    ScriptedDialogs().Clear();
    return said;
  };
  Open("A");
  Drag("A", "A1");  // onto its own child
  EXPECT_EQ(Read("select parent from node where id = 1"), "0");
  EXPECT_EQ(Node("A1")->Parent(), Node("A"));
  EXPECT_TRUE(saidWhy("A1"));
  // A1 also shows at the top level without HideLinked: still a descendant.
  tree->SetHideLinked(false);
  tree->Reload();
  Select("A");
  Node("A")->Collapse(/*recurse=*/false);  // the A4 shown is the one at the top level
  ASSERT_TRUE(Shown("A4"));
  Drag("A", "A4");
  EXPECT_EQ(Read("select parent from node where id = 1"), "0");
  EXPECT_TRUE(saidWhy("A4"));
  Run("UPDATE node SET parent = 4 WHERE id = 8");  // B1 under A1: a grandchild of A
  tree->Reload();
  Select("A");
  Drag("A", "B1");
  EXPECT_EQ(Read("select parent from node where id = 1"), "0");
  EXPECT_TRUE(saidWhy("B1"));
  // A question answered No leaves everything as it was; Yes moves.
  tree->SetAskForMoveItem("Spostare?");
  ScriptedDialogs().Answer(IDNO);
  Drag("A", "C");
  EXPECT_EQ(Read("select parent from node where id = 1"), "0");
  ScriptedDialogs().Answer(IDYES);
  Drag("A", "C");
  EXPECT_EQ(Read("select parent from node where id = 1"), "3");
  EXPECT_EQ(ScriptedDialogs().asked.size(), 2u);
}

TEST_F(QarnTreeViewTest, MovingWritesTheOrderOfAllSiblings) {
  Open("A");
  Select("A2");
  tree->ItemMove(1);
  EXPECT_EQ(Children("A"), (Names{"A1", "A3", "A2", "A4"}));
  EXPECT_EQ(Read("select group_concat(name) from (select name from node where parent = 1 order by ord)"),
            "A1,A3,A2,A4");
  EXPECT_EQ(Read("select group_concat(ord) from (select ord from node where parent = 1 order by ord)"),
            "1,2,3,4");
  Select("A1");
  tree->ItemMove(-1);
  EXPECT_EQ(Children("A"), (Names{"A1", "A3", "A2", "A4"}));
  Select("A4");
  tree->ItemMove(1);
  EXPECT_EQ(Children("A"), (Names{"A1", "A3", "A2", "A4"}));
  // A top-level node has no siblings to move among.
  Select("C");
  tree->ItemMove(-1);
  EXPECT_EQ(Children(nullptr), (Names{"A", "B", "C"}));
}

TEST_F(QarnTreeViewTest, PopupCommandsCreateRenamePromoteAndDelete) {
  ASSERT_NE(tree->PopupMenu(), nullptr);
  TMenuItem* items = tree->PopupMenu()->Items();
  std::vector<intptr_t> tags;
  for (int i = 0; i < items->Count(); ++i) tags.push_back(items->Items(i)->Tag());
  EXPECT_EQ(tags, (std::vector<intptr_t>{0, 1, 2, 3, -1, 4, 5, -1, 6}));
  auto run = [&](int tag) {
    for (int i = 0; i < items->Count(); ++i)
      if (items->Items(i)->Tag() == tag) items->Items(i)->Click();
  };
  // Sub-items keep coming under the same parent until an empty name.
  Select("B");
  ScriptedDialogs().AnswerInput("B2");
  ScriptedDialogs().AnswerInput("B3");
  ScriptedDialogs().AnswerInput("");
  run(TQarnTreeView::kCreateSubItem);
  EXPECT_EQ(Children("B"), (Names{"B1", "B2", "B3"}));
  EXPECT_EQ(Read("select count(*) from node where parent = 2"), "3");
  // Each new record takes its place among its siblings, so a reload keeps it there.
  EXPECT_EQ(Read("select group_concat(ord) from node where parent = 2 order by id"), "1,2,3");
  EXPECT_EQ(std::to_string(TQarnTreeView::NodeKey(Node("B3"))),
            Read("select id from node where name = 'B3'"));
  // Renaming writes the caption.
  Select("B2");
  ScriptedDialogs().AnswerInput("Bdue");
  run(TQarnTreeView::kChangeItem);
  EXPECT_EQ(Read("select name from node where id = " + Read("select id from node where name = 'Bdue'")),
            "Bdue");
  EXPECT_NE(Node("Bdue"), nullptr);
  // Promoting moves the record to the top level.
  run(TQarnTreeView::kPromoteItem);
  EXPECT_EQ(Read("select parent from node where name = 'Bdue'"), "NULL");
  EXPECT_EQ(Children(nullptr), (Names{"A", "B", "Bdue", "C"}));  // it keeps the order it had under B
  // Deleting asks with Cancel as the default; Cancel keeps the record.
  Select("C");
  ScriptedDialogs().Clear();
  run(TQarnTreeView::kDeleteItem);
  ASSERT_EQ(ScriptedDialogs().asked.size(), 1u);
  EXPECT_EQ(ScriptedDialogs().asked[0].caption, "C");
  EXPECT_TRUE(ScriptedDialogs().asked[0].flags & MB_DEFBUTTON2);
  EXPECT_EQ(Read("select count(*) from node where id = 3"), "1");
  ScriptedDialogs().Answer(IDOK);
  run(TQarnTreeView::kDeleteItem);
  EXPECT_EQ(Read("select count(*) from node where id = 3"), "0");
  EXPECT_EQ(Node("C"), nullptr);
}

// What is bound to the master (qarntree's box and grid) edits the record the
// tree shows selected after every command that walks the master's rows;
// a name written elsewhere shows in the tree; a refused add says why.
TEST_F(QarnTreeViewTest, TheMasterFollowsTheSelectionAfterEachCommand) {
  auto current = [&] { return std::string(master->FieldByName("name")->AsString().c_str()); };
  Open("A");
  Select("A1");
  tree->ItemMove(1);  // walks A1..A4 to write their order
  EXPECT_EQ(tree->Selected()->Text(), "A1");
  EXPECT_EQ(current(), "A1");
  Select("B");
  ScriptedDialogs().AnswerInput("B2");
  ScriptedDialogs().AnswerInput("");
  tree->NewItems(/*topLevel=*/false);
  EXPECT_EQ(tree->Selected()->Text(), "B");
  EXPECT_EQ(current(), "B");
  Select("A3");
  ScriptedDialogs().Answer(IDOK);
  tree->ItemDelete();
  if (tree->Selected()) {
    EXPECT_EQ(current(), std::string(tree->Selected()->Text().c_str()));
  }
  // Renamed through the master (the box), the node shows the new name.
  master->AfterPost = [this](TDataSet*) { tree->RecordChanged(); };
  Select("C");
  master->Edit();
  master->FieldByName("name")->SetAsString("C X");
  master->Post();
  EXPECT_NE(Node("C X"), nullptr);
  EXPECT_EQ(Read("select name from node where id = 3"), "C X");
  // A name the database refuses (unique here) is said, and the asking ends.
  Run("CREATE UNIQUE INDEX node_name ON node (name)");
  ScriptedDialogs().Clear();
  ScriptedDialogs().AnswerInput("A");
  ScriptedDialogs().AnswerInput("never asked");
  tree->NewItems(/*topLevel=*/true);
  ASSERT_EQ(ScriptedDialogs().asked.size(), 2u);
  // In the tree program's language, the database's reason included.
  const std::string said = ScriptedDialogs().asked[1].text.str();
  EXPECT_NE(said.find("Valore gi\xE0 presente in node.name (deve essere unico)"), std::string::npos) << said;
  EXPECT_EQ(vcl::test::EnglishWordIn(said), "") << said;
  EXPECT_EQ(Read("select count(*) from node where name = 'A'"), "1");
}

// An item goes with everything that hangs under it, at any depth, in one
// change: no record is left hanging under a key that is gone, where the tree
// could never show it again. The question says how many go; a record the
// database refuses to delete keeps them all.
TEST_F(QarnTreeViewTest, DeletingAnItemTakesItsSubItemsInOneChangeOrNone) {
  Run("INSERT INTO node VALUES (9, 'A1a', 4, 1, 0), (10, 'A1a1', 9, 1, 0), (11, 'A2a', 5, 1, 0);"
      "CREATE TRIGGER keep_b BEFORE DELETE ON node WHEN old.name = 'B' BEGIN SELECT RAISE(ABORT, 'B stays'); "
      "END;");
  master->Refresh();
  const std::string orphans =
      "select count(*) from node where parent <> 0 and parent not in (select id from node)";
  tree->SetAskDeleteItem("Eliminare?");
  tree->SetAskDeleteSubItems("Eliminare con %d sottovoci (100%)?");
  struct Case {
    const char* item;
    int answer;
    const char* question;
    const char* left;  // the names left in the file
  };
  for (const Case& c : {
           Case{"A", IDCANCEL, "Eliminare con 7 sottovoci (100%)?", "A,A1,A1a,A1a1,A2,A2a,A3,A4,B,B1,C"},
           Case{"B", IDOK, "Eliminare con 1 sottovoci (100%)?", "A,A1,A1a,A1a1,A2,A2a,A3,A4,B,B1,C"},
           Case{"C", IDOK, "Eliminare?", "A,A1,A1a,A1a1,A2,A2a,A3,A4,B,B1"},
           Case{"A", IDOK, "Eliminare con 7 sottovoci (100%)?", "B,B1"},
       }) {
    SCOPED_TRACE(c.item);
    Select(c.item);
    ScriptedDialogs().Clear();
    ScriptedDialogs().Answer(c.answer);
    tree->ItemDelete();
    ASSERT_GE(ScriptedDialogs().asked.size(), 1u);
    EXPECT_EQ(ScriptedDialogs().asked[0].text, c.question);
    EXPECT_EQ(Read("select group_concat(name) from (select name from node order by name)"), c.left);
    EXPECT_EQ(Read(orphans), "0");
  }
  // The refused delete said why and left B in the tree and in the master
  // (B is now where A was clicked: a click there would be a double click).
  tree->SetSelected(Node("B"));
  ScriptedDialogs().Clear();
  ScriptedDialogs().Answer(IDOK);
  tree->ItemDelete();
  ASSERT_EQ(ScriptedDialogs().asked.size(), 2u);
  EXPECT_NE(ScriptedDialogs().asked[1].text.str().find("B stays"), std::string::npos);
  EXPECT_NE(Node("B"), nullptr);
  EXPECT_EQ(master->RecordCount(), 2);
  EXPECT_EQ(Children(nullptr), Names{"B"});
}

// Each name prompt is titled by the command that shows it.
TEST_F(QarnTreeViewTest, TheNamePromptIsTitledByItsCommand) {
  tree->SetCaptionForCreateItem("Nuova voce");
  tree->SetCaptionForCreateSubItem("Nuova sottovoce");
  tree->SetCaptionForChangeItem("Rinomina");
  Select("B");
  ScriptedDialogs().Answer(IDCANCEL);
  ScriptedDialogs().Answer(IDCANCEL);
  ScriptedDialogs().Answer(IDCANCEL);
  ScriptedDialogs().Answer(IDCANCEL);
  tree->NewItems(/*topLevel=*/false);
  tree->ItemChange();
  tree->NewItems(/*topLevel=*/true);
  int icon = 0;
  AnsiString name;
  tree->ChiediDati(name, icon);
  std::vector<std::string> titles;
  for (const auto& asked : ScriptedDialogs().asked) titles.push_back(asked.caption.str());
  EXPECT_EQ(titles, (Names{"Nuova sottovoce", "Rinomina", "Nuova voce", "Nuova voce"}));
}

TEST_F(QarnTreeViewTest, ANewTopLevelItemStaysLastAfterAReload) {
  tree->NewItem("D", 0, /*topLevel=*/true);
  EXPECT_EQ(Read("select ord from node where name = 'D'"), "4");
  tree->Reload();
  EXPECT_EQ(Children(nullptr), (Names{"A", "B", "C", "D"}));
}

}  // namespace

// Selecting a node goes to its master record without walking the rows
// before it (a million records made each selection a scan), and lands on
// the right record after deletes, additions and a master read again in
// another order.
TEST_F(QarnTreeViewTest, SelectingANodeGoesToItsRecordWithoutWalkingTheMaster) {
  Run("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 3000)"
      " INSERT INTO node SELECT 100 + i, 'C' || i, 3, i, 0 FROM k;");
  tree->Reload();
  Open("C");
  ASSERT_EQ(Node("C")->Count(), 3000);
  int scrolls = 0;
  master->AfterScroll = [&](TDataSet*) { ++scrolls; };
  auto select = [&](const std::string& caption) {
    scrolls = 0;
    tree->SetSelected(Node(caption.c_str()));
    EXPECT_EQ(master->FieldByName("name")->AsString(), caption);
    return scrolls;
  };
  // Each selection walked to its record from the first: 17,000 rows for
  // these; now one walk through the master at most, then a few rows each.
  int walked = 0;
  for (const char* caption : {"C3000", "C1", "C2999", "C2", "C2998", "C1500", "C2500", "A", "C2000", "C2001"})
    walked += select(caption);
  EXPECT_LE(walked, 2 * master->RecordCount());
  EXPECT_LE(select("C2999"), 20);
  // Deleted and added records move the rows after them: more deletes than
  // the few rows a record is looked for around where it was, and still no
  // walk through the master.
  for (int i = 1; i <= 12; ++i) {
    select("C" + std::to_string(10 * i));
    ScriptedDialogs().Answer(IDOK);
    tree->ItemDelete();
  }
  select("C");
  ScriptedDialogs().AnswerInput("C new");
  ScriptedDialogs().AnswerInput("");
  tree->NewItems(/*topLevel=*/false);
  ASSERT_NE(Node("C new"), nullptr);
  for (const char* caption : {"C2000", "C new", "C11", "C2999"}) {
    const long long read = master->RowsRead();
    EXPECT_LE(select(caption), 20) << caption;
    EXPECT_LE(master->RowsRead() - read, 64) << caption;
  }
  // The master read again behind the tree's back, in another order.
  master->Close();
  master->SQL()->SetText("select * from node order by id desc");
  master->Open();
  for (const char* caption : {"C5", "C2500", "A"}) select(caption);
}

// A sub-item added under an item not opened yet builds no node for the
// item's other children (it built all 2,000 first): they, the new one last
// among them, are read when the item is first opened.
TEST_F(QarnTreeViewTest, AnAddUnderAnItemNotOpenedBuildsNoNodes) {
  Run("DELETE FROM node; CREATE INDEX IF NOT EXISTS node_parent ON node(parent, ord, id);"
      "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 4020) "
      "INSERT INTO node SELECT i, 'N' || i, CASE WHEN i <= 20 THEN 0 ELSE i % 2 + 1 END, i, 0 FROM k;");
  master->Close();
  master->Open();
  tree->Reload();
  TTreeNode* first = tree->Items()->GetFirstNode();
  tree->SetSelected(first);
  const int nodes = tree->Items()->Count();
  ASSERT_TRUE(tree->NewItem("new", 0, /*topLevel=*/false));
  EXPECT_EQ(tree->Items()->Count(), nodes);
  EXPECT_TRUE(first->HasChildren());
  EXPECT_EQ(Read("select ord from node where name = 'new' and parent = 1"), "2001");
  first->Expand(/*recurse=*/false);
  ASSERT_EQ(first->Count(), 2001);
  EXPECT_EQ(first->GetLastChild()->Text(), "new");
  EXPECT_EQ(tree->Items()->Count(), nodes + 2001);
}

// Opening an item reads its children's keys through the link's index and
// the records of those that show, not of them all: among a million records
// each lies apart from the others, and reading them all cost as much as the
// rest of the opening. Past the keys, an item of 2,000 children reads as
// many rows as one of 20. A child shown later, or read, shows its own
// record, in the master's order, even after records moved behind the
// tree's back.
TEST_F(QarnTreeViewTest, OpeningAnItemReadsTheRecordsOfTheChildrenShown) {
  auto open = [&](int perItem) {
    Run("DELETE FROM node; CREATE INDEX IF NOT EXISTS node_parent ON node(parent, ord, id);"
        "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " +
        std::to_string(20 + 20 * perItem) +
        ") INSERT INTO node SELECT i, 'N' || i, CASE WHEN i <= 20 THEN 0 ELSE i % 20 + 1 END, i, i % 3 FROM "
        "k;");
    master->Close();
    master->Open();
    // Nothing selected, so that the reload opens nothing.
    tree->SetSelected(nullptr);
    tree->Reload();
    TTreeNode* last = tree->Items()->GetFirstNode();
    while (last->getNextSibling()) last = last->getNextSibling();
    tree->SetSelected(last);
    headless::Snapshot(*form);
    EXPECT_EQ(last->Count(), 0);
    const long long before = master->RowsRead() + slave->RowsRead();
    last->Expand(/*recurse=*/false);
    headless::Snapshot(*form);
    EXPECT_EQ(last->Count(), perItem);
    return master->RowsRead() + slave->RowsRead() - before - perItem;
  };
  const long long small = open(20), large = open(2000);
  EXPECT_LE(large, small + 8) << "at 20: " << small;
  // The last item's children are N39, N59, ... (i % 20 = 19), each with its
  // own picture.
  TTreeNode* item = Node("N20");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Item(1999)->Text(), "N40019");
  EXPECT_EQ(item->Item(1999)->ImageIndex(), 40019 % 3);
  // A record deleted behind the tree's back moves the rows after it.
  ASSERT_TRUE(master->Locate("name", "N39"));
  master->Delete();
  EXPECT_EQ(item->Item(1000)->Text(), "N20039");
  Names children;
  for (int i = 1; i < 2000; ++i) children.push_back("N" + std::to_string(59 + 20 * (i - 1)));
  const Names shown = Children("N20");
  ASSERT_EQ(shown.size(), 2000u);
  EXPECT_EQ(Names(shown.begin() + 1, shown.end()), children);
}

// A record given another parent through what is bound to the master (the
// grid) shows where its link now hangs it, as the program follows each post:
// gone from under its old parent, whether its node was drawn yet or not,
// under its new one where that one's children have been read, at the top
// level when it hangs under nothing, and found when a parent not opened yet
// is. The master stays on the record the person wrote.
TEST_F(QarnTreeViewTest, ARecordGivenAnotherParentShowsWhereItsLinkHangsIt) {
  Run("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 300)"
      " INSERT INTO node SELECT 100 + i, 'C' || i, 3, i, 0 FROM k;");
  master->Close();
  master->Open();
  master->AfterPost = [this](TDataSet*) { tree->RecordChanged(); };
  tree->SetSelected(nullptr);
  tree->Reload();
  Open("A");
  Open("C");
  // Only the rows on screen are drawn: C300 is far below.
  headless::Snapshot(*form);
  auto hang = [&](const char* name, int parent) {
    ASSERT_TRUE(master->Locate("name", name));
    master->Edit();
    master->FieldByName("parent")->SetAsInteger(parent);
    master->Post();
    EXPECT_EQ(master->FieldByName("name")->AsString(), name);
    EXPECT_EQ(Read("select parent from node where name = '" + std::string(name) + "'"),
              std::to_string(parent));
  };
  Names underC;
  for (int i = 1; i <= 300; ++i) underC.push_back("C" + std::to_string(i));
  hang("C300", 2);  // under B, not opened yet
  underC.pop_back();
  EXPECT_EQ(Children("C"), underC);
  hang("C299", 1);  // under A, opened
  underC.pop_back();
  EXPECT_EQ(Children("C"), underC);
  EXPECT_EQ(Children("A"), (Names{"A1", "A2", "A3", "A4", "C299"}));
  hang("C298", 0);  // to the top level
  underC.pop_back();
  EXPECT_EQ(Children("C"), underC);
  EXPECT_EQ(Children(nullptr), (Names{"A", "B", "C", "C298"}));
  hang("B1", 3);  // from an item not opened to one opened
  underC.push_back("B1");
  EXPECT_EQ(Children("C"), underC);
  Open("B");
  EXPECT_EQ(Children("B"), Names{"C300"});
  // A record hung under itself shows nowhere.
  hang("A4", 7);
  EXPECT_EQ(Children("A"), (Names{"A1", "A2", "A3", "C299"}));
  EXPECT_EQ(Node("A4"), nullptr);
}

// A deleted record's place in the index of the master's rows goes with it:
// a record made later with the same key (SQLite gives the largest key again)
// is found where it is, not looked for where the deleted one was.
TEST_F(QarnTreeViewTest, ADeletedRecordLeavesNoPlaceBehindForItsKey) {
  master->AfterPost = [this](TDataSet*) { tree->RecordChanged(); };
  Run("DELETE FROM node; WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 2000)"
      " INSERT INTO node SELECT i, 'N' || i, 0, CASE WHEN i = 2000 THEN 0 ELSE i END, 0 FROM k;");
  master->Close();
  master->Open();
  tree->SetSelected(nullptr);
  tree->Reload();
  // The largest key sorts first: its row is the first.
  ASSERT_EQ(Children(nullptr).front(), "N2000");
  tree->SetSelected(tree->Items()->GetFirstNode());
  ScriptedDialogs().Answer(IDOK);
  tree->ItemDelete();
  ASSERT_EQ(Read("select count(*) from node"), "1999");
  ScriptedDialogs().AnswerInput("new");
  ScriptedDialogs().AnswerInput("");
  tree->NewItems(/*topLevel=*/true);
  ASSERT_EQ(Read("select id from node where name = 'new'"), "2000");
  TTreeNode* made = Node("new");
  ASSERT_NE(made, nullptr);
  const long long before = master->RowsRead();
  tree->SetSelected(made);
  EXPECT_LE(master->RowsRead() - before, 64);
  EXPECT_EQ(master->FieldByName("name")->AsString(), "new");
}

// A one-row action reads as many rows at 20 top items of 20 records as at
// 20 of 2,000: selecting an item reads none of its children, opening one
// reads its own, a rename, an add and the delete of a leaf read a few, and
// the subtree of a delete is found through the parent's index (the rows the
// datasets read, by their own count, and what SQLite stepped through in a
// scan). It was: selecting read every child of the item, and each delete
// passed over every record of the master.
TEST_F(QarnTreeViewTest, OneRowActionsReadAsManyRowsWhateverTheTableSize) {
  struct Counts {
    std::vector<long long> read;  // per action, master and slave together
  };
  master->AfterPost = [this](TDataSet*) { tree->RecordChanged(); };
  auto measure = [&](int perItem) {
    Run("DELETE FROM node; CREATE INDEX IF NOT EXISTS node_parent ON node(parent, ord, id);");
    Run("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " +
        std::to_string(20 + 20 * perItem) +
        ") INSERT INTO node SELECT i, 'N' || i, CASE WHEN i <= 20 THEN 0 ELSE i % 20 + 1 END, i, 0 FROM k;");
    master->Close();
    master->Open();
    slave->Close();
    slave->Open();
    tree->Reload();
    TTreeNode* last = tree->Items()->GetFirstNode();
    while (last->getNextSibling()) last = last->getNextSibling();
    TTreeNode* first = tree->Items()->GetFirstNode();
    EXPECT_TRUE(last->HasChildren());
    Counts c;
    auto action = [&](auto&& body) {
      const long long before = master->RowsRead() + slave->RowsRead();
      body();
      c.read.push_back(master->RowsRead() + slave->RowsRead() - before);
    };
    ScriptedDialogs().Clear();
    action([&] { tree->SetSelected(last); });
    ScriptedDialogs().AnswerInput("renamed");
    action([&] { tree->ItemChange(); });
    action([&] { tree->SetSelected(first); });
    // An add on an item already open: opening one reads its own children.
    first->Expand(/*recurse=*/false);
    EXPECT_EQ(first->Count(), perItem);
    ScriptedDialogs().AnswerInput("new");
    ScriptedDialogs().AnswerInput("");
    action([&] { tree->NewItems(/*topLevel=*/false); });
    EXPECT_EQ(Read("select count(*) from node where name = 'new' and parent = 1"), "1");
    tree->SetSelected(first->GetLastChild());
    EXPECT_EQ(tree->Selected()->Text(), "new");
    ScriptedDialogs().Answer(IDOK);
    action([&] { tree->ItemDelete(); });
    EXPECT_EQ(Read("select count(*) from node where name = 'new'"), "0");
    EXPECT_EQ(Read("select name from node where id = 20"), "renamed");
    // A top item with its subtree goes whole, none of it left hanging.
    tree->SetSelected(last);
    ScriptedDialogs().Answer(IDOK);
    tree->ItemDelete();
    EXPECT_EQ(Read("select count(*) from node where parent <> 0 and parent not in (select id from node)"),
              "0");
    EXPECT_EQ(Read("select count(*) from node"), std::to_string(19 + 19 * perItem));
    return c;
  };
  const Counts small = measure(20), large = measure(2000);
  ASSERT_EQ(small.read.size(), large.read.size());
  const char* names[] = {"select", "rename", "select", "add", "delete"};
  for (size_t i = 0; i < small.read.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_LE(large.read[i], small.read[i] + 8) << "at 20: " << small.read[i];
    EXPECT_LE(large.read[i], 64);
  }
}
