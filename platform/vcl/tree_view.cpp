// The tree view: nodes and their list, layout of the rows, drawing, mouse, keys, editing and drop targets.
#include <algorithm>
#include <cctype>

#include "platform/vcl/comctrls.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/property.h"
#include "platform/vcl/stdctrls.h"

namespace vcl {

namespace {

// Must equal the thickness of the two one-pixel frames that Paint draws; ContentRect and the page
// computations subtract it.
constexpr int kTreeFrame = 2;
constexpr int kTextPad = 2;
constexpr int kButtonSize = 9;
constexpr int kWheelRows = 3;

}  // namespace

// ---- TTreeNode ----

TTreeNode::~TTreeNode() {
  // Frees the whole branch but does not touch the parent's list or tell the view.
  // TTreeNodes::Delete does both before it deletes a node.
  for (TTreeNode* c : children_) delete c;
}

TTreeView* TTreeNode::TreeView() const { return owner_->Owner(); }

// The hidden root_ holds the top-level nodes and is never handed out as a parent: a top-level node
// answers null here although its parent_ is set.
TTreeNode* TTreeNode::Parent() const { return parent_ == owner_->root_ ? nullptr : parent_; }

int TTreeNode::Level() const {
  int level = 0;
  for (TTreeNode* p = Parent(); p; p = p->Parent()) ++level;
  return level;
}

// Walks back to the first node, so the cost grows with the position in the tree.
int TTreeNode::AbsoluteIndex() const {
  int i = 0;
  for (const TTreeNode* n = GetPrev(); n; n = n->GetPrev()) ++i;
  return i;
}

bool TTreeNode::HasAsParent(const TTreeNode* node) const {
  for (TTreeNode* p = Parent(); p; p = p->Parent())
    if (p == node) return true;
  return false;
}

TTreeNode* TTreeNode::getNextSibling() const {
  // Index() has to match the node's place in parent_->children_; Renumber restores that after each
  // insertion or removal.
  int i = Index();
  return i + 1 < parent_->Count() ? parent_->children_[i + 1] : nullptr;
}

TTreeNode* TTreeNode::getPrevSibling() const {
  int i = Index();
  return i > 0 ? parent_->children_[i - 1] : nullptr;
}

// Steps in reading order: first child, else the next sibling of the node or of its nearest
// ancestor that has one. The climb stops at root_, which has no parent and so no siblings to ask
// for.
TTreeNode* TTreeNode::GetNext() const {
  if (!children_.empty()) return children_.front();
  for (const TTreeNode* n = this; n && n != owner_->root_; n = n->parent_)
    if (TTreeNode* s = n->getNextSibling()) return s;
  return nullptr;
}

// The reverse of GetNext: the deepest last descendant of the previous sibling, or the parent when
// there is none. The first top-level node gives null.
TTreeNode* TTreeNode::GetPrev() const {
  TTreeNode* p = getPrevSibling();
  if (!p) return Parent();
  while (!p->children_.empty()) p = p->children_.back();
  return p;
}

// Tells whether all ancestors are expanded; the node may still be scrolled out of view.
bool TTreeNode::IsVisible() const {
  for (TTreeNode* p = Parent(); p; p = p->Parent())
    if (!p->expanded_) return false;
  return true;
}

// Like GetNext, but does not enter collapsed branches. It does not check that the starting node is
// itself shown.
TTreeNode* TTreeNode::GetNextVisible() const {
  if (expanded_ && !children_.empty()) return children_.front();
  for (const TTreeNode* n = this; n && n != owner_->root_; n = n->parent_)
    if (TTreeNode* s = n->getNextSibling()) return s;
  return nullptr;
}

TTreeNode* TTreeNode::GetPrevVisible() const {
  TTreeNode* p = getPrevSibling();
  if (!p) return Parent();
  while (p->expanded_ && !p->children_.empty()) p = p->children_.back();
  return p;
}

void TTreeNode::Redraw() {
  // Nodes being updated are drawn once, when the update ends.
  if (!owner_->Updating() && owner_->filling_ == 0) TreeView()->Invalidate();
}

void TTreeNode::Fill() const {
  // Cleared before FillNode runs, so that setters called from there no longer find the node
  // deferred.
  deferred_ = false;
  struct Filling {
    // A counter, not a flag, because one fill may cause another. The destructor lowers it even
    // when FillNode throws; otherwise Redraw would stay silent for good.
    explicit Filling(TTreeNodes* nodes) : nodes(nodes) { ++nodes->filling_; }
    ~Filling() { --nodes->filling_; }
    TTreeNodes* nodes;
  } filling(owner_);
  TreeView()->FillNode(const_cast<TTreeNode*>(this));
}

// A deferred node is given its data before a setter changes part of it, so
// that the rest does not later overwrite what was set.
void TTreeNode::SetText(const AnsiString& t) {
  Complete();
  SetProperty(text_, t, [this] { Redraw(); });
}

void TTreeNode::SetImageIndex(int i) {
  Complete();
  SetProperty(image_index_, i, [this] { Redraw(); });
}

void TTreeNode::SetSelectedIndex(int i) {
  Complete();
  SetProperty(selected_index_, i, [this] { Redraw(); });
}

void TTreeNode::SetStateIndex(int i) {
  Complete();
  SetProperty(state_index_, i, [this] { Redraw(); });
}

void TTreeNode::SetHasChildren(bool h) {
  SetProperty(has_children_, h, [this] { Redraw(); });
}

void TTreeNode::SetExpanded(bool e) {
  if (e == expanded_ || !HasChildren()) {
    // A node without children cannot be expanded, and a flag left over from children it once had
    // is dropped here. No events are fired on this path.
    expanded_ = e && HasChildren();
    return;
  }
  TTreeView* tree = TreeView();
  if (e ? !tree->CanExpand(this) : !tree->CanCollapse(this)) return;
  expanded_ = e;
  // A collapsed branch gives the selection to its head, as the platform does.
  if (!e && tree->selected_ && tree->selected_->HasAsParent(this)) tree->SetSelected(this);
  owner_->Changed();
  if (e && tree->OnExpanded) tree->OnExpanded(tree, this);
  if (!e && tree->OnCollapsed) tree->OnCollapsed(tree, this);
}

// A refused expansion of this node does not stop the recursion. The loop runs over a copy of
// children_, since event handlers may add nodes and so move the original array.
void TTreeNode::Expand(bool recurse) {
  SetExpanded(true);
  if (recurse)
    for (TTreeNode* c : std::vector<TTreeNode*>(children_)) c->Expand(/*recurse=*/true);
}

void TTreeNode::Collapse(bool recurse) {
  SetExpanded(false);
  if (recurse)
    for (TTreeNode* c : std::vector<TTreeNode*>(children_)) c->Collapse(/*recurse=*/true);
}

void TTreeNode::MakeVisible() {
  // Going from the parent upwards also fires the expand events in that order. If a handler
  // refuses, the node stays hidden and EnsureVisible does nothing.
  for (TTreeNode* p = Parent(); p; p = p->Parent()) p->SetExpanded(true);
  TreeView()->EnsureVisible(this);
}

bool TTreeNode::Selected() const { return TreeView()->Selected() == this; }

void TTreeNode::SetSelected(bool s) {
  TTreeView* tree = TreeView();
  if (s)
    tree->SetSelected(this);
  else if (tree->Selected() == this)
    tree->SetSelected(nullptr);
}

// Takes the node with its whole branch out of one list and puts it into another. Because the node
// object is kept, pointers to it, the selection among them, stay good.
void TTreeNode::MoveTo(TTreeNode* destination, TNodeAttachMode mode) {
  // Moving a node under itself or its own descendant would cut the branch off from the root.
  if (destination == this || (destination && destination->HasAsParent(this))) return;
  TTreeNode* parent;
  int index;
  TTreeNode* home = owner_->Home(destination);
  switch (mode) {
    case naAdd:
    case naAddFirst:
      parent = destination ? destination->parent_ : owner_->root_;
      index = mode == naAdd ? parent->Count() : 0;
      break;
    case naAddChild:
    case naAddChildFirst:
      parent = home;
      index = mode == naAddChild ? parent->Count() : 0;
      break;
    default:  // naInsert
      // Inserts before destination, or at the end of the top level without one.
      parent = destination ? destination->parent_ : owner_->root_;
      index = destination ? destination->Index() : parent->Count();
      break;
  }
  TTreeNode* oldParent = parent_;
  int oldIndex = Index();
  oldParent->children_.erase(oldParent->children_.begin() + oldIndex);
  TTreeNodes::Renumber(oldParent, oldIndex);
  // Taking the node out shifted the places after it among the same siblings.
  if (parent == oldParent && index > oldIndex) --index;
  parent_ = parent;
  index = std::clamp(index, 0, parent->Count());
  parent->children_.insert(parent->children_.begin() + index, this);
  TTreeNodes::Renumber(parent, index);
  owner_->Changed();
}

void TTreeNode::Delete() { owner_->Delete(this); }

void TTreeNode::DeleteChildren() {
  while (!children_.empty()) owner_->Delete(children_.back());
}

// The result is in control coordinates and is empty for a node inside a collapsed branch. Rows
// scrolled out of view still get a rectangle, above or below the content: with content top 2, row
// height 18 and top_row_ 5, row 7 starts at 2 + 2 * 18 = 38 and row 4 at -16.
TRect TTreeNode::DisplayRect(bool textOnly) const {
  TTreeView* tree = TreeView();
  const int row = tree->ShownRow(this);
  if (row < 0) return TRect();
  TRect content = tree->ContentRect();
  int h = tree->RowHeight();
  int top = content.Top + (row - tree->top_row_) * h;
  if (!textOnly) return TRect(content.Left, top, content.Right, top + h);
  // These steps must match the way DrawNode advances x past the images, or the rectangle will not
  // lie on the drawn text.
  int x = tree->NodeLeft(this);
  if (tree->state_images_ && StateIndex() >= 0) x += tree->state_images_->Width();
  if (tree->images_) x += tree->images_->Width() + kTextPad;
  tree->Canvas()->SetFont(tree->Font());
  return TRect(x, top, x + tree->Canvas()->TextWidth(Text()) + 2 * kTextPad, top + h);
}

bool TTreeNode::EditText() {
  TreeView()->Edit(this);
  // False when Edit was refused: a read-only tree or a handler of OnEditing that said no.
  return TreeView()->editing_ == this;
}

// ---- TTreeNodes ----

TTreeNodes::TTreeNodes(TTreeView* owner) : owner_(owner), root_(new TTreeNode(this, nullptr)) {}

TTreeNodes::~TTreeNodes() { delete root_; }

// The flat list is built at the first call after a change and reused until Changed drops it, so a
// loop over all indices walks the tree once, unless it alters the tree on the way.
TTreeNode* TTreeNodes::Item(int index) const {
  if (!order_valid_) {
    order_.clear();
    for (TTreeNode* n = GetFirstNode(); n; n = n->GetNext()) order_.push_back(n);
    order_valid_ = true;
  }
  if (index < 0 || index >= static_cast<int>(order_.size()))
    throw ETreeViewError("Tree node index out of range");
  return order_[index];
}

// The single place where nodes enter the tree. An index outside the list is clamped, so a large
// one appends.
TTreeNode* TTreeNodes::Make(TTreeNode* parent, int index, const AnsiString& text, void* data) {
  auto* node = new TTreeNode(this, parent);
  node->text_ = text;
  node->data_ = data;
  index = std::clamp(index, 0, parent->Count());
  parent->children_.insert(parent->children_.begin() + index, node);
  Renumber(parent, index);
  ++count_;
  Changed();
  return node;
}

// The sibling only names the level: the new node goes to the end of that level, not next to the
// sibling.
TTreeNode* TTreeNodes::AddObject(TTreeNode* sibling, const AnsiString& text, void* data) {
  TTreeNode* parent = sibling ? sibling->parent_ : root_;
  return Make(parent, parent->Count(), text, data);
}

TTreeNode* TTreeNodes::AddObjectFirst(TTreeNode* sibling, const AnsiString& text, void* data) {
  return Make(sibling ? sibling->parent_ : root_, 0, text, data);
}

TTreeNode* TTreeNodes::AddChildObject(TTreeNode* parent, const AnsiString& text, void* data) {
  TTreeNode* p = Home(parent);
  return Make(p, p->Count(), text, data);
}

TTreeNode* TTreeNodes::AddChildObjectFirst(TTreeNode* parent, const AnsiString& text, void* data) {
  return Make(Home(parent), 0, text, data);
}

TTreeNode* TTreeNodes::InsertObject(TTreeNode* sibling, const AnsiString& text, void* data) {
  if (!sibling) return Make(root_, root_->Count(), text, data);
  // The new node takes the sibling's place: a sibling at index 2 moves to 3.
  return Make(sibling->parent_, sibling->Index(), text, data);
}

void TTreeNodes::Delete(TTreeNode* node) {
  if (!node || node == root_) return;
  // The tree hears of each node before it goes, the deepest first.
  std::vector<TTreeNode*> going;
  // In reading order a branch is one unbroken run, so the loop ends at the first node outside it.
  // The head comes first, and the reversed walk below reports it last.
  for (TTreeNode* n = node; n && (n == node || n->HasAsParent(node)); n = n->GetNext()) going.push_back(n);
  for (auto it = going.rbegin(); it != going.rend(); ++it) owner_->NodeGoing(*it);
  TTreeNode* parent = node->parent_;
  int index = node->Index();
  // Unlinked before it is freed, so that the parent's list never holds a dead pointer. The
  // children go with the node's destructor.
  parent->children_.erase(parent->children_.begin() + index);
  Renumber(parent, index);
  count_ -= static_cast<int>(going.size());
  delete node;
  Changed();
}

// Restores index_ from the first changed place on; the places before it are unaffected.
void TTreeNodes::Renumber(TTreeNode* parent, int from) {
  for (int i = from; i < parent->Count(); ++i) parent->children_[i]->index_ = i;
}

void TTreeNodes::Clear() {
  // The update keeps the view from refreshing per node and makes NodeGoing drop the selection
  // without a call to Change. OnDeletion still fires for each node.
  BeginUpdate();
  while (TTreeNode* n = root_->GetLastChild()) Delete(n);
  EndUpdate();
}

void TTreeNodes::BeginUpdate() { ++update_count_; }

void TTreeNodes::EndUpdate() {
  // A call without a matching BeginUpdate is ignored. Nested pairs refresh the view once, at the
  // outermost end.
  if (update_count_ == 0) return;
  if (--update_count_ == 0) owner_->NodesChanged();
}

void TTreeNodes::Changed() {
  // Both lists are dropped even during an update, so Item and VisibleNodes stay right in the
  // middle of one; only the refresh of the view waits.
  order_valid_ = false;
  shown_valid_ = false;
  if (update_count_ == 0) owner_->NodesChanged();
}

// ---- TTreeView ----

TTreeView::TTreeView(TComponent* owner) : TCustomControl(owner), items_(new TTreeNodes(this)) {
  SetBounds(0, 0, 121, 97);
  SetColor(clWindow);
  SetTabStop(true);
  scroll_ = new TScrollBar(this);
  scroll_->SetKind(sbVertical);
  scroll_->SetVisible(false);
  scroll_->SetParent(this);
  // The bar and top_row_ describe the same thing. This carries a move of the bar into top_row_;
  // ScrollToRow and UpdateScrollBar carry it the other way.
  scroll_->OnChange = [this](TObject*) {
    top_row_ = scroll_->Position();
    Invalidate();
  };
}

TTreeView::~TTreeView() {
  Destroying();
  // The nodes go first, without telling anyone.
  selected_ = drop_target_ = last_drop_target_ = hot_ = editing_ = nullptr;
  // Resetting here frees the nodes while the view's other members still exist. The nodes are
  // deleted directly, not through TTreeNodes::Delete, so OnDeletion does not fire.
  items_.reset();
}

// All rows share this height. Text 13 high gives 17, and images 16 high raise it to 18.
int TTreeView::RowHeight() const {
  Canvas()->SetFont(Font());
  int h = Canvas()->TextHeight(" ") + 4;
  if (images_) h = std::max(h, images_->Height() + 2);
  if (state_images_) h = std::max(h, state_images_->Height() + 2);
  return h;
}

TRect TTreeView::ContentRect() const {
  // The area inside the frame, less the scroll bar while it is shown. Rows are drawn and
  // hit-tested against it.
  TRect r(kTreeFrame, kTreeFrame, Width() - kTreeFrame, Height() - kTreeFrame);
  if (scroll_ && scroll_->Visible()) r.Right -= scroll_->Width();
  return r;
}

// Lists the nodes whose ancestors are all expanded, top to bottom; a node's place in the list is
// its row. The list is rebuilt on the first use after a change, so a reference to it must not be
// relied on across calls that may alter the tree.
const std::vector<TTreeNode*>& TTreeView::VisibleNodes() const {
  static const std::vector<TTreeNode*> none;
  if (!items_) return none;
  TTreeNodes& nodes = *items_;
  if (!nodes.shown_valid_) {
    nodes.shown_.clear();
    // Each listing gets a new number, stamped on the nodes it contains. Nodes that dropped out
    // keep an older number, so their stale rows need no clearing.
    const unsigned list = ++nodes.shown_lists_;
    for (TTreeNode* n = nodes.GetFirstNode(); n; n = n->GetNextVisible()) {
      n->shown_row_ = static_cast<int>(nodes.shown_.size());
      n->shown_list_ = list;
      nodes.shown_.push_back(n);
    }
    nodes.shown_valid_ = true;
  }
  return nodes.shown_;
}

int TTreeView::ShownRow(const TTreeNode* node) const {
  if (!node || !items_) return -1;
  // Called for its effect: it brings the rows and stamps up to date before they are read.
  VisibleNodes();
  return node->shown_list_ == items_->shown_lists_ ? node->shown_row_ : -1;
}

// Rises by one with each rebuild of the row list, so it shows whether rows were listed again
// between two readings.
unsigned TTreeView::RowListings() const { return items_ ? items_->shown_lists_ : 0; }

// The left edge of the node's images and text. With an indent of 19 and the root level shown, a
// node of level 2 starts at 2 + 2 + 19 * 3 = 61; the indent just left of that holds its button and
// line.
int TTreeView::NodeLeft(const TTreeNode* node) const {
  return ContentRect().Left + kTextPad + indent_ * (node->Level() + (show_root_ ? 1 : 0));
}

void TTreeView::NodesChanged() {
  // During an update EndUpdate makes this call later; before the list exists or while the view is
  // being destroyed there is nothing to refresh.
  if (!items_ || items_->Updating() || IsDestroying()) return;
  UpdateScrollBar();
  Invalidate();
}

void TTreeView::NodeGoing(TTreeNode* node) {
  // The handler runs first, while the node is intact and still linked. The tests below then drop
  // each pointer the view holds to it, since it is freed soon after.
  Delete(node);
  if (editing_ == node) editing_ = nullptr;
  if (hot_ == node) hot_ = nullptr;
  if (drop_target_ == node) drop_target_ = nullptr;
  if (last_drop_target_ == node) last_drop_target_ = nullptr;
  if (selected_ == node) {
    // Emptying the list is silent; deleting the selected node tells.
    selected_ = nullptr;
    if (!items_->Updating()) Change(nullptr);
  }
}

// Brings the bar into line with the number of rows and the height. It also pulls top_row_ back
// when rows have gone: with 30 rows and a page of 10 the last top row is 20, so 25 becomes 20.
void TTreeView::UpdateScrollBar() {
  int rows = static_cast<int>(VisibleNodes().size());
  int h = RowHeight();
  int page = std::max(1, (Height() - 2 * kTreeFrame) / h);
  bool need = rows > page;
  scroll_->SetBounds(Width() - kTreeFrame - 16, kTreeFrame, 16, std::max(0, Height() - 2 * kTreeFrame));
  scroll_->SetVisible(need);
  int last = std::max(0, rows - page);
  top_row_ = std::clamp(top_row_, 0, last);
  if (need) {
    // The page size is taken to zero first, so that the old page is not combined with the new
    // range, and the new page is set once the range stands.
    scroll_->SetPageSize(0);
    scroll_->SetParams(top_row_, 0, rows - 1);
    scroll_->SetPageSize(page);
    scroll_->SetLargeChange(page);
  }
}

void TTreeView::ScrollToRow(int row) {
  int rows = static_cast<int>(VisibleNodes().size());
  int page = std::max(1, (Height() - 2 * kTreeFrame) / RowHeight());
  // Clamped so that the last page stays full; callers may pass any row, negative ones included.
  int top = std::clamp(row, 0, std::max(0, rows - page));
  if (top == top_row_) return;
  top_row_ = top;
  if (scroll_->Visible()) scroll_->SetPosition(top);
  Invalidate();
}

// Scrolls by the least amount that shows the row. With a page of 10 and top row 0, row 12 makes
// row 3 the top one.
void TTreeView::EnsureVisible(TTreeNode* node) {
  const int row = ShownRow(node);
  if (row < 0) return;
  int page = std::max(1, (Height() - 2 * kTreeFrame) / RowHeight());
  if (row < top_row_)
    ScrollToRow(row);
  else if (row >= top_row_ + page)
    ScrollToRow(row - page + 1);
}

TTreeNode* TTreeView::TopItem() const {
  const std::vector<TTreeNode*>& rows = VisibleNodes();
  return top_row_ < static_cast<int>(rows.size()) ? rows[top_row_] : nullptr;
}

void TTreeView::SetTopItem(TTreeNode* node) {
  const int row = ShownRow(node);
  if (row >= 0) ScrollToRow(row);
}

TTreeNode* TTreeView::GetNodeAt(int x, int y) const {
  TRect content = ContentRect();
  if (!content.Contains(TPoint(x, y))) return nullptr;
  const std::vector<TTreeNode*>& rows = VisibleNodes();
  // With content top 2, row height 18 and top_row_ 5, y = 40 gives 5 + 38 / 18 = 7. Points on the
  // frame or the scroll bar were turned away above; those below the last row give null.
  int row = top_row_ + (y - content.Top) / RowHeight();
  return row < static_cast<int>(rows.size()) ? rows[row] : nullptr;
}

// Selects a node, or nothing for null. OnChanging is asked before anything changes and may refuse;
// OnChange comes last, when the new selection is stored and its ancestors have been asked to
// expand.
void TTreeView::SetSelected(TTreeNode* node) {
  if (node == selected_) return;
  if (!CanChange(node)) return;
  selected_ = node;
  if (node) node->MakeVisible();
  Invalidate();
  Change(node);
}

bool TTreeView::CanChange(TTreeNode* node) {
  bool allow = true;
  if (OnChanging) OnChanging(this, node, allow);
  return allow;
}

void TTreeView::Change(TTreeNode* node) {
  if (OnChange) OnChange(this, node);
}

bool TTreeView::CanExpand(TTreeNode* node) {
  bool allow = true;
  if (OnExpanding) OnExpanding(this, node, allow);
  return allow;
}

// Hook for a derived class that creates deferred nodes: Fill calls it to get the node's data, with
// redraws held back.
void TTreeView::FillNode(TTreeNode*) {}

bool TTreeView::CanCollapse(TTreeNode* node) {
  bool allow = true;
  if (OnCollapsing) OnCollapsing(this, node, allow);
  return allow;
}

void TTreeView::Edited(TTreeNode* node, AnsiString& text) {
  if (OnEdited) OnEdited(this, node, text);
}

void TTreeView::Delete(TTreeNode* node) {
  if (OnDeletion) OnDeletion(this, node);
}

void TTreeView::SetImages(TCustomImageList* images) {
  // The image height may change the row height, and with it the page and the scroll bar, so a
  // repaint alone is not enough.
  if (SetReference(images_, images)) NodesChanged();
}

void TTreeView::SetStateImages(TCustomImageList* images) {
  if (SetReference(state_images_, images)) NodesChanged();
}

void TTreeView::Notification(TComponent* component, TOperation operation) {
  TCustomControl::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == images_) images_ = nullptr;
  if (component == state_images_) state_images_ = nullptr;
  // ContentRect and Resize test for null because of this.
  if (component == scroll_) scroll_ = nullptr;
}

