#pragma once
// The statistics strip `pnlStatistics` under the grid tool bar: count,
// minimum, maximum, mean, standard deviation, time span and out-of-limits
// count of the main value, over the current group of all records or over
// the points the chart shows (its page, or its zoom). "Statistics" on the
// grid tool bar shows and hides it; "Copy" puts the figures on the clipboard
// as text, one "name<TAB>value" line each.
//
// The figures are painted from a short timer, not per reading: a fast
// stream changes them many times between two frames.

#include <QHash>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "records/RecordStatistics.h"
#include "records/TrendSeries.h"

class QComboBox;
class QLabel;
class QToolButton;

namespace ohmwise::chart {
class TrendChartView;
}  // namespace ohmwise::chart

namespace ohmwise::records::ui {

using chart::TrendChartView;

class StatisticsStrip : public QWidget {
    Q_OBJECT

public:
    enum class Scope { AllRecords, ChartView };
    static constexpr int kRepaintMs = 100;

    StatisticsStrip(RecordStatistics& statistics, TrendSeries& series, TrendChartView& chart,
                    std::function<QString(const QString& key)> translate,
                    QWidget* parent = nullptr);

    Scope CurrentScope() const;
    void SetScope(Scope scope);
    // The figures of the chosen scope, as now.
    RunningStatistics Figures() const;
    // What "Copy" puts on the clipboard, and what the strip shows: each
    // "name: value" with no-break spaces, three blanks between them.
    QString CopyText() const;
    QString ShownText() const;
    // Paints the figures now (the timer does it otherwise).
    void Refresh();
    // Every text of the strip again in the language `translate` now gives.
    void Retranslate();
    void CopyToClipboard();

    QComboBox* cbStatisticsScope = nullptr;
    QLabel* lblStatistics = nullptr;
    QToolButton* btnStatisticsCopy = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Line {
        QString name;
        QString value;
    };
    std::vector<Line> Lines() const;
    QString Text(const char* key, const char* fallback) const;
    // Mean and deviation carry two decimals more than the readings.
    static constexpr int kMoreDecimals = 2;
    QString Number(double value, int extraDecimals) const;
    static QString Span(int64_t ms);
    void Schedule();

    RecordStatistics& statistics_;
    TrendSeries& series_;
    TrendChartView& chart_;
    std::function<QString(const QString& key)> translate_;
    QTimer repaint_;
    mutable QHash<QString, QString> texts_;
    // Readings came while the strip was hidden.
    bool stale_ = false;
};

}  // namespace ohmwise::records::ui
