#pragma once
// How the record table writes a date and time: the locale's short date, one
// blank, and the locale's time with seconds. The locale's long time form is
// the one with seconds, but Qt's long forms add a time-zone name ("t"), which
// a reader of the exported text would take for one more value; the zone is
// dropped here.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <cstdint>

namespace ohmwise::records {

// `format` (a Qt time format) without its time-zone fields and without the
// brackets and blanks that were only there to set the zone apart:
// "h:mm:ss AP t" -> "h:mm:ss AP", "H:mm:ss (t)" -> "H:mm:ss",
// "t HH:mm:ss" -> "HH:mm:ss". Quoted literal text is kept as it is.
QString WithoutTimeZone(const QString& format);

// The locale's short date form, a blank, and its long time form without zone.
QString RecordDateTimeFormat(const QLocale& locale);

// The character the locale puts between hours and minutes (":" when its
// short time form has none).
QString TimeSeparator(const QLocale& locale);

// Instants to local date and time, for a million rows in a row: the C
// library checks the zone file on every conversion, so the local offset is
// asked once per minute (offsets change on whole minutes only).
class LocalClock {
public:
    QDateTime At(int64_t msSinceEpoch);

private:
    int64_t minute_ = INT64_MIN;
    int offsetSeconds_ = 0;
};

}  // namespace ohmwise::records
