#pragma once
// The record table `cdsRecords`: one row per recorded reading, nine fields,
// shown by the record grids through the Qt item-model interface.
//
// A million rows must fit in a few dozen megabytes, so a row is a fixed
// 40-byte record: numbers in place, the two value texts back to back in one
// byte arena (offset + two lengths), and the unit and remark texts - a small
// set repeated on every row - as ids into a text pool. Rows and arena grow
// by blocks, never by copying into a buffer twice the size. Every field is
// null until set; a null field shows as an empty cell.

#include <QAbstractTableModel>
#include <QLocale>
#include <QString>
#include <QVariant>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decode/RecordSink.h"
#include "records/BlockVector.h"
#include "records/DateTimeText.h"
#include "records/ReadingLimits.h"
#include "records/RecordTime.h"
#include "records/TextPool.h"

namespace ohmwise::records {

using decode::WallClock;

// The fields of `cdsRecords`, in column order.
enum class RecordField : int {
    No,
    DateTime,
    RangMin,
    RangMax,
    mainValue,
    mainUnit,
    auxValue,
    auxUnit,
    remark,
};

constexpr int ColumnOf(RecordField field) {
    return static_cast<int>(field);
}

// A row as the import fills it: every field it could read, nothing else.
struct RecordValues {
    std::optional<int32_t> No{};
    std::optional<RecordTime> DateTime{};
    std::optional<int32_t> RangMin{};
    std::optional<int32_t> RangMax{};
    std::optional<std::string_view> mainValue{};
    std::optional<std::string_view> mainUnit{};
    std::optional<std::string_view> auxValue{};
    std::optional<std::string_view> auxUnit{};
    std::optional<std::string_view> remark{};
};

class RecordTable : public QAbstractTableModel, public decode::RecordSink {
    Q_OBJECT

public:
    static constexpr int kFieldCount = 9;
    // Texts are cut to this many characters (code points) when stored.
    static constexpr size_t kMaxTextCharacters = 20;

    explicit RecordTable(const QLocale& locale = QLocale::system(), QObject* parent = nullptr);

    // --- appending -----------------------------------------------------------
    // The decoders' append: `No` is the row count before it + 1.
    int32_t AppendRecord(const decode::Reading& reading) override;
    // The import's append: the row gets exactly the fields that `values`
    // holds (texts cut to 20 characters); returns the new row's index.
    qsizetype AppendRow(const RecordValues& values);
    // "Clear All Record": no rows; the next `No` is 1 again.
    void Clear();

    // While suspended (calls nest), appended rows are counted by RowCount but
    // announced to the views only when the last ResumeRefresh comes, in one
    // insertion: the import refreshes the grids once, not per line.
    void SuspendRefresh();
    void ResumeRefresh();

    // --- reading -------------------------------------------------------------
    qsizetype RowCount() const { return static_cast<qsizetype>(rows_.size()); }
    static std::string_view FieldName(int column);
    // Column of a field name compared without regard to letter case; -1 when
    // no field has that name.
    static int FieldIndex(std::string_view name);

    // Field access by row and column. A row or column outside the table reads
    // as a null field.
    bool IsNull(qsizetype row, int column) const;
    // `No`, `RangMin`, `RangMax`.
    std::optional<int32_t> Integer(qsizetype row, int column) const;
    std::optional<RecordTime> DateTime(qsizetype row) const;
    // The five text fields as stored (UTF-8); a view stays valid until the
    // next append or Clear.
    std::optional<std::string_view> Utf8(qsizetype row, int column) const;
    // Typed value: int, QDateTime (local time) or QString; invalid when null.
    QVariant Value(qsizetype row, int column) const;
    // What a grid cell shows; empty for a null field.
    QString Text(qsizetype row, int column) const;
    QVariant FieldByName(qsizetype row, std::string_view name) const;

    const QLocale& Locale() const { return locale_; }
    void SetLocale(const QLocale& locale);
    // The Qt format in which `DateTime` is shown (short date, time with
    // seconds, no zone).
    const QString& DateTimeFormat() const { return dateTimeFormat_; }
    QString DateTimeText(RecordTime stamp) const;
    // The clock's moment (now, for a print date) shown the same way.
    QString DateTimeText(WallClock::time_point moment) const;

