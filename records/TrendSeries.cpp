#include "records/TrendSeries.h"

#include <QDateTime>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

#include "records/PageNumberFormat.h"

namespace ohmwise::records {

TrendSeries::TrendSeries(const QLocale& locale, QObject* parent)
    : QObject(parent), locale_(locale) {}

// --- the decoders' sink ----------------------------------------------------------

void TrendSeries::AddTrendPoint(double x, double y, std::string_view label, bool follow) {
    AddPoint(x, y, label, kNoPointTime, follow);
}

void TrendSeries::AddTimedTrendPoint(double x, double y, decode::WallClock::time_point stamp,
                                     std::string_view label, bool follow) {
    AddPoint(x, y, label,
             std::chrono::floor<std::chrono::milliseconds>(stamp.time_since_epoch()).count(),
             follow);
}

void TrendSeries::AddPoint(double x, double y, std::string_view label, int64_t timeMs,
                           bool follow) {
    InsertPoint(x, y, label, timeMs);
    WidenLeftAxis(y);
    // Following shows the last page, however many pages there are: the
    // newest reading must stay in view.
    if (follow) ShowPage(PageCount());
}

void TrendSeries::SetLeftAxisLimits(double minimum, double maximum) {
    if (!std::isfinite(minimum) || !std::isfinite(maximum)) return;
    // Limits given in reverse are accepted: 5 and -5 become -5 to 5.
    if (minimum > maximum) std::swap(minimum, maximum);
    const AxisLimits limits{minimum, maximum};
    if (limits == limits_) return;
    limits_ = limits;
    emit LeftAxisChanged(limits_.minimum, limits_.maximum);
}

void TrendSeries::ClearSeries() {
    std::vector<TrendPoint>().swap(points_);
    std::string().swap(labels_);
    lastLabelOffset_ = 0;
    lastLabelSize_ = 0;
    pyramid_.Clear();
    page_ = 1;
    emit SeriesCleared();
    AnnouncePage();
}

qsizetype TrendSeries::InsertPoint(double x, double y, std::string_view label, int64_t timeMs) {
    label = label.substr(0, kMaxLabelBytes);
    if (label.size() != lastLabelSize_ ||
        std::string_view(labels_).substr(lastLabelOffset_, lastLabelSize_) != label) {
        lastLabelOffset_ = labels_.size();
        lastLabelSize_ = label.size();
        labels_.append(label);
    }
    const TrendPoint point{x, y, lastLabelOffset_, lastLabelSize_, timeMs};
    const qsizetype at = InsertionIndex(x);
    if (at == Count()) {
        points_.push_back(point);
        // Up to date unless an insertion left it behind.
        if (pyramid_.Count() + 1 == points_.size()) pyramid_.Update(points_.size());
    } else {
        points_.insert(points_.begin() + at, point);
        pyramid_.Invalidate(static_cast<size_t>(at));
    }
    emit PointInserted(at);
    AnnouncePage();
    return at;
}

// A label equal to the one before it is stored once, as the series does.
void TrendPointBatch::Add(double x, double y, std::string_view label, int64_t timeMs) {
    label = label.substr(0, TrendSeries::kMaxLabelBytes);
    if (points_.empty() || Label(points_.back()) != label) {
        lastLabelOffset_ = labels_.size();
        labels_.append(label);
    }
    points_.push_back({x, y, lastLabelOffset_, label.size(), timeMs});
}

void TrendSeries::MergePoints(TrendPointBatch batch) {
    if (batch.Empty()) return;
    const bool unordered = std::any_of(batch.points_.begin(), batch.points_.end(),
                                       [](const TrendPoint& p) { return std::isnan(p.x); });
    if (unordered) {
        // NaN has no place in a sort; one at a time, each goes where
        // InsertPoint puts it.
        for (const TrendPoint& point : batch.points_)
            InsertPoint(point.x, point.y, batch.Label(point));
        return;
    }
    auto byX = [](const TrendPoint& a, const TrendPoint& b) { return a.x < b.x; };
    std::stable_sort(batch.points_.begin(), batch.points_.end(), byX);
    // The points before the batch's first place keep their places; the
    // pyramid is good up to there.
    const qsizetype firstMoved = InsertionIndex(batch.points_.front().x);
    const auto shift = static_cast<uint64_t>(labels_.size());
    labels_.append(batch.labels_);
    for (TrendPoint& point : batch.points_) point.labelOffset += shift;

    // From the back, in place: on equal x the batch's point is taken first
    // and so lands after the points that were there.
    const size_t old = points_.size();
    points_.resize(old + batch.points_.size());
    auto kept = points_.begin() + static_cast<std::ptrdiff_t>(old);
    auto added = batch.points_.end();
    for (auto out = points_.end(); added != batch.points_.begin();) {
        if (kept != points_.begin() && std::prev(kept)->x > std::prev(added)->x) {
            *--out = *--kept;
        } else {
            *--out = *--added;
        }
    }
    for (TrendPoint& point : batch.points_) point.labelOffset -= shift;
    pyramid_.Invalidate(static_cast<size_t>(firstMoved));
    emit PointsMerged(batch);
    AnnouncePage();
}

// After the last point whose x <= x. Rising numbers make that the end, which
// one comparison settles; otherwise a binary search.
qsizetype TrendSeries::InsertionIndex(double x) const {
    // Written as a negated "less than" so that an equal x, and also a NaN, goes to the end. For
    // points at 1, 2, 2 and 4, a new 2 falls through to the search and gets index 3, behind its
    // equals.
    if (points_.empty() || !(x < points_.back().x)) return Count();
    const auto after =
        std::upper_bound(points_.begin(), points_.end(), x,
                         [](double value, const TrendPoint& p) { return value < p.x; });
    return after - points_.begin();
}

void TrendSeries::WidenLeftAxis(double y) {
    if (!std::isfinite(y)) return;
    // The limits only ever grow here: with 0 to 10, a value of 12 gives 0 to 12, and a later 5
    // changes nothing.
    if (y >= limits_.minimum && y <= limits_.maximum) return;
    limits_.minimum = std::min(limits_.minimum, y);
    limits_.maximum = std::max(limits_.maximum, y);
    emit LeftAxisChanged(limits_.minimum, limits_.maximum);
}

// --- x axis ------------------------------------------------------------------------

void TrendSeries::SetXAxis(XAxisKind kind) {
    if (kind == xAxis_) return;
    xAxis_ = kind;
    emit XAxisChanged();
}

bool TrendSeries::PageCrossesMidnight(int page) const {
    const auto points = PagePoints(page);
    const auto timed = [](const TrendPoint& p) { return p.timeMs != kNoPointTime; };
    const auto first = std::find_if(points.begin(), points.end(), timed);
    const auto last = std::find_if(points.rbegin(), points.rend(), timed);
    if (first == points.end()) return false;
    // Local days of the first and the last instant; imports may run back in
    // time, so either way round counts.
    return QDateTime::fromMSecsSinceEpoch(first->timeMs).date() !=
           QDateTime::fromMSecsSinceEpoch(last->timeMs).date();
}

QString TrendSeries::AxisLabelText(qsizetype index) const {
    const QString label = LabelText(index);
    if (xAxis_ == XAxisKind::RecordNumber || PageCrossesMidnight(page_)) return label;
    return label.section(QStringLiteral("\r\n"), 0, 0);
}

// --- points ------------------------------------------------------------------------

std::string_view TrendSeries::Label(const TrendPoint& point) const {
    return std::string_view(labels_).substr(point.labelOffset, point.labelSize);
}

QString TrendSeries::LabelText(qsizetype index) const {
    const std::string_view label = Label(index);
    return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
}

double TrendSeries::DrawnValue(size_t index) const {
    const TrendPoint& point = points_[index];
    return std::isfinite(point.x) && std::isfinite(point.y)
               ? point.y
               : std::numeric_limits<double>::quiet_NaN();
}

MinMax TrendSeries::ValueRange(qsizetype first, qsizetype last) const {
    first = std::clamp<qsizetype>(first, 0, Count());
    last = std::clamp<qsizetype>(last, first, Count());
    if (pyramid_.Count() != points_.size()) pyramid_.Update(points_.size());
    return pyramid_.Range(static_cast<size_t>(first), static_cast<size_t>(last));
}

// --- pages -------------------------------------------------------------------------

int TrendSeries::PageCount() const {
    if (points_.size() <= static_cast<size_t>(MaxPointsPerPage)) return 1;
    // Rounds up: exactly MaxPointsPerPage points fill one page, and one more opens a second.
    return static_cast<int>((points_.size() - 1) / MaxPointsPerPage + 1);
}

void TrendSeries::ShowPage(int page) {
    page_ = std::clamp(page, 1, PageCount());
    AnnouncePage();
}

void TrendSeries::AnnouncePage() {
    const int pageCount = PageCount();
    page_ = std::min(page_, pageCount);
    if (page_ == announcedPage_ && pageCount == announcedPageCount_) return;
    // Recorded before the signal, so a slot that changes the page again is compared with the state
    // just announced.
    announcedPage_ = page_;
    announcedPageCount_ = pageCount;
    emit PageChanged(page_, pageCount);
}

std::span<const TrendPoint> TrendSeries::PagePoints(int page) const {
    if (page < 1 || page > PageCount()) return {};
    const size_t first = static_cast<size_t>(page - 1) * MaxPointsPerPage;
    // The last page may be partly filled, and page 1 of an empty series gives an empty span. The
    // span views points_, so it lasts only until the points change.
    const size_t count = std::min(points_.size() - first, static_cast<size_t>(MaxPointsPerPage));
    return std::span<const TrendPoint>(points_).subspan(first, count);
}

// --- left axis -----------------------------------------------------------------------

void TrendSeries::SetLeftAxisAutomatic(bool automatic) {
    if (automatic == automatic_) return;
    automatic_ = automatic;
    emit LeftAxisAutomaticChanged(automatic_);
}

AxisLimits TrendSeries::EffectiveLeftAxis(int page) const {
    if (!automatic_) return limits_;
    std::optional<AxisLimits> data;
    for (const TrendPoint& point : PagePoints(page)) {
        // NaN and infinite values would spoil the range: 3, NaN and 7 give 3 to 7. A page without
        // a finite value falls back to the fixed limits.
        if (!std::isfinite(point.y)) continue;
        if (!data) {
            data = AxisLimits{point.y, point.y};
        } else {
            data->minimum = std::min(data->minimum, point.y);
            data->maximum = std::max(data->maximum, point.y);
        }
    }
    return data.value_or(limits_);
}

AxisLimits TrendSeries::EffectiveLeftAxis(qsizetype first, qsizetype last) const {
    if (!automatic_) return limits_;
    // The pyramid leaves out points with a non-finite x, which a page's
    // range takes in: the same as EffectiveLeftAxis(page) for the series'
    // finite points.
    const MinMax range = ValueRange(first, last);
    return range.Any() ? AxisLimits{range.minimum, range.maximum} : limits_;
}

// --- page-number tool ------------------------------------------------------------------

void TrendSeries::SetPageFormat(const QString& format) {
    if (format == pageFormat_) return;
    pageFormat_ = format;
    emit PageFormatChanged();
}

QString TrendSeries::PageNumberText() const {
    return FormatPageNumber(pageFormat_, page_, PageCount());
}

// --- cursor readout ------------------------------------------------------------------------

std::optional<QString> TrendSeries::ChartTool1SnapChange(qsizetype valueIndex) {
    if (valueIndex < 0 || valueIndex >= Count()) return std::nullopt;
    // The label is time, line break, date; the readout turns it into
    // " date time " around the blank that replaced the line break.
    const QString label =
        LabelText(valueIndex).replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    const qsizetype blank = label.indexOf(u' ') + 1;  // counted from 1, 0 when none
    const QString time = label.left(blank);
    const QString date = blank == 0 ? label : label.mid(blank - 1);
    readout_ = QStringLiteral("index:") + QString::number(valueIndex + 1) +
               QStringLiteral(" DateTime: ") + date + u' ' + time + QStringLiteral(" MainValue: ") +
               ValueText(Point(valueIndex).y);
    if (!unit_.empty()) readout_ += u' ' + QString::fromStdString(unit_);
    emit ReadoutChanged(readout_);
    return readout_;
}

void TrendSeries::SetValueUnit(std::string_view unit) {
    if (unit == unit_) return;
    unit_.assign(unit);
    emit ValueUnitChanged();
}

// "#0.0000": four decimals, no grouping, the locale's decimal separator, and
// no minus sign on a value that rounds to zero.
QString TrendSeries::ValueText(double y) const {
    QString text = QString::number(y, 'f', 4);
    // All characters but the sign and the point are zeros: -0.00004 gives "-0.0000", with 7
    // characters and 5 zeros, and loses its sign. "-10.0000" has 8 characters and 5 zeros, so it
    // keeps it.
    if (text.startsWith(u'-') && text.count(u'0') == text.size() - 2) text.remove(0, 1);
    return text.replace(u'.', locale_.decimalPoint());
}

size_t TrendSeries::MemoryBytes() const {
    return points_.capacity() * sizeof(TrendPoint) + labels_.capacity() + pyramid_.MemoryBytes();
}

}  // namespace ohmwise::records
