// The lookup box that Backspace or a blank empties.
#include "controls/vcl_db/db_qarn_lookup_combo_box.h"

#include "controls/vcl_db/utilitiesdb.h"

using namespace vcl;

void TDBQarnLookupComboBox::KeyPress(char& key) {
  // The lookup box's own handling first, then the emptying.
  char typed = key;
  TDBLookupComboBox::KeyPress(key);
  if (key) TDBLookupComboBox::DefaultKeyPress(key);
  key = 0;
  if (typed != 8 && typed != ' ') return;
  try {
    TDataSource* source = DataSource();
    if (!Enabled() || !source) return;
    if (source->State() != dsEdit && source->State() != dsInsert) source->Edit();
    ClearField(source->DataSet(), DataField());
    CloseUp(/*accept=*/false);
  } catch (const std::exception&) {
    // A refused edit leaves the value as it was.
  }
}
