/*
 * Builds the date and time format of a locale by editing the patterns Qt supplies, and converts
 * instants to local time with a cached offset. The format functions keep no state; a LocalClock
 * remembers the last minute it was asked about, so each thread needs its own.
 */
#include "records/DateTimeText.h"

namespace ohmwise::records {
namespace {

QString DropZoneFields(const QString& format) {
    QString out;
    out.reserve(format.size());
    bool quoted = false;
    for (const QChar c : format) {
        // A doubled quote toggles twice and leaves the state as it was.
        if (c == u'\'') quoted = !quoted;
        if (!quoted && c == u't') continue;
        out += c;
    }
    return out;
}

// Collapses runs of ASCII blanks to one and trims them at both ends; other
// spaces (no-break spaces between time and AM/PM) are part of the form.
QString TidyBlanks(const QString& format) {
    QString out;
    out.reserve(format.size());
    for (const QChar c : format) {
        if (c == u' ' && (out.isEmpty() || out.back() == u' ')) continue;
        out += c;
    }
    if (out.endsWith(u' ')) out.chop(1);
    return out;
}

}  // namespace

QString WithoutTimeZone(const QString& format) {
    // The zone goes first: only then are its brackets empty and found by the removals below, which
    // in turn leave the blanks to tidy.
    QString out = DropZoneFields(format);
    out.remove(QStringLiteral("()"));
    out.remove(QStringLiteral("[]"));
    return TidyBlanks(out);
}

QString RecordDateTimeFormat(const QLocale& locale) {
    return locale.dateFormat(QLocale::ShortFormat) + u' ' +
           WithoutTimeZone(locale.timeFormat(QLocale::LongFormat));
}

QString TimeSeparator(const QLocale& locale) {
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    for (qsizetype i = 1; i + 1 < format.size(); ++i) {
        if (format[i - 1].isLetter() && !format[i].isLetter() && format[i] != u' ') {
            return QString(format[i]);
        }
    }
    return QStringLiteral(":");
}

QDateTime LocalClock::At(int64_t msSinceEpoch) {
    constexpr int64_t kMinute = 60'000;
    // Rounds down before 1970 as well: -1 ms belongs to minute -1, where plain division would give
    // 0.
    const int64_t minute =
        msSinceEpoch >= 0 ? msSinceEpoch / kMinute : (msSinceEpoch - kMinute + 1) / kMinute;
    // The initial INT64_MIN is no possible minute, so the first call always looks the offset up.
    if (minute != minute_) {
        minute_ = minute;
        offsetSeconds_ = QDateTime::fromMSecsSinceEpoch(minute * kMinute).offsetFromUtc();
    }
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::OffsetFromUTC, offsetSeconds_);
}

}  // namespace ohmwise::records
