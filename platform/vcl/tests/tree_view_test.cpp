// The tree view on the headless backend: its nodes, moves, selection by
// mouse and keys, editing, scrolling, pictures, and dragging between nodes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/vcl/comctrls.h"
#include "platform/vcl/headless.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/tests/fixture.h"
#include "platform/vcl/vcl.h"

namespace vcl {
namespace {

std::vector<std::string> tree_view_log;

// The captions of the tree, top to bottom, each indented by its level.
std::string Shape(TTreeView* tree) {
  std::string s;
  for (TTreeNode* n = tree->Items()->GetFirstNode(); n; n = n->GetNext())
    s += std::string(n->Level(), '.') + n->Text().c_str() + " ";
  return s;
}

std::string Name(const TTreeNode* n) { return n ? n->Text().c_str() : "none"; }

class TreeTest : public ::testing::Test {
 public:
  void SetUp() override {
    tree_view_log.clear();
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 300, 240);
    tree = new TTreeView(form);
    tree->SetParent(form);
    tree->SetBounds(0, 0, 300, 240);
    tree->OnChange = [](TObject*, TTreeNode* n) { tree_view_log.push_back("change " + Name(n)); };
    TTreeNodes* items = tree->Items();
    a = items->AddChild(nullptr, "A");
    a1 = items->AddChild(a, "A1");
    a2 = items->AddChild(a, "A2");
    a3 = items->AddChild(a, "A3");
    b = items->Add(a, "B");
    b1 = items->AddChildObject(b, "B1", &tag);
    form->Show();
  }
  void TearDown() override { delete form; }
  // The middle of the row of a shown node, in form coordinates.
  TPoint At(TTreeNode* n) {
    TRect r = n->DisplayRect(/*textOnly=*/true);
    return TPoint(r.Left + 3, (r.Top + r.Bottom) / 2);
  }

  int tag = 7;
  TForm* form;
  TTreeView* tree;
  TTreeNode *a, *a1, *a2, *a3, *b, *b1;
};

TEST_F(TreeTest, NodesKeepTheirOrderDataAndIndexes) {
  EXPECT_EQ(Shape(tree), "A .A1 .A2 .A3 B .B1 ");
  EXPECT_EQ(tree->Items()->Count(), 6);
  EXPECT_EQ(tree->Items()->Item(4), b);
  EXPECT_EQ(b1->AbsoluteIndex(), 5);
  EXPECT_EQ(b1->Data(), &tag);
  EXPECT_EQ(b1->Parent(), b);
  EXPECT_EQ(a->Parent(), nullptr);
  EXPECT_EQ(a3->getPrevSibling(), a2);
  EXPECT_EQ(a3->GetNext(), b);
  EXPECT_EQ(b->GetPrev(), a3);
  tree->Items()->Insert(a2, "X");
  tree->Items()->AddFirst(a1, "F");
  tree->Items()->AddChildFirst(nullptr, "T");
  EXPECT_EQ(Shape(tree), "T A .F .A1 .X .A2 .A3 B .B1 ");
  EXPECT_EQ(tree->Items()->Count(), 9);
  EXPECT_THROW(tree->Items()->Item(9), ETreeViewError);
}

TEST_F(TreeTest, MoveToPutsTheNodeWhereItsModeSays) {
  struct Case {
    TNodeAttachMode mode;
    TTreeNode* TreeTest::*destination;
    const char* shape;
  };
  const Case cases[] = {
      {naAdd, &TreeTest::a1, "A .A1 .A3 .B1 B "},       {naAddFirst, &TreeTest::a3, "A .B1 .A1 .A3 B "},
      {naAddChild, &TreeTest::a1, "A .A1 ..B1 .A3 B "}, {naAddChildFirst, &TreeTest::a, "A .B1 .A1 .A3 B "},
      {naInsert, &TreeTest::a3, "A .A1 .B1 .A3 B "},    {naAdd, nullptr, "A .A1 .A3 B B1 "},
      {naInsert, &TreeTest::a, "B1 A .A1 .A3 B "},
  };
  a2->Delete();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    b1->MoveTo(c.destination ? this->*c.destination : nullptr, c.mode);
    EXPECT_EQ(Shape(tree), c.shape);
    b1->MoveTo(b, naAddChild);
  }
  // Moving the second of four siblings one place down, by the index rule.
  tree->Items()->Add(a3, "A4");
  a1->MoveTo(a->Item(2), naInsert);
  EXPECT_EQ(Shape(tree), "A .A3 .A1 .A4 B .B1 ");
  // A node cannot go onto or below itself.
  a->MoveTo(a1, naAddChild);
  a->MoveTo(a, naAdd);
  EXPECT_EQ(Shape(tree), "A .A3 .A1 .A4 B .B1 ");
}

