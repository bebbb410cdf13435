// Change notification between the components that provide data and the
// controls bound to them.
//
// Every component that provides data (the archive component, the query
// holder, the data source) and every data-aware control owns one hub. The
// hub keeps the controls that subscribed to its owner, each with a mask of
// the kinds it wants, and the components its owner subscribed to (its linked
// components). A notification is one clsNotifyMessage handed synchronously to
// each matching subscriber through the subscriber's Dispatch with the message
// number kNotifyMessage; nothing goes through a queue.
//
// Deliveries through one hub never nest: a notification raised on a hub while
// that hub is delivering is dropped, so a chain of components that comes back
// to a busy hub stops there instead of recursing.
//
// Ownership: the owner creates its hub and destroys it at the start of its own
// destruction. The hub owns its clsClient records, neither the subscribed
// controls nor the linked components. Used on the GUI thread only: BusyCount
// is a re-entrancy guard, not a lock.
#pragma once

#include <exception>

#include "QarnBase/collection.h"
#include "QarnBase/string.h"
#include "platform/vcl/classes.h"

namespace vcl {
class TWinControl;
}

// The kinds of notification; each is one bit, so a mask can select kinds.
enum enmNotifyMessage : int {
  NM_DISCONNECTED = 1,
  NM_CONNECTED = 2,
  NM_RELOAD = 4,
  NM_SENDER_GONE = 8,
  NM_DATA_CHANGED = 16,
  NM_CURSOR_WILL_CHANGE = 32,
  NM_CURSOR_CHANGED = 64,
  NM_ARRAY_INDEX_CHANGED = 128,
  NM_NEW_RECORD = 256,
  NM_STRUCTURE_CHANGED = 512,
  NM_REFRESH = 1024,
  NM_UNLINK = 2048,
  NM_RESERVED = 4096,
};

// The message number under which a notification reaches a control's
// Dispatch (WM_APP + 1); LParam holds the address of the clsNotifyMessage.
constexpr vcl::Cardinal kNotifyMessage = vcl::WM_APP + 1;

// One notification, built by its sender and never kept after delivery.
// Forwarding passes the same record on, so Sender stays the first sender.
struct clsNotifyMessage {
  clsNotifyMessage(vcl::TComponent* sender, int kind, int queryId, int row)
      : Sender(sender), Kind(kind), QueryId(queryId), Row(row) {}

  vcl::TComponent* Sender;
  // One enmNotifyMessage value.
  int Kind;
  // Set only by NM_CURSOR_CHANGED (the sender's query id), else 0.
  int QueryId;
  int Row;
};

// One subscription.
struct clsClient {
  // The subscriber: any component whose Dispatch handles kNotifyMessage.
  vcl::TComponent* Control = nullptr;
  // The subscriber's component name when it subscribed (kept for
  // diagnostics: subscriptions are found by the subscriber itself).
  qarnbase::clsString Name;
  // Bits of enmNotifyMessage that the control wants.
  int EventMask = 0;
};

class clsComponentNotify {
 public:
  // Empty lists, BusyCount 0, Enabled and UpdatesEnabled true. owner is the
  // sender of the records the hub builds itself.
  explicit clsComponentNotify(vcl::TComponent* owner);
  // Tells the subscribers that the owner goes (NM_SENDER_GONE, only when
  // Enabled), then unlinks from every linked component (NM_UNLINK, whatever
  // Enabled says); receivers' exceptions are ignored.
  ~clsComponentNotify();
  clsComponentNotify(const clsComponentNotify&) = delete;
  clsComponentNotify& operator=(const clsComponentNotify&) = delete;

  vcl::TComponent* Owner() const { return owner_; }

  // Subscribes control. Nothing for a null control or when control is
  // subscribed already (the first subscription and its mask stay). Controls
  // that share a name, or have none, are subscribed each on its own.
  void AddClient(vcl::TComponent* control, int eventMask);
  // Removes control's subscription; its position stays empty. Nothing for
  // null or a control without subscription. A subscriber or linked
  // component that is destroyed is dropped from both lists by itself, so the
  // hub never calls a component that is gone.
  void RemoveClient(vcl::TComponent* control);

