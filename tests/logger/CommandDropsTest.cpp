// How dropped commands are said: the first at once, then at most a line a
// second that sums up the ones held back, with the count so far; nothing
// held back is lost at the end. The clock is the test's.
#include <gtest/gtest.h>

#include <vector>

#include "logger/CommandDrops.h"

namespace ohmwise::logger {
namespace {

using namespace std::chrono_literals;

class CommandDropsTest : public ::testing::Test {
protected:
    std::vector<std::string> lines_;
    std::chrono::steady_clock::time_point now_{std::chrono::hours(1)};
    CommandDrops drops_{[this](const std::string& line) { lines_.push_back(line); },
                        [this] { return now_; }};
};

TEST_F(CommandDropsTest, TheFirstIsSaidAtOnceTheRestOnceASecond) {
    EXPECT_EQ(drops_.Drop("", "bad checksum"), std::nullopt);
    EXPECT_EQ(lines_,
              std::vector<std::string>{"dropped a command: bad checksum (1 dropped so far)"});

    // Within the second: held back; the first of them asks for a flush
    // when the second is over, the others ask for nothing more.
    now_ += 300ms;
    EXPECT_EQ(drops_.Drop("", "truncated: 6 of 8 bytes"), 700ms);
    now_ += 100ms;
    EXPECT_EQ(drops_.Drop("", "more than one frame"), std::nullopt);
    EXPECT_EQ(lines_.size(), 1u);
    // Too early still: how long until it is due.
    now_ += 200ms;
    EXPECT_EQ(drops_.Flush(), 400ms);
    EXPECT_EQ(lines_.size(), 1u);
    now_ += 400ms;
    EXPECT_EQ(drops_.Flush(), std::nullopt);
    ASSERT_EQ(lines_.size(), 2u);
    EXPECT_EQ(lines_[1],
              "dropped 2 more commands (3 dropped so far); the last: more than one frame");
    // Nothing held: nothing to say.
    now_ += 5s;
    EXPECT_EQ(drops_.Flush(), std::nullopt);
    EXPECT_EQ(lines_.size(), 2u);

    // A quiet second later a drop is said at once again, with its cable.
    EXPECT_EQ(drops_.Drop("BENCH0002", "the cable is away"), std::nullopt);
    EXPECT_EQ(lines_.back(),
              "dropped a command for BENCH0002: the cable is away (4 dropped so far)");
    EXPECT_EQ(drops_.Count(), 4u);
}

// The timer may come late: a drop after the second joins the ones held
// back, in one line, and none is said twice.
TEST_F(CommandDropsTest, ADropAfterTheSecondSaysTheHeldOnesWithIt) {
    drops_.Drop("", "bad checksum");
    now_ += 500ms;
    ASSERT_TRUE(drops_.Drop("", "truncated: 6 of 8 bytes"));
    now_ += 700ms;
    EXPECT_EQ(drops_.Drop("", "no frame header AB CD"), std::nullopt);
    ASSERT_EQ(lines_.size(), 2u);
    EXPECT_EQ(lines_[1],
              "dropped 2 more commands (3 dropped so far); the last: no frame header AB CD");
    EXPECT_EQ(drops_.Flush(), std::nullopt);
    EXPECT_EQ(lines_.size(), 2u);
}

// A flood within a second is one line when the run ends, however soon.
TEST_F(CommandDropsTest, WhatIsHeldBackIsSaidAtTheEnd) {
    drops_.Drop("A", "bad checksum");
    for (int i = 0; i < 1000; ++i) {
        now_ += 100us;
        drops_.Drop("B", "no frame header AB CD");
    }
    EXPECT_EQ(lines_.size(), 1u);
    drops_.FlushNow();
    ASSERT_EQ(lines_.size(), 2u);
    EXPECT_EQ(lines_[1],
              "dropped 1000 more commands (1001 dropped so far); the last for B: no frame "
              "header AB CD");
    drops_.FlushNow();
    EXPECT_EQ(lines_.size(), 2u);
}

}  // namespace
}  // namespace ohmwise::logger