TEST_F(TreeTest, ClicksSelectAndDoubleClicksReachTheHandler) {
  tree->FullExpand();
  tree->OnClick = [](TObject*) { tree_view_log.push_back("click"); };
  tree->OnDblClick = [](TObject*) { tree_view_log.push_back("dblclick"); };
  TPoint p = At(a2);
  headless::Click(*form, p.x, p.y);
  EXPECT_EQ(tree->Selected(), a2);
  EXPECT_TRUE(tree->Focused());
  p = At(b);
  headless::DoubleClick(*form, p.x, p.y);
  EXPECT_EQ(tree_view_log, (std::vector<std::string>{"change A2", "click", "change B", "click", "dblclick"}));
  EXPECT_FALSE(b->Expanded()) << "a double click toggles the node";
  // A press on the button expands without selecting.
  tree_view_log.clear();
  TRect row = a->DisplayRect(/*textOnly=*/false);
  int button = a->DisplayRect(/*textOnly=*/true).Left - tree->Indent() / 2 - (tree->Images() ? 0 : 0);
  headless::Click(*form, button - 10, (row.Top + row.Bottom) / 2);
  EXPECT_FALSE(a->Expanded());
  EXPECT_EQ(tree->Selected(), b);
  // Collapsing a branch moves the selection out of it.
  b->Expand(/*recurse=*/false);
  tree->SetSelected(b1);
  tree_view_log.clear();
  b->Collapse(/*recurse=*/false);
  EXPECT_EQ(tree_view_log, (std::vector<std::string>{"change B"}));
}

TEST_F(TreeTest, KeysMoveTheSelectionAndExpand) {
  tree->SetSelected(a);
  tree->SetFocus();
  struct Step {
    Word key;
    const char* selected;
    bool aExpanded;
  };
  const Step steps[] = {
      {VK_RIGHT, "A", true}, {VK_RIGHT, "A1", true}, {VK_DOWN, "A2", true}, {VK_END, "B", true},
      {VK_UP, "A3", true},   {VK_LEFT, "A", true},   {VK_LEFT, "A", false}, {VK_DOWN, "B", false},
      {VK_HOME, "A", false}, {0x6A, "A", true},
  };
  for (const Step& s : steps) {
    headless::Key(*form, s.key);
    EXPECT_EQ(Name(tree->Selected()), s.selected) << "after key " << s.key;
    EXPECT_EQ(a->Expanded(), s.aExpanded) << "after key " << s.key;
  }
  headless::Type(*form, "b");
  EXPECT_EQ(tree->Selected(), b);
}

// The shown rows are laid out once per change of the tree's shape: keys,
// clicks and paints of a long tree take them from that list, and a change
// (a node added, a branch collapsed) lays them out again.
TEST_F(TreeTest, KeysAndPaintsReuseTheShownRowsUntilTheTreeChangesShape) {
  tree->Items()->BeginUpdate();
  for (int i = 0; i < 2000; ++i) tree->Items()->AddChild(b1, "C" + IntToStr(i));
  tree->Items()->EndUpdate();
  a->Expand(/*recurse=*/false);
  b->Expand(/*recurse=*/false);
  b1->Expand(/*recurse=*/false);
  tree->SetSelected(a);
  tree->SetFocus();
  headless::Snapshot(*form);
  const unsigned listings = tree->RowListings();
  for (int i = 0; i < 30; ++i) {
    headless::Key(*form, VK_DOWN);
    headless::Snapshot(*form);
  }
  EXPECT_EQ(Name(tree->Selected()), "C24");
  headless::Key(*form, VK_END);
  headless::Snapshot(*form);
  EXPECT_EQ(Name(tree->Selected()), "C1999");
  EXPECT_EQ(tree->GetNodeAt(At(tree->Selected()).x, At(tree->Selected()).y), tree->Selected());
  headless::Key(*form, VK_HOME);
  headless::Snapshot(*form);
  EXPECT_EQ(tree->RowListings(), listings);
  // A change of shape lays the rows out again, once.
  b1->Collapse(/*recurse=*/false);
  headless::Key(*form, VK_END);
  headless::Snapshot(*form);
  EXPECT_EQ(Name(tree->Selected()), "B1");
  EXPECT_EQ(tree->RowListings(), listings + 1);
  tree->Items()->AddChild(b, "B2");
  headless::Key(*form, VK_END);
  EXPECT_EQ(Name(tree->Selected()), "B2");
  EXPECT_EQ(b1->DisplayRect(false).Bottom, tree->Selected()->DisplayRect(false).Top);
  EXPECT_EQ(tree->RowListings(), listings + 2);
}

