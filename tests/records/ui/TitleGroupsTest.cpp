/*
 * Checks how a column caption of the form upper|lower is split, and how neighbouring columns are
 * then gathered under one upper title. SplitTitle yields the two texts and whether a bar was
 * there; GroupTitles turns a row of captions, with optional break positions, into runs of first
 * column, column count, upper text and a two-level flag. The tests are tables of input and
 * expected result, compared as whole values.
 */
#include <gtest/gtest.h>

#include <vector>

#include "records/ui/TitleGroups.h"

namespace ohmwise::records::ui {
namespace {

// The flag keeps two kinds of empty upper part apart: "No" has no bar and is one-level, while
// "|Min" has a bar and stays two-level with nothing above.
TEST(SplitTitleTest, SplitsAtTheFirstBarOnly) {
    const struct {
        const char* caption;
        TitleParts parts;
    } cases[] = {
        {"Range|Min", {"Range", "Min", true}},
        {"No", {"", "No", false}},
        {"", {"", "", false}},
        {"|Min", {"", "Min", true}},
        {"Main|", {"Main", "", true}},
        {"a|b|c", {"a", "b|c", true}},
        {"Диапазон|Мин", {"Диапазон", "Мин", true}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitTitle(QString::fromUtf8(c.caption)), c.parts) << c.caption;
    }
}

std::vector<QString> Captions(std::initializer_list<const char*> texts) {
    std::vector<QString> captions;
    for (const char* text : texts) captions.push_back(QString::fromUtf8(text));
    return captions;
}

TEST(GroupTitlesTest, FullGridDesignTitles) {
    const auto captions = Captions({"No", "DateTime", "Range|Min", "Range|max", "Main|Value",
                                    "Main|Unit", "Aux|Value", "Aux|Unit", "remark"});
    // The counts 1+1+2+2+2+1 make 9, so the groups cover all nine columns in order; columns 2 and
    // 3 share Range and become {2, 2}.
    const std::vector<TitleGroup> expected = {
        {0, 1, "", false},    {1, 1, "", false},   {2, 2, "Range", true},
        {4, 2, "Main", true}, {6, 2, "Aux", true}, {8, 1, "", false},
    };
    EXPECT_EQ(GroupTitles(captions), expected);
}

TEST(GroupTitlesTest, OnlyAdjacentEqualUpperPartsShareACell) {
    const struct {
        const char* name;
        std::vector<QString> captions;
        // Column indices at which a new group must start even if the upper part goes on: with {2},
        // three T columns become {0, 2} and {2, 1}.
        std::vector<int> breaks;
        std::vector<TitleGroup> expected;
    } cases[] = {
        {"same upper split by a one-level title",
         Captions({"A|x", "B", "A|y"}),
         {},
         {{0, 1, "A", true}, {1, 1, "", false}, {2, 1, "A", true}}},
        {"one-level titles never merge, even when equal",
         Captions({"No", "No"}),
         {},
         {{0, 1, "", false}, {1, 1, "", false}}},
        {"upper parts compare exactly",
         Captions({"Main|a", "main|b", "Main |c"}),
         {},
         {{0, 1, "Main", true}, {1, 1, "main", true}, {2, 1, "Main ", true}}},
        {"empty upper parts share a cell too", Captions({"|a", "|b"}), {}, {{0, 2, "", true}}},
        {"a break splits a run",
         Captions({"T|No", "T|Time", "T|Min"}),
         {2},
         {{0, 2, "T", true}, {2, 1, "T", true}}},
        {"a break at the start or past the end changes nothing",
         Captions({"T|a", "T|b"}),
         {0, 5},
         {{0, 2, "T", true}}},
        {"nothing to group", {}, {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GroupTitles(c.captions, c.breaks), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace ohmwise::records::ui