void TTreeView::SetIndent(int i) {
  if (i == indent_ || i < 0) return;
  // Only a repaint is needed: NodeLeft reads the indent anew each time, and the number and height
  // of rows do not depend on it.
  indent_ = i;
  Invalidate();
}

void TTreeView::SetShowLines(bool s) {
  show_lines_ = s;
  Invalidate();
}

void TTreeView::SetShowButtons(bool s) {
  show_buttons_ = s;
  Invalidate();
}

void TTreeView::SetShowRoot(bool s) {
  show_root_ = s;
  Invalidate();
}

void TTreeView::SetDropTarget(TTreeNode* node) {
  SetProperty(drop_target_, node, [this] { Invalidate(); });
}

void TTreeView::FullExpand() {
  // Each branch that opens reports a change; the update gathers these into one refresh.
  items_->BeginUpdate();
  for (TTreeNode* n = items_->GetFirstNode(); n; n = n->getNextSibling()) n->Expand(/*recurse=*/true);
  items_->EndUpdate();
}

void TTreeView::FullCollapse() {
  items_->BeginUpdate();
  for (TTreeNode* n = items_->GetFirstNode(); n; n = n->getNextSibling()) n->Collapse(/*recurse=*/true);
  items_->EndUpdate();
}

void TTreeView::ToggleExpanded(TTreeNode* node) {
  if (node && node->HasChildren()) node->SetExpanded(!node->Expanded());
}

