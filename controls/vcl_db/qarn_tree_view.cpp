// The tree over a dataset: loading two levels, the pop-up commands, moving, promoting, deleting, dropping.
#include "controls/vcl_db/qarn_tree_view.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

#include "framework/utilitiescomuni.h"
#include "controls/vcl_db/utilitiesdb.h"
#include "platform/vcl/dialogs.h"
#include "platform/win/sound.h"

using namespace vcl;

namespace {

// Disables a dataset's controls for a scope (a null dataset is allowed).
class ControlsOff {
 public:
  explicit ControlsOff(TDataSet* dataSet) : dataSet_(dataSet) {
    if (dataSet_) dataSet_->DisableControls();
  }
  ~ControlsOff() {
    if (dataSet_) dataSet_->EnableControls();
  }
  ControlsOff(const ControlsOff&) = delete;
  ControlsOff& operator=(const ControlsOff&) = delete;

 private:
  TDataSet* dataSet_;
};

void* KeyData(int key) { return reinterpret_cast<void*>(static_cast<intptr_t>(key)); }

bool IsOpen(TDataSet* dataSet) { return dataSet && dataSet->Active(); }

// A stored value as FieldAsInteger reads a field: 0 for null or for what is
// not a number.
int WholeNumber(const Variant& value) {
  try {
    return value.IsNull() ? 0 : static_cast<int>(value.AsInteger());
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

TQarnTreeView::TQarnTreeView(TComponent* owner) : TTreeView(owner) {}

int TQarnTreeView::NodeKey(const TTreeNode* node) {
  return node ? static_cast<int>(reinterpret_cast<intptr_t>(node->Data())) : 0;
}

int TQarnTreeView::SelectedKey() const { return NodeKey(Selected()); }

TDataSet* TQarnTreeView::GetMasterDataSet() const { return master_ ? master_->DataSet() : nullptr; }

TDataSet* TQarnTreeView::GetSlaveDataSet() const { return slave_ ? slave_->DataSet() : nullptr; }

void TQarnTreeView::Reload() {
  TDataSet* master = GetMasterDataSet();
  if (!master || !FieldsNamed() || !Visible()) return;
  try {
    if (!popup_) {
      popup_ = new TPopupMenu(this);
      popup_->SetAutoPopup(true);
      SetPopupMenu(popup_);
      if (allow_internal_editing_) {
        for (Command c : {kCreateItem, kCreateSubItem, kChangeItem, kPromoteItem})
          AddMenuItem(captions_[c], c);
        AddMenuItem("-", kSeparator);
      }
      if (!captions_[kMoveUp].IsEmpty()) AddMenuItem(captions_[kMoveUp], kMoveUp);
      if (!captions_[kMoveDown].IsEmpty()) AddMenuItem(captions_[kMoveDown], kMoveDown);
      if (allow_internal_editing_) {
        AddMenuItem("-", kSeparator);
        AddMenuItem(captions_[kDeleteItem], kDeleteItem);
      }
    }
    if (master->Active()) {
      ControlsOff off(master);
      int key = SelectedKey();
      Items()->Clear();
      if (TTreeNode* node = LoadChildren(nullptr, master, key, key_field_)) {
        SetSelected(node);
        node->Expand(/*recurse=*/false);
      }
    }
  } catch (const std::exception&) {
    // The tree shows what was loaded.
  }
}

TTreeNode* TQarnTreeView::LoadChildren(TTreeNode* node, TDataSet* dataSet, int selectKey,
                                       const AnsiString& keyFieldName) {
  TTreeNode* found = nullptr;
  Items()->BeginUpdate();
  ControlsOff off(dataSet);
  try {
    RefreshDataSet(dataSet);
    if (dataSet && dataSet->Active() && FieldsNamed()) {
      dataSet->First();
      if (!dataSet->Eof()) {
        // Each field is looked up once, not by name for every record; a
        // list field the dataset lacks fails the load, as it did.
        TField* list = dataSet->FieldByName(list_field_);
        TField* link = hide_linked_ && !node ? dataSet->FindField(link_field_) : nullptr;
        TField* key = keyFieldName.IsEmpty() ? nullptr : dataSet->FindField(keyFieldName);
        TField* icon = icon_field_.IsEmpty() ? nullptr : dataSet->FindField(icon_field_);
        // The top level is read by walking the whole master: where each of
        // its records is gets noted on the way, so that selecting any of
        // them later goes to its row instead of walking the master again.
        TField* masterKey = !node && dataSet == GetMasterDataSet() ? dataSet->FindField(key_field_) : nullptr;
        // The same walk notes which keys have records under them, so that
        // a node shows it can be opened without reading its children.
        TField* masterLink = masterKey ? dataSet->FindField(link_field_) : nullptr;
        if (masterKey) {
          rows_by_key_.clear();
          rows_by_key_.reserve(static_cast<size_t>(std::max(dataSet->RecordCount(), 0)) + 1024);
          parents_.clear();
        }
        std::vector<TTreeNode*> made;
        int lastParent = 0;
        for (int row = 0; !dataSet->Eof(); dataSet->Next(), ++row) {
          if (masterKey) rows_by_key_.emplace_back(FieldAsInteger(masterKey), row);
          const int parent = masterLink ? FieldAsInteger(masterLink) : 0;
          if (parent != 0 && parent != lastParent) {
            parents_.insert(parent);
            lastParent = parent;
          }
          if (link && parent != 0) continue;
          const int k = FieldAsInteger(key);
          const int image = FieldAsInteger(icon);
          TTreeNode* child = AddNode(node, list->AsString().Trim(), k, image);
          made.push_back(child);
          if (k == selectKey) found = child;
        }
        if (masterKey) {
          std::sort(rows_by_key_.begin(), rows_by_key_.end());
          IndexNowInStep();
        }
        for (TTreeNode* child : made)
          if (parents_.count(NodeKey(child))) child->SetHasChildren(true);
      }
    }
  } catch (...) {
    rows_by_key_.clear();  // perhaps noted in part, and not in order
    noted_of_ = nullptr;
    Items()->EndUpdate();
    throw;
  }
  Items()->EndUpdate();
  return found;
}

namespace {

// How far from where the index last saw it a record is still looked for
// before the master is walked again: a few records added or deleted since.
constexpr int kNearRows = 8;
// How many records from the top are walked before the master is noted whole.
constexpr int kWalkRows = 1024;

}  // namespace

int TQarnTreeView::RowOfKey(int key) {
  TDataSet* master = GetMasterDataSet();
  if (!IsOpen(master) || !FieldsNamed()) return -1;
  TField* field = master->FindField(key_field_);
  if (!field) return -1;
  const int rows = master->RecordCount();
  // The stored value, read in place: the cursor stays where it is.
  auto at = [&](int row) {
    if (row < 0 || row >= rows) return false;
    const Variant& value = master->StoredValue(row, field);
    try {
      return !value.IsNull() && value.AsInteger() == key;
    } catch (const std::exception&) {
      return false;
    }
  };
  auto entry = std::lower_bound(rows_by_key_.begin(), rows_by_key_.end(), std::make_pair(key, 0));
  if (entry != rows_by_key_.end() && entry->first == key) {
    // Rows move when records before them are added or deleted: the record
    // is looked for where it was and a few rows either side.
    const int was = entry->second;
    for (int d = 0; d <= kNearRows; ++d)
      for (int row : {was - d, was + d})
        if (at(row)) {
          entry->second = row;
          return row;
        }
  }
  // Not noted, or moved further: near the top a walk is cheaper than
  // noting every row (the top-level records come first in a tree's order).
  const int near = std::min(rows, kWalkRows);
  for (int row = 0; row < near; ++row)
    if (at(row)) return row;
  if (near == rows) return -1;  // every record was read
  // One walk through the master notes where each record is (the first row
  // of a key, as a walk from the top finds it).
  ++walks_;
  rows_by_key_.clear();
  // Room for the records made here before the next walk (NoteRow): growing
  // the index would copy it whole.
  rows_by_key_.reserve(static_cast<size_t>(rows) + 1024);
  for (int row = 0; row < rows; ++row)
    rows_by_key_.emplace_back(WholeNumber(master->StoredValue(row, field)), row);
  std::sort(rows_by_key_.begin(), rows_by_key_.end());
  IndexNowInStep();
  entry = std::lower_bound(rows_by_key_.begin(), rows_by_key_.end(), std::make_pair(key, 0));
  return entry != rows_by_key_.end() && entry->first == key && at(entry->second) ? entry->second : -1;
}

bool TQarnTreeView::ItemSelect(int key) {
  TDataSet* master = GetMasterDataSet();
  const int row = RowOfKey(key);
  if (row < 0) return false;
  ControlsOff off(master);
  master->SetRecNo(row + 1);
  // Going there wrote a pending edit, which may have changed the key.
  return FieldAsInteger(master->FindField(key_field_)) == key;
}

bool TQarnTreeView::IndexInStep() const {
  const TDataSet* master = GetMasterDataSet();
  return master && master == noted_of_ && master->RowPlacings() == noted_placings_;
}

void TQarnTreeView::IndexNowInStep() {
  noted_of_ = GetMasterDataSet();
  noted_placings_ = noted_of_ ? noted_of_->RowPlacings() : -1;
}

void TQarnTreeView::NoteRow(int key, int row) {
  const auto entry = std::make_pair(key, row);
  rows_by_key_.insert(std::lower_bound(rows_by_key_.begin(), rows_by_key_.end(), entry), entry);
}

void TQarnTreeView::Change(TTreeNode* node) {
  try {
    int key = SelectedKey();
    if (key != 0) {
      ItemSelect(key);
    } else if (Selected() && Selected()->Parent()) {
      ItemSelect(NodeKey(Selected()->Parent()));
    }
  } catch (const std::exception&) {
    // The selection moves all the same.
  }
  TTreeView::Change(node);
}

bool TQarnTreeView::CanExpand(TTreeNode* node) {
  if (!TTreeView::CanExpand(node)) return false;
  OpenNode(node);
  if (node->Count() == 0) node->SetHasChildren(false);
  return node->Count() > 0;
}

void TQarnTreeView::OpenNode(TTreeNode* node) {
  TDataSet* slave = GetSlaveDataSet();
  const int key = NodeKey(node);
  if (!node || key == 0 || !slave || !opened_.insert(node).second) return;
  try {
    // The slave reads the records under the master's current one, unless
    // the master can find them itself.
    if (node->Count() == 0 && !LoadChildrenFromMaster(node, key) && ItemSelect(key))
      LoadChildren(node, slave, key, key_field_slave_);
  } catch (const std::exception&) {
    // The node shows what was read.
  }
  FollowSelection();
}

bool TQarnTreeView::LoadChildrenFromMaster(TTreeNode* node, int key) {
  TDataSet* master = GetMasterDataSet();
  if (!IsOpen(master) || !FieldsNamed()) return false;
  TField* keyField = master->FindField(key_field_);
  TField* linkField = master->FindField(link_field_);
  TField* list = master->FindField(list_field_);
  std::vector<long long> keys;
  if (!keyField || !linkField || !list || !master->ChildKeys(keyField, linkField, key, keys)) return false;
  TreeKeys(keys);
  TField* icon = icon_field_.IsEmpty() ? nullptr : master->FindField(icon_field_);
  // The children in the master's order, as the top level shows: where the
  // index last saw each of them, when it saw them all.
  const std::vector<int> noted = NotedRows(keys);
  std::vector<std::pair<int, int>> rows;  // (row, key)
  rows.reserve(keys.size());
  for (size_t i = 0; i < keys.size() && noted[i] >= 0; ++i)
    rows.emplace_back(noted[i], static_cast<int>(keys[i]));
  bool noteHolds = rows.size() == keys.size();
  std::sort(rows.begin(), rows.end());
  Items()->BeginUpdate();
  try {
    // While the index is in step with the master, each noted row is where
    // its record is: the children take the master's order from their rows
    // alone, and each reads its record when it first shows (FillNode). An
    // item of ten thousand children reads the records of the few on
    // screen; reading them all cost as much as the rest of the opening,
    // for records lying apart among a million.
    if (noteHolds && IndexInStep()) {
      for (const auto& [row, k] : rows) {
        // It reads the record as it is when it first shows.
        TTreeNode* child = Noted(Items()->AddChildObject(node, AnsiString(), KeyData(k)), k);
        child->Defer();
        if (parents_.count(k)) child->SetHasChildren(true);
      }
      Items()->EndUpdate();
      return true;
    }
    TReadIndexGuard guard(*master);
    auto add = [&](int row, int k) {
      // A record written since the database was asked shows where it hangs now.
      if (WholeNumber(master->StoredValue(row, linkField)) != key) return;
      const int image = icon ? WholeNumber(master->StoredValue(row, icon)) : 0;
      master->SetReadIndex(row);  // the text as the field gives it
      TTreeNode* child = AddNode(node, list->AsString().Trim(), k, image);
      if (parents_.count(k)) child->SetHasChildren(true);
    };
    // Each child's record is read once, checked and shown in the same pass:
    // among a million records each lies apart from the others in memory, and
    // a pass over them costs as much as the rest of the opening together.
    if (noteHolds)
      for (const auto& [row, k] : rows) {
        if (WholeNumber(master->StoredValue(row, keyField)) != k) {
          noteHolds = false;
          break;
        }
        add(row, k);
      }
    // Records moved or made since the master was last walked, or left out of
    // its select: their rows are looked for first, and the nodes go that
    // were made in the order the index gave.
    if (!noteHolds) {
      node->DeleteChildren();
      std::vector<int> found = RowsOfKeys(std::move(keys));
      std::sort(found.begin(), found.end());
      for (int row : found) add(row, WholeNumber(master->StoredValue(row, keyField)));
    }
  } catch (...) {
    Items()->EndUpdate();
    throw;
  }
  Items()->EndUpdate();
  return true;
}

void TQarnTreeView::Delete(TTreeNode* node) {
  opened_.erase(node);
  for (auto [at, end] = nodes_by_key_.equal_range(NodeKey(node)); at != end; ++at)
    if (at->second == node) {
      nodes_by_key_.erase(at);
      break;
    }
  TTreeView::Delete(node);
}

void TQarnTreeView::FillNode(TTreeNode* node) {
  TDataSet* master = GetMasterDataSet();
  if (!IsOpen(master)) {
    node->Defer();  // read once the master is open again
    return;
  }
  try {
    const int row = RowOfKey(NodeKey(node));
    TField* list = row >= 0 ? master->FindField(list_field_) : nullptr;
    if (!list) return;  // the record is gone: the node shows no name
    TField* icon = icon_field_.IsEmpty() ? nullptr : master->FindField(icon_field_);
    const int image = icon ? WholeNumber(master->StoredValue(row, icon)) : 0;
    TReadIndexGuard guard(*master);
    master->SetReadIndex(row);  // the text as the field gives it
    node->SetText(list->AsString().Trim());
    node->SetImageIndex(image);
    node->SetSelectedIndex(image);
  } catch (const std::exception&) {
    // The node shows what it was given.
  }
}

TTreeNode* TQarnTreeView::Noted(TTreeNode* node, int key) {
  nodes_by_key_.emplace(key, node);
  return node;
}

TTreeNode* TQarnTreeView::AddNode(TTreeNode* parent, const AnsiString& name, int key, int image) {
  TTreeNode* node = Noted(parent ? Items()->AddChildObject(parent, name, KeyData(key))
                                 : Items()->AddObject(nullptr, name, KeyData(key)),
                          key);
  node->SetImageIndex(image);
  node->SetSelectedIndex(image);
  return node;
}

void TQarnTreeView::FollowSelection() {
  try {
    const int key = SelectedKey();
    if (key != 0)
      ItemSelect(key);
    else if (Selected() && Selected()->Parent())
      ItemSelect(NodeKey(Selected()->Parent()));
  } catch (const std::exception&) {
  }
}

void TQarnTreeView::RecordChanged() {
  TDataSet* master = GetMasterDataSet();
  if (!IsOpen(master) || !FieldsNamed()) return;
  try {
    const int key = FieldAsInteger(master, key_field_);
    const AnsiString name = FieldAsText(master, list_field_);
    for (auto [at, end] = nodes_by_key_.equal_range(key); at != end; ++at) at->second->SetText(name);
    if (key != 0 && master->FindField(link_field_)) PlaceRecord(key, FieldAsInteger(master, link_field_));
  } catch (const std::exception&) {
  }
}

TTreeNode* TQarnTreeView::NodeOf(int key, const TTreeNode* parent) const {
  for (auto [at, end] = nodes_by_key_.equal_range(key); at != end; ++at)
    if (at->second->Parent() == parent) return at->second;
  return nullptr;
}

void TQarnTreeView::PlaceRecord(int key, int link) {
  // Where the record shows now: under every node of its link's key whose
  // children have been read (one not read yet finds it when it is), and at
  // the top level when it hangs under nothing or every record shows there.
  std::vector<TTreeNode*> homes;
  bool top = (link == 0 || !hide_linked_) && !NodeOf(key, nullptr);
  if (link != 0) {
    parents_.insert(link);
    for (auto [at, end] = nodes_by_key_.equal_range(link); at != end; ++at) {
      TTreeNode* home = at->second;
      if (!opened_.count(home))
        home->SetHasChildren(true);
      else if (!NodeOf(key, home))
        homes.push_back(home);
    }
  }
  // The nodes shown where the record no longer hangs go where it hangs now
  // (keeping what is opened under them), or go.
  std::vector<TTreeNode*> misplaced;
  for (auto [at, end] = nodes_by_key_.equal_range(key); at != end; ++at) {
    TTreeNode* parent = at->second->Parent();
    if (parent ? NodeKey(parent) != link : hide_linked_ && link != 0) misplaced.push_back(at->second);
  }
  Items()->BeginUpdate();
  try {
    for (size_t i = 0; i < misplaced.size(); ++i) {
      TTreeNode* node = misplaced[i];
      TTreeNode* left = node->Parent();
      // A record hung under one of its own shows nowhere below itself.
      auto home = std::find_if(homes.begin(), homes.end(),
                               [node](TTreeNode* h) { return h != node && !h->HasAsParent(node); });
      if (home != homes.end()) {
        node->MoveTo(*home, naAddChild);
        homes.erase(home);
      } else if (top) {
        node->MoveTo(nullptr, naAdd);
        top = false;
      } else {
        // Whatever shows under it goes with it, homes too.
        auto under = [node](TTreeNode* n) { return n && n->HasAsParent(node); };
        homes.erase(std::remove_if(homes.begin(), homes.end(), under), homes.end());
        misplaced.erase(
            std::remove_if(misplaced.begin() + static_cast<std::ptrdiff_t>(i) + 1, misplaced.end(), under),
            misplaced.end());
        node->Delete();
      }
      if (left && left->Count() == 0) left->SetHasChildren(false);
    }
    // Where no node was there to move, one is made.
    TDataSet* master = GetMasterDataSet();
    const AnsiString name = FieldAsText(master, list_field_).Trim();
    const int image = icon_field_.IsEmpty() ? 0 : FieldAsInteger(master, icon_field_);
    if (top) homes.push_back(nullptr);
    for (TTreeNode* home : homes) {
      TTreeNode* node = AddNode(home, name, key, image);
      if (parents_.count(key)) node->SetHasChildren(true);
    }
  } catch (...) {
    Items()->EndUpdate();
    throw;
  }
  Items()->EndUpdate();
}

bool TQarnTreeView::NewItem(const AnsiString& name, int icon, bool topLevel) {
  TDataSet* master = GetMasterDataSet();
  TTreeNode* parent = topLevel ? nullptr : Selected();
  if (!master_ || (!topLevel && !parent) || !IsOpen(master)) return false;
  // A parent whose children have not been read yet keeps them unread: the
  // new record is read with them when it is first opened, and the add
  // builds no node for any of them. Its place is after as many siblings as
  // its database holds under the parent (their keys, through the link's
  // index). Where the master has no database to ask, the children are read
  // first (once), or they would never be, the new one standing in for them.
  int unreadSiblings = -1;
  if (parent && parent->Count() == 0 && !opened_.count(parent)) {
    TField* keyField = master->FindField(key_field_);
    TField* linkField = master->FindField(link_field_);
    std::vector<long long> keys;
    try {
      if (keyField && linkField && master->ChildKeys(keyField, linkField, NodeKey(parent), keys))
        unreadSiblings = static_cast<int>(keys.size());
    } catch (const std::exception&) {
      // The database could not be asked: the children are read instead.
    }
    if (unreadSiblings < 0) OpenNode(parent);
  }
  // The tree's own add keeps the index in step (the row is noted).
  const bool inStep = IndexInStep();
  ControlsOff off(master);
  try {
    master->Append();
    SetFieldAsText(master, list_field_, name);
    int link = topLevel ? 0 : NodeKey(parent);
    SetFieldAsInteger(master, link_field_, link);
    // The new node is shown last among its siblings; its record says so, or
    // a reload would put it wherever an empty order sorts.
    if (!order_field_.IsEmpty()) {
      int order = 1;
      if (parent)
        order += unreadSiblings >= 0 ? unreadSiblings : parent->Count();
      else
        for (TTreeNode* n = Items()->GetFirstNode(); n; n = n->getNextSibling()) ++order;
      SetFieldAsInteger(master, order_field_, order);
    }
    // A tree without pictures names no icon field.
    if (!icon_field_.IsEmpty()) SetFieldAsInteger(master, icon_field_, icon);
    master->Post();
    int key = FieldAsInteger(master, key_field_);
    NoteRow(key, master->RecNo() - 1);
    if (inStep) IndexNowInStep();
    if (!topLevel) parents_.insert(link);
    if (unreadSiblings >= 0) {
      parent->SetHasChildren(true);
      return true;
    }
    // Placed already where the program follows each written record
    // (RecordChanged after a post).
    TTreeNode* node = NodeOf(key, parent);
    if (node) {
      node->SetImageIndex(icon);
      node->SetSelectedIndex(icon);
    } else {
      node = AddNode(topLevel ? nullptr : parent, name, key, icon);
    }
  } catch (const std::exception& e) {
    // A record the database refused, or a field that is missing, is given
    // up rather than left half made in the dataset, and the person is told
    // why (a name that must be unique, say).
    if (master->State() == dsInsert) master->Cancel();
    if (inStep) IndexNowInStep();  // the rows are as they were
    MessageBox(AnsiString(e.what()), captions_[topLevel ? kCreateItem : kCreateSubItem], MB_OK | MB_ICONSTOP);
    return false;
  }
  return true;
}

bool TQarnTreeView::ChiediDati(AnsiString& name, int& icon) {
  icon = 0;
  try {
    return InputQuery(captions_[asking_], ask_item_name_, name);
  } catch (const std::exception&) {
    return false;
  }
}

void TQarnTreeView::NewItems(bool topLevel) {
  asking_ = topLevel ? kCreateItem : kCreateSubItem;
  try {
    TTreeNode* parent = topLevel ? nullptr : Selected();
    if (parent) parent->Expand(/*recurse=*/false);
    for (;;) {
      AnsiString name;
      int icon = 0;
      if (!ChiediDati(name, icon) || name.IsEmpty()) break;
      const bool made = NewItem(name, icon, topLevel);
      if (parent) SetSelected(parent);
      if (!made) break;
    }
    if (Selected()) Selected()->Expand(/*recurse=*/false);
  } catch (const std::exception&) {
    // The items made so far stay.
  }
  // The new records were appended to the master; the selection is still
  // the node the items were added to (or under).
  FollowSelection();
  asking_ = kCreateItem;
}

void TQarnTreeView::ItemChange() {
  try {
    TDataSet* master = GetMasterDataSet();
    TTreeNode* node = Selected();
    if (!node || !ItemSelect(SelectedKey()) || !IsOpen(master)) return;
    AnsiString name = node->Text();
    int icon = node->ImageIndex();
    asking_ = kChangeItem;
    const bool confirmed = ChiediDati(name, icon);
    asking_ = kCreateItem;
    if (!confirmed) return;
    node->SetText(name);
    node->SetImageIndex(icon);
    node->SetSelectedIndex(icon);
    master->Edit();
    SetFieldAsText(master, list_field_, name);
    if (!icon_field_.IsEmpty()) SetFieldAsInteger(master, icon_field_, icon);
    master->Post();
  } catch (const std::exception&) {
    // The record keeps its name.
  }
}

void TQarnTreeView::ItemPromote() {
  try {
    TDataSet* master = GetMasterDataSet();
    if (!ItemSelect(SelectedKey()) || link_field_.IsEmpty() || !IsOpen(master)) return;
    master->Edit();
    ClearField(master, link_field_);
    master->Post();
    Reload();
  } catch (const std::exception&) {
    // The record stays where it hangs.
  }
}

void TQarnTreeView::ItemMove(int direction) {
  TDataSet* master = GetMasterDataSet();
  if (!IsOpen(master)) return;
  SetCursor(crHourGlass);
  ControlsOff off(master);
  try {
    TTreeNode* node = Selected();
    TTreeNode* parent = node ? node->Parent() : nullptr;
    if (parent) {
      int target = node->Index() + direction + (direction > 0 ? 1 : 0);
      if (target >= parent->Count())
        node->MoveTo(parent, naAddChild);
      else if (target < 0)
        node->MoveTo(parent, naAddChildFirst);
      else
        node->MoveTo(parent->Item(target), naInsert);
      for (int k = 0; k < parent->Count(); ++k) {
        if (!ItemSelect(NodeKey(parent->Item(k)))) continue;
        master->Edit();
        int order = k + 1;
        SetFieldAsInteger(master, order_field_, order);
        master->Post();
      }
    }
  } catch (const std::exception&) {
    // The order written so far stays.
  }
  // Writing the order walked the siblings' records.
  FollowSelection();
  SetCursor(crDefault);
}

std::vector<int> TQarnTreeView::SubtreeRows(int key, int row) {
  std::vector<int> rows{row};
  TDataSet* master = GetMasterDataSet();
  TField* keyField = master->FindField(key_field_);
  TField* linkField = master->FindField(link_field_);
  if (!keyField || !linkField) return rows;
  // The keys come from the master (its database follows the link's index:
  // a leaf costs one look, not a pass over every record); their rows from
  // where the tree last saw them.
  for (int r : RowsOfKeys(master->LinkedKeys(keyField, linkField, key)))
    if (r != row) rows.push_back(r);
  return rows;
}

void TQarnTreeView::TreeKeys(std::vector<long long>& keys) {
  std::sort(keys.begin(), keys.end());
  keys.erase(std::remove_if(keys.begin(), keys.end(),
                            [](long long k) { return k == 0 || k < INT32_MIN || k > INT32_MAX; }),
             keys.end());
}

std::vector<int> TQarnTreeView::NotedRows(const std::vector<long long>& keys) const {
  std::vector<int> rows(keys.size(), -1);
  size_t from = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    const auto entry = std::make_pair(static_cast<int>(keys[i]), INT32_MIN);
    size_t bound = rows_by_key_.size();
    for (size_t step = 1; bound - from > step; step *= 2) {
      if (!(rows_by_key_[from + step] < entry)) {
        bound = from + step;
        break;
      }
      from += step;
    }
    from = static_cast<size_t>(std::lower_bound(rows_by_key_.begin() + static_cast<std::ptrdiff_t>(from),
                                                rows_by_key_.begin() + static_cast<std::ptrdiff_t>(bound),
                                                entry) -
                               rows_by_key_.begin());
    if (from < rows_by_key_.size() && rows_by_key_[from].first == entry.first)
      rows[i] = rows_by_key_[from].second;
  }
  return rows;
}

std::vector<int> TQarnTreeView::RowsOfKeys(std::vector<long long> keys) {
  std::vector<int> rows;
  TDataSet* master = GetMasterDataSet();
  TField* field = IsOpen(master) && FieldsNamed() ? master->FindField(key_field_) : nullptr;
  if (!field) return rows;
  TreeKeys(keys);
  const std::vector<int> noted = NotedRows(keys);
  const int walks = walks_;
  rows.reserve(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    const int wanted = static_cast<int>(keys[i]);
    if (noted[i] >= 0 && WholeNumber(master->StoredValue(noted[i], field)) == wanted) {
      rows.push_back(noted[i]);
      continue;
    }
    // A key the index, made anew in this lookup, lacks is in no row (the
    // database holds records the master's select left out).
    if (walks_ != walks &&
        !std::binary_search(rows_by_key_.begin(), rows_by_key_.end(), std::make_pair(wanted, 0),
                            [](const auto& a, const auto& b) { return a.first < b.first; }))
      continue;
    // Moved, made since, or not noted: looked for, which may note the
    // master anew.
    if (const int row = RowOfKey(wanted); row >= 0) rows.push_back(row);
  }
  return rows;
}

void TQarnTreeView::ItemDelete() {
  TDataSet* master = GetMasterDataSet();
  TTreeNode* node = Selected();
  try {
    if (!node || !ItemSelect(SelectedKey()) || !IsOpen(master)) return;
    const std::vector<int> rows = SubtreeRows(SelectedKey(), master->RecNo() - 1);
    AnsiString question = ask_delete_item_;
    if (rows.size() > 1) {
      // The number goes in by replacing "%d", never through printf: the
      // text is the program's, and a stray '%' in it must stay a '%'.
      const std::string under = std::to_string(rows.size() - 1);
      std::string text =
          ask_delete_sub_items_.IsEmpty() ? ask_delete_item_.str() + " (%d)" : ask_delete_sub_items_.str();
      if (size_t at = text.find("%d"); at != std::string::npos) text.replace(at, 2, under);
      question = AnsiString(text);
    }
    if (MessageBox(question, node->Text(), MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) != IDOK) return;
    ControlsOff off(master);
    const bool inStep = IndexInStep();
    master->DeleteRows(rows);
    // The rows after the deleted ones moved up by as many as went before
    // them: the index says so, rather than being walked again (and before
    // anything looks a record up in it).
    std::vector<int> gone = rows;
    std::sort(gone.begin(), gone.end());
    // An entry is written only where it changes: a leaf added last and
    // deleted again leaves the million entries before it as they were.
    size_t kept = 0;
    for (size_t i = 0; i < rows_by_key_.size(); ++i) {
      auto [k, r] = rows_by_key_[i];
      if (r >= gone.front()) {
        const auto before = std::lower_bound(gone.begin(), gone.end(), r);
        if (before != gone.end() && *before == r) continue;
        r -= static_cast<int>(before - gone.begin());
      }
      if (kept != i || r != rows_by_key_[i].second) rows_by_key_[kept] = {k, r};
      ++kept;
    }
    rows_by_key_.resize(kept);
    if (inStep) IndexNowInStep();
    node->Delete();
  } catch (const std::exception& e) {
    // Nothing was deleted: the database refused one of the records (a
    // trigger, another program holding the file), and the person is told.
    MessageBox(AnsiString(e.what()), captions_[kDeleteItem], MB_OK | MB_ICONSTOP);
  }
  FollowSelection();
}

void TQarnTreeView::DoStartDrag(TDragObject*& dragObject) { TTreeView::DoStartDrag(dragObject); }

void TQarnTreeView::DragOver(TObject* source, int x, int y, TDragState state, bool& accept) {
  TTreeView::DragOver(source, x, y, state, accept);
  accept = source == this;
}

bool TQarnTreeView::HangsUnder(int record, int ancestor) {
  if (record == ancestor) return true;
  TDataSet* master = GetMasterDataSet();
  if (!IsOpen(master)) return false;
  TField* keyField = master->FindField(key_field_);
  TField* linkField = master->FindField(link_field_);
  if (!keyField || !linkField) return false;
  // The records above it, in one question (a chain thousands deep costs
  // one statement, not a move of the master's cursor to each of them).
  const std::vector<long long> above = master->AncestorKeys(keyField, linkField, record);
  return std::find(above.begin(), above.end(), static_cast<long long>(ancestor)) != above.end();
}

void TQarnTreeView::DragDrop(TObject* source, int x, int y) {
  TTreeView::DragDrop(source, x, y);
  if (source != this || !master_) return;
  try {
    TDataSet* master = GetMasterDataSet();
    TTreeNode* target = DropTarget();
    TTreeNode* node = Selected();
    if (!target || !node || target == node || !IsOpen(master)) return;
    int key = NodeKey(node);
    int targetKey = NodeKey(target);
    // A node without a key names no record.
    if (key == 0 || targetKey == 0) return;
    // A record hung under one of its own descendants would leave both out
    // of the tree and out of reach: refused, and the person told why (the
    // drop would otherwise seem to do nothing).
    if (target->HasAsParent(node) || HangsUnder(targetKey, key)) {
      AppMessageBox("'" + target->Text() + "' dipende da '" + node->Text() +
                        "': una voce non si sposta sotto una delle sue sottovoci.",
                    /*defaultSecond=*/false, MB_OK | MB_ICONWARNING, AnsiString());
      return;
    }
    // The dragged record is the current one while the question is up: the
    // box and the grid show what is being moved.
    if (!ItemSelect(key)) return;
    if (!ask_for_move_item_.IsEmpty() &&
        AppMessageBox(ask_for_move_item_, /*defaultSecond=*/true, MB_ICONQUESTION | MB_YESNOCANCEL,
                      AnsiString()) != IDYES)
      return;
    // The target's own children are read before it gains one.
    OpenNode(target);
    // The dragged record, whatever the opening left current.
    if (!ItemSelect(key)) return;
    master->Edit();
    SetFieldAsInteger(master, link_field_, targetKey);
    master->Post();
    // The record shows where it now hangs (the program may have placed it
    // already, following the post).
    PlaceRecord(key, targetKey);
    // The dragged node itself becomes the target's last child, with what
    // is opened under it, also where every record shows at the top level
    // too (HideLinked off): the drop is seen to move it. A node the
    // placing made for the record under the target gives way to it.
    const auto [from, to] = nodes_by_key_.equal_range(key);
    const bool alive = std::any_of(from, to, [node](const auto& entry) { return entry.second == node; });
    if (alive && node->Parent() != target) {
      Items()->BeginUpdate();
      try {
        if (TTreeNode* made = NodeOf(key, target)) made->Delete();
        TTreeNode* left = node->Parent();
        node->MoveTo(target, naAddChild);
        if (left && left->Count() == 0) left->SetHasChildren(false);
      } catch (...) {
        Items()->EndUpdate();
        throw;
      }
      Items()->EndUpdate();
    }
    if (TTreeNode* moved = alive ? node : NodeOf(key, target)) {
      target->Expand(/*recurse=*/false);
      SetSelected(moved);
    }
  } catch (const std::exception&) {
    // A refused change leaves the record and the node where they were.
  }
}

void TQarnTreeView::Edited(TTreeNode* node, AnsiString& text) {
  // Captions change through the rename command, which writes the record.
  win::MessageBeep(0);
  TTreeView::Edited(node, text);
}

void TQarnTreeView::RecurseExpand(TTreeNode* node) {
  if (!node) return;
  node->Expand(/*recurse=*/false);
  for (int i = 0; i < node->Count(); ++i) RecurseExpand(node->Item(i));
}

void TQarnTreeView::RecurseExpand() {
  try {
    RecurseExpand(Items()->GetFirstNode());
  } catch (const std::exception&) {
  }
}

TMenuItem* TQarnTreeView::AddMenuItem(const AnsiString& caption, int tag) {
  try {
    if (!popup_) return nullptr;
    auto* item = new TMenuItem(popup_);
    item->SetCaption(caption);
    item->SetTag(tag);
    item->OnClick = [this](TObject* sender) { PopupMenuItemsClick(sender); };
    popup_->Items()->Add(item);
    return item;
  } catch (const std::exception&) {
    return nullptr;
  }
}

void TQarnTreeView::PopupMenuItemsClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item) return;
  try {
    switch (item->Tag()) {
      case kCreateItem: NewItems(/*topLevel=*/true); break;
      case kCreateSubItem: NewItems(/*topLevel=*/false); break;
      case kChangeItem: ItemChange(); break;
      case kPromoteItem: ItemPromote(); break;
      case kMoveUp: ItemMove(-1); break;
      case kMoveDown: ItemMove(1); break;
      case kDeleteItem: ItemDelete(); break;
      default: break;
    }
  } catch (const std::exception&) {
  }
}
