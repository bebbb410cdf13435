// Tests of clsThread: starts, joins, messages and termination.
#include "QarnBase/thread.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "QarnBase/check.h"

using qarnbase::clsProtectedStrings;
using qarnbase::clsString;
using qarnbase::clsThread;
using qarnbase::clsTSafeOutput;

namespace {

using namespace std::chrono_literals;

// Waits for a condition, but not for ever: a regression fails the test
// instead of hanging the whole run.
template <class F>
bool Eventually(F condition) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// Counts its runs and idles until it is asked to stop.
class IdleThread : public clsThread {
 public:
  IdleThread() : clsThread("idle") {}
  ~IdleThread() override {
    Terminate();
    Join();
  }
  bool Run() override {
    ++runs;
    started.store(true);
    WaitTerminated(-1);
    return true;
  }
  void OnTerminate() override { ++terminations; }
  bool WaitStarted() {
    return Eventually([this] { return started.load(); });
  }

  std::atomic<int> runs{0};
  std::atomic<int> terminations{0};
  std::atomic<bool> started{false};
};

// Runs a function given by the test; counting the OnTerminate calls lets the
// test wait for the end of Run without joining.
class FunctionThread : public clsThread {
 public:
  explicit FunctionThread(std::function<void(FunctionThread&)> body)
      : clsThread("function"), body_(std::move(body)) {}
  ~FunctionThread() override {
    Terminate();
    Cancel();
    Join();
  }
  bool Run() override {
    ++runs;
    body_(*this);
    return true;
  }
  void OnTerminate() override { ++terminations; }
  bool WaitEnded(int n) {
    return Eventually([this, n] { return terminations.load() >= n; });
  }

  std::atomic<int> runs{0};
  std::atomic<int> terminations{0};

 private:
  std::function<void(FunctionThread&)> body_;
};

// Sets a flag when destroyed: shows that a stack was unwound.
struct UnwindMark {
  explicit UnwindMark(std::atomic<bool>& f) : flag(f) {}
  ~UnwindMark() { flag = true; }
  std::atomic<bool>& flag;
};

}  // namespace

TEST(Thread, NeverStartedThread) {
  IdleThread thread;
  EXPECT_FALSE(thread.Join());  // returns at once
  EXPECT_EQ(thread.GetState(), 0);
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_TRUE(thread.Terminate());
  EXPECT_TRUE(thread.IsTerminated());  // not running, although no stop is pending
  EXPECT_TRUE(thread.Cancel());
  EXPECT_EQ(thread.Hook(), 0);
  EXPECT_STREQ(thread.GetName().c_str(), "idle");
  EXPECT_EQ(thread.runs.load(), 0);
}

TEST(Thread, StartTwiceGivesOneThreadAndJoinReapsIt) {
  IdleThread thread;
  ASSERT_TRUE(thread.Start());
  ASSERT_TRUE(thread.WaitStarted());
  EXPECT_TRUE(thread.Start());
  EXPECT_TRUE(thread.IsRunning());
  EXPECT_EQ(thread.GetState(), 1);
  EXPECT_FALSE(thread.IsTerminated());
  EXPECT_EQ(thread.runs.load(), 1);

  EXPECT_TRUE(thread.Terminate());
  EXPECT_TRUE(thread.IsTerminated());
  EXPECT_FALSE(thread.Join());  // the wait succeeded
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(thread.terminations.load(), 1);
  EXPECT_FALSE(thread.Join());  // nothing left to wait for
  EXPECT_EQ(thread.runs.load(), 1);
}

TEST(Thread, StartAfterRunReturnedReapsTheOldThread) {
  FunctionThread thread([](FunctionThread&) {});
  ASSERT_TRUE(thread.Start());
  ASSERT_TRUE(thread.WaitEnded(1));  // Run has left; the thread was never joined
  EXPECT_TRUE(thread.Start());       // a new thread, though it may be over already
  ASSERT_TRUE(thread.WaitEnded(2));
  EXPECT_EQ(thread.runs.load(), 2);
  EXPECT_EQ(thread.terminations.load(), 2);
  EXPECT_FALSE(thread.Join());  // the second thread is reaped, not leaked
  EXPECT_FALSE(thread.IsRunning());
}

TEST(Thread, StopRequestLastsUntilTheNextStart) {
  IdleThread thread;
  ASSERT_TRUE(thread.Start());
  ASSERT_TRUE(thread.WaitStarted());
  thread.Terminate();
  EXPECT_FALSE(thread.Join());
  thread.started = false;
  ASSERT_TRUE(thread.Start());
  ASSERT_TRUE(thread.WaitStarted());
  EXPECT_FALSE(thread.IsTerminated());  // Start cleared the request
  EXPECT_EQ(thread.runs.load(), 2);
}

