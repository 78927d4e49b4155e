#pragma once
// The trend series `Series2` and the state of the chart around it: left axis
// limits, pages of points, the page-number text and the cursor readout. The
// chart widget renders this model and forwards the user's paging and cursor
// moves; it learns of changes through the signals below.
//
// Points are kept in x order in one vector of 24-byte points; their labels are
// stored back to back in one byte arena, and a label equal to the one stored
// last is not stored again (ten readings a second share their second's
// label). Rows arrive with rising numbers, so a new point is almost always
// appended without a search, and a page is a contiguous slice. A file's
// points come as a batch and are merged in once: inserted one by one beside
// points already there, each would move every point after it. A min/max
// pyramid over the y values gives the chart the envelope of any span.

#include <QLocale>
#include <QObject>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decode/RecordSink.h"
#include "records/MinMaxPyramid.h"
#include "records/RecordTime.h"

namespace ohmwise::records {

struct TrendPoint {
    double x;
    double y;
    uint64_t labelOffset : 40;  // in the series' label arena
    uint64_t labelSize : 24;
    // The reading's instant (ms since the epoch, UTC); kNoPointTime when the
    // point came without one (a journal restored from an older console).
    int64_t timeMs = kNoPointTime;
};
static_assert(sizeof(TrendPoint) == 32);

// Points gathered before they join a series, in the order they came, with
// their labels in an arena of their own.
class TrendPointBatch {
public:
    void Add(double x, double y, std::string_view label, int64_t timeMs = kNoPointTime);
    bool Empty() const { return points_.empty(); }
    qsizetype Count() const { return static_cast<qsizetype>(points_.size()); }
    const TrendPoint& Point(qsizetype index) const { return points_[static_cast<size_t>(index)]; }
    std::string_view Label(const TrendPoint& point) const {
        return std::string_view(labels_).substr(point.labelOffset, point.labelSize);
    }

private:
    friend class TrendSeries;
    std::vector<TrendPoint> points_;
    std::string labels_;
    uint64_t lastLabelOffset_ = 0;
};

struct AxisLimits {
    double minimum;
    double maximum;
    bool operator==(const AxisLimits&) const = default;
};

// What the chart's x axis counts: the record number, or the time of day.
enum class XAxisKind { RecordNumber, TimeOfDay };

class TrendSeries : public QObject, public decode::TrendSink {
    Q_OBJECT

public:
    static constexpr int MaxPointsPerPage = 1000;
    // Longer labels are cut to this many bytes when stored.
    static constexpr size_t kMaxLabelBytes = (size_t{1} << 24) - 1;
    static constexpr AxisLimits kStartLimits{-10.0, 10.0};
    static constexpr const char* kDesignPageFormat = "The %d Page,Total %d Pages";

    explicit TrendSeries(const QLocale& locale = QLocale::system(), QObject* parent = nullptr);

    // --- the decoders' sink ----------------------------------------------------
    // With `follow` the chart shows its last page afterwards.
    void AddTrendPoint(double x, double y, std::string_view label, bool follow) override;
    void AddTimedTrendPoint(double x, double y, decode::WallClock::time_point stamp,
                            std::string_view label, bool follow) override;
    // Limits given the wrong way round are swapped; non-finite limits are
    // ignored (an axis cannot span them).
    void SetLeftAxisLimits(double minimum, double maximum) override;
    // Points and labels go; axis limits, automatic scaling and readout stay.
    void ClearSeries() override;
    // The unit of the values (UTF-8, "VDC"); empty until a reading gave one.
    void SetValueUnit(std::string_view unit) override;
    const std::string& ValueUnit() const { return unit_; }

    // Step 1 of AddTrendPoint alone: the point goes after the last point whose
    // x <= its x. The import adds its points this way, leaving axis and page.
    // Returns the point's index.
    qsizetype InsertPoint(double x, double y, std::string_view label,
                          int64_t timeMs = kNoPointTime);
    // InsertPoint for every point of `batch` in its order, in one pass: the
    // batch is sorted stably by x and merged, so points of equal x keep the
    // batch's order after the points already there. PointsMerged then tells
    // of them all (sorted), instead of PointInserted for each.
    void MergePoints(TrendPointBatch batch);

    // --- points ------------------------------------------------------------------
    qsizetype Count() const { return static_cast<qsizetype>(points_.size()); }
    // `index` must be below Count().
    const TrendPoint& Point(qsizetype index) const { return points_[static_cast<size_t>(index)]; }
    std::span<const TrendPoint> Points() const { return points_; }
    std::string_view Label(const TrendPoint& point) const;
    std::string_view Label(qsizetype index) const { return Label(Point(index)); }
    QString LabelText(qsizetype index) const;

