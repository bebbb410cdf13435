// Tests of clsRandom: known steps, ranges and byte filling.
#include "QarnBase/random.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <thread>

#include "QarnBase/string.h"
#include "QarnBase/tests/test_support.h"
#include "QarnBase/timer.h"

namespace qarnbase {
namespace {

TEST(Random, XorshiftStepsFromKnownState) {
  clsRandom r;
  r.Seed(1, 2);
  EXPECT_EQ(r.Next(), 8388677u);
  EXPECT_EQ(r.Next(), 33554692u);
  EXPECT_EQ(r.State0(), 8388675u);
  EXPECT_EQ(r.State1(), 25166017u);
}

// The state word 0 that makes the next step return exactly `result` when
// state word 1 is 0 (the step's xorshifts inverted).
uint64_t Word0For(uint64_t result) {
  uint64_t t = result ^ (result >> 17) ^ (result >> 34) ^ (result >> 51);
  return t ^ (t << 23) ^ (t << 46);
}

TEST(Random, RangesHoldEvenForTheMostNegativeStep) {
  clsRandom r;
  r.Seed(Word0For(0x80000000u), 0);
  ASSERT_EQ(r.Next() & 0xFFFFFFFFu, 0x80000000u);
  // That step used to give low - 8 for Random(10).
  const struct {
    int low, high, from, to;  // the result must lie in from..to-1
  } kRanges[] = {
      {0, 10, 0, 10},       {-5, 5, -5, 5},
      {100, 107, 100, 107}, {-2147483647 - 1, 2147483647, -2147483647 - 1, 2147483647},
      {7, 3, 7, 11},  // low > high: low up to low + (low - high)
  };
  for (auto c : kRanges) {
    r.Seed(Word0For(0x80000000u), 0);
    int v = r.Random(c.low, c.high);
    EXPECT_GE(v, c.from) << c.low << ".." << c.high;
    EXPECT_LT(v, c.to) << c.low << ".." << c.high;
  }
  r.Seed(Word0For(0x80000000u), 0);
  EXPECT_EQ(r.Random(10), 8);  // 2^31 mod 10

  r.Seed(3, 4);
  for (int i = 0; i < 10000; ++i) {
    int v = r.Random(-3, 4);
    ASSERT_GE(v, -3);
    ASSERT_LT(v, 4);
    ASSERT_EQ(r.Random(0, 1), 0);
  }
  EXPECT_EQ(r.Random(5, 5), 0);
}

TEST(Random, FillBytesReachesEveryValueAndBothBounds) {
  clsRandom r;
  r.Seed(12345, 67890);
  std::vector<char> buffer(65536);
  EXPECT_EQ(r.FillBytes(buffer.data(), static_cast<unsigned>(buffer.size()), 0, 255), buffer.size());
  std::set<unsigned char> seen(buffer.begin(), buffer.end());
  EXPECT_EQ(seen.size(), 256u);

  r.FillBytes(buffer.data(), 1000, 'a', 'c');
  std::set<char> letters(buffer.begin(), buffer.begin() + 1000);
  EXPECT_EQ(letters, (std::set<char>{'a', 'b', 'c'}));
}

TEST(Random, FillRandomAndWipe) {
  clsString s;
  s.FillRandom(40, 'A', 'Z', /*setLength=*/true);
  ASSERT_EQ(s.Length(), 40);
  EXPECT_EQ(s.c_str()[40], '\0');
  for (int i = 0; i < 40; ++i) {
    ASSERT_GE(s[i], 'A');
    ASSERT_LE(s[i], 'Z');
  }
  clsString t("secret");
  t.FillRandom(8, '0', '9', /*setLength=*/false);
  EXPECT_EQ(t.Length(), 0);
  EXPECT_TRUE(t.HasBuffer());
  // Without a size the buffer is overwritten where it is; the length is the
  // old one, or 0 with setLength.
  const struct {
    bool setLength;
    const char* text;
  } kInPlace[] = {{false, "xxxxxx"}, {true, ""}};
  for (const auto& c : kInPlace) {
    clsString u("secret");
    u.FillRandom(0, 'x', 'x', c.setLength);
    EXPECT_STREQ(u.c_str(), c.text) << c.setLength;
  }

  s.Wipe();
  EXPECT_FALSE(s.HasBuffer());
  EXPECT_EQ(s.Length(), 0);
  EXPECT_EQ(s.Capacity(), 0);
}

TEST(Timer, IntervalsAddUpAndRestartRunsOn) {
  clsTimer timer(clsString("load"), /*start=*/false, clsString());
  timer.Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(15));
  long long first = timer.Stop();
  EXPECT_GE(first, 15);
  timer.Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(15));
  long long both = timer.Stop();
  EXPECT_GE(both, first + 15);
  EXPECT_EQ(timer.GetStarts(), 2u);
  EXPECT_EQ(timer.GetAccumulated(), both);

  // Restart stops once more: the start did not move, so the last interval
  // counts a second time.
  EXPECT_GE(timer.Restart(), both + 15);
  EXPECT_EQ(timer.GetStarts(), 1u);
  EXPECT_EQ(timer.GetAccumulated(), 0);
  EXPECT_GE(timer.GetElapsed(), 0);
  EXPECT_GE(clsTimer::GetClock(), 0);
}

TEST(Timer, DestructionAppendsOneReportLinePerTimer) {
  const test::TempDir dir("qarn_timer_test");
  const std::string log = dir.Path("timer.log");
  { clsTimer silent(clsString("none"), /*start=*/true, clsString()); }
  {
    clsTimer a(clsString("load"), /*start=*/true, clsString(log.c_str()));
    a.Stop();
  }
  { clsTimer b(clsString("save"), /*start=*/false, clsString(log.c_str())); }
  clsString text;
  text.LoadFromFile(clsString(log.c_str()));
  const std::string content = test::S(text);
  EXPECT_TRUE(std::regex_match(content, std::regex("load\t1\t(\\d+)\t\\1\r\nsave\t0\t0\t0\r\n"))) << content;
}

}  // namespace
}  // namespace qarnbase
