#include "publish/ReadingText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace ohmwise::publish {

namespace {

// Locale-free: a console running with a decimal comma still writes "1.5".
void AppendNumber(std::string& out, double value, int32_t decimals) {
    if (!std::isfinite(value)) value = 0;
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    out.append(buffer, result.ptr);
}

void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    out += '"';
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

// A field is quoted only when it holds a separator, a quote or a line end.
void AppendCsvField(std::string& out, std::string_view text) {
    out += ',';
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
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
    auto milli = static_cast<int>(ms % 1000);
    if (milli < 0) {
        milli += 1000;
        --seconds;
    }
    std::tm local{};
    localtime_r(&seconds, &local);
    const long offset = local.tm_gmtoff / 60;
    const int hours = static_cast<int>((offset < 0 ? -offset : offset) / 60);
    const int minutes = static_cast<int>((offset < 0 ? -offset : offset) % 60);
    // Written digit by digit: a line a reading, and a formatted print of
    // eleven fields costs more than the rest of the line together. The
    // clock's range keeps the year to four digits.
    std::string text(29, '\0');
    char* at = text.data();
    const auto digits = [&at](int value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            at[i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        at += count;
    };
    const auto put = [&at](char c) { *at++ = c; };
    digits(local.tm_year + 1900, 4);
    put('-');
    digits(local.tm_mon + 1, 2);
    put('-');
    digits(local.tm_mday, 2);
    put('T');
    digits(local.tm_hour, 2);
    put(':');
    digits(local.tm_min, 2);
    put(':');
    digits(local.tm_sec, 2);
    put('.');
    digits(milli, 3);
    put(offset < 0 ? '-' : '+');
    digits(hours, 2);
    put(':');
    digits(minutes, 2);
    return text;
}

std::string CsvHeader() {
    return "number,time,function,range,value,unit,aux_value,aux_unit,state";
}

std::string CsvLine(const LiveReading& reading) {
    std::string out = std::to_string(reading.number);
    AppendCsvField(out, IsoTime(reading.stamp));
    AppendCsvField(out, reading.function);
    AppendCsvField(out, std::to_string(reading.range));
    AppendCsvValue(out, reading.mainValue, reading.mainDecimals);
    AppendCsvField(out, reading.mainUnit);
    if (reading.auxValue) {
        AppendCsvValue(out, reading.auxValue, reading.auxDecimals);
    } else {
        // An auxiliary state stands where its value would.
        AppendCsvField(out, reading.auxState);
    }
    AppendCsvField(out, reading.auxUnit);
    AppendCsvField(out, reading.state);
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
    out += '}';
    return out;
}

}  // namespace ohmwise::publish
