#include "host/common/repeat_limiter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zazo::zazod {
namespace {

using std::chrono::milliseconds;

// Lines at the given times (ms) through a limiter of burst 3 and 1 s
// windows: which are logged ("L"), held back ("-"), and the summaries
// ("S<n>") logged before a line.
std::string Verdicts(const std::vector<int>& times_ms) {
  RepeatLimiter limiter(3, milliseconds(1000));
  const RepeatLimiter::Clock::time_point zero{};
  std::string out;
  for (int t : times_ms) {
    const RepeatLimiter::Verdict v = limiter.Admit(zero + milliseconds(t));
    if (v.held_back > 0) out += "S" + std::to_string(v.held_back);
    out += v.log ? "L" : "-";
  }
  return out;
}

TEST(RepeatLimiter, LetsABurstThroughThenSummarisesOnceAWindow) {
  struct Case {
    const char* what;
    std::vector<int> times_ms;
    std::string expect;
  };
  const Case cases[] = {
      {"a few lines pass", {0, 10, 20}, "LLL"},
      {"the rest of the window is held back", {0, 1, 2, 3, 4, 999}, "LLL---"},
      {"a flood: one summary a window, no more lines",
       {0, 1, 2, 3, 1000, 1001, 2000, 3000},
       "LLL-S1--S2-S1-"},
      {"a whole quiet window lets a burst through again", {0, 1, 2, 3, 2500, 2501}, "LLL-S1LL"},
      {"a window without held-back lines lets the next one burst",
       {0, 1000, 1001, 1002, 1003},
       "LLLL-"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Verdicts(c.times_ms), c.expect) << c.what;
  }
}

TEST(RepeatLimiter, TakeHeldBackHandsOverTheCountOnce) {
  RepeatLimiter limiter(1, milliseconds(1000));
  const RepeatLimiter::Clock::time_point zero{};
  EXPECT_TRUE(limiter.Admit(zero).log);
  EXPECT_FALSE(limiter.Admit(zero).log);
  EXPECT_FALSE(limiter.Admit(zero).log);
  EXPECT_EQ(limiter.TakeHeldBack(), 2u);
  EXPECT_EQ(limiter.TakeHeldBack(), 0u);
  // Nothing left for the next window's summary either.
  EXPECT_EQ(limiter.Admit(zero + milliseconds(1500)).held_back, 0u);
}

}  // namespace
}  // namespace zazo::zazod