void TTreeView::Resize() {
  // The constructor sets the bounds before it creates the scroll bar, so there may be none yet.
  if (scroll_) UpdateScrollBar();
  TCustomControl::Resize();
}

// ---- editing ----

void TTreeView::Edit(TTreeNode* node) {
  if (read_only_ || !node) return;
  // An edit in progress is stored first, since there is one edit_text_ for the whole view.
  EndEdit(/*keep=*/true);
  bool allow = true;
  if (OnEditing) OnEditing(this, node, allow);
  if (!allow) return;
  editing_ = node;
  // Typing changes this copy; the node keeps its old caption until EndEdit stores the new one, and
  // Escape simply drops the copy.
  edit_text_ = node->Text();
  node->MakeVisible();
  Invalidate();
}

void TTreeView::EndEdit(bool keep) {
  TTreeNode* node = editing_;
  if (!node) return;
  // Cleared before the handler runs, so a second EndEdit from inside it, such as one caused by a
  // loss of focus, returns at once.
  editing_ = nullptr;
  Invalidate();
  if (!keep) return;
  // A copy that the OnEdited handler may alter; what it leaves there becomes the caption.
  AnsiString text = edit_text_;
  Edited(node, text);
  // The handler may have deleted the node.
  for (TTreeNode* n = items_->GetFirstNode(); n; n = n->GetNext())
    if (n == node) {
      node->SetText(text);
      return;
    }
}

