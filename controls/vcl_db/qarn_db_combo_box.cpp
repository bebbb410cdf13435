// The list box over a dataset: loading its items, following the choice with the dataset, chaining boxes.
#include "controls/vcl_db/qarn_db_combo_box.h"

#include <cstdint>

#include "controls/vcl_db/utilitiesdb.h"

using namespace vcl;

namespace {

// Guards Change against the change its own selection makes, in every box.
bool g_changing = false;

// The key is stored as the pointer value itself, so there is no object to own or free; ItemKey
// casts it back.
TObject* KeyObject(int key) { return reinterpret_cast<TObject*>(static_cast<intptr_t>(key)); }

}  // namespace

TQarnDbComboBox::TQarnDbComboBox(TComponent* owner) : TComboBox(owner) {}

// An index outside the list, such as -1 for no choice, gives 0, which a row whose key is 0 gives
// too.
int TQarnDbComboBox::ItemKey(int index) const {
  if (index < 0 || index >= Items()->Count()) return 0;
  return static_cast<int>(reinterpret_cast<intptr_t>(Items()->Objects(index)));
}

void TQarnDbComboBox::RefreshList() {
  TDataSet* dataSet = DataSet();
  // Read before Clear, which drops the items that carry the keys.
  int key = ItemKey(ItemIndex());
  Items()->Clear();
  bool disabled = false;
  try {
    if (dataSet) {
      RefreshDataSet(dataSet);
      dataSet->DisableControls();
      disabled = true;
      // If no reloaded row has the old key, the first item is chosen.
      int select = 0;
      for (dataSet->First(); !dataSet->Eof(); dataSet->Next()) {
        int itemKey = FieldAsInteger(dataSet, key_field_);
        int index = Items()->AddObject(FieldAsText(dataSet, list_field_), KeyObject(itemKey));
        if (itemKey == key) select = index;
      }
      SetItemIndex(select);
    }
  } catch (...) {
    if (disabled) dataSet->EnableControls();
    // Even after a failed load, the dataset and the linked box are brought in line with the items
    // loaded so far.
    Click();
    throw;
  }
  if (disabled) dataSet->EnableControls();
  Click();
}

void TQarnDbComboBox::Click() {
  TDataSet* dataSet = DataSet();
  // busy_ turns away a Click that arrives while the search below is moving the dataset.
  if (!dataSet || busy_) return;
  busy_ = true;
  dataSet->DisableControls();
  try {
    int key = ItemKey(ItemIndex());
    dataSet->First();
    while (!dataSet->Eof() && FieldAsInteger(dataSet, key_field_) != key) dataSet->Next();
    // The search ran off the end, so no row has this key and the choice is cleared.
    if (dataSet->Eof()) SetItemIndex(-1);
  } catch (...) {
    busy_ = false;
    dataSet->EnableControls();
    if (linked_to_) linked_to_->RefreshList();
    throw;
  }
  busy_ = false;
  dataSet->EnableControls();
  // The linked box reloads once the dataset stands on the chosen row; its RefreshList ends in its
  // own Click, which carries the change down the chain.
  if (linked_to_) linked_to_->RefreshList();
  TComboBox::Click();
}

void TQarnDbComboBox::Change() {
  if (!g_changing) {
    g_changing = true;
    try {
      int index = Items()->IndexOf(Text());
      if (index >= 0 && index != ItemIndex()) {
        // Saved and put back so that selecting the matching item does not disturb the typing
        // position.
        int caret = SelStart();
        SetItemIndex(index);
        SetSelStart(caret);
      }
    } catch (const std::exception&) {
      // The typed text stays as it is.
    }
    g_changing = false;
  }
  TComboBox::Change();
}
