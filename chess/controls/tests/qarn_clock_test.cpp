// The chess clock: captions, counting to its limits, the chain of linked
// clocks (turns, increments, stopping, ticks) and refused circular links.
#include "chess/controls/qarn_clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/tests/fixture.h"
#include "platform/vcl/vcl.h"

namespace qrnChess {
namespace {

using namespace vcl;

struct ClockFixture : ::testing::Test {
  ClockFixture() : form(nullptr) { ScriptedDialogs().Clear(); }
  ~ClockFixture() override { ScriptedDialogs().Clear(); }
  // A clock on the form that logs its events under its name.
  TQarnClock* NewClock(const char* name) {
    auto* c = new TQarnClock(&form);
    c->SetName(name);
    c->SetParent(&form);
    const std::string n = name;
    c->OnStart = [this, n](TObject*) { log.push_back(n + " start"); };
    c->OnStop = [this, n](TObject*) { log.push_back(n + " stop"); };
    c->OnTick = [this, n](TObject*) { log.push_back(n + " tick"); };
    return c;
  }
  std::string Shown(TQarnClock* c) const { return c->Caption().str(); }

  TForm form;
  std::vector<std::string> log;
};

TEST_F(ClockFixture, CaptionShowsMinutesAndSeconds) {
  TQarnClock* clock = NewClock("a");
  EXPECT_EQ(Shown(clock), "05:00");
  EXPECT_EQ(clock->Value(), 300);
  EXPECT_EQ(clock->Max(), 300);
  EXPECT_EQ(clock->Min(), 0);
  EXPECT_EQ(clock->Step(), 1);
  EXPECT_FALSE(clock->Started());
  struct {
    int value;
    const char* text;
  } cases[] = {{75, "01:15"},   {0, "00:00"},    {59, "00:59"},
               {3599, "59:59"}, {3600, "60:00"}, {6001, "100:01"}};
  for (auto& c : cases) {
    clock->SetValue(c.value);
    EXPECT_EQ(Shown(clock), c.text) << c.value;
  }
}

TEST_F(ClockFixture, CountdownStopsAtTheMinimumOnlyWithAHandler) {
  TQarnClock* clock = NewClock("a");
  clock->Set(2, /*linked=*/false, 300, 0, -1);
  clock->SetStarted(true);
  int atMin = 0;
  clock->OnTickToMin = [&](TObject*) { ++atMin; };
  clock->Tick();
  EXPECT_EQ(clock->Value(), 1);
  EXPECT_EQ(atMin, 0);
  clock->Tick();  // would reach 0: the handler's turn
  EXPECT_EQ(clock->Value(), 0);
  EXPECT_EQ(Shown(clock), "00:00");
  EXPECT_EQ(atMin, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"a start", "a tick"}));
  // Without the handler the value passes the limit.
  clock->OnTickToMin = nullptr;
  clock->Tick();
  EXPECT_EQ(clock->Value(), -1);
}

TEST_F(ClockFixture, CountingUpStopsAboveTheMaximumOnlyWithAHandler) {
  TQarnClock* clock = NewClock("a");
  clock->Set(9, /*linked=*/false, 10, 0, 1);
  clock->SetStarted(true);
  int atMax = 0;
  clock->OnTickToMax = [&](TObject*) { ++atMax; };
  clock->Tick();  // 10 is still inside
  EXPECT_EQ(clock->Value(), 10);
  EXPECT_EQ(atMax, 0);
  clock->Tick();
  EXPECT_EQ(clock->Value(), 10);
  EXPECT_EQ(atMax, 1);
  clock->OnTickToMax = nullptr;
  clock->Tick();
  EXPECT_EQ(clock->Value(), 11);
  // A stopped clock without a link does not count.
  clock->SetStarted(false);
  clock->Tick();
  EXPECT_EQ(clock->Value(), 11);
}

TEST_F(ClockFixture, SetKeepsTheValueInsideTheRangeAndReachesTheChain) {
  TQarnClock* a = NewClock("a");
  TQarnClock* b = NewClock("b");
  a->SetLinkedClock(b);
  a->Set(600, /*linked=*/true, 300, 900, -1);
  EXPECT_EQ(a->Max(), 600);
  EXPECT_EQ(a->Min(), 600);
  EXPECT_EQ(b->Value(), 600);
  EXPECT_EQ(b->Max(), 600);
  EXPECT_EQ(b->Min(), 600);
  EXPECT_EQ(b->Step(), -1);
  a->Set(60, /*linked=*/false, 120, 0, 1);
  EXPECT_EQ(b->Value(), 600);
}

