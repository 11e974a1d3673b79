#include "host/zazod/daemon/descriptor_budget.h"

#include <gtest/gtest.h>

#include <string>

namespace zazo::zazod {
namespace {

constexpr rlim_t kNone = RLIM_INFINITY;

TEST(DescriptorBudgetTest, LoopsShareWhatTheDaemonsOwnLeave) {
  struct Case {
    unsigned wanted;
    std::optional<FileLimit> limit;
    unsigned loops;
  } cases[] = {
      {8, std::nullopt, 8},  // limit unknown: as asked
      {8, FileLimit{kNone, kNone}, 8},
      {8, FileLimit{1024, 4096}, 8},  // (1024 - 24) / 16 = 62 would fit
      {16, FileLimit{152, 152}, 8},   // (152 - 24) / 16 = 8
      {16, FileLimit{163, 4096}, 8},  // 139 / 16 = 8 (the soft limit counts)
      {4, FileLimit{30, 30}, 1},      // hardly any room: still one loop
      {4, FileLimit{10, 10}, 1},      // less than the daemon's own
      {0, FileLimit{1024, 1024}, 1},  // never none
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LoopsTheLimitAllows(c.wanted, c.limit), c.loops)
        << c.wanted << " wanted, soft " << (c.limit ? c.limit->soft : 0);
  }
}

TEST(DescriptorBudgetTest, NeedsCountBothServersThePageAndTheDaemonsOwn) {
  DescriptorNeeds needs{16, 40, 4};
  EXPECT_EQ(needs.daemon_own(), kDaemonOwnDescriptors + 4 * kDescriptorsPerLoop);
  EXPECT_EQ(needs.total(), 2 * 16 + 40 + needs.daemon_own());
}

TEST(DescriptorBudgetTest, TheSoftLimitRisesAsFarAsTheHardOneLets) {
  struct Case {
    FileLimit limit;
    std::size_t wanted;
    std::optional<rlim_t> raised;
  } cases[] = {
      {{1024, 4096}, 100, std::nullopt},  // enough already
      {{kNone, kNone}, 100, std::nullopt},
      {{64, 4096}, 100, 100},  // to what is wanted, no further
      {{64, kNone}, 100, 100},
      {{64, 80}, 100, 80},              // to the hard limit, short as it is
      {{64, 64}, 100, std::nullopt},    // nowhere to go
      {{100, 200}, 100, std::nullopt},  // exactly enough
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RaisedSoftLimit(c.limit, c.wanted), c.raised)
        << c.limit.soft << "/" << c.limit.hard << " for " << c.wanted;
  }
}

TEST(DescriptorBudgetTest, AShortLimitIsReportedWithWhatCanBeOpen) {
  const DescriptorNeeds needs{16, 40, 2};  // 32 + 40 + 32 = 104
  EXPECT_EQ(DescriptorShortfall({104, 104}, needs), "");
  EXPECT_EQ(DescriptorShortfall({kNone, kNone}, needs), "");
  EXPECT_EQ(DescriptorShortfall({80, 80}, needs),
            "open files: the limit is 80 but 2 x --max-clients 16 hamlib clients, 40 page "
            "connections and about 32 of the daemon's own want 104: about 48 connections in all "
            "can be open at once, and further clients wait until one closes; raise the limit "
            "(ulimit -n, LimitNOFILE=) or lower --max-clients");
  // Below the daemon's own there is room for no connection at all.
  EXPECT_NE(DescriptorShortfall({20, 20}, needs).find("about 0 connections"), std::string::npos);
}

}  // namespace
}  // namespace zazo::zazod
