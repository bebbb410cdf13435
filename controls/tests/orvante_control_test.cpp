// The control base: how each notification kind is routed and forwarded, and
// the connected state's announcements.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controls/orvante_control.h"
#include "controls/tests/fixture.h"

namespace {

using qarntest::Recorder;
using qarntest::Seen;

// A control that logs its handler calls and can refuse to connect.
class Probe : public TOrvanteControl {
 public:
  explicit Probe(const char* name) : TOrvanteControl(nullptr) { SetName(name); }
  // Reload(false) is answered here from canConnect and never reaches the base. Reload(true) does
  // go to the base, which calls back into this override, so a reload of a connected probe logs
  // "Reload(true)" and then "Reload(false)".
  bool Reload(const bool connect) override {
    calls.push_back(connect ? "Reload(true)" : "Reload(false)");
    if (!connect) return canConnect;
    return TOrvanteControl::Reload(connect);
  }
  // What a connect attempt gets as its answer; set it to false before SetConnected(true) to make
  // the attempt fail.
  bool canConnect = true;
  std::vector<std::string> calls;

 protected:
  // These four handlers log without calling the base, so what subscribers still receive does not
  // come from the base versions of them.
  void DataChanged(const clsNotifyMessage*) override { calls.push_back("DataChanged"); }
  void CursorChanged(const clsNotifyMessage*) override { calls.push_back("CursorChanged"); }
  void ArrayIndexChanged(const clsNotifyMessage*) override { calls.push_back("ArrayIndexChanged"); }
  void CursorWillChange(const clsNotifyMessage*) override { calls.push_back("CursorWillChange"); }
};

// One row gives the message and starting state, then the handler calls, forwarded kinds and final
// state expected from it.
struct Routing {
  int kind;
  bool connected;
  std::vector<std::string> calls;
  // What the subscriber below sees, in order.
  std::vector<int> below;
  bool connectedAfter;
};

TEST(ControlBase, EachKindIsRoutedAndForwardedWhileConnected) {
  // A connected NM_RELOAD shows the longest path: the connection is dropped and made again, so the
  // subscriber sees NM_DISCONNECTED and NM_CONNECTED before the kind itself. NM_SENDER_GONE is not
  // passed on under its own kind; the subscriber sees NM_DISCONNECTED instead.
  const std::vector<Routing> table = {
      {NM_DISCONNECTED, true, {}, {NM_DISCONNECTED}, false},
      {NM_DISCONNECTED, false, {}, {}, false},
      // AutoConnect: connects and announces its own NM_CONNECTED only.
      {NM_CONNECTED, false, {"Reload(false)"}, {NM_CONNECTED}, true},
      {NM_RELOAD, true, {"Reload(true)", "Reload(false)"}, {NM_DISCONNECTED, NM_CONNECTED, NM_RELOAD}, true},
      {NM_RELOAD, false, {}, {}, false},
      {NM_STRUCTURE_CHANGED,
       true,
       {"Reload(true)", "Reload(false)"},
       {NM_DISCONNECTED, NM_CONNECTED, NM_STRUCTURE_CHANGED},
       true},
      {NM_REFRESH,
       true,
       {"Reload(true)", "Reload(false)"},
       {NM_DISCONNECTED, NM_CONNECTED, NM_REFRESH},
       true},
      {NM_SENDER_GONE, true, {}, {NM_DISCONNECTED}, false},
      {NM_DATA_CHANGED, true, {"DataChanged"}, {NM_DATA_CHANGED}, true},
      {NM_DATA_CHANGED, false, {}, {}, false},
      {NM_CURSOR_WILL_CHANGE, true, {"CursorWillChange"}, {NM_CURSOR_WILL_CHANGE}, true},
      {NM_CURSOR_CHANGED, true, {"CursorChanged"}, {NM_CURSOR_CHANGED}, true},
      {NM_CURSOR_CHANGED, false, {}, {}, false},
      {NM_ARRAY_INDEX_CHANGED, true, {"ArrayIndexChanged"}, {NM_ARRAY_INDEX_CHANGED}, true},
      {NM_NEW_RECORD, true, {}, {NM_NEW_RECORD}, true},
      {NM_RESERVED, true, {}, {NM_RESERVED}, true},
      {NM_UNLINK, true, {}, {NM_UNLINK}, true},
  };
  for (const Routing& r : table) {
    SCOPED_TRACE("kind " + std::to_string(r.kind) + (r.connected ? " connected" : " disconnected"));
    // Declared before the recorder that keeps its address, so that it outlives it.
    std::vector<Seen> log;
    Probe probe("P");
    vcl::TComponent source(nullptr);
    source.SetName("S");
    Recorder below("Below", &log);
    below.Listen(probe.Notifier());
    // Connecting already logs a Reload(false) and announces NM_CONNECTED, so both lists are
    // cleared before the message under test is sent.
    probe.SetConnected(r.connected);
    probe.calls.clear();
    log.clear();
    const clsNotifyMessage message(&source, r.kind, 0, 0);
    // The result is true even for rows where a disconnected probe ignores the message, so it does
    // not tell whether anything was handled.
    EXPECT_TRUE(probe.NotifyMe(&message));
    EXPECT_EQ(probe.calls, r.calls);
    std::vector<int> kinds;
    for (const Seen& s : log) kinds.push_back(s.kind);
    EXPECT_EQ(kinds, r.below);
    EXPECT_EQ(probe.GetConnected(), r.connectedAfter);
  }
}

TEST(ControlBase, WithoutAutoConnectConnectedCallsCursorChangedAndStaysDisconnected) {
  std::vector<Seen> log;
  Probe probe("P");
  Recorder below("Below", &log);
  below.Listen(probe.Notifier());
  // With AutoConnect off no Reload(false) is even tried, unlike the NM_CONNECTED row of the table
  // above.
  probe.SetAutoConnect(false);
  const clsNotifyMessage message(nullptr, NM_CONNECTED, 0, 0);
  probe.NotifyMe(&message);
  EXPECT_EQ(probe.calls, (std::vector<std::string>{"CursorChanged"}));
  EXPECT_FALSE(probe.GetConnected());
  EXPECT_TRUE(log.empty());
}

TEST(ControlBase, ConnectedStateIsAnnouncedOnlyOnChangeAndAFailedConnectSaysDisconnected) {
  std::vector<Seen> log;
  Probe probe("P");
  Recorder below("Below", &log);
  below.Listen(probe.Notifier());
  int events = 0;
  probe.OnConnectedChanged = [&](vcl::TObject*) { ++events; };
  // A new probe is already disconnected, so this changes nothing and neither the subscriber nor
  // the event hears of it.
  probe.SetConnected(false);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(events, 0);
  // The failed attempt starts and ends disconnected, yet it is announced once: one
  // NM_DISCONNECTED, one event and no NM_CONNECTED before it.
  probe.canConnect = false;
  probe.SetConnected(true);
  EXPECT_FALSE(probe.GetConnected());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].kind, NM_DISCONNECTED);
  EXPECT_EQ(events, 1);
}