  // Broadcast of (Owner, kind, 0, 0).
  void Notify(int kind);
  // When Enabled, delivers message to each subscriber, in list order, whose
  // control exists, is not being destroyed and whose mask holds the kind.
  // Subscribers added meanwhile are not visited; an exception while serving
  // one subscriber is ignored and the walk goes on.
  void Broadcast(const clsNotifyMessage* message);
  // Delivers message to one receiver whatever the masks and Enabled say;
  // dropped when a delivery through this hub is already under way or the
  // receiver is null or being destroyed. The receiver is any component that
  // handles kNotifyMessage in its Dispatch: a control, or a provider such as
  // the archive component that a linked component unlinks from. The
  // receiver's exceptions are ignored.
  void Deliver(vcl::TComponent* control, const clsNotifyMessage* message);
  // Deliver of (Owner, kind, 0, 0).
  void NotifyClient(vcl::TComponent* control, int kind);

  // Bracket a batch of changes to silence the hub meanwhile. EnterNotify is
  // true when the hub was idle; LeaveNotify true when it becomes idle.
  bool EnterNotify();
  bool LeaveNotify();
  bool IsIdle() const { return busyCount_ == 0; }

  // Broadcast of (Owner, NM_SENDER_GONE, 0, 0).
  void NotifyOwnerGone();
  // Sends NM_UNLINK to each linked component in list order and removes its
  // entry (the position stays empty); exceptions are ignored.
  void UnlinkAll();

  // Records component as linked under label (the owner's property through
  // which it is linked), replacing an entry under that label; a null
  // component drops the entry.
  void Link(const qarnbase::clsString& label, vcl::TComponent* component);

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  // Kept for the owner control, which reads it before acting on a
  // notification; the hub never consults it.
  bool UpdatesEnabled() const { return updatesEnabled_; }
  void SetUpdatesEnabled(bool enabled) { updatesEnabled_ = enabled; }
  int BusyCount() const { return busyCount_; }

  qarnbase::clsCollection<clsClient>& Clients() { return clients_; }
  qarnbase::clsCollection<vcl::TComponent>& LinkedComponents() { return linked_; }
  // The position of control's subscription; -1 when it has none.
  int FindClient(const vcl::TComponent* control) const;
  // Whether component is recorded among the linked components.
  bool IsLinked(const vcl::TComponent* component) const;

 private:
  // Told by the class library when a subscriber or linked component is
  // destroyed, so that its entries go before anything could call it.
  class Watcher : public vcl::TComponent {
   public:
    explicit Watcher(clsComponentNotify* hub) : vcl::TComponent(nullptr), hub_(hub) {}

   protected:
    void Notification(vcl::TComponent* component, vcl::TOperation operation) override;

   private:
    clsComponentNotify* hub_;
  };
  // Empties every position that holds component, in both lists.
  void Forget(const vcl::TComponent* component);

  vcl::TComponent* owner_;
  int busyCount_ = 0;
  qarnbase::clsCollection<clsClient> clients_{true};
  qarnbase::clsCollection<vcl::TComponent> linked_{false};
  bool enabled_ = true;
  bool updatesEnabled_ = true;
  Watcher watcher_{this};
};

// The receiving side of a component with a hub of its own (hub may be
// null), for its Dispatch: a kNotifyMessage that reaches a component which
// is whole and whose own hub is idle goes to notifyMe (its exceptions
// ignored); one that arrives while the own hub delivers is dropped. Returns
// whether the message goes on to the inherited dispatch: false only for a
// dropped notification.
template <class NotifyMe>
bool ReceiveNotification(vcl::TComponent& receiver, clsComponentNotify* hub, void* message,
                         NotifyMe&& notifyMe) {
  auto* record = static_cast<vcl::TMessage*>(message);
  if (!record || record->Msg != kNotifyMessage || !hub || !record->LParam || receiver.IsDestroying())
    return true;
  if (!hub->IsIdle()) return false;
  try {
    notifyMe(reinterpret_cast<const clsNotifyMessage*>(record->LParam));
  } catch (const std::exception&) {
  }
  return true;
}
