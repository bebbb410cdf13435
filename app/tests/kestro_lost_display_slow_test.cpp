// The display killed under a recording, 20 times while the machine is busy:
// each time kestro ends by the lost-display road and the lesson is saved.
// Which write of the program meets the dead server first (one that dies of
// SIGPIPE saves nothing) depends on timing, so one kill proves little.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/kestro_desktop.h"

namespace qarnapp::test {
namespace {

// Every core but one kept busy while it lives.
class Load {
 public:
  Load() {
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i + 1 < cores; ++i)
      threads_.emplace_back([this] {
        volatile unsigned long n = 0;
        while (!stop_.load(std::memory_order_relaxed)) n = n + 1;
      });
  }
  ~Load() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

TEST(KestroLostDisplay, TwentyKillsUnderLoadSaveTwentyLessons) {
  Load load;
  std::mt19937 random(77);
  int saved = 0;
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    qarnbase::test::TempDir dir{"qarn_kestro_kill"};
    WriteTone(dir.Path("mic.wav"), 60000);
    KestroDesktop desktop(dir);
    std::string why;
    ASSERT_TRUE(desktop.Start(why)) << why;
    ASSERT_TRUE(desktop.StartRecording(why)) << why;
    const std::string failed = desktop.KillTheDisplay(300 + static_cast<int>(random() % 2000));
    EXPECT_EQ(failed, "");
    if (failed.empty()) ++saved;
  }
  EXPECT_EQ(saved, 20);
}

}  // namespace
}  // namespace qarnapp::test
