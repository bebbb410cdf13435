// Common controls: the progress bar, the tool bar with its buttons, and the
// tree view.
//
// GUI thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/actnlist.h"
#include "platform/vcl/controls.h"

namespace vcl {

class TCustomImageList;
class TScrollBar;

// ---- progress bar (progress_bar.cpp) ----

enum TProgressBarOrientation { pbHorizontal, pbVertical };

// A sunken bar filled in proportion to Position between Min and Max: from
// the left, or from the bottom when vertical; in blocks, or in one piece
// when Smooth.
class TProgressBar : public TCustomControl {
 public:
  explicit TProgressBar(TComponent* owner);

  int Min() const { return min_; }
  int Max() const { return max_; }
  int Position() const { return position_; }
  // Position is kept within Min..Max.
  void SetMin(int v);
  void SetMax(int v);
  void SetPosition(int v);
  int Step() const { return step_; }
  void SetStep(int v) { step_ = v; }
  // Advances by Step; a step past Max starts again at Min, as the
  // platform's bar does.
  void StepIt();
  // Advances by delta, kept within Min..Max.
  void StepBy(int delta);
  bool Smooth() const { return smooth_; }
  void SetSmooth(bool s);
  TProgressBarOrientation Orientation() const { return orientation_; }
  // Turns the bar, swapping its width and height.
  void SetOrientation(TProgressBarOrientation o);

 protected:
  void Paint() override;

 private:
  int min_ = 0;
  int max_ = 100;
  int position_ = 0;
  int step_ = 10;
  bool smooth_ = false;
  TProgressBarOrientation orientation_ = pbHorizontal;
};

// ---- tool bar (tool_bar.cpp) ----

enum TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };

class TToolBar;

// A button of a tool bar: its picture from the bar's Images, its caption
// below it when the bar shows captions. A check button stays down once
// clicked; grouped check buttons next to each other keep at most one down
// (with AllowAllUp, none). A button linked to an action takes its
// caption, hint, picture, enabled and visible states and its checked state
// (as Down), and executes it when clicked.
class TToolButton : public TGraphicControl, public TActionClient {
 public:
  explicit TToolButton(TComponent* owner);
  ~TToolButton() override;

  TToolButtonStyle Style() const { return style_; }
  void SetStyle(TToolButtonStyle s);
  bool Down() const { return down_; }
  // Putting a grouped button down puts the others of its group up.
  void SetDown(bool d);
  bool Grouped() const { return grouped_; }
  void SetGrouped(bool g) { grouped_ = g; }
  bool AllowAllUp() const { return allow_all_up_; }
  void SetAllowAllUp(bool a) { allow_all_up_ = a; }
  int ImageIndex() const { return image_index_; }
  void SetImageIndex(int i);
  // The button starts a new row of the bar after it.
  bool Wrap() const { return wrap_; }
  void SetWrap(bool w);
  TBasicAction* Action() const { return link_.Action(); }
  void SetAction(TBasicAction* action) { link_.Set(action); }
  // The bar the button is on, or null.
  TToolBar* ToolBar() const;

  void SetEnabled(bool e) override;
  void SetCaption(const AnsiString& c) override;

  void ActionChanged(TBasicAction* action) override;
  void ActionDestroyed(TBasicAction* action) override;

 protected:
  void Paint() override;
  // Toggles a check button, then executes the action or raises OnClick.
  void Click() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseEnter() override;
  void MouseLeave() override;
  bool TakesDoubleClicks() const override { return false; }

 private:
  // The grouped check buttons next to this one, itself included.
  std::vector<TToolButton*> Group() const;
  void Relayout();

  TToolButtonStyle style_ = tbsButton;
  bool down_ = false;
  bool grouped_ = false;
  bool allow_all_up_ = false;
  int image_index_ = -1;
  bool wrap_ = false;
  TActionLink link_{this};
  bool pressed_ = false;
  bool hot_ = false;
};

