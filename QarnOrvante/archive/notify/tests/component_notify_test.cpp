/*
 * Checks how a clsComponentNotify hub passes notifications to its subscribers and linked
 * components, and how it copes when they are removed, renamed, destroyed or throw. A Receiver
 * appends the kinds it gets to a log the test supplies and keeps the senders itself, so the tests
 * compare logs with an expected sequence. Its OnNotify hook lets a test act from inside a
 * delivery. The Hub fixture supplies an owner, two receivers and a hub; the HubLifecycle tests
 * build their own, which lets them choose when it is destroyed.
 */
#include "QarnOrvante/archive/notify/component_notify.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/vcl/controls.h"

namespace {

// A control that records the kinds it receives and may act on each.
class Receiver : public vcl::TWinControl {
 public:
  // The log is borrowed and must outlive the receiver. Several receivers may share one, which then
  // shows the order of deliveries across them.
  Receiver(const char* name, std::vector<int>* log) : vcl::TWinControl(nullptr), log_(log) { SetName(name); }

  // The kind is logged before OnNotify runs, so a handler that throws still leaves its entry.
  // Other messages go on to the base class.
  void Dispatch(void* message) override {
    auto* m = static_cast<vcl::TMessage*>(message);
    if (m->Msg == kNotifyMessage) {
      const auto* n = reinterpret_cast<const clsNotifyMessage*>(m->LParam);
      senders.push_back(n->Sender);
      log_->push_back(n->Kind);
      if (OnNotify) OnNotify(*n);
      return;
    }
    vcl::TWinControl::Dispatch(message);
  }

  std::function<void(const clsNotifyMessage&)> OnNotify;
  std::vector<vcl::TComponent*> senders;