TEST_F(ClockFixture, LinkedClocksTakeTurns) {
  TQarnClock* a = NewClock("a");
  TQarnClock* b = NewClock("b");
  a->SetLinkedClock(b);
  a->Set(100, /*linked=*/true, 100, 0, -1);
  a->SetStarted(true);
  EXPECT_TRUE(a->Started());
  EXPECT_FALSE(b->Started());
  a->Tick();
  EXPECT_EQ(a->Value(), 99);
  a->Switch(5);  // A ran: it gets the increment and hands the turn to B
  EXPECT_EQ(a->Value(), 104);
  EXPECT_FALSE(a->Started());
  EXPECT_TRUE(b->Started());
  a->Tick();  // passes down to B
  EXPECT_EQ(a->Value(), 104);
  EXPECT_EQ(b->Value(), 99);
  // The increment is the switched clock's: a switch of the stopped head
  // while B runs gives B nothing, and hands the turn back to A.
  a->Switch(5);
  EXPECT_EQ(b->Value(), 99);
  EXPECT_EQ(a->Value(), 104);
  EXPECT_TRUE(a->Started());
  EXPECT_FALSE(b->Started());
  // B earns it by switching itself, past its starting time.
  a->Switch(0);
  b->Switch(5);
  EXPECT_EQ(b->Value(), 104);
  EXPECT_FALSE(b->Started());
  EXPECT_EQ(log, (std::vector<std::string>{"a start", "b stop", "a tick", "a stop", "b start", "b tick",
                                           "a start", "b stop", "a stop", "b start", "b stop"}));
}

TEST_F(ClockFixture, StopHaltsEveryClockOfTheChain) {
  TQarnClock* a = NewClock("a");
  TQarnClock* b = NewClock("b");
  TQarnClock* c = NewClock("c");
  a->SetLinkedClock(b);
  b->SetLinkedClock(c);
  a->SetStarted(true);  // a runs, b stops, c starts: the chain alternates
  EXPECT_TRUE(c->Started());
  log.clear();
  a->Stop();
  EXPECT_FALSE(a->Started());
  EXPECT_FALSE(b->Started());
  EXPECT_FALSE(c->Started());
  EXPECT_EQ(log, (std::vector<std::string>{"a stop", "b stop", "c stop"}));
  // The links are still in place.
  EXPECT_EQ(a->LinkedClock(), b);
  EXPECT_EQ(b->LinkedClock(), c);
  a->Tick();
  EXPECT_EQ(c->Value(), 300);
}

TEST_F(ClockFixture, CircularLinksAreRefused) {
  TQarnClock* a = NewClock("a");
  TQarnClock* b = NewClock("b");
  TQarnClock* c = NewClock("c");
  a->SetLinkedClock(b);
  b->SetLinkedClock(c);
  for (auto [from, to] : {std::pair{c, a}, std::pair{b, a}, std::pair{a, a}}) {
    ScriptedDialogs().Clear();
    TQarnClock* before = from->LinkedClock();
    from->SetLinkedClock(to);
    EXPECT_EQ(from->LinkedClock(), before) << from->Name().c_str() << " -> " << to->Name().c_str();
    ASSERT_EQ(ScriptedDialogs().asked.size(), 1u);
    EXPECT_EQ(ScriptedDialogs().asked[0].text, "Circular links are not allowed");
  }
  // Unlinking and linking elsewhere are fine.
  ScriptedDialogs().Clear();
  b->SetLinkedClock(nullptr);
  c->SetLinkedClock(a);
  EXPECT_EQ(c->LinkedClock(), a);
  EXPECT_TRUE(ScriptedDialogs().asked.empty());
}

TEST_F(ClockFixture, ALinkedClockThatGoesIsForgotten) {
  TQarnClock* a = NewClock("a");
  auto* b = new TQarnClock(nullptr);
  a->SetLinkedClock(b);
  delete b;
  EXPECT_EQ(a->LinkedClock(), nullptr);
  a->Tick();
  a->SetStarted(true);
  EXPECT_TRUE(a->Started());
}

}  // namespace
}  // namespace qrnChess
