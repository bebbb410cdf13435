// The event loop on the headless backend: timers, posted calls, repaints, exceptions.
#include <gtest/gtest.h>

#include <cstdlib>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/vcl/headless.h"
#include "platform/vcl/tests/fixture.h"
#include "platform/vcl/vcl.h"

namespace vcl {
namespace {

// Fails the test process when the block it guards outlives limitMs: a wait
// that should end but does not then fails instead of hanging the run.
class Watchdog {
 public:
  // The thread sleeps on the condition until the destructor sets done_ or the time runs out. The
  // predicate covers early wakes and also a block that ends before the thread has begun to wait.
  explicit Watchdog(int limitMs)
      : thread_([this, limitMs] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (cv_.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return done_; })) return;
          std::fprintf(stderr, "%s: still waiting after %d ms\n",
                       ::testing::UnitTest::GetInstance()->current_test_info()->name(), limitMs);
          // Ends the process without running destructors or exit handlers, since the guarded
          // thread is still stuck in its wait and can't be unwound.
          std::_Exit(1);
        }) {}
  ~Watchdog() {
    {
      // The flag changes under the mutex, so the thread can't miss it between its check and its
      // sleep. The inner braces release the lock before the notification, and the join keeps the
      // members alive until the thread has finished.
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  // Must stay the last member: members are initialised in the order of declaration, and the thread
  // uses the other three as soon as it starts.
  std::thread thread_;
};

// Application and the scripted dialogs are shared by the tests of the process, so recorded
// questions and a leftover exception handler are cleared before each one.
class LoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptedDialogs().Clear();
    Application->OnException = nullptr;
  }
  // Runs the loop until done() or the time limit.
  template <class F>
  void RunUntil(F done, int limitMs = 3000) {
    // Running out of time is not reported, so callers check afterwards that what they waited for
    // did happen.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done() && std::chrono::steady_clock::now() < end) {
      Application->ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
};

TEST_F(LoopTest, TimersFireInOrderOfDueTime) {
  std::vector<std::string> fired;
  // Owns the timers and frees them when the test ends. Declared after fired, it goes first, so no
  // timer outlives the list it writes to.
  TComponent owner(nullptr);
  auto make = [&](const char* name, int interval) {
    auto* t = new TTimer(&owner);
    t->SetInterval(interval);
    t->OnTimer = [&fired, name, t](TObject* sender) {
      EXPECT_EQ(sender, t);
      fired.push_back(name);
      // Each timer stops itself after one tick; otherwise the 10 ms one would be recorded again
      // before the 60 ms one is due.
      t->SetEnabled(false);
    };
  };
  // Created with the slowest first, so that the order of creation can't pass for the order of due
  // times.
  make("slow", 60);
  make("fast", 10);
  make("middle", 30);
  RunUntil([&] { return fired.size() == 3; });
  EXPECT_EQ(fired, (std::vector<std::string>{"fast", "middle", "slow"}));
}

TEST_F(LoopTest, ZeroIntervalOrDisabledTimerNeverFires) {
  int ticks = 0;
  TTimer zero(nullptr);
  zero.SetInterval(0);
  zero.OnTimer = [&](TObject*) { ++ticks; };
  TTimer off(nullptr);
  off.SetInterval(5);
  off.SetEnabled(false);
  off.OnTimer = [&](TObject*) { ++ticks; };
  TTimer probe(nullptr);
  // Gives the disabled 5 ms timer time for several ticks, had it been running, before the test
  // ends.
  probe.SetInterval(40);
  bool done = false;
  probe.OnTimer = [&](TObject*) { done = true; };
  RunUntil([&] { return done; });
  EXPECT_TRUE(done);
  EXPECT_EQ(ticks, 0);
}

TEST_F(LoopTest, TimerTagCarriesAPointer) {
  TTimer t(nullptr);
  int target = 7;
  t.SetTag(reinterpret_cast<intptr_t>(&target));
  EXPECT_EQ(*reinterpret_cast<int*>(t.Tag()), 7);
}

