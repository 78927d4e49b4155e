#pragma once
// The page-number tool `ChartTool2` of the trend chart: a text box of fixed
// size that does not follow its text, between buttons to the previous and
// the next page, which turn grey when there is no such page.

#include <QWidget>

#include "chart/SeriesTypes.h"

class QLabel;
class QPainter;
class QToolButton;

namespace ohmwise::chart {

class PageNumberTool : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize kTextSize{160, 18};

    explicit PageNumberTool(TrendSeries& series, QWidget* parent = nullptr);

    QToolButton* PreviousButton() const { return previous_; }
    QToolButton* NextButton() const { return next_; }
    QString Text() const;

    // Reads page, page count and format from the series again.
    void Refresh();

    // Draws the tool with `painter` at `topLeft` (in the painter's
    // coordinates) as lines and text, for a printer or a PDF file: a widget
    // rendered onto one comes out as a picture.
    void Print(QPainter& painter, QPointF topLeft) const;

private:
    TrendSeries& series_;
    QToolButton* previous_ = nullptr;
    QLabel* text_ = nullptr;
    QToolButton* next_ = nullptr;
};

}  // namespace ohmwise::chart
