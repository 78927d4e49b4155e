/*
 * Stores records as compact rows and serves them to Qt views as a read-only table model. Numbers
 * sit in the row itself, the two value texts lie back to back in an arena, and units and remarks
 * are ids into a text pool. Both append methods fill a Row and hand it to PushRow, which announces
 * it at once or, during a suspended refresh, leaves it to ResumeRefresh. The model methods see
 * only the published_ rows, while the typed readers reach every stored row. A bit per field tells
 * a null from a zero or an empty text.
 */
#include "records/RecordTable.h"

#include <QDateTime>
#include <algorithm>
#include <chrono>
#include <functional>

#include "platform/AsciiCase.h"
#include "records/DateTimeText.h"
#include "records/Utf8Text.h"

namespace ohmwise::records {
namespace {

// The order must match the column numbers of RecordField, since a column indexes this array
// directly.
constexpr std::array<std::string_view, RecordTable::kFieldCount> kFieldNames = {
    "No",       "DateTime", "RangMin", "RangMax", "mainValue",
    "mainUnit", "auxValue", "auxUnit", "remark",
};

// Rounds down rather than towards zero, so times before 1970 behave like later ones: -1.5 ms
// becomes -2, not -1.
int64_t ToMilliseconds(WallClock::time_point stamp) {
    return std::chrono::floor<std::chrono::milliseconds>(stamp.time_since_epoch()).count();
}

// Slot of a pooled column in the per-column cache of the last id.
int PooledSlot(RecordField field) {
    switch (field) {
        case RecordField::mainUnit:
            return 0;
        case RecordField::auxUnit:
            return 1;
        default:
            return 2;
    }
}

bool IsIntegerField(RecordField field) {
    return field == RecordField::No || field == RecordField::RangMin ||
           field == RecordField::RangMax;
}

bool IsValidColumn(int column) {
    return column >= 0 && column < RecordTable::kFieldCount;
}

}  // namespace

RecordTable::RecordTable(const QLocale& locale, QObject* parent) : QAbstractTableModel(parent) {
    locale_ = locale;
    dateTimeFormat_ = RecordDateTimeFormat(locale_);
    // Decides how fine the key of the cached date text has to be, see DateTimeText.
    formatShowsMilliseconds_ = dateTimeFormat_.contains(u'z');
    // A key that no real time has, so the first request formats its text.
    lastDateTimeKey_ = std::numeric_limits<int64_t>::min();
}

// --- appending ---------------------------------------------------------------

int32_t RecordTable::AppendRecord(const decode::Reading& reading) {
    Row row{};
    // Numbered by position, imported rows included: after 10 rows of whatever numbers, the next
    // reading is No 11.
    row.no = static_cast<int32_t>(rows_.size() + 1);
    row.dateTimeMs = ToMilliseconds(reading.stamp);
    row.rangMin = reading.rangeMin;
    row.rangMax = reading.rangeMax;
    MarkSet(row, RecordField::No);
    MarkSet(row, RecordField::DateTime);
    MarkSet(row, RecordField::RangMin);
    MarkSet(row, RecordField::RangMax);
    // Without an auxiliary display the field stays null instead of becoming an empty text.
    StoreValueTexts(
        row, reading.mainText,
        reading.auxPresent ? std::optional<std::string_view>(reading.auxText) : std::nullopt);
    StorePooled(row, RecordField::mainUnit, reading.mainUnit);
    if (reading.auxPresent) StorePooled(row, RecordField::auxUnit, reading.auxUnit);
    if (!reading.remark.empty()) StorePooled(row, RecordField::remark, reading.remark);
    // Known before PushRow announces the row to the statistics.
    lastReadingRow_ = RowCount();
    // Spares MainNumber the parsing of the newest reading's text. Just this one number is kept, so
    // once another reading arrives the older row is parsed from its text.
    lastReadingNumber_ = reading.mainValue;
    PushRow(row);
    return row.no;
}

// Values that are absent leave their bit clear and read back as null. The result is the row's
// index, not its No.
qsizetype RecordTable::AppendRow(const RecordValues& values) {
    Row row{};
    if (values.No) {
        row.no = *values.No;
        MarkSet(row, RecordField::No);
    }
    if (values.DateTime) {
        row.dateTimeMs = values.DateTime->time_since_epoch().count();
        MarkSet(row, RecordField::DateTime);
    }
    if (values.RangMin) {
        row.rangMin = *values.RangMin;
        MarkSet(row, RecordField::RangMin);
    }
    if (values.RangMax) {
        row.rangMax = *values.RangMax;
        MarkSet(row, RecordField::RangMax);
    }
    StoreValueTexts(row, values.mainValue, values.auxValue);
    if (values.mainUnit) StorePooled(row, RecordField::mainUnit, *values.mainUnit);
    if (values.auxUnit) StorePooled(row, RecordField::auxUnit, *values.auxUnit);
    if (values.remark) StorePooled(row, RecordField::remark, *values.remark);
    PushRow(row);
    return RowCount() - 1;
}

void RecordTable::Clear() {
    beginResetModel();
    // Emptied containers give the memory of a large table back.
    rows_.clear();
    arena_.Clear();
    pool_.Clear();
    // The cached ids belong to the emptied pool; kept, they would stand for missing or different
    // texts.
    lastPooled_.fill(kNoText);
    // Must be zero before endResetModel, whose modelReset signal makes listeners such as the
    // statistics read rowCount() again.
    published_ = 0;
    lastReadingRow_ = -1;
    lastReadingNumber_.reset();
    endResetModel();
}

// Calls nest, so each one needs its own ResumeRefresh before rows are announced again.
void RecordTable::SuspendRefresh() {
    ++suspendDepth_;
}

void RecordTable::ResumeRefresh() {
    // A surplus call is ignored. At depth 2 the first call only lowers the depth and the second
    // one publishes.
    if (suspendDepth_ == 0 || --suspendDepth_ > 0) return;
    if (published_ == RowCount()) return;
    // The rows are stored already, but Qt expects the old row count until the insertion has begun,
    // so published_ moves between the two calls. With 10 published and 15 stored, rows 10 to 14
    // are announced as one batch.
    beginInsertRows(QModelIndex(), static_cast<int>(published_), static_cast<int>(RowCount() - 1));
    published_ = RowCount();
    endInsertRows();
}

void RecordTable::PushRow(const Row& row) {
    // The row is stored while published_ stays behind, which is how ResumeRefresh knows where its
    // batch starts.
    if (suspendDepth_ > 0) {
        rows_.push_back(row);
        return;
    }
    const auto at = static_cast<int>(rows_.size());
    beginInsertRows(QModelIndex(), at, at);
    // Stored and published between begin and end, so that slots of rowsInserted can read the new
    // row.
    rows_.push_back(row);
    published_ = RowCount();
    endInsertRows();
}

bool RecordTable::IsSet(const Row& row, RecordField field) {
    // The bit number is the column number; the nine columns fit into the 16 bits of setFields.
    return (row.setFields & (1u << ColumnOf(field))) != 0;
}

void RecordTable::MarkSet(Row& row, RecordField field) {
    row.setFields = static_cast<uint16_t>(row.setFields | (1u << ColumnOf(field)));
}

void RecordTable::StoreValueTexts(Row& row, std::optional<std::string_view> main,
                                  std::optional<std::string_view> aux) {
    // The arena never moves what it holds, so a text read from this very
    // table stays valid while it is stored again. Both texts go into one
    // block, after one offset.
    row.textOffset = arena_.Reserve(2 * kMaxCutBytes);
    if (main) {
        // scratch_ serves both cuts, so the main text must be in the arena before the auxiliary
        // one is cut.
        const std::string_view cut = CutUtf8(*main, kMaxTextCharacters, scratch_);
        arena_.Put(cut);
        // The size is kept in one byte, so a cut text may not exceed 255 bytes; check this before
        // raising kMaxTextCharacters.
        row.mainValueSize = static_cast<uint8_t>(cut.size());
        MarkSet(row, RecordField::mainValue);
    }
    if (aux) {
        const std::string_view cut = CutUtf8(*aux, kMaxTextCharacters, scratch_);
        // Follows the main text without a gap. Utf8 finds it by adding mainValueSize to the
        // offset, so the order of the two Put calls is fixed.
        arena_.Put(cut);
        row.auxValueSize = static_cast<uint8_t>(cut.size());
        MarkSet(row, RecordField::auxValue);
    }
}

void RecordTable::StorePooled(Row& row, RecordField field, std::string_view text) {
    const std::string_view cut = CutUtf8(text, kMaxTextCharacters, scratch_);
    // A reference into the cache, so a newly interned id is remembered for the next row.
    uint32_t& last = lastPooled_[static_cast<size_t>(PooledSlot(field))];
    // Neighbouring rows often repeat their unit, and comparing with the last id then saves the
    // pool lookup. kNoText means that nothing is cached yet and must not be passed to View.
    if (last == kNoText || pool_.View(last) != cut) last = pool_.Intern(cut);
    switch (field) {
        case RecordField::mainUnit:
            row.mainUnit = last;
            break;
        case RecordField::auxUnit:
            row.auxUnit = last;
            break;
        default:
            row.remark = last;
            break;
    }
    MarkSet(row, field);
}

// --- reading -----------------------------------------------------------------

std::string_view RecordTable::FieldName(int column) {
    return IsValidColumn(column) ? kFieldNames[static_cast<size_t>(column)] : std::string_view();
}

// Ignores ASCII case and returns -1 for an unknown name, which the readers treat as a null field.
int RecordTable::FieldIndex(std::string_view name) {
    for (int column = 0; column < kFieldCount; ++column) {
        if (platform::EqualsIgnoringAsciiCase(name, kFieldNames[static_cast<size_t>(column)]))
            return column;
    }
    return -1;
}

const RecordTable::Row* RecordTable::RowAt(qsizetype row) const {
    // Bounded by the stored rows, not the published ones, so rows added during a suspended refresh
    // can be read by index.
    return (row >= 0 && row < RowCount()) ? &rows_[static_cast<size_t>(row)] : nullptr;
}

bool RecordTable::IsNull(qsizetype row, int column) const {
    const Row* r = RowAt(row);
    // A missing row, an invalid column and an unset field all count as null. The readers below
    // rely on this check when they dereference RowAt without testing it.
    return r == nullptr || !IsValidColumn(column) || !IsSet(*r, static_cast<RecordField>(column));
}

std::optional<int32_t> RecordTable::Integer(qsizetype row, int column) const {
    if (IsNull(row, column)) return std::nullopt;
    const Row& r = *RowAt(row);
    switch (static_cast<RecordField>(column)) {
        case RecordField::No:
            return r.no;
        case RecordField::RangMin:
            return r.rangMin;
        case RecordField::RangMax:
            return r.rangMax;
        // Text columns and DateTime have no integer form, even when they are set.
        default:
            return std::nullopt;
    }
}

std::optional<RecordTime> RecordTable::DateTime(qsizetype row) const {
    if (IsNull(row, ColumnOf(RecordField::DateTime))) return std::nullopt;
    return RecordTime(std::chrono::milliseconds(RowAt(row)->dateTimeMs));
}

std::string_view RecordTable::PooledText(const Row& row, RecordField field) const {
    switch (field) {
        case RecordField::mainUnit:
            return pool_.View(row.mainUnit);
        case RecordField::auxUnit:
            return pool_.View(row.auxUnit);
        default:
            return pool_.View(row.remark);
    }
}

// The view points into the table's own storage, so it must not be used after Clear.
std::optional<std::string_view> RecordTable::Utf8(qsizetype row, int column) const {
    if (IsNull(row, column)) return std::nullopt;
    const Row& r = *RowAt(row);
    switch (const auto field = static_cast<RecordField>(column)) {
        case RecordField::mainValue:
            return arena_.View(r.textOffset, r.mainValueSize);
        case RecordField::auxValue:
            // With offset 100 and a main text "12.30" of 5 bytes, the auxiliary text starts at
            // 105. A null main text has size 0, so the auxiliary one then starts at the offset
            // itself.
            return arena_.View(r.textOffset + r.mainValueSize, r.auxValueSize);
        case RecordField::mainUnit:
        case RecordField::auxUnit:
        case RecordField::remark:
            return PooledText(r, field);
        default:
            return std::nullopt;
    }
}

QVariant RecordTable::Value(qsizetype row, int column) const {
    if (IsNull(row, column)) return {};
    const auto field = static_cast<RecordField>(column);
    // The null check has passed and Integer covers exactly these three fields, so the dereference
    // holds a value.
    if (IsIntegerField(field)) return QVariant(*Integer(row, column));
    if (field == RecordField::DateTime) {
        return QDateTime::fromMSecsSinceEpoch(RowAt(row)->dateTimeMs);
    }
    // Integers and DateTime have returned above; for the five text columns left, Utf8 has a value
    // whenever the field is set.
    const std::string_view text = *Utf8(row, column);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString RecordTable::Text(qsizetype row, int column) const {
    if (IsNull(row, column)) return {};
    // Goes through the table's own format; the generic QVariant conversion would ignore it.
    if (column == ColumnOf(RecordField::DateTime)) return DateTimeText(*DateTime(row));
    return Value(row, column).toString();
}

QVariant RecordTable::FieldByName(qsizetype row, std::string_view name) const {
    // An unknown name becomes column -1, for which Value returns an invalid QVariant.
    return Value(row, FieldIndex(name));
}

void RecordTable::SetLocale(const QLocale& locale) {
    locale_ = locale;
    dateTimeFormat_ = RecordDateTimeFormat(locale_);
    formatShowsMilliseconds_ = dateTimeFormat_.contains(u'z');
    // The cached text is in the old locale's form and would otherwise be returned again for the
    // same time.
    lastDateTimeKey_ = std::numeric_limits<int64_t>::min();
    // Without published rows there is no valid index to report.
    if (published_ == 0) return;
    const int column = ColumnOf(RecordField::DateTime);
    // Just the displayed text changes; the edit role returns a QDateTime, which does not depend on
    // the locale.
    emit dataChanged(index(0, column), index(static_cast<int>(published_ - 1), column),
                     {Qt::DisplayRole});
}

QString RecordTable::DateTimeText(WallClock::time_point moment) const {
    // Rounds down as AppendRecord does, so a reading's moment gives the same text as its stored
    // row.
    return DateTimeText(std::chrono::floor<std::chrono::milliseconds>(moment));
}

QString RecordTable::DateTimeText(RecordTime stamp) const {
    const int64_t milliseconds = stamp.time_since_epoch().count();
    // When the format shows no milliseconds, all times within a second share one text: 1500 ms and
    // 1999 ms both have key 1. Rounding down keeps -500 ms (key -1) apart from 500 ms (key 0).
    const int64_t key =
        formatShowsMilliseconds_
            ? milliseconds
            : std::chrono::floor<std::chrono::seconds>(std::chrono::milliseconds(milliseconds))
                  .count();
    // One remembered text is enough for runs of equal times and skips the locale formatting; other
    // times replace it.
    if (key != lastDateTimeKey_) {
        lastDateTimeText_ = locale_.toString(clock_.At(milliseconds), dateTimeFormat_);
        lastDateTimeKey_ = key;
    }
    return lastDateTimeText_;
}

void RecordTable::SetLimits(const ReadingLimits& limits) {
    // Equal limits send no signal, which spares the statistics a replay of all rows.
    if (limits == limits_) return;
    limits_ = limits;
    if (published_ > 0) {
        // Covers all columns, because the limit roles answer for the whole row whichever cell is
        // asked.
        emit dataChanged(index(0, 0), index(static_cast<int>(published_ - 1), kFieldCount - 1),
                         {kOutOfLimitsRole, Qt::AccessibleDescriptionRole});
    }
    // Sent for an empty table as well, since listeners may show the limits themselves.
    emit LimitsChanged();
}

bool RecordTable::IsOutOfLimits(qsizetype row) const {
    // The cheap tests come first, as views may ask for every cell: the number, which may need
    // parsing, is read only when the limits apply to the row's unit.
    if (!limits_.Any()) return false;
    const auto unit = Utf8(row, ColumnOf(RecordField::mainUnit));
    if (!unit || !limits_.AppliesTo(*unit)) return false;
    const auto value = MainNumber(row);
    return value && limits_.Outside(*value, *unit);
}

std::optional<double> RecordTable::MainNumber(qsizetype row) const {
    // The newest reading brings its number along. Other rows, and a newest reading without a
    // number, go through the text.
    if (row == lastReadingRow_ && lastReadingNumber_ && row < RowCount()) {
        return lastReadingNumber_;
    }
    const auto text = Utf8(row, ColumnOf(RecordField::mainValue));
    if (!text) return std::nullopt;
    return ParseMainValue(*text);
}

size_t RecordTable::MemoryBytes() const {
    return rows_.MemoryBytes() + arena_.MemoryBytes() + pool_.MemoryBytes() + scratch_.capacity();
}

// --- QAbstractTableModel -------------------------------------------------------

int RecordTable::rowCount(const QModelIndex& parent) const {
    // A table's cells have no children, hence 0 for a valid parent. Rows held back by a suspended
    // refresh stay out of the count until they are announced.
    return parent.isValid() ? 0 : static_cast<int>(published_);
}

int RecordTable::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kFieldCount;
}

QVariant RecordTable::data(const QModelIndex& index, int role) const {
    // Views ask for cells that have just gone (after a clear); no warning.
    if (!index.isValid() || index.model() != this || index.row() >= published_) return {};
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
            if (column == ColumnOf(RecordField::DateTime)) {
                // A null date gives an invalid QVariant, as null fields do in the other columns,
                // rather than an empty string.
                return IsNull(index.row(), column) ? QVariant()
                                                   : QVariant(Text(index.row(), column));
            }
            return Value(index.row(), column);
        case Qt::EditRole:
            return Value(index.row(), column);
        case kOutOfLimitsRole:
            return IsOutOfLimits(index.row());
        case Qt::AccessibleDescriptionRole:
            // No description at all for rows within the limits, so assistive tools have nothing
            // extra to read out.
            return IsOutOfLimits(index.row()) ? QVariant(outOfLimitsText_) : QVariant();
        default:
            return {};
    }
}

QVariant RecordTable::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        if (!IsValidColumn(section)) return {};
        const std::string_view name = FieldName(section);
        // The field names are plain ASCII, so Latin-1 converts them exactly.
        return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    }
    // Row headers and other roles keep Qt's defaults, which number the rows from 1.
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags RecordTable::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Without the editable flag, views offer no editor although data() answers the edit role.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace ohmwise::records
