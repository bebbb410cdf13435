// The control base: connected state, notification routing and forwarding.
#include "controls/orvante_control.h"

#include <exception>

#include "framework/utilitiescomuni.h"
#include "platform/vcl/property.h"

// Keeps a control's connected state in step with the messages that reach its hub, and passes
// changes on to the hub's clients. Dispatch hands a notification to NotifyMe, which changes the
// state through SetConnected or Reload, or calls one of the hooks that are empty here.
// SetConnected and Reload call each other, and the early return in SetConnected for an unchanged
// state is what ends that recursion.
int TOrvanteControl::logCount_ = 0;

qarnbase::clsStrings& TOrvanteControl::ssLog() {
  static qarnbase::clsStrings log;
  return log;
}

TOrvanteControl::TOrvanteControl(vcl::TComponent* owner) : vcl::TCustomControl(owner) {
  SetColor(vcl::clWindow);
  ++logCount_;
  SetBounds(Left(), Top(), 32, 32);
  SetDoubleBuffered(true);
  notifier_ = new clsComponentNotify(this);
}

TOrvanteControl::~TOrvanteControl() {
  --logCount_;
  try {
    // Runs while the hub still exists, so the clients hear NM_DISCONNECTED. Exceptions are
    // swallowed because one leaving a destructor would end the program.
    SetConnected(false);
  } catch (const std::exception&) {
  }
  // The hub goes while this control is still whole: its subscribers learn
  // that the control goes, its linked components drop it.
  clsComponentNotify* hub = notifier_;
  // Cleared before the delete, so that a call coming back into this control while the hub goes
  // finds no hub and skips it.
  notifier_ = nullptr;
  try {
    delete hub;
  } catch (const std::exception&) {
  }
}

void TOrvanteControl::SetShowName(bool value) {
  vcl::SetProperty(showName_, value, [this] { Invalidate(); });
}

void TOrvanteControl::SetConnected(bool value) {
  if (value == connected_) return;
  // connected_ is still false when connecting, so the disconnect inside Reload(false) returns at
  // once and only the result matters. A control being destroyed gets false and stays disconnected.
  const bool state = value ? Reload(false) : false;
  connected_ = state;
  if (notifier_) {
    // Announces the state reached, not the one asked for: a failed connect is sent as
    // NM_DISCONNECTED.
    const clsNotifyMessage message(this, state ? NM_CONNECTED : NM_DISCONNECTED, 0, 0);
    notifier_->Broadcast(&message);
  }
  if (OnConnectedChanged) OnConnectedChanged(this);
  Invalidate();
}

bool TOrvanteControl::Reload(const bool connect) {
  PushMouseWait();
  bool result = false;
  try {
    if (!IsDestroying()) {
      SetConnected(false);
      if (connect) SetConnected(true);
      result = true;
    }
  } catch (const std::exception&) {
    // A second failure is caught here so that PopMouseWait below still matches the push.
    try {
      SetConnected(false);
    } catch (const std::exception&) {
    }
    result = false;
  }
  PopMouseWait();
  return result;
}

bool TOrvanteControl::NotifyMe(const clsNotifyMessage* message) {
  if (!message) return false;
  try {
    bool forward = true;
    switch (message->Kind) {
      case NM_DISCONNECTED: SetConnected(false); break;
      case NM_CONNECTED:
        if (autoConnect_) {
          // The control announces its own NM_CONNECTED instead.
          SetConnected(true);
          forward = false;
        } else {
          // Without automatic connection, a source that connects is treated as a cursor change,
          // even while this control is disconnected.
          CursorChanged(message);
        }
        break;
      case NM_RELOAD:
      case NM_STRUCTURE_CHANGED:
      case NM_REFRESH:
        // Clients hear NM_DISCONNECTED and NM_CONNECTED from the reload first, and then this
        // message if the control is connected again.
        if (connected_) Reload(true);
        break;
      case NM_SENDER_GONE:
        SetConnected(false);
        if (notifier_) {
          auto& linked = notifier_->LinkedComponents();
          for (int i = 0; i < linked.Count(); ++i)
            if (linked.GetItem(i) == message->Sender)
              linked.RemoveAt(i, /*shift=*/false, /*detach=*/false, /*fillFromEnd=*/false);
        }
        break;
      case NM_DATA_CHANGED:
        if (connected_) DataChanged(message);
        break;
      case NM_CURSOR_WILL_CHANGE:
        if (connected_) CursorWillChange(message);
        break;
      case NM_CURSOR_CHANGED:
        if (connected_) CursorChanged(message);
        break;
      case NM_ARRAY_INDEX_CHANGED:
        if (connected_) ArrayIndexChanged(message);
        break;
      case NM_UNLINK:
        if (notifier_) notifier_->RemoveClient(message->Sender);
        break;
      default: break;
    }
    // Judged by the state after the action: a control that has just
    // disconnected passes nothing on.
    if (connected_ && forward && notifier_) notifier_->Broadcast(message);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TOrvanteControl::Dispatch(void* message) {
  // A true result sends the message on to the base class; what NotifyMe returns is not used here.
  if (ReceiveNotification(*this, notifier_, message, [this](const clsNotifyMessage* m) { NotifyMe(m); }))
    vcl::TCustomControl::Dispatch(message);
}

void TOrvanteControl::DataChanged(const clsNotifyMessage*) {}
void TOrvanteControl::CursorChanged(const clsNotifyMessage*) {}
void TOrvanteControl::ArrayIndexChanged(const clsNotifyMessage*) {}
void TOrvanteControl::CursorWillChange(const clsNotifyMessage*) {}

void TOrvanteControl::Paint() {
  if (!ComponentState().Contains(vcl::csDesigning)) return;
  try {
    vcl::TCanvas* canvas = Canvas();
    const vcl::AnsiString className = ClassName();
    canvas->TextOut(0, 0, className);
    if (showName_) {
      // The style is put back after the name is drawn, since later drawing uses the same brush.
      const vcl::TBrushStyle style = canvas->Brush()->Style();
      canvas->Brush()->SetStyle(vcl::bsClear);
      canvas->TextOut(0, canvas->TextHeight(className), Name());
      canvas->Brush()->SetStyle(style);
    }
  } catch (const std::exception&) {
  }
}
