// The lab subscriber's counts (bench/lab/DeliveryTally.h): a broker's
// faults (a reading lost, sent twice, overtaken) must each show in their
// own count, and the warm-up must neither count nor fake a fault.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "bench/lab/DeliveryTally.h"

namespace ohmwise::bench {
namespace {

struct Received {
    int64_t number;
    bool inWindow = true;
};

struct TallyCase {
    const char* name;
    std::vector<Received> arrivals;
    CableCounts expected;
};

void PrintTo(const TallyCase& tallyCase, std::ostream* out) {
    *out << tallyCase.name;
}

class DeliveryTallyOf : public ::testing::TestWithParam<TallyCase> {};

TEST_P(DeliveryTallyOf, OneCable) {
    DeliveryTally tally;
    for (const Received& r : GetParam().arrivals) tally.Take("A", r.number, r.inWindow);
    const auto counts = tally.Counts();
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts.at("A"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Arrivals, DeliveryTallyOf,
    ::testing::Values(
        TallyCase{"InOrder", {{1}, {2}, {3}}, {.delivered = 3}},
        TallyCase{"OneLost", {{1}, {2}, {4}, {5}}, {.delivered = 4, .gaps = 1}},
        TallyCase{"SentTwice", {{1}, {2}, {2}, {3}}, {.delivered = 3, .duplicates = 1}},
        // 3 overtaken by 4: late, but no gap once it came.
        TallyCase{"Overtaken", {{1}, {2}, {4}, {3}, {5}}, {.delivered = 5, .outOfOrder = 1}},
        // The window starts past 1 and 2: neither is a gap, and a repeat of
        // one of them is a duplicate, not a late first arrival.
        TallyCase{"AfterTheWarmUp",
                  {{1, false}, {2, false}, {3}, {2}, {4}},
                  {.delivered = 2, .duplicates = 1}},
        // 2 overtaken by 3 before the window opened, and late in it.
        TallyCase{"OvertakenInTheWarmUp",
                  {{1, false}, {3, false}, {2}, {4}},
                  {.delivered = 2, .outOfOrder = 1}},
        // A reading lost during the warm-up is not the window's.
        TallyCase{"LostInTheWarmUp", {{1, false}, {3, false}, {4}, {5}}, {.delivered = 2}},
        TallyCase{"ManyLostAndOneLate",
                  {{10}, {14}, {12}, {20}},
                  {.delivered = 4, .outOfOrder = 1, .gaps = 7}}),
    [](const ::testing::TestParamInfo<TallyCase>& info) { return std::string(info.param.name); });

TEST(DeliveryTally, CountsEachCableOnItsOwnAndLeavesOutThoseOnlyInTheWarmUp) {
    DeliveryTally tally;
    tally.Take("A", 1, true);
    tally.Take("B", 7, true);
    tally.Take("A", 2, true);
    tally.Take("B", 9, true);   // B's 8 lost; A's numbers are no gap of B's
    tally.Take("C", 1, false);  // only warm-up
    const auto counts = tally.Counts();
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts.at("A"), (CableCounts{.delivered = 2}));
    EXPECT_EQ(counts.at("B"), (CableCounts{.delivered = 2, .gaps = 1}));
}

TEST(DeliveryTally, PercentileByTheNearestRank) {
    std::vector<double> none;
    EXPECT_EQ(Percentile(none, 0.5), 0);
    std::vector<double> hundred;
    for (int i = 100; i >= 1; --i) hundred.push_back(i);
    EXPECT_EQ(Percentile(hundred, 0.5), 50);
    EXPECT_EQ(Percentile(hundred, 0.99), 99);
    EXPECT_EQ(Percentile(hundred, 1.0), 100);
    std::vector<double> three{3, 1, 2};
    EXPECT_EQ(Percentile(three, 0.5), 2);
    EXPECT_EQ(Percentile(three, 0.01), 1);
}

}  // namespace
}  // namespace ohmwise::bench