void TTreeView::DoExit() {
  EndEdit(/*keep=*/true);
  TCustomControl::DoExit();
}

// ---- drawing ----

void TTreeView::DrawNode(TCanvas* c, TTreeNode* node, int y, int rowHeight) {
  int x = NodeLeft(node);
  int mid = y + rowHeight / 2;
  TRect content = ContentRect();
  // Lines: a dotted stub to the node, and the trunk of each level above
  // that still has siblings below.
  if (show_lines_) {
    auto dots = [&](int x1, int y1, int x2, int y2) {
      for (int px = x1; px <= x2; ++px)
        for (int py = y1; py <= y2; ++py)
          if (((px + py) & 1) == 0) c->SetPixel(px, py, clGray);
    };
    int level = node->Level() + (show_root_ ? 1 : 0);
    if (level > 0) {
      // The middle of the node's own indent, where the button is centred too.
      int cx = x - indent_ / 2;
      dots(cx, mid, x - 2, mid);
      // The trunk runs through the row only if a sibling follows, and otherwise ends at the stub.
      // Likewise it starts at the stub for the very first top-level node, which has nothing above
      // it.
      int bottom = node->getNextSibling() ? y + rowHeight - 1 : mid;
      int top = node->getPrevSibling() || node->Parent() ? y : mid;
      dots(cx, top, cx, bottom);
      // Counts the line columns left of the node's own. With the root level hidden, a node of
      // level 2 gets 1, so the loop stops before its top-level ancestor, which has no column.
      int l = level - 1;
      for (TTreeNode* p = node->Parent(); p && l > 0; p = p->Parent(), --l)
        if (p->getNextSibling())
          dots(x - indent_ * (node->Level() - p->Level()) - indent_ / 2, y,
               x - indent_ * (node->Level() - p->Level()) - indent_ / 2, y + rowHeight - 1);
    }
  }
  // The expand button.
  if (show_buttons_ && node->HasChildren() && (node->Level() > 0 || show_root_)) {
    int bx = x - indent_ / 2 - kButtonSize / 2, by = mid - kButtonSize / 2;
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(clWindow);
    c->Pen()->SetColor(clGray);
    c->Rectangle(bx, by, bx + kButtonSize, by + kButtonSize);
    c->Pen()->SetColor(clBlack);
    c->MoveTo(bx + 2, mid);
    c->LineTo(bx + kButtonSize - 2, mid);
    // The horizontal stroke alone is a minus; the vertical one makes it a plus for a collapsed
    // node.
    if (!node->Expanded()) {
      c->MoveTo(bx + kButtonSize / 2, by + 2);
      c->LineTo(bx + kButtonSize / 2, by + kButtonSize - 2);
    }
  }
  if (state_images_ && node->StateIndex() >= 0) {
    state_images_->Draw(c, x, y + (rowHeight - state_images_->Height()) / 2, node->StateIndex());
    x += state_images_->Width();
  }
  bool marked = node == selected_ || node == drop_target_;
  if (images_) {
    // A negative selected index means that the selected node keeps its ordinary image.
    int index = node == selected_ && node->SelectedIndex() >= 0 ? node->SelectedIndex() : node->ImageIndex();
    images_->Draw(c, x, y + (rowHeight - images_->Height()) / 2, index);
    x += images_->Width() + kTextPad;
  }
  c->SetFont(Font());
  int textH = c->TextHeight(" ");
  AnsiString text = node == editing_ ? edit_text_ : node->Text();
  int w = c->TextWidth(text);
  TRect label(x, mid - textH / 2 - 1, x + w + 2 * kTextPad, mid - textH / 2 + textH + 1);
  // Cuts the highlight at the content edge, but never lets the right side fall left of the left
  // one.
  label.Right = std::min(label.Right, std::max(content.Right, label.Left));
  if (node == editing_) {
    // The caption being edited: a white box with a frame and a caret.
    TRect box(x - 1, label.Top - 1, std::max(label.Right + 8, x + 40), label.Bottom + 1);
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(clWindow);
    c->Pen()->SetColor(clWindowFrame);
    c->Rectangle(box);
    c->Brush()->SetStyle(bsClear);
    c->Font()->SetColor(clWindowText);
    c->TextOut(x + kTextPad, label.Top + 1, text);
    c->MoveTo(x + kTextPad + w, label.Top + 1);
    c->LineTo(x + kTextPad + w, label.Bottom - 1);
    return;
  }
  if (marked) {
    // A selection without the focus is marked in the button colour; a drop target is drawn as
    // active either way, since the focus may be elsewhere during a drag.
    bool active = Focused() || node == drop_target_;
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(active ? clHighlight : clBtnFace);
    c->FillRect(label);
  }
  c->Brush()->SetStyle(bsClear);
  TFontStyles style = c->Font()->Style();
  bool hot = hot_track_ && node == hot_;
  if (hot) c->Font()->SetStyle(style + TFontStyles{fsUnderline});
  c->Font()->SetColor(marked && (Focused() || node == drop_target_) ? clHighlightText
                      : hot                                         ? clBlue
                                                                    : Font()->Color());
  c->TextOut(x + kTextPad, label.Top + 1, text);
  c->Font()->SetStyle(style);
}