// A bar of buttons (and any other controls placed on it), laid out left
// to right in the order they were put on it, each button ButtonWidth x
// ButtonHeight, a separator a third of a button wide, other controls at
// their own width; a row ends at a wrapping button or, with Wrapable, when
// the next one would pass the bar's width. With AutoSize the bar takes the
// height of its rows.
class TToolBar : public TCustomControl {
 public:
  explicit TToolBar(TComponent* owner);

  int ButtonWidth() const { return button_width_; }
  void SetButtonWidth(int w);
  int ButtonHeight() const { return button_height_; }
  void SetButtonHeight(int h);
  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* images);
  // Flat buttons show a frame only under the pointer or when down.
  bool Flat() const { return flat_; }
  void SetFlat(bool f);
  bool ShowCaptions() const { return show_captions_; }
  void SetShowCaptions(bool s);
  bool Wrapable() const { return wrapable_; }
  void SetWrapable(bool w);
  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool a);
  // Space before the first control of each row.
  int Indent() const { return indent_; }
  void SetIndent(int i);

  int ButtonCount() const;
  TToolButton* Buttons(int index) const;

  void AlignControls() override;
  bool ArrangesChildren() const override { return true; }

 protected:
  void Paint() override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  int button_width_ = 23;
  int button_height_ = 22;
  TCustomImageList* images_ = nullptr;
  bool flat_ = false;
  bool show_captions_ = false;
  bool wrapable_ = true;
  bool auto_size_ = false;
  int indent_ = 0;
  bool laying_out_ = false;
};

// ---- tree view (tree_view.cpp) ----

class TTreeNode;
class TTreeNodes;
class TTreeView;

// Where MoveTo puts a node, relative to the destination: as its last or
// first sibling, as its last or first child, or just before it.
enum TNodeAttachMode { naAdd, naAddFirst, naAddChild, naAddChildFirst, naInsert };

class ETreeViewError : public Exception {
  using Exception::Exception;
};

// One node of a tree view, owned by the tree's node list. Data is the
// caller's and is never freed by the tree.
class TTreeNode {
 public:
  TTreeNode(const TTreeNode&) = delete;
  TTreeNode& operator=(const TTreeNode&) = delete;

  const AnsiString& Text() const {
    Complete();
    return text_;
  }
  void SetText(const AnsiString& t);
  void* Data() const { return data_; }
  void SetData(void* d) { data_ = d; }
  // Pictures in the tree's Images: normal and selected; the state picture
  // in its StateImages, drawn before them (-1: none).
  int ImageIndex() const {
    Complete();
    return image_index_;
  }
  void SetImageIndex(int i);
  int SelectedIndex() const {
    Complete();
    return selected_index_;
  }
  void SetSelectedIndex(int i);
  int StateIndex() const {
    Complete();
    return state_index_;
  }
  void SetStateIndex(int i);
  // A node made without its caption and pictures: its tree gives them
  // (TTreeView::FillNode) the first time one is read or the node is drawn.
  // A node opened onto thousands of children then costs the data of the
  // few that show, not of them all.
  void Defer() { deferred_ = true; }
  bool Deferred() const { return deferred_; }

  // The parent node, null at the top level.
  TTreeNode* Parent() const;
  int Count() const { return static_cast<int>(children_.size()); }
  TTreeNode* Item(int index) const { return children_.at(index); }
  TTreeNode* operator[](int index) const { return Item(index); }
  // The position among its siblings.
  int Index() const { return index_; }
  // 0 at the top level.
  int Level() const;
  // The position in the whole tree, top to bottom as if all were expanded.
  int AbsoluteIndex() const;
  // Children, or marked as having some still to be loaded.
  bool HasChildren() const { return !children_.empty() || has_children_; }
  void SetHasChildren(bool h);
  bool HasAsParent(const TTreeNode* node) const;

  TTreeNode* getFirstChild() const { return children_.empty() ? nullptr : children_.front(); }
  TTreeNode* GetLastChild() const { return children_.empty() ? nullptr : children_.back(); }
  TTreeNode* getNextSibling() const;
  TTreeNode* getPrevSibling() const;
  // The next and previous node in the whole tree, top to bottom.
  TTreeNode* GetNext() const;
  TTreeNode* GetPrev() const;
  // The next and previous node that shows (every parent expanded).
  TTreeNode* GetNextVisible() const;
  TTreeNode* GetPrevVisible() const;
  // Every parent expanded.
  bool IsVisible() const;