TEST_F(LoopTest, NestedProcessMessagesKeepsQueuedCallsInOrder) {
  std::vector<int> order;
  // The first call must leave the queue before it runs, or the pump inside it would start it
  // again. The pump returns once 2 and 3 are done, and 4 follows.
  Application->Post([&] {
    order.push_back(1);
    Application->ProcessMessages();  // runs 2 and 3 inside 1
    order.push_back(4);
  });
  Application->Post([&] { order.push_back(2); });
  Application->Post([&] {
    order.push_back(3);
    Application->ProcessMessages();  // nothing left: returns at once
  });
  Application->ProcessMessages();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(LoopTest, TimerKeepsTickingInsideAHandlerThatPumpsMessages) {
  // Like a playback loop: one handler sleeps and pumps while another timer
  // goes on firing inside it.
  int inner = 0;
  bool outerDone = false;
  TTimer ticker(nullptr);
  ticker.SetInterval(5);
  ticker.OnTimer = [&](TObject*) { ++inner; };
  Application->Post([&] {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      Application->ProcessMessages();
    }
    outerDone = true;
  });
  // This one call returns when the posted handler has finished, about 100 ms later, so outerDone
  // needs no further waiting.
  Application->ProcessMessages();
  EXPECT_TRUE(outerDone);
  // A 5 ms timer could tick far more often in that time; the low bound leaves room for a slow
  // machine.
  EXPECT_GE(inner, 3);
}

// Runs the loop to its end; exits 0 when it ran as it should, another
// status says what went wrong. Terminated stays set once reached, as in the
// class library, and would end every later loop of the process: so this
// runs in a process of its own.
[[noreturn]] void RunTheLoopToItsEnd() {
  TForm* main = nullptr;
  Application->CreateForm(main);
  TForm* second = nullptr;
  // A second form, to show that the first one created stays the main form.
  Application->CreateForm(second);
  if (Application->MainForm() != main) std::exit(2);
  if (main->Owner() != Application) std::exit(3);
  bool shown = false;
  main->OnShow = [&](TObject*) { shown = true; };
  // Closes the main form from inside the loop, since Run doesn't return before that.
  TTimer stop(nullptr);
  stop.SetInterval(20);
  stop.OnTimer = [&](TObject*) { main->Close(); };
  {
    Watchdog limit(10000);
    Application->Run();
  }
  if (!shown) std::exit(4);
  if (!Application->Terminated()) std::exit(5);
  if (!main->IsShown()) std::exit(6);  // closing the main form ends the program without hiding it
  delete second;
  delete main;
  std::exit(Application->MainForm() == nullptr ? 0 : 7);
}

TEST_F(LoopTest, RunShowsTheMainFormAndEndsWhenItCloses) {
  // In this style the child process runs the test program anew up to the tested statement instead
  // of going on from a bare fork, which matters for a test that starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Any other exit status is the number of the check that failed in the function above.
  EXPECT_EXIT(RunTheLoopToItsEnd(), ::testing::ExitedWithCode(0), "");
  // The loop of this process was never ended.
  EXPECT_FALSE(Application->Terminated());
}

TEST_F(LoopTest, PostFromAnotherThreadWakesTheLoop) {
  bool ran = false;
  std::thread other([&] {
    // Gives the loop time to go to sleep, so that the call has to wake it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The flag is set by the posted call, which runs on the loop's thread, so a plain bool will
    // do.
    Application->Post([&] { ran = true; });
  });
  auto start = std::chrono::steady_clock::now();
  {
    Watchdog limit(10000);
    while (!ran) Application->HandleMessage();
  }
  other.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// A bounded wait ends when a call comes, having run it, or when its time is
// up with nothing to do; a timer due sooner ends it too.
TEST_F(LoopTest, ABoundedWaitEndsOnTheFirstWorkOrItsLimit) {
  Watchdog limit(10000);
  bool ran = false;
  std::thread other([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Application->Post([&] { ran = true; });
  });
  auto start = std::chrono::steady_clock::now();
  // Called once and not in a loop: this single wait must both wake for the call and run it before
  // returning.
  Application->HandleMessage(5000);
  other.join();
  EXPECT_TRUE(ran);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

  start = std::chrono::steady_clock::now();
  Application->HandleMessage(30);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));

  int fired = 0;
  TTimer timer(nullptr);
  timer.SetInterval(40);
  timer.OnTimer = [&](TObject*) { ++fired; };
  start = std::chrono::steady_clock::now();
  while (fired == 0) Application->HandleMessage(5000);
  // Far below the 5000 ms limit, so it was the timer that ended the wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(LoopTest, ExceptionOfAHandlerIsShownWithTheTitle) {
  Application->SetTitle("Kestro");
  TTimer t(nullptr);
  t.SetInterval(5);
  bool thrown = false;
  t.OnTimer = [&](TObject*) {
    thrown = true;
    // Comes before the throw, which leaves the handler at once; a timer still running could tick
    // again and add a second box.
    t.SetEnabled(false);
    throw Exception("Disco pieno");
  };
  RunUntil([&] { return thrown; });
  ASSERT_EQ(ScriptedDialogs().asked.size(), 1u);
  const TDialogRequest& r = ScriptedDialogs().asked[0];
  // The text shown gains a full stop that the exception's message lacks.
  EXPECT_EQ(r.text, "Disco pieno.");
  EXPECT_EQ(r.caption, "Kestro");
  EXPECT_EQ(r.flags, MB_OK | MB_ICONSTOP);
}