 private:
  std::vector<int>* log_;
};

// The subscribers outlive the hub: its destruction still tells them.
struct Hub : testing::Test {
  vcl::TComponent owner{nullptr};
  // Declared before the receivers, so the logs still exist when the hub's destruction makes the
  // receivers write to them.
  std::vector<int> a_log, b_log;
  Receiver a{"A", &a_log};
  Receiver b{"B", &b_log};
  clsComponentNotify hub{&owner};
};

TEST_F(Hub, DeliversToSubscribersWhoseMaskHoldsTheKind) {
  hub.AddClient(&a, 0xFFFF);
  hub.AddClient(&b, NM_CONNECTED | NM_DISCONNECTED);
  hub.Notify(NM_CONNECTED);
  hub.Notify(NM_DATA_CHANGED);
  EXPECT_EQ(a_log, (std::vector<int>{NM_CONNECTED, NM_DATA_CHANGED}));
  EXPECT_EQ(b_log, (std::vector<int>{NM_CONNECTED}));
  // The sender named in the message is the hub's owner, not the hub itself.
  EXPECT_EQ(a.senders.front(), &owner);
}

TEST_F(Hub, SubscriptionsBelongToTheControlNotToItsName) {
  std::vector<int> twin_log, unnamed_log;
  Receiver twin("a", &twin_log);  // names compare without letter case
  Receiver unnamed1("", &unnamed_log), unnamed2("", &unnamed_log);
  hub.AddClient(&a, NM_CONNECTED);
  hub.AddClient(&a, 0xFFFF);  // a second subscription keeps the first mask
  hub.AddClient(&twin, 0xFFFF);
  hub.AddClient(&unnamed1, 0xFFFF);
  hub.AddClient(&unnamed2, 0xFFFF);
  hub.Notify(NM_RELOAD);
  hub.Notify(NM_CONNECTED);
  // NM_RELOAD is missing because the second AddClient did not widen the first mask.
  EXPECT_EQ(a_log, (std::vector<int>{NM_CONNECTED}));
  EXPECT_EQ(twin_log, (std::vector<int>{NM_RELOAD, NM_CONNECTED}));
  // Two unnamed receivers times two broadcasts: equal empty names do not merge their
  // subscriptions.
  EXPECT_EQ(unnamed_log.size(), 4u);
  // Removing the twin leaves A's subscription alone; a renamed control
  // still unsubscribes.
  hub.RemoveClient(&twin);
  a.SetName("Renamed");
  hub.Notify(NM_CONNECTED);
  EXPECT_EQ(a_log.size(), 2u);
  EXPECT_EQ(twin_log.size(), 2u);
  hub.RemoveClient(&a);
  hub.RemoveClient(&unnamed1);
  hub.RemoveClient(&unnamed2);
  hub.Notify(NM_CONNECTED);
  EXPECT_EQ(a_log.size(), 2u);
  // The broadcast after the rename raised the count from 4 to 6; the last one, after the removals,
  // added nothing.
  EXPECT_EQ(unnamed_log.size(), 6u);
}

TEST_F(Hub, DestroyedSubscriberOrLinkedComponentIsDropped) {
  std::vector<int> gone_log;
  auto gone = std::make_unique<Receiver>("G", &gone_log);
  auto linked = std::make_unique<Receiver>("L", &gone_log);
  hub.AddClient(gone.get(), 0xFFFF);
  hub.AddClient(&a, 0xFFFF);
  hub.Link("FOrvanteDataSource", linked.get());
  // Only the addresses are kept: the hub is asked about them after the
  // objects are gone, never through them.
  const volatile std::uintptr_t goneAt = reinterpret_cast<std::uintptr_t>(gone.get());
  const volatile std::uintptr_t linkedAt = reinterpret_cast<std::uintptr_t>(linked.get());
  gone.reset();
  linked.reset();
  EXPECT_EQ(hub.FindClient(reinterpret_cast<const Receiver*>(goneAt)), -1);
  EXPECT_FALSE(hub.IsLinked(reinterpret_cast<const Receiver*>(linkedAt)));
  // Under ASan a call into either would fault here.
  hub.Notify(NM_CONNECTED);
  hub.UnlinkAll();
  EXPECT_EQ(a_log, (std::vector<int>{NM_CONNECTED}));
  // The destroyed receiver held position 0 and A still answers at 1, so dropping a subscriber
  // empties its position without moving the later ones.
  EXPECT_EQ(hub.FindClient(&a), 1);
  // The link's entry stays in the list too, with a null component, and UnlinkAll has to pass over
  // it.
  EXPECT_EQ(hub.LinkedComponents().GetItem(0), nullptr);
}

TEST_F(Hub, DeliversToComponentsThatAreNotControls) {
  // Derives from TComponent directly, so delivery cannot depend on anything a window control adds.
  struct Plain : vcl::TComponent {
    Plain() : vcl::TComponent(nullptr) {}
    void Dispatch(void* message) override {
      auto* m = static_cast<vcl::TMessage*>(message);
      if (m->Msg == kNotifyMessage)
        kinds.push_back(reinterpret_cast<const clsNotifyMessage*>(m->LParam)->Kind);
    }
    std::vector<int> kinds;
  } plain;
  hub.AddClient(&plain, 0xFFFF);
  hub.Notify(NM_DATA_CHANGED);
  hub.NotifyClient(&plain, NM_UNLINK);
  EXPECT_EQ(plain.kinds, (std::vector<int>{NM_DATA_CHANGED, NM_UNLINK}));
  // The local component dies before the fixture's hub, so it unsubscribes first.
  hub.RemoveClient(&plain);
}

TEST_F(Hub, NullAndUnknownControlsChangeNothing) {
  hub.AddClient(nullptr, 0xFFFF);
  hub.RemoveClient(nullptr);
  hub.AddClient(&a, 0xFFFF);
  hub.RemoveClient(&b);
  // Null was not stored, and removing B, which never subscribed, left A's entry in place.
  EXPECT_EQ(hub.Clients().Count(), 1);
  hub.Notify(NM_RELOAD);
  EXPECT_EQ(a_log.size(), 1u);
}

TEST_F(Hub, DisabledHubBroadcastsNothingButStillDeliversDirectly) {
  hub.AddClient(&a, 0xFFFF);
  hub.SetEnabled(false);
  hub.Notify(NM_CONNECTED);
  EXPECT_TRUE(a_log.empty());
  // Enabled gates the broadcast only; a message addressed to one client ignores it.
  hub.NotifyClient(&a, NM_UNLINK);
  EXPECT_EQ(a_log, (std::vector<int>{NM_UNLINK}));
}

TEST_F(Hub, ControlBeingDestroyedReceivesNothing) {
  hub.AddClient(&a, 0xFFFF);
  // Marks the component as being destroyed while the object still exists and is still subscribed,
  // so both ways of delivery must check that state.
  a.Destroying();
  hub.Notify(NM_CONNECTED);
  hub.NotifyClient(&a, NM_UNLINK);
  EXPECT_TRUE(a_log.empty());
}

TEST_F(Hub, NotificationRaisedDuringDeliveryIsDropped) {
  hub.AddClient(&a, 0xFFFF);
  hub.AddClient(&b, 0xFFFF);
  a.OnNotify = [&](const clsNotifyMessage& m) {
    // Raised while the outer broadcast is still running. Both masks would accept NM_RELOAD, so its
    // absence from the logs shows that it was dropped, not queued. The test on the kind keeps the
    // handler from raising it again for its own message.
    if (m.Kind == NM_CONNECTED) hub.Notify(NM_RELOAD);
  };
  hub.Notify(NM_CONNECTED);
  EXPECT_EQ(a_log, (std::vector<int>{NM_CONNECTED}));
  EXPECT_EQ(b_log, (std::vector<int>{NM_CONNECTED}));
  EXPECT_TRUE(hub.IsIdle());
}

TEST_F(Hub, ExceptionInOneDeliveryDoesNotStopTheWalk) {
  hub.AddClient(&a, 0xFFFF);
  hub.AddClient(&b, 0xFFFF);
  a.OnNotify = [](const clsNotifyMessage&) { throw std::runtime_error("boom"); };
  hub.Notify(NM_CONNECTED);
  EXPECT_EQ(b_log, (std::vector<int>{NM_CONNECTED}));
  // The hub must leave its busy state despite the exception; otherwise later broadcasts would be
  // dropped as nested ones.
  EXPECT_TRUE(hub.IsIdle());
}

TEST_F(Hub, ChangesDuringBroadcast) {
  std::vector<int> c_log;
  Receiver c("C", &c_log);
  hub.AddClient(&a, 0xFFFF);
  hub.AddClient(&b, 0xFFFF);
  // A removes B and adds C while being served: B's position is skipped and
  // C, added during the walk, is not visited.
  a.OnNotify = [&](const clsNotifyMessage&) {
    hub.RemoveClient(&b);
    hub.AddClient(&c, 0xFFFF);
  };
  hub.Notify(NM_CONNECTED);
  EXPECT_TRUE(b_log.empty());
  EXPECT_TRUE(c_log.empty());
  // Without this the next broadcast would remove B and add C again from inside the delivery.
  a.OnNotify = nullptr;
  hub.Notify(NM_RELOAD);
  EXPECT_EQ(c_log, (std::vector<int>{NM_RELOAD}));
  hub.RemoveClient(&c);  // C goes before the hub
}

TEST(HubLifecycle, DestructionTellsSubscribersFirstThenUnlinks) {
  // One log shared by three receivers, so it records the order between them and not just what each
  // one got.
  std::vector<int> order;
  Receiver a("A", &order), b("B", &order), linked("L", &order);
  vcl::TComponent owner(nullptr);
  {
    clsComponentNotify hub(&owner);
    hub.AddClient(&a, 0xFFFF);
    hub.AddClient(&b, 0xFFFF);
    hub.Link("FOrvanteArchive", &linked);
    hub.SetEnabled(false);  // unlinking ignores Enabled
    hub.SetEnabled(true);
  }
  EXPECT_EQ(order, (std::vector<int>{NM_SENDER_GONE, NM_SENDER_GONE, NM_UNLINK}));
  EXPECT_EQ(linked.senders.front(), &owner);
}

TEST(HubLifecycle, LinkReplacesTheEntryOfALabel) {
  std::vector<int> log;
  Receiver first("F", &log), second("S", &log);
  vcl::TComponent owner(nullptr);
  clsComponentNotify hub(&owner);
  hub.Link("FOrvanteDataSet", &first);
  hub.Link("FOrvanteDataSet", &second);
  hub.UnlinkAll();
  // Only the second component is told: the first lost its entry when the label was linked again,
  // and received no message for that.
  EXPECT_EQ(log, (std::vector<int>{NM_UNLINK}));
  EXPECT_EQ(second.senders.size(), 1u);
  EXPECT_TRUE(first.senders.empty());
}

}  // namespace