void TTreeView::Paint() {
  TCanvas* c = Canvas();
  TRect frame = ClientRect();
  Frame3D(c, frame, clBtnShadow, clBtnHighlight, 1);
  Frame3D(c, frame, cl3DDkShadow, cl3DLight, 1);
  TRect content = ContentRect();
  c->IntersectClipRect(content);
  const std::vector<TTreeNode*>& rows = VisibleNodes();
  int h = RowHeight();
  // Starts at the first row in view and stops at the first one wholly below the content. A last
  // row that fits only in part is drawn and clipped.
  for (int i = top_row_, y = content.Top; i < static_cast<int>(rows.size()) && y < content.Bottom;
       ++i, y += h)
    DrawNode(c, rows[i], y, h);
  c->ResetClip();
}

// ---- mouse and keys ----

void TTreeView::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (CanFocus() && !Focused()) SetFocus();
  TTreeNode* node = GetNodeAt(x, y);
  if (editing_ && node != editing_) EndEdit(/*keep=*/true);
  // The second press of a double click is skipped, as DblClick does the toggling; handling both
  // would undo it.
  if (node && button == mbLeft && !shift.Contains(ssDouble)) {
    int left = NodeLeft(node);
    // The whole indent before the node counts as its button, over the full row height: with an
    // indent of 19 and left at 61, x from 42 to 60. A click there does not select.
    if (show_buttons_ && node->HasChildren() && x >= left - indent_ && x < left)
      ToggleExpanded(node);
    else
      SetSelected(node);
  } else if (node && button == mbRight && right_click_select_) {
    SetSelected(node);
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

void TTreeView::DblClick() {
  TCustomControl::DblClick();
  if (selected_) ToggleExpanded(selected_);
}

void TTreeView::MouseMove(TShiftState shift, int x, int y) {
  if (hot_track_) {
    TTreeNode* node = GetNodeAt(x, y);
    if (node != hot_) {
      hot_ = node;
      Invalidate();
    }
  }
  TCustomControl::MouseMove(shift, x, y);
}

void TTreeView::MouseLeave() {
  if (hot_) {
    hot_ = nullptr;
    Invalidate();
  }
  TCustomControl::MouseLeave();
}

bool TTreeView::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
  // The inherited method goes first; if it handles the wheel, the tree does not scroll as well.
  if (TCustomControl::DoMouseWheel(shift, wheelDelta, mousePos)) return true;
  // A positive delta scrolls up: 120 moves the top row up by 3. ScrollToRow clamps at both ends.
  ScrollToRow(top_row_ - wheelDelta / 120 * kWheelRows);
  return true;
}