TEST_F(LoopTest, AbortIsSilentAndOnExceptionReplacesTheBox) {
  Application->Post([] { Abort(); });
  Application->ProcessMessages();
  EXPECT_TRUE(ScriptedDialogs().asked.empty());
  std::string seen;
  Application->OnException = [&](TObject*, const std::exception& e) { seen = e.what(); };
  // Not derived from std::exception, so there is no message to pass on and the handler gets a
  // general one.
  Application->Post([] { throw 42; });
  Application->ProcessMessages();
  EXPECT_EQ(seen, "Unknown exception");
  EXPECT_TRUE(ScriptedDialogs().asked.empty());
  // The handler refers to the local string, so it must not stay installed after the test.
  Application->OnException = nullptr;
}

TEST_F(LoopTest, ClickHandlerExceptionsDoNotEscapeTheRouter) {
  TForm form(nullptr);
  form.OnClick = [](TObject*) { throw Exception("boom"); };
  form.Show();
  headless::Click(form, 5, 5);
  ASSERT_EQ(ScriptedDialogs().asked.size(), 1u);
  // Click returned normally, and the message was shown with a capital letter and a full stop.
  EXPECT_EQ(ScriptedDialogs().asked[0].text, "Boom.");
}

TEST(Dialogs, AnswersComeFromTheQueueOrFromDismissing) {
  ScriptedDialogs().Clear();
  // Each answer serves one dialog: IDYES the message box, "R" the input box after it. The later
  // ones find nothing queued.
  ScriptedDialogs().Answer(IDYES);
  ScriptedDialogs().AnswerInput("R");
  EXPECT_EQ(MessageBox("Sovrascrivere?", "Kestro", MB_YESNOCANCEL | MB_ICONQUESTION), IDYES);
  EXPECT_EQ(InputBox("Promote to:", "Queen/Rook/Bishop/Nut", "Q"), "R");
  // Nothing queued: the box is dismissed.
  EXPECT_EQ(MessageBox("?", "", MB_YESNOCANCEL), IDCANCEL);
  EXPECT_EQ(MessageBox("?", "", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBox("!", "", MB_OK), IDOK);
  EXPECT_EQ(MessageDlg("?", mtConfirmation, TMsgDlgButtons{mbYes, mbNo}, 0), mrNo);
  // A dismissed InputBox returns the default it was given, while InputQuery reports the dismissal
  // by returning false.
  EXPECT_EQ(InputBox("c", "p", "Q"), "Q");
  AnsiString v = "x";
  EXPECT_FALSE(InputQuery("c", "p", v));
  ASSERT_EQ(ScriptedDialogs().asked.size(), 8u);
  // Entry 1 is the first InputBox: its prompt is recorded as the text and its default as the
  // value.
  EXPECT_EQ(ScriptedDialogs().asked[1].caption, "Promote to:");
  EXPECT_EQ(ScriptedDialogs().asked[1].text, "Queen/Rook/Bishop/Nut");
  EXPECT_EQ(ScriptedDialogs().asked[1].value, "Q");
}

TEST(Dialogs, ShowMessageUsesTheApplicationTitle) {
  ScriptedDialogs().Clear();
  Application->SetTitle("Kestro");
  ShowMessage("Circular links are not allowed");
  ASSERT_EQ(ScriptedDialogs().asked.size(), 1u);
  EXPECT_EQ(ScriptedDialogs().asked[0].caption, "Kestro");
  EXPECT_EQ(ScriptedDialogs().asked[0].flags, MB_OK);
}

TEST(Screen, CursorOverridesTheControlsCursor) {
  TForm form(nullptr);
  form.SetCursor(crHandPoint);
  form.Show();
  headless::MouseMove(form, 3, 3);
  EXPECT_EQ(headless::WindowCursor(form), crHandPoint);
  // Takes effect with no mouse movement, and crDefault further down lifts it so that the form's
  // own cursor counts again.
  Screen->SetCursor(crHourGlass);
  EXPECT_EQ(headless::WindowCursor(form), crHourGlass);
  Screen->SetCursor(crDefault);
  headless::MouseMove(form, 4, 4);
  EXPECT_EQ(headless::WindowCursor(form), crHandPoint);
  EXPECT_EQ(Screen->PixelsPerInch(), 96);
}

}  // namespace
}  // namespace vcl
