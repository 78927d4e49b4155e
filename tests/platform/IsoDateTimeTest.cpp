// ISO 8601 instants: the texts the parser takes and refuses, and the writer's
// texts read back to the millisecond.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "platform/IsoDateTime.h"

namespace ohmwise::platform {
namespace {

// Rows that name the same instant share one number, which ties the offset arithmetic down:
// 12:26:08.412 at +01:00 and 07:56:08.412 at -03:30 both come to 11:26:08.412 UTC. The last row
// lies one minute west of UTC, so its instant is 60000 ms later than the row above it, past the
// end of year 9999.
TEST(IsoDateTime, ParsesTheTextsItTakesAndRefusesTheRest) {
    const struct {
        const char* text;
        std::optional<int64_t> utcMs;
    } cases[] = {
        {"2026-12-18T12:26:08.412+01:00", 1797593168412},
        {"2026-12-18T11:26:08.412Z", 1797593168412},
        {"2026-12-18T12:26:08.412+0100", 1797593168412},
        {"2026-12-18t07:56:08.4123-03:30", 1797593168412},  // beyond ms: cut
        {"2026-12-18 11:26:08,4Z", 1797593168400},
        {"2026-12-18T11:26:08Z", 1797593168000},
        {"2024-02-29T00:00:00z", 1709164800000},
        {"2026-12-18T11:26:08", std::nullopt},  // no offset: which hour?
        {"2026-02-29T00:00:00Z", std::nullopt},
        {"2026-13-01T00:00:00Z", std::nullopt},
        {"2026-12-18T24:00:00Z", std::nullopt},
        {"2026-12-18T11:60:00Z", std::nullopt},
        {"2026-12-18T11:26:60Z", std::nullopt},
        {"2026-12-18T11:26:08+24:00", std::nullopt},
        {"2026-12-18T11:26:08+01:60", std::nullopt},
        {"2026-12-18T11:26:08+01", std::nullopt},
        {"2026-12-18T11:26:08.Z", std::nullopt},
        {"2026-12-18T11:26:08Z ", std::nullopt},
        {"2026/12/18T11:26:08Z", std::nullopt},
        {"26-12-18T11:26:08Z", std::nullopt},
        {"", std::nullopt},
        // Every four-digit year, also those outside the record table's.
        {"0000-12-31T23:59:59.999Z", -62135596800001},
        {"9999-12-31T23:59:59.999Z", 253402300799999},
        {"9999-12-31T23:59:59.999-00:01", 253402300859999},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseIsoDateTime(c.text), c.utcMs) << c.text;
}

TEST(IsoDateTime, WritesWithTheOffsetAndReadsBackTheInstant) {
    // Offsets are in seconds east of UTC, so -12600 is -03:30. The first entry's explicit tuple
    // fixes the element type for the braced ones. The -1 row checks rounding toward the past: one
    // millisecond before the epoch belongs to the previous day, with .999 as its fraction.
    for (const auto& [ms, offset, text] :
         {std::tuple{1797593168412LL, 3600, "2026-12-18T12:26:08.412+01:00"},
          {1797593168412LL, -12600, "2026-12-18T07:56:08.412-03:30"},
          {0LL, 0, "1970-01-01T00:00:00.000+00:00"},
          {-1LL, 0, "1969-12-31T23:59:59.999+00:00"}}) {
        std::string out;
        AppendIsoDateTime(ms, offset, out);
        EXPECT_EQ(out, text);
        // The offset is not recovered, just the instant.
        EXPECT_EQ(ParseIsoDateTime(out), ms) << text;
    }
}

}  // namespace
}  // namespace ohmwise::platform
