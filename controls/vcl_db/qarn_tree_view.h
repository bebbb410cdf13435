// TQarnTreeView: the records of a platform dataset as a two-level tree that
// the user can edit. The master dataset gives the top-level nodes (one per
// record; with HideLinked, records that hang under another are left out);
// the slave dataset, typically the records linked to the master's current
// one, gives a node's children the first time it is opened (a node shows it
// has children by what the master held when it was loaded). Where the
// master reads a database table that holds the key and link fields, the
// children are the master's own records that the database finds under the
// node (through the link column's index), in the master's order, and the
// slave's query is not run. A record's
// LinkField holds the key of the record it hangs under (0 or null: the top
// level); OrderField its 1-based place among its siblings.
//
// The pop-up menu creates top-level items and sub-items, renames, promotes
// to the top level, moves up and down and deletes; dragging a node onto
// another hangs its record under the other's. Every change is written
// straight into the master dataset; the slave is only read. Every command
// swallows the database layer's errors and leaves the tree as it was at
// that point.
//
// The tree owns its pop-up menu, not its data sources. GUI thread only.
#pragma once

#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/db/db.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/menus.h"

class TQarnTreeView : public vcl::TTreeView {
 public:
  // Tags of the pop-up menu's items: the command each runs.
  enum Command {
    kSeparator = -1,
    kCreateItem = 0,
    kCreateSubItem,
    kChangeItem,
    kPromoteItem,
    kMoveUp,
    kMoveDown,
    kDeleteItem
  };

  explicit TQarnTreeView(vcl::TComponent* owner);

  const vcl::AnsiString& ListField() const { return list_field_; }
  void SetListField(const vcl::AnsiString& v) { list_field_ = v; }
  const vcl::AnsiString& KeyField() const { return key_field_; }
  void SetKeyField(const vcl::AnsiString& v) { key_field_ = v; }
  const vcl::AnsiString& LinkField() const { return link_field_; }
  void SetLinkField(const vcl::AnsiString& v) { link_field_ = v; }
  const vcl::AnsiString& OrderField() const { return order_field_; }
  void SetOrderField(const vcl::AnsiString& v) { order_field_ = v; }
  const vcl::AnsiString& IconField() const { return icon_field_; }
  void SetIconField(const vcl::AnsiString& v) { icon_field_ = v; }
  const vcl::AnsiString& KeyFieldSlave() const { return key_field_slave_; }
  void SetKeyFieldSlave(const vcl::AnsiString& v) { key_field_slave_ = v; }
  vcl::TDataSource* DataSourceMaster() const { return master_; }
  void SetDataSourceMaster(vcl::TDataSource* source) { master_ = source; }
  vcl::TDataSource* DataSourceSlave() const { return slave_; }
  void SetDataSourceSlave(vcl::TDataSource* source) { slave_ = source; }
  bool AllowInternalEditing() const { return allow_internal_editing_; }
  void SetAllowInternalEditing(bool v) { allow_internal_editing_ = v; }
  bool HideLinked() const { return hide_linked_; }
  void SetHideLinked(bool v) { hide_linked_ = v; }
  // Captions of the pop-up menu's commands.
  const vcl::AnsiString& CaptionForCreateItem() const { return captions_[kCreateItem]; }
  void SetCaptionForCreateItem(const vcl::AnsiString& v) { captions_[kCreateItem] = v; }
  const vcl::AnsiString& CaptionForCreateSubItem() const { return captions_[kCreateSubItem]; }
  void SetCaptionForCreateSubItem(const vcl::AnsiString& v) { captions_[kCreateSubItem] = v; }
  const vcl::AnsiString& CaptionForChangeItem() const { return captions_[kChangeItem]; }
  void SetCaptionForChangeItem(const vcl::AnsiString& v) { captions_[kChangeItem] = v; }
  const vcl::AnsiString& CaptionForPromoteItem() const { return captions_[kPromoteItem]; }
  void SetCaptionForPromoteItem(const vcl::AnsiString& v) { captions_[kPromoteItem] = v; }
  const vcl::AnsiString& CaptionForMoveUp() const { return captions_[kMoveUp]; }
  void SetCaptionForMoveUp(const vcl::AnsiString& v) { captions_[kMoveUp] = v; }
  const vcl::AnsiString& CaptionForMoveDown() const { return captions_[kMoveDown]; }
  void SetCaptionForMoveDown(const vcl::AnsiString& v) { captions_[kMoveDown] = v; }
  const vcl::AnsiString& CaptionForDeleteItem() const { return captions_[kDeleteItem]; }
  void SetCaptionForDeleteItem(const vcl::AnsiString& v) { captions_[kDeleteItem] = v; }
  const vcl::AnsiString& AskItemName() const { return ask_item_name_; }
  void SetAskItemName(const vcl::AnsiString& v) { ask_item_name_ = v; }
  const vcl::AnsiString& AskDeleteItem() const { return ask_delete_item_; }
  void SetAskDeleteItem(const vcl::AnsiString& v) { ask_delete_item_ = v; }
  // Asked in place of AskDeleteItem when the item has sub-items, which go
  // with it: "%d" stands for how many. When empty, AskDeleteItem is asked
  // with that number after it.
  const vcl::AnsiString& AskDeleteSubItems() const { return ask_delete_sub_items_; }
  void SetAskDeleteSubItems(const vcl::AnsiString& v) { ask_delete_sub_items_ = v; }
  // Asked before a drop is carried out; no question when empty.
  const vcl::AnsiString& AskForMoveItem() const { return ask_for_move_item_; }
  void SetAskForMoveItem(const vcl::AnsiString& v) { ask_for_move_item_ = v; }
  const vcl::AnsiString& CaptionRoot() const { return caption_root_; }
  void SetCaptionRoot(const vcl::AnsiString& v) { caption_root_ = v; }
  // The selected node's key; 0 when nothing is selected.
  int SelectedKey() const;
  // A node's key.
  static int NodeKey(const vcl::TTreeNode* node);