    // --- limits ----------------------------------------------------------------
    // A row whose main value is a number outside the limits set for its unit
    // is marked: data() answers kOutOfLimitsRole with true and gives every
    // cell of it the accessible description `outOfLimitsText`.
    static constexpr int kOutOfLimitsRole = Qt::UserRole + 1;
    const ReadingLimits& Limits() const { return limits_; }
    void SetLimits(const ReadingLimits& limits);
    void SetOutOfLimitsText(const QString& text) { outOfLimitsText_ = text; }
    bool IsOutOfLimits(qsizetype row) const;
    // The main value of a row as a number; nullopt for a state text ("OL").
    // The row a reading has just made gives the reading's own number; any
    // other row's text (an imported one, say) is read as one.
    std::optional<double> MainNumber(qsizetype row) const;

    // Bytes allocated for the rows, the text arena and the text pool.
    size_t MemoryBytes() const;

    // --- QAbstractTableModel -------------------------------------------------
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void LimitsChanged();

private:
    struct Row {
        int64_t dateTimeMs;          // since the epoch, UTC
        uint64_t textOffset : 40;    // mainValue, then auxValue, in arena_
        uint64_t mainValueSize : 7;  // at most 4 bytes x 20 characters
        uint64_t auxValueSize : 7;
        uint64_t setFields : kFieldCount;  // bit n: column n is not null
        int32_t no;
        int32_t rangMin;
        int32_t rangMax;
        uint32_t mainUnit;  // ids in pool_
        uint32_t auxUnit;
        uint32_t remark;
    };
    // A cut text: 20 characters of at most 4 bytes.
    static constexpr size_t kMaxCutBytes = 4 * kMaxTextCharacters;
    static_assert(kMaxCutBytes < (1u << 7));
    static_assert(sizeof(Row) == 40 && 2 * kMaxCutBytes <= TextArena::kMaxBlock);

    static constexpr uint32_t kNoText = UINT32_MAX;

    const Row* RowAt(qsizetype row) const;
    static bool IsSet(const Row& row, RecordField field);
    static void MarkSet(Row& row, RecordField field);
    void StoreValueTexts(Row& row, std::optional<std::string_view> main,
                         std::optional<std::string_view> aux);
    void StorePooled(Row& row, RecordField field, std::string_view text);
    std::string_view PooledText(const Row& row, RecordField field) const;
    void PushRow(const Row& row);
    QString IntegerText(qsizetype row, int column) const;

    BlockVector<Row> rows_;
    TextArena arena_;
    TextPool pool_;
    // The pooled id last stored per pooled column: consecutive readings almost
    // always repeat their unit, which then costs one comparison, no hashing.
    std::array<uint32_t, 3> lastPooled_{kNoText, kNoText, kNoText};
    std::string scratch_;  // repaired texts
    qsizetype published_ = 0;
    int suspendDepth_ = 0;
    // The row the last reading appended, and its number: the statistics and
    // the limits take it as the decoders took it.
    qsizetype lastReadingRow_ = -1;
    std::optional<double> lastReadingNumber_;
    QLocale locale_;
    QString dateTimeFormat_;
    ReadingLimits limits_;
    QString outOfLimitsText_ = QStringLiteral("Out of limits");
    // Each new row's cell asks for its local time: the zone is looked up
    // once a minute, not for every row painted or exported.
    mutable LocalClock clock_;
    // The last text DateTimeText made, by the stamp's second (or millisecond
    // when the format shows them): a second's readings share it, and a
    // repaint asks for it again.
    bool formatShowsMilliseconds_ = false;
    mutable int64_t lastDateTimeKey_ = std::numeric_limits<int64_t>::min();
    mutable QString lastDateTimeText_;
};

// Suspends the grids' refresh while it lives, however the work in between
// ends: an import announces its rows once.
class SuspendedRefresh {
public:
    explicit SuspendedRefresh(RecordTable& table) : table_(table) { table_.SuspendRefresh(); }
    ~SuspendedRefresh() { table_.ResumeRefresh(); }
    SuspendedRefresh(const SuspendedRefresh&) = delete;
    SuspendedRefresh& operator=(const SuspendedRefresh&) = delete;

private:
    RecordTable& table_;
};

}  // namespace ohmwise::records
