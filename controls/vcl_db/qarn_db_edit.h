// QarnDbEdit: a text box bound to one field of a platform dataset that
// writes every keystroke through to the field. With Formatted it formats
// while the user types: numbers get thousands separators while the plain
// number is stored, dates get their separators and lose surplus
// characters, and a number typed as "=expression" is computed by the
// formula language when the box is left. PointToComma turns a typed "."
// into ",".
//
// The box reaches its field through a hidden field edit that it owns; that
// edit tells it when the field's value changes (another control, a move of
// the dataset), and the box then shows the new value, formatted, without
// writing it back. The separators are the platform's current ones.
//
// Formulas typed here come from the user at the keyboard but run with no
// capabilities (no files, no writes, no scripts), in an empty archive of
// their own. GUI thread only.
#pragma once

#include "platform/db/dbctrls.h"
#include "platform/vcl/edit.h"

class QarnDbEdit : public vcl::TCustomMemo {
 public:
  explicit QarnDbEdit(vcl::TComponent* owner);
  ~QarnDbEdit() override;

  bool Formatted() const { return formatted_; }
  // Turning it on turns WantReturns, WantTabs and WordWrap off.
  void SetFormatted(bool value);
  vcl::TDataSource* DataSource() const { return data_source_; }
  void SetDataSource(vcl::TDataSource* source);
  const vcl::AnsiString& DataField() const { return data_field_; }
  void SetDataField(const vcl::AnsiString& name);
  bool PointToComma() const { return point_to_comma_; }
  void SetPointToComma(bool value) { point_to_comma_ = value; }
  // Enter types a line break only when set.
  bool MultiLine() const { return multi_line_; }
  void SetMultiLine(bool value) { multi_line_ = value; }
  // Selects the whole text on entering and after each load.
  bool SelectAllOnEnter() const { return select_all_on_enter_; }
  void SetSelectAllOnEnter(bool value) { select_all_on_enter_ = value; }
  // Kept for forms that set it; a formatted date box takes no time.
  bool AcceptTime() const { return accept_time_; }
  void SetAcceptTime(bool value) { accept_time_ = value; }
  // The bound field, or null.
  vcl::TField* Field() const;

  // Binds the box to DataSource and DataField through the hidden edit.
  void LinkDataSource();
  // Writes text into the field (nothing while loading or without an open
  // dataset); the database layer's errors are swallowed.
  void SaveField(const vcl::AnsiString& text);
  // display: text with thousands separators; plain: without. caret is
  // moved with the characters inserted before it.
  void FormatNumeric(const vcl::AnsiString& text, vcl::AnsiString& display, vcl::AnsiString& plain,
                     int& caret);
  // display: text with date separators after day and month, and nothing
  // after the year.
  void FormatDate(const vcl::AnsiString& text, vcl::AnsiString& display, vcl::AnsiString& plain, int& caret);
  // For a formatted numeric field: the text without thousands separators
  // and blanks (a formula computed first); decimalPos is the position of
  // the decimal separator (or the length). Other texts are returned as
  // they are.
  vcl::AnsiString DeleteFormat(const vcl::AnsiString& text, int& decimalPos, int& caret);

 protected:
  void Change() override;
  void DoEnter() override;
  void DoExit() override;
  void KeyPress(char& key) override;

 private:
  enum Kind { kText, kNumeric, kAutoInc, kDate };
  Kind FieldKind() const;
  void DataChange();

  bool formatted_ = false;
  vcl::TDataSource* data_source_ = nullptr;
  vcl::AnsiString data_field_;
  vcl::TDBEdit* hidden_ = nullptr;
  bool point_to_comma_ = false;
  bool multi_line_ = false;
  bool select_all_on_enter_ = true;
  bool accept_time_ = false;
  // Both set until the box is bound: it neither formats nor writes.
  bool changing_ = true;
  bool loading_ = true;
};