// A tree that gives deferred nodes their caption (the number in their data)
// and picture, counting what it gave and its paints.
class GivingTree : public TTreeView {
 public:
  using TTreeView::TTreeView;
  std::vector<int> given;
  int paints = 0;

 protected:
  void FillNode(TTreeNode* node) override {
    const int n = static_cast<int>(reinterpret_cast<intptr_t>(node->Data()));
    given.push_back(n);
    node->SetText("C" + IntToStr(n));
    node->SetImageIndex(n % 3);
    node->SetSelectedIndex(n % 3);
    node->SetStateIndex(n % 3);
  }
  void Paint() override {
    ++paints;
    TTreeView::Paint();
  }
};

// A deferred node costs its tree nothing until it is drawn or read: opening
// 2,000 of them gives the data of those that show, each once, and what the
// paint gave needs no second paint. A setter gives the rest of the data
// first, and keeps what it set.
TEST_F(TreeTest, DeferredNodesAreGivenTheirDataWhenDrawnOrRead) {
  auto* giving = new GivingTree(form);
  giving->SetParent(form);
  giving->SetBounds(0, 0, 300, 240);
  TTreeNode* top = giving->Items()->AddChild(nullptr, "top");
  giving->Items()->BeginUpdate();
  for (intptr_t i = 0; i < 2000; ++i)
    giving->Items()->AddChildObject(top, "", reinterpret_cast<void*>(i))->Defer();
  giving->Items()->EndUpdate();
  top->Expand(/*recurse=*/false);
  giving->SetSelected(top);
  headless::Snapshot(*form);
  // Whole rows, and the part of one at the bottom; the top node takes one.
  const int h = giving->RowHeight(), page = (240 - 4) / h, drawn = (240 - 4 + h - 1) / h;
  ASSERT_GT(page, 5);
  EXPECT_EQ(giving->given.size(), static_cast<size_t>(drawn - 1));
  for (size_t i = 0; i < giving->given.size(); ++i) EXPECT_EQ(giving->given[i], static_cast<int>(i));
  const int paints = giving->paints;
  headless::Snapshot(*form);
  EXPECT_EQ(giving->paints, paints);
  // End shows the last page: only its nodes are given their data.
  giving->SetFocus();
  giving->given.clear();
  headless::Key(*form, VK_END);
  headless::Snapshot(*form);
  EXPECT_EQ(Name(giving->Selected()), "C1999");
  EXPECT_EQ(giving->given.size(), static_cast<size_t>(page));
  // Read, a node not shown is given its data; set, it keeps what was set.
  TTreeNode* middle = top->Item(1000);
  EXPECT_TRUE(middle->Deferred());
  EXPECT_EQ(middle->ImageIndex(), 1000 % 3);
  EXPECT_EQ(Name(middle), "C1000");
  TTreeNode* other = top->Item(1001);
  other->SetText("renamed");
  EXPECT_EQ(Name(other), "renamed");
  EXPECT_EQ(other->ImageIndex(), 1001 % 3);
  EXPECT_FALSE(other->Deferred());
  giving->given.clear();
  (void)top->Item(1000)->Text();
  EXPECT_TRUE(giving->given.empty());
  // Every setter: the node is given its data first, so that the data never
  // overwrites what was set, and the rest of it is there.
  const struct {
    const char* what;
    void (*set)(TTreeNode*);
    bool (*kept)(const TTreeNode*);
  } setters[] = {
      {"text", [](TTreeNode* n) { n->SetText("set"); },
       [](const TTreeNode* n) { return n->Text() == "set"; }},
      {"picture", [](TTreeNode* n) { n->SetImageIndex(7); },
       [](const TTreeNode* n) { return n->ImageIndex() == 7; }},
      {"selected picture", [](TTreeNode* n) { n->SetSelectedIndex(7); },
       [](const TTreeNode* n) { return n->SelectedIndex() == 7; }},
      {"state picture", [](TTreeNode* n) { n->SetStateIndex(7); },
       [](const TTreeNode* n) { return n->StateIndex() == 7; }},
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(setters[i].what);
    TTreeNode* node = top->Item(1100 + i);
    ASSERT_TRUE(node->Deferred());
    setters[i].set(node);
    EXPECT_TRUE(setters[i].kept(node));
    EXPECT_FALSE(node->Deferred());
    if (i > 0) EXPECT_EQ(Name(node), "C" + std::to_string(1100 + i));
  }
}