  bool Expanded() const { return expanded_; }
  void SetExpanded(bool e);
  // Expands the node (and everything below it when recurse).
  void Expand(bool recurse);
  void Collapse(bool recurse);
  // Expands every parent and scrolls the node into view.
  void MakeVisible();
  bool Selected() const;
  void SetSelected(bool s);
  bool Focused() const { return Selected(); }

  // Moves the node (with everything below it) relative to destination
  // (null: the top level). Moving a node onto itself or below itself does
  // nothing.
  void MoveTo(TTreeNode* destination, TNodeAttachMode mode);
  // Removes and destroys the node and everything below it.
  void Delete();
  void DeleteChildren();
  // The node's row (textOnly: its text) in the tree's client coordinates;
  // empty when it does not show.
  TRect DisplayRect(bool textOnly) const;
  // Starts editing the caption in place.
  bool EditText();

  TTreeNodes* Owner() const { return owner_; }
  TTreeView* TreeView() const;

 private:
  friend class TTreeNodes;
  friend class TTreeView;
  TTreeNode(TTreeNodes* owner, TTreeNode* parent) : owner_(owner), parent_(parent) {}
  ~TTreeNode();
  // A property shown changed: the tree is drawn again, or once the nodes'
  // update ends.
  void Redraw();
  // A deferred node asks its tree for its caption and pictures.
  void Complete() const {
    if (deferred_) Fill();
  }
  void Fill() const;

  TTreeNodes* owner_;
  TTreeNode* parent_;  // the list's hidden root at the top level
  std::vector<TTreeNode*> children_;
  int index_ = 0;  // in parent_->children_, kept by Renumber
  AnsiString text_;
  void* data_ = nullptr;
  int image_index_ = -1;
  int selected_index_ = -1;
  int state_index_ = -1;
  bool expanded_ = false;
  bool has_children_ = false;
  mutable bool deferred_ = false;
  // Its place among the shown rows, valid while shown_list_ is the
  // number of the tree's current list of them.
  mutable int shown_row_ = -1;
  mutable unsigned shown_list_ = 0;
};

// The nodes of a tree view. Add and Insert put new nodes next to a sibling
// (null: at the top level), AddChild under a parent (null: at the top
// level). Between BeginUpdate and EndUpdate the tree does not draw.
class TTreeNodes {
 public:
  explicit TTreeNodes(TTreeView* owner);
  ~TTreeNodes();
  TTreeNodes(const TTreeNodes&) = delete;
  TTreeNodes& operator=(const TTreeNodes&) = delete;

  // Every node of the tree.
  int Count() const { return count_; }
  // The node at an absolute index (top to bottom, as if all were expanded).
  TTreeNode* Item(int index) const;
  TTreeNode* operator[](int index) const { return Item(index); }
  TTreeNode* GetFirstNode() const { return root_->getFirstChild(); }

