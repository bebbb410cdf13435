// The field edit and memo: loading, saving on exit and before a move, and
// the notifications they take.
#include "controls/orvante_edit.h"

#include <exception>

#include "framework/utilitiescomuni.h"
#include "controls/typed_text.h"
#include "platform/vcl/dialogs.h"

template <class Base>
TOrvanteFieldControl<Base>::TOrvanteFieldControl(vcl::TComponent* owner) : Base(owner) {
  this->SetDoubleBuffered(true);
  notifier_ = new clsComponentNotify(this);
}

template <class Base>
TOrvanteFieldControl<Base>::~TOrvanteFieldControl() {
  clsComponentNotify* hub = notifier_;
  notifier_ = nullptr;
  try {
    delete hub;
  } catch (const std::exception&) {
  }
}

template <class Base>
void TOrvanteFieldControl<Base>::SetOrvanteDataSource(TOrvanteDataSource* source) {
  if (source == dataSource_) return;
  if (dataSource_ && dataSource_->Notifier()) dataSource_->Notifier()->RemoveClient(this);
  dataSource_ = source;
  if (source) {
    this->FreeNotification(source);
    if (source->Notifier()) source->Notifier()->AddClient(this, 0xFFFF);
  }
  if (notifier_) notifier_->Link("FOrvanteDataSource", source);
}

// The data source goes or ends the subscription: nothing may call it after.
template <class Base>
void TOrvanteFieldControl<Base>::DropSource() {
  dataSource_ = nullptr;
  if (notifier_) notifier_->Link("FOrvanteDataSource", nullptr);
}

template <class Base>
void TOrvanteFieldControl<Base>::Notification(vcl::TComponent* component, vcl::TOperation operation) {
  Base::Notification(component, operation);
  if (operation == vcl::opRemove && component == dataSource_) DropSource();
}

template <class Base>
TOrvanteDataSet* TOrvanteFieldControl<Base>::DataSet() const {
  TOrvanteDataSet* ds = dataSource_ ? dataSource_->GetOrvanteDataSet() : nullptr;
  return ds && ds->GetConnected() ? ds : nullptr;
}

template <class Base>
void TOrvanteFieldControl<Base>::ShowData() {
  vcl::AnsiString text;
  try {
    if (TOrvanteDataSet* ds = DataSet()) {
      BeforeShow();
      text = Shown(ClsStringToAnsi(ds->GetTextFieldByName(AnsiToClsString(fieldName_), -3, -1)));
    }
  } catch (const std::exception&) {
    text = vcl::AnsiString();
  }
  this->SetText(text);
}

template <class Base>
bool TOrvanteFieldControl<Base>::Save(bool createRow) {
  TOrvanteDataSet* ds = DataSet();
  if (!ds || saving_) return true;
  saving_ = true;
  try {
    const vcl::AnsiString text = this->Text();
    // Read before anything is made or written: a refused value leaves no
    // new row behind.
    const clsString value = ReadTypedText(
        ds->GetFieldTypeByColumn(ds->GetFieldColumn(AnsiToClsString(fieldName_))), AnsiToClsString(text));
    if (ds->GetCurrentRow() < 0) {
      if (!createRow) {
        saving_ = false;
        return true;
      }
      ds->NewDataRow(/*makeCurrent=*/true, /*rowFlag=*/false);
      // The new row's notices have shown its (empty) field meanwhile.
      this->SetText(text);
    }
    ds->SetTextFieldByName(AnsiToClsString(fieldName_), value, -3, -1);
    this->SetModified(false);
  } catch (const vcl::EConvertError& refused) {
    saving_ = false;
    refused_ = true;
    AppMessageBox(refused.Message, /*defaultSecond=*/false, vcl::MB_OK | vcl::MB_ICONSTOP, vcl::AnsiString());
    return false;
  } catch (const std::exception&) {
    saving_ = false;
    return false;
  }
  saving_ = false;
  return true;
}

template <class Base>
bool TOrvanteFieldControl<Base>::Post() {
  refused_ = false;
  return !this->Modified() || Save(/*createRow=*/true) || !refused_;
}

template <class Base>
void TOrvanteFieldControl<Base>::DoExit() {
  // Only typed text is written: passing through the control creates no
  // empty rows.
  refused_ = false;
  const bool saved = !this->Modified() || Save(/*createRow=*/true);
  if (refused_) {
    // The typing stays where it was typed, to be mended: the focus comes
    // back, and nothing was written.
    if (this->CanFocus()) this->SetFocus();
    return;
  }
  if (saved || ExitAfterFailedSave()) Base::DoExit();
}

template <class Base>
bool TOrvanteFieldControl<Base>::NotifyMe(const clsNotifyMessage* message) {
  if (!message) return false;
  try {
    switch (message->Kind) {
      case NM_SENDER_GONE:
      case NM_UNLINK:
        if (message->Sender == dataSource_) DropSource();
        this->SetText(vcl::AnsiString());
        break;
      case NM_DISCONNECTED:
      case NM_STRUCTURE_CHANGED:
      case NM_REFRESH: this->SetText(vcl::AnsiString()); break;
      case NM_CONNECTED:
      case NM_RELOAD:
      case NM_DATA_CHANGED:
      case NM_CURSOR_CHANGED:
      case NM_ARRAY_INDEX_CHANGED: ShowData(); break;
      case NM_CURSOR_WILL_CHANGE:
        // Typed text goes into the row being left before the cursor moves;
        // a row is only created when the user leaves the control.
        if (this->Modified()) Save(/*createRow=*/false);
        break;
      default: break;
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

template <class Base>
void TOrvanteFieldControl<Base>::Dispatch(void* message) {
  if (ReceiveNotification(*this, notifier_, message, [this](const clsNotifyMessage* m) { NotifyMe(m); }))
    Base::Dispatch(message);
}

template class TOrvanteFieldControl<vcl::TCustomEdit>;
template class TOrvanteFieldControl<vcl::TCustomMemo>;

vcl::AnsiString TOrvanteEdit::Shown(const vcl::AnsiString& text) {
  if (MaxLength() > 0 && text.Length() > MaxLength()) return text.SubString(1, MaxLength());
  return text;
}

void TOrvanteEdit::BeforeShow() {
  vcl::TCustomEdit::SetAlignment(alignment_ == vcl::taRightJustify ? vcl::taRightJustify
                                                                   : vcl::taLeftJustify);
}