TEST(Thread, CancelEndsAThreadBlockedInASystemCall) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::atomic<bool> blocked{false};
  std::atomic<bool> unwound{false};
  {
    FunctionThread thread([&](FunctionThread&) {
      UnwindMark mark(unwound);
      char byte;
      blocked = true;
      // read is a cancellation point; nothing is ever written.
      ssize_t got = read(fds[0], &byte, 1);
      (void)got;
    });
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(Eventually([&] { return blocked.load(); }));
    EXPECT_TRUE(thread.Cancel());
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.Join());  // would abort the process if the unwind were swallowed
    EXPECT_TRUE(unwound.load());
    EXPECT_EQ(thread.terminations.load(), 0);  // a cancelled Run skips OnTerminate
  }
  close(fds[0]);
  close(fds[1]);
}

TEST(Thread, ExitEndsTheWorkerAndExceptionsEndItQuietly) {
  std::atomic<bool> unwound{false};
  FunctionThread exits([&](FunctionThread& self) {
    UnwindMark mark(unwound);
    self.Exit();
  });
  ASSERT_TRUE(exits.Start());
  EXPECT_FALSE(exits.Join());
  EXPECT_TRUE(unwound.load());
  EXPECT_FALSE(exits.IsRunning());
  EXPECT_EQ(exits.terminations.load(), 0);

  FunctionThread throws([](FunctionThread&) { throw std::runtime_error("boom"); });
  ASSERT_TRUE(throws.Start());
  EXPECT_FALSE(throws.Join());
  EXPECT_FALSE(throws.IsRunning());  // the state does not stay "running"
  EXPECT_TRUE(throws.Start());       // and the object can run again
  EXPECT_FALSE(throws.Join());
  EXPECT_EQ(throws.runs.load(), 2);
}

TEST(Thread, JoinAndStartOnTheWorkerItselfDoNotWait) {
  std::atomic<bool> joinResult{false};
  std::atomic<bool> startResult{false};
  FunctionThread thread([&](FunctionThread& self) {
    joinResult = self.Join();
    startResult = self.Start();
  });
  ASSERT_TRUE(thread.Start());
  ASSERT_TRUE(thread.WaitEnded(1));
  EXPECT_FALSE(thread.Join());
  EXPECT_TRUE(joinResult.load());   // a thread cannot wait for itself
  EXPECT_TRUE(startResult.load());  // it is running: no second thread
  EXPECT_EQ(thread.runs.load(), 1);
}

// A derived class whose destructor does not stop and join leaves its worker
// calling into an object whose derived part is gone (the very call of Run
// reads its type): a checked build stops there, naming the thread, instead
// of running Run on a half-destroyed object.
TEST(ThreadDeathTest, ADerivedClassThatDoesNotJoinStopsACheckedBuild) {
  if (!qarnbase::kChecksOn) GTEST_SKIP() << "checks are compiled away";
  struct Careless : clsThread {
    Careless() : clsThread("careless") {}
    bool Run() override {
      WaitTerminated(-1);
      return true;
    }
  };
  EXPECT_DEATH(
      {
        Careless thread;
        thread.Start();
      },
      "clsThread \"careless\" destroyed while its worker is still in Run");
}

// Runs of the next test.
std::atomic<int> counted_runs{0};

TEST(Thread, RunHasBegunWhenStartReturnsSoDeleteRightAfterIsSafe) {
  // Start returns once the worker calls Run, and the destructor joins before
  // the object's members go, so a new, Start, delete cycle never leaves the
  // worker calling into a half-destroyed object, and never cancels a thread
  // before its Run began. Run reads a member, which the address checker
  // would report if it ran late.
  struct Counting : clsThread {
    Counting() : clsThread("counting") {}
    ~Counting() override {
      Terminate();
      Join();
    }
    bool Run() override {
      counted_runs += step;
      return true;
    }
    int step = 1;
  };
  counted_runs = 0;
  for (int i = 0; i < 2000; ++i) {
    auto* thread = new Counting;
    const bool started = thread->Start();
    delete thread;  // stops and joins
    ASSERT_TRUE(started) << "a thread that ran is a thread that started";
    ASSERT_EQ(counted_runs.load(), i + 1) << "the worker never reached Run";
  }
}

// The threads of this process, as the system lists them.
size_t Tasks() {
  std::error_code error;
  size_t count = 0;
  for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
       it.increment(error))
    ++count;
  return count;
}