TEST_F(TreeTest, EditingEndsWithEnterOrEscapeAndReadOnlyRefuses) {
  tree->SetSelected(b);
  tree->SetFocus();
  tree->OnEdited = [](TObject*, TTreeNode* n, AnsiString& s) {
    tree_view_log.push_back("edited " + Name(n) + " " + s.c_str());
    s = s + "!";
  };
  headless::Key(*form, VK_F2);
  ASSERT_TRUE(tree->IsEditing());
  headless::Type(*form, "ravoo");
  headless::Key(*form, VK_BACK);
  headless::Key(*form, VK_RETURN);
  EXPECT_EQ(b->Text(), "Bravo!");
  headless::Key(*form, VK_F2);
  headless::Type(*form, "xx");
  headless::Key(*form, VK_ESCAPE);
  EXPECT_EQ(b->Text(), "Bravo!");
  tree->SetReadOnly(true);
  headless::Key(*form, VK_F2);
  EXPECT_FALSE(tree->IsEditing());
  EXPECT_EQ(tree_view_log, (std::vector<std::string>{"change B", "edited B Bravo"}));
}

TEST_F(TreeTest, DeletingAndClearingForgetTheSelection) {
  tree->SetSelected(a2);
  tree->OnDeletion = [](TObject*, TTreeNode* n) { tree_view_log.push_back("deleting " + Name(n)); };
  tree_view_log.clear();
  a->Delete();
  EXPECT_EQ(tree_view_log, (std::vector<std::string>{"deleting A3", "deleting A2", "change none",
                                                     "deleting A1", "deleting A"}));
  EXPECT_EQ(tree->Selected(), nullptr);
  EXPECT_EQ(tree->Items()->Count(), 2);
  tree->SetSelected(b1);
  tree_view_log.clear();
  tree->Items()->Clear();
  EXPECT_EQ(tree_view_log, (std::vector<std::string>{"deleting B1", "deleting B"}));
  EXPECT_EQ(tree->Items()->Count(), 0);
  EXPECT_EQ(tree->Selected(), nullptr);
}

TEST_F(TreeTest, BeginUpdateHoldsTheLayoutUntilEndUpdate) {
  tree->SetBounds(0, 0, 300, 100);
  tree->Items()->BeginUpdate();
  for (int i = 0; i < 50; ++i) tree->Items()->AddChild(b, "C" + IntToStr(i));
  b->Expand(/*recurse=*/false);
  EXPECT_EQ(tree->Items()->Count(), 56);
  // The scroll bar (a child of the tree) shows only once the update ends.
  auto scrollShown = [&] {
    for (int i = 0; i < tree->ControlCount(); ++i)
      if (tree->Controls(i)->Visible()) return true;
    return false;
  };
  EXPECT_FALSE(scrollShown());
  tree->Items()->EndUpdate();
  EXPECT_TRUE(scrollShown());
  TTreeNode* top = tree->TopItem();
  headless::Wheel(*form, 50, 50, -120);
  EXPECT_NE(tree->TopItem(), top);
  EXPECT_EQ(tree->TopItem(), b->Item(1)) << "three rows down: A, B and B1 went by";
  tree->Items()->Item(55)->MakeVisible();
  EXPECT_FALSE(tree->Items()->Item(55)->DisplayRect(/*textOnly=*/false).IsEmpty());
}

