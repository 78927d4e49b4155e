/*
 * Expands a translated format in one left-to-right pass, putting the page and the page count in
 * place of integer placeholders. FormatPageNumber copies ordinary characters, hands the text after
 * a "%" to ParsePlaceholder and has FormatInteger pad the chosen argument. The only state carried
 * from one placeholder to the next is the index of the argument due. Text that does not parse is
 * copied, so a bad format shows up in the output instead of failing.
 */
#include "records/PageNumberFormat.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

namespace ohmwise::records {
namespace {

constexpr int kMaxField = 64;

struct Placeholder {
    int argument = 0;
    bool leftAligned = false;
    int width = 0;
    int digits = 0;
    qsizetype length = 0;  // characters after the "%"
};

constexpr int kNoNumber = -1;

// Reads decimal digits; kNoNumber when there are none. Values over kMaxField
// come back as kMaxField + 1, which the caller refuses (a huge width would
// only allocate a huge text).
int ReadNumber(QStringView text, qsizetype& pos) {
    int value = kNoNumber;
    while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
        // Capping at every digit keeps the product small however long the run is: "999" goes 9,
        // 65, 65.
        value = std::min(std::max(value, 0) * 10 + (text[pos].unicode() - u'0'), kMaxField + 1);
        ++pos;
    }
    return value;
}

// Parses the placeholder that follows a "%"; nullopt when it is not an
// integer placeholder of the supported form.
std::optional<Placeholder> ParsePlaceholder(QStringView text, int nextArgument) {
    Placeholder p;
    p.argument = nextArgument;
    qsizetype pos = 0;
    // A leading number is an argument index only if ":" follows, else it is already the width:
    // "1:5d" is argument 1 in width 5, "5d" is width 5.
    int number = ReadNumber(text, pos);
    if (number != kNoNumber && pos < text.size() && text[pos] == u':') {
        p.argument = number;
        ++pos;
        number = kNoNumber;
    }
    if (number == kNoNumber && pos < text.size() && text[pos] == u'-') {
        p.leftAligned = true;
        ++pos;
    }
    if (number == kNoNumber) number = ReadNumber(text, pos);
    if (number > kMaxField) return std::nullopt;
    p.width = std::max(number, 0);
    if (pos < text.size() && text[pos] == u'.') {
        ++pos;
        p.digits = ReadNumber(text, pos);
        // A point needs digits after it, so "%.d" is refused.
        if (p.digits == kNoNumber || p.digits > kMaxField) return std::nullopt;
    }
    if (pos >= text.size()) return std::nullopt;
    const char16_t type = text[pos].toLower().unicode();
    if (type != u'd' && type != u'u') return std::nullopt;
    p.length = pos + 1;
    return p;
}

// The zeros count digits without the sign, the width counts the sign too: -7 with 3 digits and
// width 6 gives two blanks and "-007". Widening to 64 bits first keeps the absolute value of the
// smallest int defined.
QString FormatInteger(int value, const Placeholder& p) {
    QString digits = QString::number(std::abs(static_cast<qint64>(value)));
    if (digits.size() < p.digits) digits.prepend(QString(p.digits - digits.size(), u'0'));
    if (value < 0) digits.prepend(u'-');
    if (digits.size() >= p.width) return digits;
    const QString padding(p.width - digits.size(), u' ');
    return p.leftAligned ? digits + padding : padding + digits;
}

}  // namespace

QString FormatPageNumber(const QString& format, int page, int pageCount) {
    const std::array<int, 2> arguments = {page, pageCount};
    const QStringView text(format);
    QString out;
    int nextArgument = 0;
    for (qsizetype pos = 0; pos < text.size();) {
        if (text[pos] != u'%') {
            out += text[pos++];
            continue;
        }
        if (pos + 1 < text.size() && text[pos + 1] == u'%') {
            out += u'%';
            pos += 2;
            continue;
        }
        const std::optional<Placeholder> p = ParsePlaceholder(text.mid(pos + 1), nextArgument);
        // Only the "%" is copied and the scan goes on right behind it, so in "%x%d" the second
        // placeholder still gets the first argument.
        if (!p || p->argument >= static_cast<int>(arguments.size())) {
            out += text[pos++];
            continue;
        }
        out += FormatInteger(arguments[static_cast<size_t>(p->argument)], *p);
        // Counts on from the argument just used: after "%1:d" a plain "%d" has none left, after
        // "%0:d" it gets the page count.
        nextArgument = p->argument + 1;
        pos += 1 + p->length;
    }
    return out;
}

}  // namespace ohmwise::records
