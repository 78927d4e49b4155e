#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/hid/ReportDescriptor.h"

namespace ohmwise::platform::hid {
namespace {

using Bytes = std::vector<uint8_t>;

// Item builders, so the table reads like a descriptor listing.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes UsagePage(uint16_t page) {
    return {0x06, uint8_t(page), uint8_t(page >> 8)};
}
Bytes Usage(uint8_t usage) {
    return {0x09, usage};
}
Bytes Collection() {
    return {0xA1, 0x01};
}
Bytes EndCollection() {
    return {0xC0};
}
Bytes ReportId(uint8_t id) {
    return {0x85, id};
}
Bytes ReportSize(uint8_t bits) {
    return {0x75, bits};
}
Bytes ReportCount(uint8_t count) {
    return {0x95, count};
}
Bytes Input() {
    return {0x81, 0x02};
}
Bytes Output() {
    return {0x91, 0x02};
}
Bytes Feature() {
    return {0xB1, 0x02};
}
Bytes Push() {
    return {0xA4};
}
Bytes Pop() {
    return {0xB4};
}

Bytes Cp2110Like() {
    Bytes d = UsagePage(0xFF00) + Usage(1) + Collection() + ReportSize(8);
    for (uint8_t id : {1, 2, 63}) {
        d = d + ReportId(id) + ReportCount(id) + Usage(1) + Input() + Usage(1) + Output();
    }
    for (auto [id, count] : {std::pair<uint8_t, uint8_t>{0x41, 1}, {0x46, 2}, {0x50, 8}}) {
        d = d + ReportId(id) + ReportCount(count) + Usage(1) + Feature();
    }
    return d + EndCollection();
}

// The Brisk chip's shape: no report IDs, 64 data bytes each way, 64-byte feature.
Bytes BriskLike() {
    return UsagePage(0xFF00) + Usage(1) + Collection() + ReportSize(8) + ReportCount(64) +
           Usage(1) + Input() + Usage(2) + Output() + Usage(3) + Feature() + EndCollection();
}

struct Case {
    std::string name;
    Bytes descriptor;
    uint16_t input, output, feature;
    bool numbered;
    bool malformed;
};

class ReportLengths : public testing::TestWithParam<Case> {};

TEST_P(ReportLengths, MatchWindowsCaps) {
    const Case& c = GetParam();
    const auto info = ParseReportDescriptor(c.descriptor);
    EXPECT_EQ(info.inputReportLength, c.input);
    EXPECT_EQ(info.outputReportLength, c.output);
    EXPECT_EQ(info.featureReportLength, c.feature);
    EXPECT_EQ(info.numberedReports, c.numbered);
    EXPECT_EQ(info.malformed, c.malformed);
    // With one top-level collection, it has the lengths of the whole descriptor.
    if (info.collections.size() == 1) {
        EXPECT_EQ(info.collections[0].inputReportLength, c.input);
        EXPECT_EQ(info.collections[0].outputReportLength, c.output);
        EXPECT_EQ(info.collections[0].featureReportLength, c.feature);
    }
}

const Bytes kTopLevel = UsagePage(0xFF00) + Usage(1) + Collection();

INSTANTIATE_TEST_SUITE_P(
    Table, ReportLengths,
    testing::Values(
        Case{"Cp2110LikeWithReportIds", Cp2110Like(), 64, 64, 9, true, false},
        Case{"BriskLikeWithoutReportIds", BriskLike(), 65, 65, 65, false, false},
        Case{"EmptyDescriptor", {}, 0, 0, 0, false, false},
        Case{"CollectionWithoutReports", kTopLevel + EndCollection(), 0, 0, 0, false, false},
        // 3 bits + 5 bits padding = one byte; a lone bit still takes a byte.
        Case{"BitsRoundUpToBytes",
             kTopLevel + ReportSize(1) + ReportCount(3) + Input() + ReportSize(5) + ReportCount(1) +
                 Bytes{0x81, 0x01} + ReportSize(1) + ReportCount(1) + Output() + EndCollection(),
             2, 2, 0, false, false},
        // Items of one report ID add up; the largest ID wins per kind.
        Case{"ReportsAddUpPerId",
             kTopLevel + ReportSize(8) + ReportId(1) + ReportCount(4) + Input() + Input() +
                 ReportId(2) + ReportCount(6) + Input() + EndCollection(),
             9, 0, 0, true, false},
        // Push keeps count 4; the 16-byte field goes in, Pop restores 4.
        Case{"PushPopRestoresGlobals",
             kTopLevel + ReportSize(8) + ReportCount(4) + Push() + ReportCount(16) + Input() +
                 Pop() + Input() + EndCollection(),
             21, 0, 0, false, false},
        // Report ID is a global item too: Pop returns to ID 1.
        Case{"PopRestoresReportId",
             kTopLevel + ReportSize(8) + ReportCount(2) + ReportId(1) + Push() + ReportId(2) +
                 Input() + Pop() + Input() + Input() + EndCollection(),
             5, 0, 0, true, false},
        Case{"LongItemIsSkipped",
             kTopLevel + ReportSize(8) + Bytes{0xFE, 0x02, 0x10, 0x75, 0x20} + ReportCount(3) +
                 Input() + EndCollection(),
             4, 0, 0, false, false},
        // Size code 3 means four data bytes.
        Case{"FourByteItemData",
             kTopLevel + ReportSize(8) + Bytes{0x97, 0x0A, 0x00, 0x00, 0x00} + Feature() +
                 EndCollection(),
             0, 0, 11, false, false},
        Case{"TruncatedKeepsWhatCameBefore",
             kTopLevel + ReportSize(8) + ReportCount(7) + Input() + Bytes{0x96, 0x10}, 8, 0, 0,
             false, true},
        Case{"TruncatedLongItem", kTopLevel + Bytes{0xFE, 0x30, 0x01, 0x02}, 0, 0, 0, false, true},
        Case{"PopWithoutPush", kTopLevel + Pop() + EndCollection(), 0, 0, 0, false, true},
        Case{"EndCollectionWithoutCollection", EndCollection(), 0, 0, 0, false, true},
        Case{"ReportIdZeroIsInvalid",
             kTopLevel + ReportId(0) + ReportSize(8) + ReportCount(1) + Input() + EndCollection(),
             2, 0, 0, true, true},
        // 2^32-1 bits times 2^32-1 must not wrap around to a small length.
        Case{"HugeReportSaturates",
             kTopLevel + Bytes{0x77, 0xFF, 0xFF, 0xFF, 0xFF} + Bytes{0x97, 0xFF, 0xFF, 0xFF, 0xFF} +
                 Input() + EndCollection(),
             0xFFFF, 0, 0, false, false}),
    [](const auto& info) { return info.param.name; });

// Several top-level collections: each has the lengths of its own reports,
// as each is an interface of its own with its own capabilities on Windows;
// the whole descriptor (one hidraw node) has the longest of all.
struct Lengths {
    uint16_t input, output, feature;
    bool operator==(const Lengths&) const = default;
};
void PrintTo(const Lengths& l, std::ostream* os) {
    *os << "{" << l.input << ", " << l.output << ", " << l.feature << "}";
}

struct CollectionCase {
    std::string name;
    Bytes descriptor;
    std::vector<Lengths> collections;
    Lengths whole;
};

class CollectionLengths : public testing::TestWithParam<CollectionCase> {};

TEST_P(CollectionLengths, ComeFromTheCollectionsOwnReports) {
    const CollectionCase& c = GetParam();
    const auto info = ParseReportDescriptor(c.descriptor);
    std::vector<Lengths> got;
    for (const TopLevelCollection& collection : info.collections) {
        got.push_back({collection.inputReportLength, collection.outputReportLength,
                       collection.featureReportLength});
    }
    EXPECT_EQ(got, c.collections);
    EXPECT_EQ((Lengths{info.inputReportLength, info.outputReportLength, info.featureReportLength}),
              c.whole);
    EXPECT_FALSE(info.malformed);
}

Bytes TopLevel(uint16_t page, uint8_t usage) {
    return UsagePage(page) + Usage(usage) + Collection();
}
Bytes Physical() {
    return {0xA1, 0x00};
}

INSTANTIATE_TEST_SUITE_P(
    Table, CollectionLengths,
    testing::Values(
        // A keyboard beside a vendor interface: the keyboard's 8-byte input
        // report is not stretched to the vendor's 64 bytes.
        CollectionCase{"KeyboardBesideVendorInterface",
                       TopLevel(0x01, 6) + ReportSize(8) + ReportId(1) + ReportCount(8) + Input() +
                           ReportCount(1) + Output() + EndCollection() + TopLevel(0xFF00, 1) +
                           ReportId(2) + ReportCount(64) + Input() + Output() + ReportId(3) +
                           ReportCount(8) + Feature() + EndCollection(),
                       {{9, 2, 0}, {65, 65, 9}},
                       {65, 65, 9}},
        // Without report IDs the ID byte is counted all the same.
        CollectionCase{"WithoutReportIds",
                       TopLevel(0xFF00, 1) + ReportSize(8) + ReportCount(4) + Input() +
                           EndCollection() + TopLevel(0xFF00, 2) + ReportCount(16) + Feature() +
                           EndCollection(),
                       {{5, 0, 0}, {0, 0, 17}},
                       {5, 0, 17}},
        // A nested collection's reports belong to its top-level collection.
        CollectionCase{"NestedCollectionBelongsToItsTopLevel",
                       TopLevel(0x01, 2) + Physical() + ReportSize(8) + ReportCount(10) + Input() +
                           EndCollection() + ReportCount(1) + Input() + EndCollection() +
                           TopLevel(0x0C, 1) + ReportCount(2) + Input() + EndCollection(),
                       {{12, 0, 0}, {3, 0, 0}},
                       {14, 0, 0}},
        // One report ID in two collections: each collection sees its own
        // part, the node carries both parts in one report.
        CollectionCase{"SameReportIdInTwoCollections",
                       TopLevel(0xFF00, 1) + ReportSize(8) + ReportId(1) + ReportCount(4) +
                           Input() + EndCollection() + TopLevel(0xFF00, 2) + ReportCount(6) +
                           Input() + EndCollection(),
                       {{5, 0, 0}, {7, 0, 0}},
                       {11, 0, 0}},
        // Items outside every collection belong to none of them.
        CollectionCase{"ItemsOutsideEveryCollection",
                       ReportSize(8) + ReportCount(20) + Input() + TopLevel(0xFF00, 1) +
                           ReportCount(2) + Input() + EndCollection(),
                       {{3, 0, 0}},
                       {23, 0, 0}}),
    [](const auto& info) { return info.param.name; });

TEST(ReportDescriptor, EachTopLevelCollectionHasItsUsage) {
    const Bytes d = TopLevel(0x01, 6) + EndCollection() + UsagePage(0xFF00) +
                    Bytes{0x0B, 0x01, 0x00, 0xA0, 0xFF} + Collection() + EndCollection();
    const auto info = ParseReportDescriptor(d);
    ASSERT_EQ(info.collections.size(), 2u);
    EXPECT_EQ(info.collections[0].usagePage, 0x01);
    EXPECT_EQ(info.collections[0].usage, 6);
    // A 4-byte Usage brings its own page.
    EXPECT_EQ(info.collections[1].usagePage, 0xFFA0);
    EXPECT_EQ(info.collections[1].usage, 1);
    // The device's usage is that of its first collection.
    EXPECT_EQ(info.usagePage, 0x01);
    EXPECT_EQ(info.usage, 6);
}

TEST(ReportDescriptor, TopLevelUsage) {
    const auto info = ParseReportDescriptor(Cp2110Like());
    EXPECT_EQ(info.usagePage, 0xFF00);
    EXPECT_EQ(info.usage, 1);
}

TEST(ReportDescriptor, ListsEveryReportWithItsBits) {
    const auto info = ParseReportDescriptor(Cp2110Like());
    // 3 input + 3 output data reports, 3 feature reports.
    ASSERT_EQ(info.reports.size(), 9u);
    EXPECT_EQ(info.reports[4].kind, ReportKind::Input);
    EXPECT_EQ(info.reports[4].id, 63);
    EXPECT_EQ(info.reports[4].bits, 63u * 8);
    EXPECT_EQ(info.reports.back().kind, ReportKind::Feature);
    EXPECT_EQ(info.reports.back().id, 0x50);
    EXPECT_EQ(info.reports.back().bits, 64u);
}

TEST(ReportDescriptor, PushBeyondDepthLimitIsMalformedNotACrash) {
    Bytes d = kTopLevel;
    for (int i = 0; i < 1000; ++i) d = d + Push();
    for (int i = 0; i < 1000; ++i) d = d + Pop();
    EXPECT_TRUE(ParseReportDescriptor(d).malformed);
}

// Whatever the bytes, the parser returns; ASan/UBSan builds check the rest.
TEST(ReportDescriptor, RandomBytesNeverCrash) {
    std::mt19937 random(12345);
    for (int round = 0; round < 2000; ++round) {
        Bytes d(random() % 300);
        for (auto& b : d) b = uint8_t(random());
        const auto info = ParseReportDescriptor(d);
        EXPECT_LE(info.reports.size(), d.size());
        for (const TopLevelCollection& c : info.collections) {
            EXPECT_LE(c.inputReportLength, info.inputReportLength);
            EXPECT_LE(c.outputReportLength, info.outputReportLength);
            EXPECT_LE(c.featureReportLength, info.featureReportLength);
        }
    }
}

// Every prefix of a valid descriptor parses, and the complete one is clean.
TEST(ReportDescriptor, EveryPrefixOfAValidDescriptorIsSafe) {
    const Bytes full = Cp2110Like();
    for (size_t n = 0; n < full.size(); ++n) {
        ParseReportDescriptor(std::span(full).first(n));
    }
    EXPECT_FALSE(ParseReportDescriptor(full).malformed);
}

}  // namespace
}  // namespace ohmwise::platform::hid