  vcl::TDataSet* GetMasterDataSet() const;
  vcl::TDataSet* GetSlaveDataSet() const;

  // Rebuilds the tree from the master dataset, keeping the selection on
  // the same key; builds the pop-up menu the first time.
  void Reload();
  // Adds a child of node (top level for null) per record of dataSet; the
  // last added node whose key is selectKey, or null.
  vcl::TTreeNode* LoadChildren(vcl::TTreeNode* node, vcl::TDataSet* dataSet, int selectKey,
                               const vcl::AnsiString& keyFieldName);
  // Makes the master record with that key current; false when none has it.
  bool ItemSelect(int key);
  // False when the record could not be made (the database refused it): the
  // person has been told why. Under a node not opened yet no node is made:
  // the record shows among the others when the node is first opened.
  bool NewItem(const vcl::AnsiString& name, int icon, bool topLevel);
  // Asks for names until an empty one or Cancel, adding an item for each;
  // a refused one ends the asking.
  void NewItems(bool topLevel);
  // The master record current now was written from elsewhere (a box or a
  // grid bound to it): the nodes of its key (found by key, not by a walk
  // through the tree) show its name, and show where its link now hangs it:
  // under the nodes of its new parent whose children have been read, at the
  // top level when it hangs under nothing, and nowhere else.
  void RecordChanged();
  // The name prompt, titled by the command that asks (new item, new
  // sub-item, rename): true with the name typed; icon is always 0.
  bool ChiediDati(vcl::AnsiString& name, int& icon);
  void ItemChange();
  void ItemPromote();
  // -1 up, 1 down, among the siblings; writes the new order of them all.
  void ItemMove(int direction);
  // Deletes the selected item with every record that hangs under it, at
  // any depth, in one change: all of them or, when the database refuses
  // one, none (and the person is told why). The question says how many
  // sub-items go.
  void ItemDelete();
  vcl::TMenuItem* AddMenuItem(const vcl::AnsiString& caption, int tag);
  void PopupMenuItemsClick(vcl::TObject* sender);
  void RecurseExpand(vcl::TTreeNode* node);
  void RecurseExpand();

 protected:
  void Change(vcl::TTreeNode* node) override;
  // Reads the node's children the first time it is opened.
  bool CanExpand(vcl::TTreeNode* node) override;
  void Delete(vcl::TTreeNode* node) override;
  // A child made by an opening gets its record's name and picture when it
  // is first shown or read.
  void FillNode(vcl::TTreeNode* node) override;
  void DoStartDrag(vcl::TDragObject*& dragObject) override;
  void DragOver(vcl::TObject* source, int x, int y, vcl::TDragState state, bool& accept) override;
  void DragDrop(vcl::TObject* source, int x, int y) override;
  void Edited(vcl::TTreeNode* node, vcl::AnsiString& text) override;