  TTreeNode* Add(TTreeNode* sibling, const AnsiString& text) { return AddObject(sibling, text, nullptr); }
  TTreeNode* AddObject(TTreeNode* sibling, const AnsiString& text, void* data);
  TTreeNode* AddFirst(TTreeNode* sibling, const AnsiString& text) {
    return AddObjectFirst(sibling, text, nullptr);
  }
  TTreeNode* AddObjectFirst(TTreeNode* sibling, const AnsiString& text, void* data);
  TTreeNode* AddChild(TTreeNode* parent, const AnsiString& text) {
    return AddChildObject(parent, text, nullptr);
  }
  TTreeNode* AddChildObject(TTreeNode* parent, const AnsiString& text, void* data);
  TTreeNode* AddChildFirst(TTreeNode* parent, const AnsiString& text) {
    return AddChildObjectFirst(parent, text, nullptr);
  }
  TTreeNode* AddChildObjectFirst(TTreeNode* parent, const AnsiString& text, void* data);
  // Before sibling (null: at the end of the top level).
  TTreeNode* Insert(TTreeNode* sibling, const AnsiString& text) {
    return InsertObject(sibling, text, nullptr);
  }
  TTreeNode* InsertObject(TTreeNode* sibling, const AnsiString& text, void* data);
  void Delete(TTreeNode* node);
  void Clear();
  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return update_count_ > 0; }

  TTreeView* Owner() const { return owner_; }

 private:
  friend class TTreeNode;
  friend class TTreeView;
  TTreeNode* Make(TTreeNode* parent, int index, const AnsiString& text, void* data);
  // Puts the children of parent from index on back in step with their
  // places, after an insertion or a removal.
  static void Renumber(TTreeNode* parent, int from);
  // The tree changed shape: the order is computed again when next needed.
  void Changed();
  TTreeNode* Home(TTreeNode* node) const { return node ? node : root_; }

  TTreeView* owner_;
  TTreeNode* root_;
  int count_ = 0;
  int update_count_ = 0;
  // Deferred nodes being given their data: what they get is what is drawn
  // (they are being read or drawn now), so the tree is not drawn again.
  int filling_ = 0;
  mutable std::vector<TTreeNode*> order_;
  mutable bool order_valid_ = false;
  // The nodes that show, top to bottom, laid out again only after the tree
  // changed shape: keys and paints of a long tree take their rows from it
  // instead of walking every node.
  mutable std::vector<TTreeNode*> shown_;
  mutable bool shown_valid_ = false;
  mutable unsigned shown_lists_ = 0;
};

using TTVChangedEvent = std::function<void(TObject* sender, TTreeNode* node)>;
using TTVChangingEvent = std::function<void(TObject* sender, TTreeNode* node, bool& allowChange)>;
using TTVExpandingEvent = std::function<void(TObject* sender, TTreeNode* node, bool& allowExpansion)>;
using TTVExpandedEvent = std::function<void(TObject* sender, TTreeNode* node)>;
using TTVEditingEvent = std::function<void(TObject* sender, TTreeNode* node, bool& allowEdit)>;
using TTVEditedEvent = std::function<void(TObject* sender, TTreeNode* node, AnsiString& text)>;

// A tree of nodes with pictures, state pictures, lines and expand buttons,
// in a sunken frame with a vertical scroll bar when the rows do not fit.
// A press selects the node of its row (on the button it expands or
// collapses), a double click expands or collapses and raises OnDblClick;
// with HotTrack the node under the pointer is underlined. The arrow keys,
// Home, End, Page Up/Down, + - * and the first letter of a node move the
// selection and expand; F2 edits the selected caption unless ReadOnly
// (Enter keeps the text, Escape drops it). During a drag the node under the
// pointer is the DropTarget.
class TTreeView : public TCustomControl {
 public:
  explicit TTreeView(TComponent* owner);
  ~TTreeView() override;

