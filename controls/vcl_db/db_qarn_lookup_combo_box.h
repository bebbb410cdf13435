// TDBQarnLookupComboBox: a dataset lookup box that the keyboard can empty:
// Backspace or a blank clears the field (putting the dataset into edit
// state) and closes the list without choosing.
//
// GUI thread only.
#pragma once

#include "platform/db/dbctrls.h"

class TDBQarnLookupComboBox : public vcl::TDBLookupComboBox {
 public:
  explicit TDBQarnLookupComboBox(vcl::TComponent* owner) : TDBLookupComboBox(owner) {}

 protected:
  void KeyPress(char& key) override;
};
