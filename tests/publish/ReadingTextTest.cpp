// The text forms of a reading: the JSON object a broker receives and the CSV
// line a file gets, and the reading they are made from.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <locale>
#include <optional>
#include <string>

#include "publish/ReadingText.h"

namespace ohmwise::publish {
namespace {

using decode::WallClock;

// 2027-01-02 03:04:05.678 UTC.
const WallClock::time_point kStamp{std::chrono::milliseconds(1798859045678)};

class InZone {
public:
    explicit InZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~InZone() {
        if (old_) {
            ::setenv("TZ", old_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::optional<std::string> old_;
};

LiveReading Overload() {
    LiveReading reading;
    reading.number = 12;
    reading.stamp = kStamp;
    reading.function = "OHM";
    reading.range = 6;
    reading.rangeMax = 600;
    reading.mainUnit = "MΩ";
    reading.state = "OL";
    return reading;
}

TEST(ReadingText, IsoTimeCarriesMillisecondsAndTheZonesOffset) {
    const struct {
        const char* zone;
        const char* text;
    } kCases[] = {
        {"UTC0", "2027-01-02T03:04:05.678+00:00"},
        {"<+0530>-5:30", "2027-01-02T08:34:05.678+05:30"},
        {"<-03>3", "2027-01-02T00:04:05.678-03:00"},
    };
    for (const auto& c : kCases) {
        const InZone zone(c.zone);
        EXPECT_EQ(IsoTime(kStamp), c.text) << c.zone;
    }
}

// Every field keeps its width, with the zeros a small number needs, also
// before the epoch and with an offset of its own minutes.
TEST(ReadingText, IsoTimeKeepsEveryFieldsWidth) {
    const struct {
        const char* zone;
        int64_t ms;
        const char* text;
    } kCases[] = {
        {"UTC0", 0, "1970-01-01T00:00:00.000+00:00"},
        {"UTC0", -1, "1969-12-31T23:59:59.999+00:00"},
        {"UTC0", 981173106007, "2001-02-03T04:05:06.007+00:00"},
        {"<-0930>9:30", 981173106070, "2001-02-02T18:35:06.070-09:30"},
    };
    for (const auto& c : kCases) {
        const InZone zone(c.zone);
        EXPECT_EQ(IsoTime(WallClock::time_point{std::chrono::milliseconds(c.ms)}), c.text)
            << c.zone << " " << c.ms;
    }
}

TEST(ReadingText, AStateIsAStringAndItsValueNull) {
    const InZone zone("UTC0");
    EXPECT_EQ(JsonLine(Overload()),
              R"({"number":12,"time":"2027-01-02T03:04:05.678+00:00","function":"OHM","range":6,)"
              R"("value":null,"unit":"MΩ","aux_value":null,"aux_unit":null,"state":"OL",)"
              R"("aux_state":null,"cable":null})");
    // The record table's nine fields (the state where the value stands, as a
    // row holds it), then the logger's own.
    EXPECT_EQ(CsvLine(Overload()), "12,2027-01-02T03:04:05.678+00:00,0,600,OL,MΩ,,,,OHM,6,OL,,");
}

// The cable's name ends both forms: a field of each line, the last column
// under the header.
TEST(ReadingText, TheCablesNameEndsTheJsonObjectAndTheCsvLine) {
    const InZone zone("UTC0");
    LiveReading reading = Overload();
    reading.cable = "0001A2F3";
    const std::string json = JsonLine(reading);
    EXPECT_TRUE(json.ends_with(R"("aux_state":null,"cable":"0001A2F3"})")) << json;
    EXPECT_EQ(CsvLine(reading),
              "12,2027-01-02T03:04:05.678+00:00,0,600,OL,MΩ,,,,OHM,6,OL,,0001A2F3");
    EXPECT_TRUE(CsvHeader().ends_with(",state,aux_state,cable")) << CsvHeader();
}

// The C library's and the C++ streams' locale set to one with a decimal comma,
// both put back on leaving.
class InCommaLocale {
public:
    InCommaLocale() : oldC_(std::setlocale(LC_ALL, nullptr)), oldCpp_(std::locale()) {
        set_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        if (set_) std::locale::global(std::locale("de_DE.UTF-8"));
    }
    ~InCommaLocale() {
        std::setlocale(LC_ALL, oldC_.c_str());
        std::locale::global(oldCpp_);
    }
    bool Set() const { return set_; }

private:
    std::string oldC_;
    std::locale oldCpp_;
    bool set_ = false;
};

TEST(ReadingText, NumbersKeepTheMetersDecimalsAndNeverTheLocalesComma) {
    const InZone zone("UTC0");
    const InCommaLocale comma;
    if (!comma.Set()) GTEST_SKIP() << "no de_DE.UTF-8 locale (scripts/setup-debian.sh makes one)";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    LiveReading reading = Overload();
    reading.state.clear();
    reading.mainValue = -1.5;
    reading.mainDecimals = 3;
    reading.auxPresent = true;
    reading.auxValue = 50;
    reading.auxDecimals = 1;
    reading.auxUnit = "Hz";
    const std::string json = JsonLine(reading);
    EXPECT_NE(json.find(R"("value":-1.500,)"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("aux_value":50.0,"aux_unit":"Hz","state":null)"), std::string::npos)
        << json;
    EXPECT_EQ(CsvLine(reading),
              "12,2027-01-02T03:04:05.678+00:00,0,600,-1.500,MΩ,50.0,Hz,,OHM,6,,,");
}

TEST(ReadingText, TextsAreEscapedForJsonAndQuotedForCsv) {
    LiveReading reading = Overload();
    reading.function = "a\"b,c";
    reading.state = "x\\y\n";
    const std::string json = JsonLine(reading);
    EXPECT_NE(json.find(R"("function":"a\"b,c")"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("state":"x\\y\u000a")"), std::string::npos) << json;
    const std::string csv = CsvLine(reading);
    EXPECT_NE(csv.find(R"(,"a""b,c",)"), std::string::npos) << csv;
}

// The published reading is the one the decoders took.
TEST(ReadingText, ReadingOfTakesTheReadingTheDecodersTook) {
    decode::Reading taken{
        .stamp = kStamp,
        .measureCode = 0x0A,  // OHM
        .rangeCode = 2,
        .mainText = "OL",
        .mainUnit = "kΩ",
        .mainDecimals = 3,
    };
    taken.statusFlags.fill('0');
    const LiveReading overload = ReadingOf(taken, 5);
    EXPECT_EQ(overload.number, 5);
    EXPECT_EQ(overload.stamp, kStamp);
    EXPECT_EQ(overload.function, "OHM");
    EXPECT_EQ(overload.range, 2);
    EXPECT_FALSE(overload.mainValue);
    EXPECT_EQ(overload.state, "OL");
    EXPECT_FALSE(overload.auxPresent);

    taken.measureCode = 0x08;  // the padded caption "   ℃   "
    taken.mainText = "21.500";
    taken.mainValue = 21.5;
    taken.auxPresent = true;
    taken.auxText = "OL";
    taken.auxUnit = "℉";
    const LiveReading number = ReadingOf(taken, 6);
    EXPECT_EQ(number.function, "℃");
    EXPECT_EQ(number.mainValue, 21.5);
    EXPECT_EQ(number.mainDecimals, 3);
    EXPECT_EQ(number.state, "");
    EXPECT_TRUE(number.auxPresent);
    EXPECT_FALSE(number.auxValue);
    EXPECT_EQ(number.auxState, "OL");
    EXPECT_FALSE(number.auxState.empty());
    EXPECT_EQ(FunctionName(0x1A), "");  // non-contact voltage has no button
}

}  // namespace
}  // namespace ohmwise::publish