    // The smallest and largest y of the points [first, last) that the chart
    // draws (finite x and y); !Any() when there is none. O(log n).
    MinMax ValueRange(qsizetype first, qsizetype last) const;
    // --- x axis ------------------------------------------------------------------
    XAxisKind XAxis() const { return xAxis_; }
    void SetXAxis(XAxisKind kind);
    // Where a point sits along the x axis: its record number, or its instant
    // in seconds since the epoch (NaN for a point without one).
    double PlotX(const TrendPoint& point) const {
        if (xAxis_ == XAxisKind::RecordNumber) return point.x;
        return point.timeMs == kNoPointTime ? std::numeric_limits<double>::quiet_NaN()
                                            : static_cast<double>(point.timeMs) / 1000.0;
    }
    // The text under a point: its label; on the time axis only its time,
    // unless the page's points lie on more than one day (then time over date).
    QString AxisLabelText(qsizetype index) const;
    // Whether the timed points of `page` lie on more than one local day.
    bool PageCrossesMidnight(int page) const;

    // --- pages -------------------------------------------------------------------
    // At least 1, also for an empty series.
    int PageCount() const;
    int Page() const { return page_; }
    // Shows `page`, held between 1 and PageCount().
    void ShowPage(int page);
    bool CanShowPreviousPage() const { return page_ > 1; }
    bool CanShowNextPage() const { return page_ < PageCount(); }
    void PreviousPage() { ShowPage(page_ - 1); }
    void NextPage() { ShowPage(page_ + 1); }
    // The points of `page` (empty for a page outside 1..PageCount()).
    std::span<const TrendPoint> PagePoints(int page) const;
    std::span<const TrendPoint> CurrentPagePoints() const { return PagePoints(page_); }

    // --- left axis -----------------------------------------------------------------
    // The stored limits, which the decoders move.
    AxisLimits LeftAxisLimits() const { return limits_; }
    bool LeftAxisAutomatic() const { return automatic_; }
    // The import switches automatic scaling on; nothing switches it off in a run.
    void SetLeftAxisAutomatic(bool automatic);
    // What the axis shows for `page`: the stored limits, or with automatic
    // scaling the range of the page's finite y values (the stored limits when
    // the page has none). Reads only that page's points.
    AxisLimits EffectiveLeftAxis(int page) const;
    // The same for the points [first, last), from the pyramid.
    AxisLimits EffectiveLeftAxis(qsizetype first, qsizetype last) const;

    // --- page-number tool ------------------------------------------------------------
    const QString& PageFormat() const { return pageFormat_; }
    void SetPageFormat(const QString& format);
    QString PageNumberText() const;

    // --- cursor readout (`lbl1`) -------------------------------------------------------
    // The readout for the point at `valueIndex`, which also becomes
    // Readout(); nullopt and no change for an empty series or an index
    // outside it.
    std::optional<QString> ChartTool1SnapChange(qsizetype valueIndex);
    const QString& Readout() const { return readout_; }

    const QLocale& Locale() const { return locale_; }
    void SetLocale(const QLocale& locale) { locale_ = locale; }

    // Bytes allocated for points and labels.
    size_t MemoryBytes() const;

signals:
    void PointInserted(qsizetype index);
    // `batch` holds the merged points, sorted by x; it is valid during the
    // call only.
    void PointsMerged(const TrendPointBatch& batch);
    void SeriesCleared();
    void PageChanged(int page, int pageCount);
    void LeftAxisChanged(double minimum, double maximum);
    void LeftAxisAutomaticChanged(bool automatic);
    void PageFormatChanged();
    void ReadoutChanged(const QString& text);
    void XAxisChanged();
    void ValueUnitChanged();

private:
    void AddPoint(double x, double y, std::string_view label, int64_t timeMs, bool follow);
    qsizetype InsertionIndex(double x) const;
    void WidenLeftAxis(double y);
    // Emits PageChanged when the page or the page count moved since the last
    // announcement.
    void AnnouncePage();
    QString ValueText(double y) const;
    std::string unit_;

    // What the pyramid keeps the envelope of: NaN for a point not drawn.
    double DrawnValue(size_t index) const;

    std::vector<TrendPoint> points_;
    std::string labels_;
    uint64_t lastLabelOffset_ = 0;
    size_t lastLabelSize_ = 0;
    // Built up to the points appended so far; an insertion before the end
    // leaves it behind until the chart next asks (an import inserts many).
    mutable MinMaxPyramid pyramid_{[this](size_t i) { return DrawnValue(i); }};
    int page_ = 1;
    int announcedPage_ = 1;
    int announcedPageCount_ = 1;
    AxisLimits limits_ = kStartLimits;
    bool automatic_ = false;
    QString pageFormat_ = QString::fromLatin1(kDesignPageFormat);
    QString readout_;
    QLocale locale_;
    XAxisKind xAxis_ = XAxisKind::RecordNumber;
};

}  // namespace ohmwise::records