void TTreeView::KeyDown(Word& key, TShiftState shift) {
  TCustomControl::KeyDown(key, shift);
  if (editing_) {
    if (key == VK_RETURN || key == VK_ESCAPE) {
      // Return stores the text and Escape drops it.
      EndEdit(/*keep=*/key == VK_RETURN);
      key = 0;
    } else if (key == VK_BACK && !edit_text_.IsEmpty()) {
      // AnsiString counts from 1, so this keeps all but the last character.
      edit_text_ = edit_text_.SubString(1, edit_text_.Length() - 1);
      Invalidate();
    }
    // While editing, no key reaches the navigation below. Keys not handled here are left as they
    // are, so that their characters can arrive in KeyPress.
    return;
  }
  const std::vector<TTreeNode*>& rows = VisibleNodes();
  if (rows.empty()) return;
  int page = std::max(1, (Height() - 2 * kTreeFrame) / RowHeight());
  int row = selected_ ? ShownRow(selected_) : -1;
  // A selected node hidden in a collapsed branch counts as lying just past the end, so Up goes to
  // the last row.
  if (selected_ && row < 0) row = static_cast<int>(rows.size());
  // The node is picked before it is selected: selecting may change the
  // tree (a data tree loads children), and with it the list of rows.
  auto go = [&](int r) {
    TTreeNode* node = rows[std::clamp(r, 0, static_cast<int>(rows.size()) - 1)];
    SetSelected(node);
  };
  switch (key) {
    case VK_UP: go(row < 0 ? 0 : row - 1); break;
    case VK_DOWN: go(row + 1); break;
    // Paging moves one row less than a page, so one row of the old view stays as a guide: with a
    // page of 10, row 25 goes to 16, or to 34 with Page Down. The clamp in go handles both ends.
    case VK_PRIOR: go(row - page + 1); break;
    case VK_NEXT: go(row < 0 ? page - 1 : row + page - 1); break;
    case VK_HOME: go(0); break;
    case VK_END: go(static_cast<int>(rows.size()) - 1); break;
    case VK_LEFT:
      // Left closes an open node first and only then goes to the parent; Right mirrors this with
      // the first child.
      if (selected_ && selected_->Expanded())
        selected_->Collapse(/*recurse=*/false);
      else if (selected_ && selected_->Parent())
        SetSelected(selected_->Parent());
      break;
    case VK_RIGHT:
      if (selected_ && selected_->HasChildren() && !selected_->Expanded())
        selected_->Expand(/*recurse=*/false);
      else if (selected_ && selected_->Expanded() && selected_->getFirstChild())
        SetSelected(selected_->getFirstChild());
      break;
    case 0x6B:  // the keypad's +
      if (selected_) selected_->Expand(/*recurse=*/false);
      break;
    case 0x6D:  // the keypad's -
      if (selected_) selected_->Collapse(/*recurse=*/false);
      break;
    case 0x6A:  // the keypad's *
      if (selected_) selected_->Expand(/*recurse=*/true);
      break;
    case VK_F2: Edit(selected_); break;
    // An unhandled key returns before the line that zeroes it, so others can still use it.
    default: return;
  }
  key = 0;
}

