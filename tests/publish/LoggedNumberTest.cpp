// The number a logged line and a published message carry is the one the
// console shows: for every format byte a frame may hold (decimal count 0-15
// in the high nibble, state 0-5 in the low one), the value field of the JSON
// object and of the CSV line is the LCD's text (with "." for the decimal
// separator), or null and the state text when the LCD shows one.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "link/HexText.h"
#include "publish/LiveReading.h"
#include "publish/ReadingText.h"
#include "tests/decode/DecodeFixture.h"

namespace ohmwise::publish {
namespace {

using decode::testing::DecodeTest;

// The text of a JSON field of the flat objects JsonLine writes: a number,
// null, or a string without escapes.
std::string JsonField(const std::string& json, const std::string& name) {
    const std::string key = "\"" + name + "\":";
    const size_t at = json.find(key);
    if (at == std::string::npos) return "<missing>";
    const size_t start = at + key.size();
    if (json[start] == '"') return json.substr(start, json.find('"', start + 1) - start + 1);
    return json.substr(start, json.find_first_of(",}", start) - start);
}

std::vector<std::string> CsvFields(const std::string& line) {
    std::vector<std::string> fields(1);
    for (const char c : line) {
        if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

std::string WithPoint(std::string text) {
    std::replace(text.begin(), text.end(), ',', '.');
    return text;
}

class LoggedNumber : public DecodeTest {
protected:
    LoggedNumber() {
        liveReading = [this](const decode::Reading& reading) { taken_.push_back(reading); };
    }

    // Feeds one live reading whose main and auxiliary value carry `format`
    // and checks both against what the LCD shows.
    void Check(float value, uint8_t format) {
        taken_.clear();
        decode::testing::Reading r;
        r.main = value;
        r.mainFormat = format;
        r.aux = decode::testing::Reading::Aux{value, format, 18};  // Hz
        FeedLive(r);
        const std::string where = "value " + std::to_string(value) + " format 0x" +
                                  link::ByteText(format) + " " + JsonLine(Live());
        ASSERT_EQ(taken_.size(), 1u) << where;
        const LiveReading live = Live();
        const std::string json = JsonLine(live);
        const std::vector<std::string> csv = CsvFields(CsvLine(live));
        ASSERT_EQ(csv.size(), 14u) << where;

        const std::string shown = WithPoint(lcd.lblMainValue.Caption());
        const bool number = (format & 0x0F) == 0;
        if (number) {
            EXPECT_EQ(JsonField(json, "value"), shown) << where;
            EXPECT_EQ(csv[4], shown) << where;
            EXPECT_EQ(JsonField(json, "state"), "null") << where;
        } else {
            EXPECT_EQ(JsonField(json, "value"), "null") << where;
            EXPECT_EQ(csv[4], shown) << where;  // the state, as the record table's row holds it
            EXPECT_EQ(JsonField(json, "state"), "\"" + shown + "\"") << where;
        }

        const std::string auxShown = WithPoint(lcd.lblAuxValue.Caption());
        if (number) {
            EXPECT_EQ(JsonField(json, "aux_value"), auxShown) << where;
            EXPECT_EQ(csv[6], auxShown) << where;
        } else {
            EXPECT_EQ(JsonField(json, "aux_value"), "null") << where;
            EXPECT_EQ(JsonField(json, "aux_state"), "\"" + auxShown + "\"") << where;
            EXPECT_EQ(csv[6], auxShown) << where;
        }
    }

    LiveReading Live() const {
        return taken_.empty() ? LiveReading{} : ReadingOf(taken_.back(), 1);
    }

    std::vector<decode::Reading> taken_;
};

const float kValues[] = {12.5f, 1.5f, -0.125f, 0.0f, 123456.789f, 0.00001f, 3.0f, -7.25e6f};

TEST_F(LoggedNumber, EveryFormatByteWritesWhatTheConsoleShows) {
    for (const float value : kValues) {
        for (int decimals = 0; decimals <= 15; ++decimals) {
            for (int state = 0; state <= 5; ++state) {
                Check(value, static_cast<uint8_t>(decimals << 4 | state));
            }
        }
    }
}

// A console with a decimal comma shows "12,5"; its published number is 12.5.
TEST_F(LoggedNumber, ADecimalCommaConsolePublishesAPoint) {
    Build(decode::testing::CommaLocale());
    for (const float value : kValues) {
        for (int decimals = 0; decimals <= 15; ++decimals) {
            Check(value, static_cast<uint8_t>(decimals << 4));
        }
    }
    // The general form, where the fraction used to be lost.
    Check(12.5f, 0x00);
    EXPECT_EQ(lcd.lblMainValue.Caption(), "12,5");
    EXPECT_EQ(JsonField(JsonLine(Live()), "value"), "12.5");
}

}  // namespace
}  // namespace ohmwise::publish
