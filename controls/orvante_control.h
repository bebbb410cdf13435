// TOrvanteControl: the common base of the components of this library that
// take part in change notification (the query holder, the data source, the
// in-place editor and the grids built on it).
//
// It owns one notification hub, keeps a connected state and a read-only
// flag, turns every notification it receives into a call of one of a few
// overridable handlers, and then passes the notification on to its own
// subscribers while it is connected. Connecting goes through the virtual
// Reload, which descendants override to attach to their data.
//
// Ownership: the control owns its hub, created in the constructor and
// destroyed at the start of the destructor (subscribers then learn that the
// control goes, linked components that it unsubscribes). GUI thread only.
#pragma once

#include "QarnBase/strings.h"
#include "QarnOrvante/archive/notify/component_notify.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/graphics.h"

class TOrvanteControl : public vcl::TCustomControl {
 public:
  explicit TOrvanteControl(vcl::TComponent* owner);
  ~TOrvanteControl() override;

  // Kept here only; descendants refuse to write data while it is set.
  bool GetReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value) { readOnly_ = value; }
  bool GetConnected() const { return connected_; }
  // Nothing when value is the current state. Connecting asks Reload(false)
  // and takes its result; either way the new state is broadcast
  // (NM_CONNECTED or NM_DISCONNECTED, this control as sender),
  // OnConnectedChanged is called and the control repainted. So a failed
  // connect still announces NM_DISCONNECTED.
  void SetConnected(bool value);
  // The hub's Enabled: while false nothing is broadcast.
  bool GetNotifyEnabled() const { return notifier_ && notifier_->Enabled(); }
  void SetNotifyEnabled(bool value) {
    if (notifier_) notifier_->SetEnabled(value);
  }
  // Whether the control connects itself when its source announces
  // NM_CONNECTED (true by default).
  bool GetAutoConnect() const { return autoConnect_; }
  void SetAutoConnect(bool value) { autoConnect_ = value; }
  // At design time, whether the component's name is drawn.
  bool ShowName() const { return showName_; }
  void SetShowName(bool value);

  // Called after every change of Connected.
  vcl::TNotifyEvent OnConnectedChanged;

  // The control's hub; null only while the control is being destroyed.
  clsComponentNotify* Notifier() const { return notifier_; }

  // Routes one received notification to the handlers below and forwards it
  // to this control's subscribers while connected. False for null or when a
  // handler raised an exception.
  virtual bool NotifyMe(const clsNotifyMessage* message);
  // Detaches from the data and, with connect, attaches again (broadcasting
  // NM_DISCONNECTED then NM_CONNECTED). False while being destroyed or when
  // reconnecting raised; the control is then disconnected. Shows the wait
  // cursor meanwhile. SetConnected(true) calls Reload(false), so a
  // descendant's Reload runs twice for Reload(true): once with true, once
  // with false.
  virtual bool Reload(const bool connect);

  // Filters kNotifyMessage into NotifyMe (dropped while this control's own
  // hub delivers); every other message goes to the base.
  void Dispatch(void* message) override;

  // Live instances of this family.
  static int LogCount() { return logCount_; }
  // A shared log list; nothing in the library writes it.
  static qarnbase::clsStrings& ssLog();

 protected:
  // Handlers of the kinds that reach a connected control; empty here.
  virtual void DataChanged(const clsNotifyMessage* message);
  virtual void CursorChanged(const clsNotifyMessage* message);
  virtual void ArrayIndexChanged(const clsNotifyMessage* message);
  virtual void CursorWillChange(const clsNotifyMessage* message);

  // At design time the class name (and with ShowName the component name);
  // nothing at run time.
  void Paint() override;

  // Points reference (one of the descendant's links to another component:
  // archive, master, query holder, data source) at component: unsubscribes
  // from the old one's hub, subscribes to the new one's with every kind, and
  // records it among the linked components under label. The class library
  // clears the reference when the component is destroyed (Notification).
  template <class T>
  bool Rebind(T*& reference, T* component, const char* label) {
    if (reference == component) return false;
    if (reference && reference->Notifier()) reference->Notifier()->RemoveClient(this);
    reference = component;
    if (component) {
      FreeNotification(component);
      if (component->Notifier()) component->Notifier()->AddClient(this, 0xFFFF);
    }
    if (notifier_) notifier_->Link(label, component);
    return true;
  }

 private:
  static int logCount_;

  bool readOnly_ = false;
  bool connected_ = false;
  bool autoConnect_ = true;
  bool showName_ = false;
  clsComponentNotify* notifier_ = nullptr;
};
