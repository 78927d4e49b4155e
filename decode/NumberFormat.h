#pragma once
// Reading texts as the LCD and the record table show them: a fixed number of
// decimals ("0.000") or the general form (up to 15 significant digits), with
// the decimal separator of the user's locale. Every function writes into a
// caller's string so that a steady stream of readings reuses its buffers.

#include <string>
#include <string_view>

namespace ohmwise::decode {

// The separators the reading texts and the chart's time labels use. The app
// builds one from the user's locale; tests pass a point or a comma locale.
struct NumberLocale {
    std::string decimalSeparator = ".";
    std::string timeSeparator = ":";
    std::string dateSeparator = "/";
};

// Sentinel for "no fixed decimal count": the general number format.
inline constexpr int kGeneralFormat = -1;

// The decimal count a number format stands for: 1 to 4 for "0.0" to
// "0.0000", kGeneralFormat for the empty format (and any other text).
int DecimalsOfFormat(std::string_view format);

// `value` with `decimals` decimals (kGeneralFormat: the general form).
//  - fixed: rounded to nearest, an exact tie away from zero; a result that is
//    all zeros carries no minus sign;
//  - general: 15 significant digits, trailing zeros dropped; scientific
//    ("1.5E-5", "1E15") below 1e-4 and from 1e15 on; zero is "0";
//  - not finite: "NAN", "INF" or "-INF" in either form.
void FormatFloatInto(std::string& out, double value, int decimals, const NumberLocale& locale);

// `value` formatted with a number format text ("", "0.0" ... "0.0000").
void FormatFloatInto(std::string& out, double value, std::string_view format,
                     const NumberLocale& locale);

std::string FormatFloat(double value, std::string_view format, const NumberLocale& locale);

}  // namespace ohmwise::decode