 private:
  bool FieldsNamed() const {
    return !list_field_.IsEmpty() && !key_field_.IsEmpty() && !link_field_.IsEmpty();
  }
  // Makes the master record of the selected node current again, after a
  // command that walked the master's rows: whatever is bound to the master
  // (a box, a grid) shows and edits the record the tree shows selected.
  void FollowSelection();
  // Whether the record keyed ancestor, or one it hangs under, is keyed key
  // (following LinkField through the master dataset).
  bool HangsUnder(int record, int ancestor);
  // The master rows (0-based) of the record keyed key and of every record
  // that hangs under it, found through LinkField by the master (its
  // database's index); the record's own first.
  std::vector<int> SubtreeRows(int key, int row);
  // The master row (0-based) of the record keyed key, -1 when none has it;
  // the cursor does not move.
  int RowOfKey(int key);
  // The master rows of the records with these keys, in the order of the
  // keys, leaving out keys no row has: one sweep of the key index, and at
  // most one walk through the master.
  std::vector<int> RowsOfKeys(std::vector<long long> keys);
  // Puts keys in order, leaving out those no record of the tree's has (0,
  // or past an int).
  static void TreeKeys(std::vector<long long>& keys);
  // Where the index last saw each of these keys (from TreeKeys), -1 for a
  // key it lacks: one sweep of the index, each search galloping on from
  // where the last one ended. The master is not read, so a row is where the
  // record was, to be checked before it is trusted.
  std::vector<int> NotedRows(const std::vector<long long>& keys) const;
  // Reads node's children through the slave, once: the master's record
  // goes back to the selected node's afterwards.
  void OpenNode(vcl::TTreeNode* node);
  // Adds node's children from the master's own rows, the records under key
  // found through its database (the link column's index) and shown in the
  // master's order: false when the master cannot ask a database, and the
  // slave reads them instead. While the index of rows is in step with the
  // master, no child's record is read here: each reads its own when it
  // first shows (FillNode).
  bool LoadChildrenFromMaster(vcl::TTreeNode* node, int key);
  // The node of the record keyed key among parent's children (the top
  // level for null), or null.
  vcl::TTreeNode* NodeOf(int key, const vcl::TTreeNode* parent) const;
  // Moves, makes or deletes the nodes of the record keyed key so that they
  // show where link hangs it (see RecordChanged).
  void PlaceRecord(int key, int link);
  // A node made here for the record keyed key: found by key from now on.
  vcl::TTreeNode* Noted(vcl::TTreeNode* node, int key);
  // A node made for the record keyed key under parent (at the top level
  // when null), named and pictured, and noted.
  vcl::TTreeNode* AddNode(vcl::TTreeNode* parent, const vcl::AnsiString& name, int key, int image);

  vcl::AnsiString list_field_, key_field_, link_field_, order_field_, icon_field_, key_field_slave_;
  // (key, row) of each master record, by key, as a walk through the master
  // last found them: selecting goes to the row instead of walking there.
  // A row is always checked before it is trusted.
  std::vector<std::pair<int, int>> rows_by_key_;
  // How many times the master has been walked to note rows_by_key_ anew.
  int walks_ = 0;
  // The master and its count of row placings when rows_by_key_ last held
  // every row where it is (noted by a walk, and kept by the tree's own adds
  // and deletes since): while both are the same, each row noted is where
  // its record is, and children need not be read to be put in order.
  const vcl::TDataSet* noted_of_ = nullptr;
  long long noted_placings_ = -1;
  bool IndexInStep() const;
  void IndexNowInStep();
  // A record made here: where it is, so that selecting it walks nothing.
  void NoteRow(int key, int row);
  // The nodes of each key (a record may show at the top and under its
  // parent), so that a changed record's node is found without a walk.
  std::unordered_multimap<int, vcl::TTreeNode*> nodes_by_key_;
  // Nodes whose children have been read.
  std::unordered_set<const vcl::TTreeNode*> opened_;
  // Keys that records hang under, as the master held them at the last load,
  // with the ones made here since: a node shows it can be opened.
  std::unordered_set<int> parents_;
  vcl::TDataSource* master_ = nullptr;
  vcl::TDataSource* slave_ = nullptr;
  bool allow_internal_editing_ = false;
  bool hide_linked_ = false;
  vcl::AnsiString captions_[kDeleteItem + 1];
  vcl::AnsiString ask_item_name_, ask_delete_item_, ask_delete_sub_items_, ask_for_move_item_, caption_root_;
  vcl::TPopupMenu* popup_ = nullptr;
  // The command whose name prompt ChiediDati shows: its caption titles it.
  Command asking_ = kCreateItem;
};