TEST(ControlBase, SenderGoneAndUnlinkDropTheSenderEvenWhenDisconnected) {
  std::vector<Seen> log;
  Probe probe("P");
  Recorder linked("Linked", &log);
  Recorder subscriber("Sub", &log);
  // The two recorders stand on opposite sides of the hub: one is linked under a property name, the
  // other is a client. Each is dropped by its own kind of message, which names it as the sender.
  probe.Notifier()->Link("FOrvanteDataSource", &linked);
  subscriber.Listen(probe.Notifier());
  const clsNotifyMessage gone(&linked, NM_SENDER_GONE, 0, 0);
  probe.NotifyMe(&gone);
  EXPECT_FALSE(probe.Notifier()->IsLinked(&linked));
  const clsNotifyMessage unlink(&subscriber, NM_UNLINK, 0, 0);
  probe.NotifyMe(&unlink);
  EXPECT_EQ(probe.Notifier()->FindClient(&subscriber), -1);
}

TEST(ControlBase, MessageArrivingWhileOwnHubDeliversIsDropped) {
  std::vector<Seen> log;
  Probe probe("P");
  probe.SetConnected(true);
  probe.calls.clear();
  clsComponentNotify& hub = *probe.Notifier();
  const clsNotifyMessage message(nullptr, NM_DATA_CHANGED, 0, 0);
  // Marks the hub as busy by hand, as if a delivery were under way; LeaveNotify must pair with it,
  // or the hub would stay busy.
  hub.EnterNotify();
  hub.Deliver(&probe, &message);  // through its own busy hub: dropped
  hub.LeaveNotify();
  EXPECT_TRUE(probe.calls.empty());
  vcl::TComponent other(nullptr);
  clsComponentNotify otherHub(&other);
  // The same message now arrives through another component's hub while the probe's own is idle,
  // and it is handled: the earlier drop leaves nothing behind.
  otherHub.Deliver(&probe, &message);
  EXPECT_EQ(probe.calls, (std::vector<std::string>{"DataChanged"}));
}

TEST(ControlBase, DestructionTellsSubscribersAndUnlinks) {
  std::vector<Seen> log;
  // Both recorders and the log live outside the inner block, so they can still record what the
  // probe's destructor sends.
  Recorder sub("Sub", &log), linked("Linked", &log);
  {
    Probe probe("P");
    sub.Listen(probe.Notifier());
    probe.Notifier()->Link("FOrvanteDataSet", &linked);
    EXPECT_EQ(TOrvanteControl::LogCount(), 1);
  }
  EXPECT_EQ(TOrvanteControl::LogCount(), 0);
  // Clients are told first with NM_SENDER_GONE, then the linked component with NM_UNLINK. Both
  // entries still carry the name "P".
  EXPECT_EQ(log, (std::vector<Seen>{{"Sub", "P", NM_SENDER_GONE, 0}, {"Linked", "P", NM_UNLINK, 0}}));
}

}  // namespace
