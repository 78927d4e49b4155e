#pragma once
// One axis of the trend chart: the range it shows and where its ticks fall
// (every `TickInterval()` from `TickAnchor()`). The chart maps values into
// the plot by these ranges and draws the ticks, labels and grid itself.

#include <QObject>
#include <QString>

namespace ohmwise::chart {

class ValueAxis : public QObject {
    Q_OBJECT

public:
    explicit ValueAxis(QObject* parent = nullptr) : QObject(parent) {}

    double Minimum() const { return minimum_; }
    double Maximum() const { return maximum_; }
    double Span() const { return maximum_ - minimum_; }
    // Emits RangeChanged only when either end moves.
    void SetRange(double minimum, double maximum);

    double TickInterval() const { return tickInterval_; }
    void SetTickInterval(double interval);
    double TickAnchor() const { return 0; }

    // The printf form of the labels ("%.4f"): four decimals, the locale's
    // separator.
    QString LabelFormat() const { return QStringLiteral("%.4f"); }
    // Whether the axis draws labels of its values; the bottom axis labels
    // its points instead.
    bool LabelsVisible() const { return labelsVisible_; }
    void SetLabelsVisible(bool visible) { labelsVisible_ = visible; }

signals:
    void RangeChanged();
    void TicksChanged();

private:
    double minimum_ = 0;
    double maximum_ = 1;
    double tickInterval_ = 0;
    bool labelsVisible_ = true;
};

}  // namespace ohmwise::chart
