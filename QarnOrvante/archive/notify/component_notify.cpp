// The change notification hub: subscriptions, linked components, delivery.
#include "QarnOrvante/archive/notify/component_notify.h"

#include <exception>

#include "platform/vcl/controls.h"

using qarnbase::clsString;

namespace {

// The component's name as the key of its subscription.
clsString NameKey(const vcl::TComponent& component) {
  clsString key;
  key.SetBytes(component.Name().c_str(), component.Name().Length());
  return key;
}

}  // namespace

clsComponentNotify::clsComponentNotify(vcl::TComponent* owner) : owner_(owner) {}

clsComponentNotify::~clsComponentNotify() {
  // Each step has its own try block: an exception leaving a destructor would end the program, and
  // a failure while telling the subscribers must not keep the linked components from being
  // unlinked.
  try {
    NotifyOwnerGone();
  } catch (const std::exception&) {
  }
  try {
    UnlinkAll();
  } catch (const std::exception&) {
  }
}

// Subscriptions are found by the subscriber itself: a name may be empty,
// shared by two controls or changed after subscribing.
int clsComponentNotify::FindClient(const vcl::TComponent* control) const {
  if (!control) return -1;
  for (int i = 0; i < clients_.Count(); ++i) {
    const clsClient* client = clients_.GetItem(i);
    if (client && client->Control == control) return i;
  }
  return -1;
}

bool clsComponentNotify::IsLinked(const vcl::TComponent* component) const {
  for (int i = 0; component && i < linked_.Count(); ++i)
    if (linked_.GetItem(i) == component) return true;
  return false;
}

void clsComponentNotify::AddClient(vcl::TComponent* control, int eventMask) {
  if (!control || FindClient(control) >= 0) return;
  auto* client = new clsClient{control, NameKey(*control), eventMask};
  // The list owns the record only once Add has accepted it; after a negative result it has to be
  // deleted here.
  if (clients_.Add(client) < 0) {
    delete client;
    return;
  }
  // Asks the control to tell watcher_ when it is destroyed. Without this the list would keep a
  // pointer to a dead control and Broadcast would call it.
  watcher_.FreeNotification(control);
}

void clsComponentNotify::RemoveClient(vcl::TComponent* control) {
  const int index = FindClient(control);
  // No shift: a subscriber may unsubscribe while Broadcast walks the list by index, and closing
  // the gap would make the walk skip the next one.
  if (index >= 0) clients_.RemoveAt(index, /*shift=*/false, /*detach=*/false, /*fillFromEnd=*/false);
}

void clsComponentNotify::Forget(const vcl::TComponent* component) {
  for (int i = 0; i < clients_.Count(); ++i) {
    const clsClient* client = clients_.GetItem(i);
    if (client && client->Control == component)
      clients_.RemoveAt(i, /*shift=*/false, /*detach=*/false, /*fillFromEnd=*/false);
  }
  // The scan does not stop at the first match, since one component may be linked under several
  // labels.
  for (int i = 0; i < linked_.Count(); ++i)
    if (linked_.GetItem(i) == component)
      linked_.RemoveAt(i, /*shift=*/false, /*detach=*/false, /*fillFromEnd=*/false);
}

void clsComponentNotify::Watcher::Notification(vcl::TComponent* component, vcl::TOperation operation) {
  if (operation == vcl::opRemove) hub_->Forget(component);
}

void clsComponentNotify::Notify(int kind) {
  const clsNotifyMessage message(owner_, kind, 0, 0);
  Broadcast(&message);
}

void clsComponentNotify::Broadcast(const clsNotifyMessage* message) {
  if (!enabled_ || !message) return;
  // Positions added during the walk are not visited; removed ones read as
  // empty because removal never shifts the list.
  const int count = clients_.Count();
  for (int i = 0; i < count; ++i) {
    try {
      const clsClient* client = clients_.GetItem(i);
      if (!client || !client->Control || client->Control->IsDestroying()) continue;
      // A mask of NM_RELOAD and NM_DATA_CHANGED is 4 + 16 = 20: kind 16 passes, as 16 & 20 is 16,
      // while kind 64 gives 0 and is skipped.
      if ((message->Kind & client->EventMask) == 0) continue;
      Deliver(client->Control, message);
    } catch (const std::exception&) {
    }
  }
}

void clsComponentNotify::Deliver(vcl::TComponent* control, const clsNotifyMessage* message) {
  // EnterNotify must stay first in the condition: it raises the count even when the message is
  // dropped, and LeaveNotify below lowers it again. A nested call takes the count from 1 to 2,
  // delivers nothing and puts it back to 1.
  if (EnterNotify() && control && !control->IsDestroying()) {
    vcl::TMessage record;
    record.Msg = kNotifyMessage;
    record.WParam = 0;
    record.LParam = reinterpret_cast<vcl::LPARAM>(message);
    // An exception passing this point would skip LeaveNotify, leaving the count above zero and the
    // hub dropping later deliveries.
    try {
      control->Dispatch(&record);
    } catch (const std::exception&) {
    }
  }
  LeaveNotify();
}

void clsComponentNotify::NotifyClient(vcl::TComponent* control, int kind) {
  const clsNotifyMessage message(owner_, kind, 0, 0);
  Deliver(control, &message);
}

bool clsComponentNotify::EnterNotify() { return busyCount_++ == 0; }

bool clsComponentNotify::LeaveNotify() { return --busyCount_ == 0; }

void clsComponentNotify::NotifyOwnerGone() { Notify(NM_SENDER_GONE); }

void clsComponentNotify::UnlinkAll() {
  for (int i = 0; i < linked_.Count(); ++i) {
    try {
      if (vcl::TComponent* component = linked_.GetItem(i)) NotifyClient(component, NM_UNLINK);
    } catch (const std::exception&) {
    }
    // Outside the try block, so the entry goes even if the message was dropped or failed.
    linked_.RemoveAt(i, /*shift=*/false, /*detach=*/false, /*fillFromEnd=*/false);
  }
}

void clsComponentNotify::Link(const clsString& label, vcl::TComponent* component) {
  const int index = linked_.FindIndex(qarnbase::clsVariantString(label));
  // The replaced component gets no NM_UNLINK from here; only its entry goes.
  if (index >= 0) linked_.RemoveAt(index, /*shift=*/true, /*detach=*/false, /*fillFromEnd=*/false);
  if (!component) return;
  linked_.Add(label, component);
  watcher_.FreeNotification(component);
}