TEST_F(TreeTest, PicturesStatePicturesAndHotTracking) {
  TImageList images(nullptr), states(nullptr);
  for (TImageList* list : {&images, &states}) {
    list->SetWidth(16);
    list->SetHeight(16);
    TBitmap strip;
    strip.SetSize(32, 16);
    strip.Canvas()->Brush()->SetColor(list == &images ? clRed : clLime);
    strip.Canvas()->FillRect(TRect(0, 0, 16, 16));
    strip.Canvas()->Brush()->SetColor(clBlue);
    strip.Canvas()->FillRect(TRect(16, 0, 32, 16));
    list->Add(&strip, nullptr);
  }
  tree->SetImages(&images);
  tree->SetStateImages(&states);
  a->SetImageIndex(0);
  a->SetSelectedIndex(1);
  a->SetStateIndex(0);
  TRect text = a->DisplayRect(/*textOnly=*/true);
  int mid = (text.Top + text.Bottom) / 2;
  EXPECT_EQ(headless::PixelAt(*form, text.Left - 2 - 8, mid), clRed);
  EXPECT_EQ(headless::PixelAt(*form, text.Left - 2 - 16 - 8, mid), clLime);
  tree->SetSelected(a);
  EXPECT_EQ(headless::PixelAt(*form, text.Left - 2 - 8, mid), clBlue) << "the selected picture";
  // The node under the pointer is drawn as a link while hot tracking.
  tree->SetHotTrack(true);
  headless::MouseMove(*form, At(b).x, At(b).y);
  bool blue = false;
  TRect bt = b->DisplayRect(/*textOnly=*/true);
  for (int x = bt.Left; x < bt.Right; ++x)
    for (int y = bt.Top; y < bt.Bottom; ++y) blue |= headless::PixelAt(*form, x, y) == clBlue;
  EXPECT_TRUE(blue);
  // One list as both, then no longer the state pictures: the tree still
  // hears when the list goes.
  auto* shared = new TImageList(nullptr);
  tree->SetImages(shared);
  tree->SetStateImages(shared);
  tree->SetStateImages(nullptr);
  delete shared;
  EXPECT_EQ(tree->Images(), nullptr);
}

TEST_F(TreeTest, DragBetweenNodesCallsTheHooksInOrder) {
  tree->FullExpand();
  tree->SetDragMode(dmAutomatic);
  tree->OnStartDrag = [](TObject*, TDragObject*&) { tree_view_log.push_back("start"); };
  tree->OnDragOver = [this](TObject*, TObject* source, int x, int y, TDragState state, bool& accept) {
    static const char* kStates[] = {"enter", "leave", "move"};
    tree_view_log.push_back(std::string("over ") + kStates[state] + " " + Name(tree->GetNodeAt(x, y)) +
                            (source == tree ? " self" : ""));
    accept = source == tree;
  };
  tree->OnDragDrop = [this](TObject*, TObject*, int, int) {
    tree_view_log.push_back("drop on " + Name(tree->DropTarget()) + " moving " + Name(tree->Selected()));
    tree->Selected()->MoveTo(tree->DropTarget(), naAddChild);
  };
  tree->OnEndDrag = [](TObject*, TObject* target, int, int) {
    tree_view_log.push_back(std::string("end ") + (target ? "dropped" : "nowhere"));
  };
  TPoint from = At(a2), to = At(b1);
  headless::MouseDown(*form, from.x, from.y);
  headless::MouseMove(*form, from.x + 2, from.y + 1);  // within the threshold
  EXPECT_FALSE(tree->Dragging());
  headless::MouseMove(*form, to.x, to.y - 1);
  EXPECT_TRUE(tree->Dragging());
  EXPECT_EQ(tree->DropTarget(), b1);
  EXPECT_EQ(headless::WindowCursor(*form), crDrag);
  headless::MouseMove(*form, to.x, to.y);
  headless::MouseUp(*form, to.x, to.y);  // where the last move was: no new move
  EXPECT_EQ(tree_view_log,
            (std::vector<std::string>{"change A2", "start", "over enter B1 self", "over move B1 self",
                                      "over leave B1 self", "drop on B1 moving A2", "end dropped"}));
  EXPECT_EQ(Shape(tree), "A .A1 .A3 B .B1 ..A2 ");
  EXPECT_EQ(tree->DropTarget(), nullptr);

  // A press that never moves far enough stays a click; Escape cancels.
  tree_view_log.clear();
  tree->OnClick = [](TObject*) { tree_view_log.push_back("click"); };
  from = At(a1);
  headless::Click(*form, from.x, from.y);
  from = At(a3);
  to = At(b);
  headless::MouseDown(*form, from.x, from.y);
  headless::MouseMove(*form, to.x, to.y);
  headless::Key(*form, VK_ESCAPE);
  headless::MouseUp(*form, to.x, to.y);
  EXPECT_EQ(tree_view_log,
            (std::vector<std::string>{"change A1", "click", "change A3", "start", "over enter B self",
                                      "over leave B self", "end nowhere"}));
  EXPECT_EQ(Shape(tree), "A .A1 .A3 B .B1 ..A2 ");
}

}  // namespace
}  // namespace vcl