// A thread whose Run uses nothing of its object needs no join of its own:
// once Run has ended, even by an exception, the object may go unjoined.
TEST(Thread, AThreadEndedByAnExceptionMayGoUnjoined) {
  struct Thrower : clsThread {
    Thrower() : clsThread("thrower") {}
    bool Run() override { throw std::runtime_error("boom"); }
  };
  const size_t before = Tasks();
  auto thread = std::make_unique<Thrower>();
  ASSERT_TRUE(thread->Start());
  // Gone from the system's list: the worker has left its entry for good;
  // and it said so to the object (which also orders its last use of the
  // object before the destructor, for the thread checker).
  ASSERT_TRUE(Eventually([&] { return Tasks() <= before && !thread->IsRunning(); }));
  thread.reset();
}

TEST(Thread, RunMayDeleteItsOwnObject) {
  struct SelfDeleting : clsThread {
    SelfDeleting(std::atomic<bool>& g, std::promise<void>& d) : clsThread("self"), go(g), done(d) {}
    bool Run() override {
      Eventually([this] { return go.load(); });  // Start must have returned
      std::promise<void>& signal = done;
      delete this;  // detaches; the entry must not touch the object again
      signal.set_value();
      return true;
    }
    std::atomic<bool>& go;
    std::promise<void>& done;
  };
  std::atomic<bool> go{false};
  std::promise<void> done;
  auto* thread = new SelfDeleting(go, done);
  ASSERT_TRUE(thread->Start());
  go = true;
  EXPECT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
}

TEST(Thread, MessageQueues) {
  struct Echo : clsThread {
    Echo() : clsThread("echo") {}
    ~Echo() override {
      Terminate();
      Join();
    }
    bool Run() override {
      // Idles in short waits between looks at the input queue.
      while (!IsTerminated()) {
        clsString text = input_queue_.Pop();
        if (text.IsEmpty()) {
          WaitTerminated(1);
          continue;
        }
        output_queue_.Push(clsString("echo ") + text);
      }
      return true;
    }
  } echo;
  EXPECT_EQ(echo.GetMessage().Length(), 0);
  ASSERT_TRUE(echo.Start());
  EXPECT_TRUE(echo.PostMessage("one"));
  EXPECT_TRUE(echo.PostMessage("two"));
  std::vector<std::string> got;
  ASSERT_TRUE(Eventually([&] {
    clsString reply = echo.GetMessage();
    if (!reply.IsEmpty()) got.emplace_back(reply.c_str());
    return got.size() >= 2;
  }));
  EXPECT_EQ(got, (std::vector<std::string>{"echo one", "echo two"}));
}

TEST(ProtectedStrings, EmptyQueueAndOrder) {
  clsProtectedStrings queue;
  EXPECT_EQ(queue.Pop().Length(), 0);
  EXPECT_EQ(queue.Count(), 0);
  EXPECT_EQ(queue.Push("a"), 0);
  EXPECT_EQ(queue.Push("b"), 1);
  EXPECT_EQ(queue.Count(), 2);
  EXPECT_STREQ(queue.Pop().c_str(), "a");
  EXPECT_STREQ(queue.Pop().c_str(), "b");
  EXPECT_EQ(queue.Pop().Length(), 0);
  EXPECT_EQ(queue.Count(), 0);
}

TEST(ProtectedStrings, LongQueueKeepsItsOrder) {
  clsProtectedStrings queue;
  int next = 0;
  int expected = 0;
  // Pushes run ahead of pops, then the queue is drained and cleared.
  for (int round = 0; round < 50; ++round) {
    for (int i = 0; i < 300; ++i, ++next) ASSERT_EQ(queue.Push(clsString("") + next), next - expected);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(std::stoi(queue.Pop().c_str()), expected++);
    ASSERT_EQ(queue.Count(), next - expected);
  }
  while (expected < next) ASSERT_EQ(std::stoi(queue.Pop().c_str()), expected++);
  EXPECT_EQ(queue.Count(), 0);
  queue.Push("x");
  queue.Push("y");
  queue.Clear();
  EXPECT_EQ(queue.Count(), 0);
  EXPECT_EQ(queue.Pop().Length(), 0);
}

