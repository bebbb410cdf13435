// TOrvanteEdit and TOrvanteMemo: an edit and a memo that show and edit the
// text of one field of the current row of a query holder, reached through a
// data source. They load the field whenever the data source says the data,
// the cursor or the connection changed, empty themselves when the data go,
// save typed text before the cursor moves, and write it back when the user
// leaves the control, creating a row first when the holder has none.
//
// They are not TOrvanteControl descendants: each owns a hub only to receive
// deliveries and to record its data source as a linked component; they keep
// no connected state and pass nothing on. The data source is the caller's;
// the link is dropped when it goes. GUI thread only.
#pragma once

#include "QarnOrvante/archive/notify/component_notify.h"
#include "controls/orvante_data_source.h"
#include "platform/vcl/edit.h"

// What the edit and the memo share, over the platform edit Base.
template <class Base>
class TOrvanteFieldControl : public Base {
 public:
  explicit TOrvanteFieldControl(vcl::TComponent* owner);
  // The hub goes first, so that the data source drops this control.
  ~TOrvanteFieldControl() override;

  TOrvanteDataSource* GetOrvanteDataSource() const { return dataSource_; }
  // Leaves the old data source and subscribes to the new one; the shown
  // text is not reloaded.
  void SetOrvanteDataSource(TOrvanteDataSource* source);
  const vcl::AnsiString& GetFieldName() const { return fieldName_; }
  void SetFieldName(const vcl::AnsiString& name) { fieldName_ = name; }

  // Shows the field of the current row (current element of an array
  // field); empty without a connected query holder.
  void ShowData();
  // Reacts to one notification; never forwards. False for null.
  bool NotifyMe(const clsNotifyMessage* message);
  void Dispatch(void* message) override;
  clsComponentNotify* Notifier() const { return notifier_; }
  // Writes the typed text now, as leaving the control does. False when the
  // text does not read as a value of the field's type: the person has
  // been told why, the text stays, and nothing was written, so the caller
  // should not move the cursor away from it.
  bool Post();

 protected:
  // Writes the typed text into the current row, creating a row when there
  // is none, then runs the exit handling.
  void DoExit() override;
  void Notification(vcl::TComponent* component, vcl::TOperation operation) override;
  // The text to show for the field's text (the edit cuts it to MaxLength).
  virtual vcl::AnsiString Shown(const vcl::AnsiString& text) { return text; }
  // Called before loading (the edit applies its alignment).
  virtual void BeforeShow() {}
  // Whether the inherited exit handling runs when saving failed.
  virtual bool ExitAfterFailedSave() const { return true; }

 private:
  // The connected query holder, or null.
  TOrvanteDataSet* DataSet() const;
  // Writes the text, read by the field's type (ReadTypedText); with
  // createRow a row is made when none is current. False when the write
  // raised; a refused value is said in a message box and sets refused_.
  bool Save(bool createRow);
  void DropSource();

  TOrvanteDataSource* dataSource_ = nullptr;
  vcl::AnsiString fieldName_;
  clsComponentNotify* notifier_ = nullptr;
  bool saving_ = false;
  // The last save found a value that does not read by the format settings.
  bool refused_ = false;
};

class TOrvanteEdit : public TOrvanteFieldControl<vcl::TCustomEdit> {
 public:
  explicit TOrvanteEdit(vcl::TComponent* owner) : TOrvanteFieldControl(owner) {}
  // Only right justification right-aligns the window, on the next load.
  vcl::TAlignment GetAlignment() const { return alignment_; }
  void SetAlignment(vcl::TAlignment value) { alignment_ = value; }

 protected:
  vcl::AnsiString Shown(const vcl::AnsiString& text) override;
  void BeforeShow() override;

 private:
  vcl::TAlignment alignment_ = vcl::taLeftJustify;
};

class TOrvanteMemo : public TOrvanteFieldControl<vcl::TCustomMemo> {
 public:
  explicit TOrvanteMemo(vcl::TComponent* owner) : TOrvanteFieldControl(owner) {}

 protected:
  bool ExitAfterFailedSave() const override { return false; }
};