void TTreeView::KeyPress(char& key) {
  TCustomControl::KeyPress(key);
  if (!key) return;
  if (editing_) {
    // Compared as unsigned, so bytes above 127 are accepted as text; control characters such as
    // Backspace, which KeyDown handles, are not added.
    if (static_cast<unsigned char>(key) >= ' ') {
      edit_text_ += key;
      Invalidate();
    }
    key = 0;
    return;
  }
  if (static_cast<unsigned char>(key) <= ' ') return;
  // Typing a letter moves to the next shown node that starts with it.
  const std::vector<TTreeNode*>& rows = VisibleNodes();
  int n = static_cast<int>(rows.size());
  int from = selected_ ? ShownRow(selected_) : -1;
  if (selected_ && from < 0) from = n;
  char wanted = static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
  // The search starts after the selected row and wraps round to end on it: with 5 rows and row 3
  // selected it tries 4, 0, 1, 2, 3. Repeating a letter therefore steps through all matches. With
  // no rows the loop does not run, so n is never a zero divisor.
  for (int i = 1; i <= n; ++i) {
    TTreeNode* candidate = rows[(from + i) % n];
    const AnsiString& t = candidate->Text();
    if (!t.IsEmpty() &&
        std::toupper(static_cast<unsigned char>(t[1])) == static_cast<unsigned char>(wanted)) {
      SetSelected(candidate);
      break;
    }
  }
  key = 0;
}

// ---- dragging ----

void TTreeView::DragOver(TObject* source, int x, int y, TDragState state, bool& accept) {
  if (state == dsDragLeave) {
    // A drag leaves just before it drops: the node stays the drop target
    // for DragDrop, without its highlight.
    last_drop_target_ = drop_target_;
    SetDropTarget(nullptr);
  } else {
    // The drag is over the tree again, so the target kept from an earlier leave no longer counts.
    last_drop_target_ = nullptr;
    SetDropTarget(GetNodeAt(x, y));
  }
  TCustomControl::DragOver(source, x, y, state, accept);
}

void TTreeView::DoEndDrag(TObject* target, int x, int y) {
  // The inherited call comes first, so the remembered drop target is still there while it runs;
  // after that no trace of the drag remains.
  TCustomControl::DoEndDrag(target, x, y);
  last_drop_target_ = nullptr;
  SetDropTarget(nullptr);
}

}  // namespace vcl
