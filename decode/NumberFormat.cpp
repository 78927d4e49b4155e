/*
 * Turns a double into display text. FormatFloatInto empties the caller's string, deals with NaN
 * and infinity first, and then takes the fixed or the general path by the decimal count. Both
 * paths let std::to_chars produce digits with a point, whatever the C locale, and put in the
 * separator of the given NumberLocale afterwards. The overloads that take a format text turn it
 * into a decimal count and use the same code.
 */
#include "decode/NumberFormat.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace ohmwise::decode {

namespace {

constexpr int kMaxDecimals = 15;
constexpr std::array<double, kMaxDecimals + 1> kPow10{1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
constexpr int kGeneralDigits = 15;

// Returns true when it has written the whole text. It must run before the other paths, because
// AppendGeneral looks for digits and an exponent that "inf" and "nan" do not have.
bool AppendNonFinite(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "NAN";
    } else if (std::isinf(value)) {
        out += value < 0 ? "-INF" : "INF";
    } else {
        return false;
    }
    return true;
}

// to_chars rounds the exact binary value half to even; the texts the console
// shows round an exact tie away from zero (0.125 -> "0.13"). A tie exists only
// when value * 10^decimals is exact and ends in .5, and then one ulp of the
// value moves it off the tie in the right direction.
double AwayFromZeroOnTie(double value, int decimals) {
    const double scale = kPow10[static_cast<size_t>(decimals)];
    const double scaled = value * scale;
    // From 2^52 on a double has no fraction, so no tie is possible. The negated test also sends
    // NaN back unchanged.
    if (!(std::fabs(scaled) < 0x1p52)) return value;
    if (std::fabs(scaled - std::trunc(scaled)) != 0.5) return value;
    // fma gives the rounding error of the product. 0.15 * 10 yields 1.5, but the stored 0.15 lies
    // slightly below 0.15, so the error is not 0 and the text stays "0.1".
    if (std::fma(value, scale, -scaled) != 0) return value;  // product inexact: no true tie
    return std::nextafter(value, value > 0 ? std::numeric_limits<double>::infinity()
                                           : -std::numeric_limits<double>::infinity());
}

void AppendWithSeparator(std::string& out, std::string_view text, const NumberLocale& locale) {
    const size_t point = text.find('.');
    if (point == std::string_view::npos) {
        out += text;
        return;
    }
    out += text.substr(0, point);
    out += locale.decimalSeparator;
    out += text.substr(point + 1);
}

bool IsAllZeros(std::string_view digitsAndPoint) {
    return digitsAndPoint.find_first_not_of("0.") == std::string_view::npos;
}

void AppendFixed(std::string& out, double value, int decimals, const NumberLocale& locale) {
    // Largest double in fixed notation: 309 digits before the point.
    std::array<char, 330> buf;
    // The longest text has a sign, 309 digits, a point and 15 decimals, 326 characters in all, so
    // the buffer cannot run out.
    const auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), AwayFromZeroOnTie(value, decimals),
                      std::chars_format::fixed, decimals);
    std::string_view text(buf.data(), static_cast<size_t>(res.ptr - buf.data()));
    // -0.0004 with 3 decimals comes out as "-0.000"; the sign is dropped here to leave "0.000".
    if (!text.empty() && text.front() == '-' && IsAllZeros(text.substr(1))) text.remove_prefix(1);
    AppendWithSeparator(out, text, locale);
}

void AppendGeneral(std::string& out, double value, const NumberLocale& locale) {
    // Also catches -0.0, which compares equal to 0 and so gets no sign.
    if (value == 0) {
        out += '0';
        return;
    }
    // "-d.dddddddddddddde-dd": 15 significant digits, correctly rounded.
    std::array<char, 32> buf;
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value,
                                   std::chars_format::scientific, kGeneralDigits - 1);
    std::string_view text(buf.data(), static_cast<size_t>(res.ptr - buf.data()));
    if (text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    const size_t e = text.find('e');
    int exponent = 0;
    // from_chars accepts a minus but no plus, so the plus is skipped: "e+03" gives 3, "e-05" gives
    // -5.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(),
                    exponent);

    std::array<char, kGeneralDigits> digits;
    size_t count = 0;
    for (char c : text.substr(0, e)) {
        if (c != '.') digits[count++] = c;
    }
    while (count > 1 && digits[count - 1] == '0') --count;
    const std::string_view significant(digits.data(), count);

    // 0.000015 has the digits "15" and exponent -5, which gives "1.5E-5".
    if (exponent < -4 || exponent >= kGeneralDigits) {
        out += significant.front();
        if (count > 1) {
            out += locale.decimalSeparator;
            out += significant.substr(1);
        }
        out += 'E';
        std::array<char, 8> exp;
        const auto expEnd = std::to_chars(exp.data(), exp.data() + exp.size(), exponent).ptr;
        out.append(exp.data(), expEnd);
    } else if (exponent < 0) {
        out += '0';
        out += locale.decimalSeparator;
        // 0.00123 has exponent -3, so two zeros go between the separator and "123".
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out += significant;
    } else {
        // `whole` is the number of digits before the separator. 1500 has the digits "15" and whole
        // 4, so two zeros are added; 12.5 has "125" and whole 2, so it is split after "12".
        const auto whole = static_cast<size_t>(exponent) + 1;
        if (count <= whole) {
            out += significant;
            out.append(whole - count, '0');
        } else {
            out += significant.substr(0, whole);
            out += locale.decimalSeparator;
            out += significant.substr(whole);
        }
    }
}

}  // namespace

int DecimalsOfFormat(std::string_view format) {
    // The formats in use are "0." followed by 1 to 4 zeros.
    if (format.size() < 3 || format.substr(0, 2) != "0.") return kGeneralFormat;
    if (format.find_first_not_of('0', 2) != std::string_view::npos) return kGeneralFormat;
    const auto decimals = static_cast<int>(format.size() - 2);
    // More than 15 zeros would index past kPow10, so such a format falls back to the general form.
    return decimals <= kMaxDecimals ? decimals : kGeneralFormat;
}

void FormatFloatInto(std::string& out, double value, int decimals, const NumberLocale& locale) {
    out.clear();
    if (AppendNonFinite(out, value)) return;
    if (decimals >= 0 && decimals <= kMaxDecimals) {
        AppendFixed(out, value, decimals, locale);
    } else {
        AppendGeneral(out, value, locale);
    }
}

void FormatFloatInto(std::string& out, double value, std::string_view format,
                     const NumberLocale& locale) {
    FormatFloatInto(out, value, DecimalsOfFormat(format), locale);
}

std::string FormatFloat(double value, std::string_view format, const NumberLocale& locale) {
    std::string out;
    FormatFloatInto(out, value, format, locale);
    return out;
}

}  // namespace ohmwise::decode