  TTreeNodes* Items() const { return items_.get(); }
  TTreeNode* Selected() const { return selected_; }
  // Selects node (null: none): asks CanChange, then raises Change.
  void SetSelected(TTreeNode* node);
  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* images);
  TCustomImageList* StateImages() const { return state_images_; }
  void SetStateImages(TCustomImageList* images);
  // Pixels from a level to the next.
  int Indent() const { return indent_; }
  void SetIndent(int i);
  bool HotTrack() const { return hot_track_; }
  void SetHotTrack(bool h) { hot_track_ = h; }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool r) { read_only_ = r; }
  bool ShowLines() const { return show_lines_; }
  void SetShowLines(bool s);
  bool ShowButtons() const { return show_buttons_; }
  void SetShowButtons(bool s);
  bool ShowRoot() const { return show_root_; }
  void SetShowRoot(bool s);
  // A right click selects the node of its row too.
  bool RightClickSelect() const { return right_click_select_; }
  void SetRightClickSelect(bool r) { right_click_select_ = r; }
  // The node under the pointer during a drag (highlighted), and during the
  // drop the node it is dropped on.
  TTreeNode* DropTarget() const { return drop_target_ ? drop_target_ : last_drop_target_; }
  void SetDropTarget(TTreeNode* node);
  // The first node that shows at the top.
  TTreeNode* TopItem() const;
  // How many times the list of shown rows was laid out: keys and paints
  // reuse it until the tree changes shape (nodes added, deleted, moved,
  // expanded or collapsed).
  unsigned RowListings() const;
  void SetTopItem(TTreeNode* node);
  // The node of the row at (x, y) of the client area, or null.
  TTreeNode* GetNodeAt(int x, int y) const;
  void FullExpand();
  void FullCollapse();
  // Whether the caption of a node is being edited.
  bool IsEditing() const { return editing_ != nullptr; }
  // The height of a row.
  int RowHeight() const;

  TTVChangingEvent OnChanging;
  TTVChangedEvent OnChange;
  TTVExpandingEvent OnExpanding;
  TTVExpandedEvent OnExpanded;
  TTVExpandingEvent OnCollapsing;
  TTVExpandedEvent OnCollapsed;
  TTVEditingEvent OnEditing;
  TTVEditedEvent OnEdited;
  TTVExpandedEvent OnDeletion;

 protected:
  // The selection is about to move to node: raises OnChanging.
  virtual bool CanChange(TTreeNode* node);
  // The selection moved to node: raises OnChange.
  virtual void Change(TTreeNode* node);
  virtual bool CanExpand(TTreeNode* node);
  virtual bool CanCollapse(TTreeNode* node);
  // The user finished editing node's caption with text: raises OnEdited,
  // then the node shows what text holds.
  virtual void Edited(TTreeNode* node, AnsiString& text);
  // A node is about to go: raises OnDeletion.
  virtual void Delete(TTreeNode* node);
  // A deferred node's caption and pictures are wanted (it is read or drawn):
  // set them with its setters. The nodes are not to be added, moved or
  // deleted here. A tree that defers no node needs nothing.
  virtual void FillNode(TTreeNode* node);

  void Paint() override;
  void Resize() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseLeave() override;
  void DblClick() override;
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) override;
  void DoExit() override;
  void DragOver(TObject* source, int x, int y, TDragState state, bool& accept) override;
  void DoEndDrag(TObject* target, int x, int y) override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TTreeNode;
  friend class TTreeNodes;
  // The nodes that show, top to bottom (kept until the tree changes shape).
  const std::vector<TTreeNode*>& VisibleNodes() const;
  // A node's place among them; -1 when it does not show.
  int ShownRow(const TTreeNode* node) const;
  // The area inside the frame and left of the scroll bar.
  TRect ContentRect() const;
  int NodeLeft(const TTreeNode* node) const;
  // A node changed: drawn again, or, when its shape changed, laid out.
  void NodesChanged();
  void NodeGoing(TTreeNode* node);
  void UpdateScrollBar();
  void ScrollToRow(int row);
  void EnsureVisible(TTreeNode* node);
  void ToggleExpanded(TTreeNode* node);
  void Edit(TTreeNode* node);
  void EndEdit(bool keep);
  void DrawNode(TCanvas* c, TTreeNode* node, int y, int rowHeight);

  std::unique_ptr<TTreeNodes> items_;
  TTreeNode* selected_ = nullptr;
  TTreeNode* drop_target_ = nullptr;
  TTreeNode* last_drop_target_ = nullptr;
  TTreeNode* hot_ = nullptr;
  TTreeNode* editing_ = nullptr;
  AnsiString edit_text_;
  TCustomImageList* images_ = nullptr;
  TCustomImageList* state_images_ = nullptr;
  TScrollBar* scroll_ = nullptr;
  int top_row_ = 0;
  int indent_ = 19;
  bool hot_track_ = false;
  bool read_only_ = false;
  bool show_lines_ = true;
  bool show_buttons_ = true;
  bool show_root_ = true;
  bool right_click_select_ = false;
};

}  // namespace vcl