TEST(ProtectedStrings, ManyThreadsLoseAndDuplicateNothing) {
  constexpr int kProducers = 4;
  constexpr int kConsumers = 4;
  constexpr int kPerProducer = 25000;  // 10^5 texts in all
  constexpr int kTotal = kProducers * kPerProducer;

  clsProtectedStrings queue;
  std::atomic<int> popped{0};
  std::atomic<bool> producersDone{false};

  struct Producer : clsThread {
    Producer(clsProtectedStrings& q, int i) : clsThread("producer"), queue(q), id(i) {}
    ~Producer() override { Join(); }
    bool Run() override {
      for (int n = 0; n < kPerProducer; ++n) queue.Push(clsString(std::to_string(id).c_str()) + ":" + n);
      return true;
    }
    clsProtectedStrings& queue;
    int id;
  };
  struct Consumer : clsThread {
    Consumer(clsProtectedStrings& q, std::atomic<int>& p, std::atomic<bool>& d)
        : clsThread("consumer"), queue(q), popped(p), producersDone(d) {}
    ~Consumer() override { Join(); }
    bool Run() override {
      // Ends when every text came, or once the producers are done and the
      // queue is empty: a lost text then shows in the count, not as a hang.
      for (;;) {
        const bool done = producersDone.load();
        clsString text = queue.Pop();
        if (!text.IsEmpty()) {
          ++popped;
          seen.emplace_back(text.c_str());
          continue;
        }
        if (popped.load() >= kTotal || done) return true;
        std::this_thread::yield();
      }
    }
    clsProtectedStrings& queue;
    std::atomic<int>& popped;
    std::atomic<bool>& producersDone;
    std::vector<std::string> seen;
  };

  std::vector<std::unique_ptr<Consumer>> consumers;
  std::vector<std::unique_ptr<Producer>> producers;
  for (int i = 0; i < kConsumers; ++i) {
    consumers.push_back(std::make_unique<Consumer>(queue, popped, producersDone));
    ASSERT_TRUE(consumers.back()->Start());
  }
  for (int i = 0; i < kProducers; ++i) {
    producers.push_back(std::make_unique<Producer>(queue, i));
    ASSERT_TRUE(producers.back()->Start());
  }
  for (auto& p : producers) EXPECT_FALSE(p->Join());
  producersDone = true;
  for (auto& c : consumers) EXPECT_FALSE(c->Join());

  std::set<std::string> all;
  for (auto& c : consumers) {
    // The queue is first in, first out: what one consumer takes from one
    // producer comes in the order it was pushed.
    std::map<int, int> last;
    for (const std::string& text : c->seen) {
      EXPECT_TRUE(all.insert(text).second) << "duplicated " << text;
      int producer = std::stoi(text.substr(0, text.find(':')));
      int n = std::stoi(text.substr(text.find(':') + 1));
      auto it = last.find(producer);
      if (it != last.end()) {
        EXPECT_LT(it->second, n);
      }
      last[producer] = n;
    }
  }
  EXPECT_EQ(static_cast<int>(all.size()), kTotal);
  EXPECT_EQ(queue.Count(), 0);
}

TEST(TSafeOutput, DirectModeWritesUpToTheFirstNul) {
  std::ostringstream out;
  clsTSafeOutput sink(true, &out);
  clsString withNul;
  withNul.SetBytes("ab\0cd", 5);
  EXPECT_EQ(sink.Write(withNul, false), &sink);
  sink.Write("x", true);
  EXPECT_EQ(out.str(), "abx\n");
}

TEST(TSafeOutput, CollectingModeGathersLinesUntilFlush) {
  std::ostringstream out;
  {
    clsTSafeOutput sink(false, &out);
    sink.Write("a", false);
    sink.Write("b", true);
    EXPECT_EQ(out.str(), "");
    sink.Flush();
    EXPECT_EQ(out.str(), "ab\n\n");  // "ab" and the empty line started after it
    sink.Flush();
    EXPECT_EQ(out.str(), "ab\n\n");  // nothing left
    sink.Write("c", false);
  }
  EXPECT_EQ(out.str(), "ab\n\nc\n");  // the destructor flushes
}

TEST(TSafeOutput, LinesOfDifferentThreadsNeverInterleave) {
  std::ostringstream out;
  clsTSafeOutput sink(true, &out);
  constexpr int kThreads = 4;
  constexpr int kLines = 500;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&sink, t] {
      clsString line(static_cast<char>('a' + t), 40);
      for (int i = 0; i < kLines; ++i) sink.Write(line, true);
    });
  for (auto& w : writers) w.join();
  std::istringstream in(out.str());
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    ++count;
    ASSERT_EQ(line.size(), 40u);
    EXPECT_EQ(line.find_first_not_of(line[0]), std::string::npos) << line;
  }
  EXPECT_EQ(count, kThreads * kLines);
}

TEST(TSafeOutput, ConsoleWritesUtf8) {
  testing::internal::CaptureStdout();
  qarnbase::ConsoleOutput().Write("caf\xE9", true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "caf\xC3\xA9\n");
  EXPECT_EQ(&qarnbase::ConsoleOutput(), &qarnbase::ConsoleOutput());
}
