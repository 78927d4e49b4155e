#include "publish/ReadingText.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "decode/Reading.h"
#include "platform/CsvField.h"
#include "platform/IsoDateTime.h"
#include "publish/JsonText.h"

namespace ohmwise::publish {

namespace {

// The number the console shows, with "." whatever the locale: a console
// running with a decimal comma still writes "1.5".
void AppendNumber(std::string& out, double value, int32_t decimals) {
    if (!std::isfinite(value)) value = 0;
    decode::AppendShownNumber(out, value, decimals);
}

void AppendJsonText(std::string& out, std::string_view name, std::string_view text) {
    out += ",\"";
    out += name;
    out += "\":";
    if (text.empty()) {
        out += "null";
    } else {
        AppendJsonString(out, text);
    }
}

void AppendJsonValue(std::string& out, std::string_view name, const std::optional<double>& value,
                     int32_t decimals) {
    out += ",\"";
    out += name;
    out += "\":";
    if (value) {
        AppendNumber(out, *value, decimals);
    } else {
        out += "null";
    }
}

// An empty field stays empty: the reading has no such value.
void AppendCsvField(std::string& out, std::string_view text) {
    out += ',';
    platform::AppendCsvText(text, out);
}

// A text the reading has, also an empty one: "" (two quotes) tells it from a
// field the reading has not, as the record table's CSV does.
void AppendCsvPresent(std::string& out, std::string_view text) {
    out += ',';
    if (text.empty()) {
        out += "\"\"";
    } else {
        platform::AppendCsvText(text, out);
    }
}

void AppendCsvValue(std::string& out, const std::optional<double>& value, int32_t decimals) {
    out += ',';
    if (value) AppendNumber(out, *value, decimals);
}

}  // namespace

std::string IsoTime(decode::WallClock::time_point stamp) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(stamp.time_since_epoch()).count();
    auto seconds = static_cast<std::time_t>(ms / 1000);
    if (ms % 1000 < 0) --seconds;  // the second the millisecond lies in
    std::tm local{};
    localtime_r(&seconds, &local);
    std::string text;
    text.reserve(29);
    platform::AppendIsoDateTime(ms, static_cast<int>(local.tm_gmtoff), text);
    return text;
}

std::string CsvHeader() {
    return "No,DateTime,RangMin,RangMax,mainValue,mainUnit,auxValue,auxUnit,remark,"
           "function,range,state,aux_state,cable";
}

std::string CsvLine(const LiveReading& reading) {
    std::string out = std::to_string(reading.number);
    AppendCsvField(out, IsoTime(reading.stamp));
    AppendCsvField(out, std::to_string(reading.rangeMin));
    AppendCsvField(out, std::to_string(reading.rangeMax));
    // The value field holds what the display showed, a number or a state, as
    // a row of the record table does.
    if (reading.mainValue) {
        AppendCsvValue(out, reading.mainValue, reading.mainDecimals);
    } else {
        AppendCsvPresent(out, reading.state);
    }
    AppendCsvPresent(out, reading.mainUnit);
    if (reading.auxValue) {
        AppendCsvValue(out, reading.auxValue, reading.auxDecimals);
    } else if (reading.auxPresent) {
        AppendCsvPresent(out, reading.auxState);
    } else {
        out += ',';
    }
    if (reading.auxPresent) {
        AppendCsvPresent(out, reading.auxUnit);
    } else {
        out += ',';
    }
    out += ',';  // a live reading has no remark
    AppendCsvField(out, reading.function);
    AppendCsvField(out, std::to_string(reading.range));
    AppendCsvField(out, reading.state);
    AppendCsvField(out, reading.auxState);
    AppendCsvField(out, reading.cable);
    return out;
}

std::string JsonLine(const LiveReading& reading) {
    std::string out = "{\"number\":" + std::to_string(reading.number);
    AppendJsonText(out, "time", IsoTime(reading.stamp));
    AppendJsonText(out, "function", reading.function);
    out += ",\"range\":" + std::to_string(reading.range);
    AppendJsonValue(out, "value", reading.mainValue, reading.mainDecimals);
    AppendJsonText(out, "unit", reading.mainUnit);
    AppendJsonValue(out, "aux_value", reading.auxValue, reading.auxDecimals);
    AppendJsonText(out, "aux_unit", reading.auxUnit);
    AppendJsonText(out, "state", reading.state);
    AppendJsonText(out, "aux_state", reading.auxState);
    AppendJsonText(out, "cable", reading.cable);
    out += '}';
    return out;
}

}  // namespace ohmwise::publish
