/*
 * Shows the figures of the main value as one line of text, over all records or over the points the
 * chart shows, and copies them to the clipboard. Signals from the statistics, the series and the
 * chart's bottom axis go to Schedule(), which gathers them behind a timer or, while the strip is
 * hidden, just marks it stale. Refresh() then rebuilds the text from Figures() through Lines(),
 * which the shown and the copied text share. A change of scope or language refreshes at once.
 */
#include "records/ui/StatisticsStrip.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QToolButton>
#include <cmath>
#include <limits>
#include <utility>

#include "chart/TrendChartView.h"
#include "records/ui/TranslatedText.h"

namespace ohmwise::records::ui {

StatisticsStrip::StatisticsStrip(RecordStatistics& statistics, TrendSeries& series,
                                 TrendChartView& chart,
                                 std::function<QString(const QString& key)> translate,
                                 QWidget* parent)
    : QWidget(parent),
      statistics_(statistics),
      series_(series),
      chart_(chart),
      translate_(std::move(translate)) {
    setObjectName(QStringLiteral("pnlStatistics"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    cbStatisticsScope = new QComboBox(this);
    cbStatisticsScope->setObjectName(QStringLiteral("cbStatisticsScope"));
    // Two empty entries that Retranslate() fills in by index. The order matters: CurrentScope()
    // and SetScope() take index 1 for the chart view and 0 for all records.
    cbStatisticsScope->addItem(QString());
    cbStatisticsScope->addItem(QString());
    lblStatistics = new QLabel(this);
    // No object name: the language file translates named captions, and
    // this one is the figures themselves.
    lblStatistics->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // An explicit minimum of 1 overrides the label's own minimum size hint, so the text cannot
    // keep the panel wide; 0 would leave the hint in force.
    lblStatistics->setMinimumWidth(1);
    lblStatistics->setWordWrap(true);
    btnStatisticsCopy = new QToolButton(this);
    btnStatisticsCopy->setObjectName(QStringLiteral("btnStatisticsCopy"));
    btnStatisticsCopy->setText(Text("StatisticsCopy", "Copy"));
    row->addWidget(cbStatisticsScope);
    row->addWidget(lblStatistics, 1);
    row->addWidget(btnStatisticsCopy);

    // Single shot, and Schedule() does not restart it while it runs, so a burst of readings costs
    // one refresh per interval and a steady stream cannot put the refresh off forever.
    repaint_.setSingleShot(true);
    repaint_.setInterval(kRepaintMs);
    connect(&repaint_, &QTimer::timeout, this, &StatisticsStrip::Refresh);
    connect(&statistics_, &RecordStatistics::Changed, this, &StatisticsStrip::Schedule);
    connect(&series_, &TrendSeries::PointInserted, this, &StatisticsStrip::Schedule);
    connect(&series_, &TrendSeries::SeriesCleared, this, &StatisticsStrip::Schedule);
    connect(&series_, &TrendSeries::PageChanged, this, &StatisticsStrip::Schedule);
    connect(chart_.BottomAxis(), &chart::ValueAxis::RangeChanged, this, &StatisticsStrip::Schedule);
    connect(cbStatisticsScope, &QComboBox::currentIndexChanged, this, &StatisticsStrip::Refresh);
    connect(btnStatisticsCopy, &QToolButton::clicked, this, &StatisticsStrip::CopyToClipboard);
    // Comes last because it fills the combo box entries and runs the first Refresh(), which needs
    // the label and the timer set up.
    Retranslate();
}

void StatisticsStrip::Retranslate() {
    // The cache goes first; otherwise the Text() calls below would return names in the previous
    // language.
    texts_.clear();
    setAccessibleName(Text("StatisticsStrip", "Statistics of the main value"));
    cbStatisticsScope->setItemText(0, Text("StatisticsAllRecords", "All records"));
    cbStatisticsScope->setItemText(1, Text("StatisticsChartView", "Chart page or zoom"));
    cbStatisticsScope->setAccessibleName(Text("StatisticsScope", "Statistics over"));
    btnStatisticsCopy->setAccessibleName(Text("StatisticsCopyHint", "Copy the statistics as text"));
    Refresh();
}

StatisticsStrip::Scope StatisticsStrip::CurrentScope() const {
    return cbStatisticsScope->currentIndex() == 1 ? Scope::ChartView : Scope::AllRecords;
}

void StatisticsStrip::SetScope(Scope scope) {
    cbStatisticsScope->setCurrentIndex(scope == Scope::ChartView ? 1 : 0);
}

RunningStatistics StatisticsStrip::Figures() const {
    if (CurrentScope() == Scope::AllRecords) return statistics_.Current();
    // Zoomed, the chart shows part of its page: the bottom axis says which.
    double from = -std::numeric_limits<double>::infinity();
    // Without a zoom the bounds stay infinite, so the range cuts off no point of the current page.
    double to = std::numeric_limits<double>::infinity();
    if (chart_.IsZoomed()) {
        from = chart_.BottomAxis()->Minimum();
        to = chart_.BottomAxis()->Maximum();
    }
    return statistics_.OverPoints(series_.CurrentPagePoints(), from, to);
}

// Each refresh names every figure: the names are looked up in the language
// file once, until the language changes.
QString StatisticsStrip::Text(const char* key, const char* fallback) const {
    // A fallback is cached just like a translation, so a name added to the language file later is
    // not seen until Retranslate() empties the cache.
    const QString name = QString::fromLatin1(key);
    const auto found = texts_.constFind(name);
    if (found != texts_.constEnd()) return *found;
    return *texts_.insert(name, TranslatedText(translate_, key, fallback));
}

// As the table writes the readings: their decimals, the table's separator,
// no group separators.
QString StatisticsStrip::Number(double value, int extraDecimals) const {
    // NaN stands for a figure with no value and is written as a dash. Otherwise 1234.5 with two
    // decimals and a point as separator gives 1234.50, not 1,234.50.
    if (std::isnan(value)) return QStringLiteral("-");
    QLocale locale = statistics_.NumberLocale();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', statistics_.GroupDecimals() + extraDecimals);
}

// Hours wrap at 24 and whole days go in front. For 93784005 ms, seconds is 93784, which gives
// 02:03:04.005 and a day count of 1, so the text reads "1d 02:03:04.005". Below 86400 seconds no
// day part is written.
QString StatisticsStrip::Span(int64_t ms) {
    const int64_t seconds = ms / 1000;
    QString text = QStringLiteral("%1:%2:%3.%4")
                       .arg(seconds / 3600 % 24, 2, 10, QLatin1Char('0'))
                       .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                       .arg(seconds % 60, 2, 10, QLatin1Char('0'))
                       .arg(ms % 1000, 3, 10, QLatin1Char('0'));
    if (seconds >= 86400) text.prepend(QStringLiteral("%1d ").arg(seconds / 86400));
    return text;
}

// The figures are taken once per call, so all the lines describe the same moment. The mean and the
// deviation get kMoreDecimals extra decimals, while the minimum and maximum keep those of the
// readings.
std::vector<StatisticsStrip::Line> StatisticsStrip::Lines() const {
    const RunningStatistics figures = Figures();
    const std::string& unit = statistics_.GroupUnit();
    return {
        {Text("StatisticsUnit", "Unit"), QString::fromUtf8(unit.data(), qsizetype(unit.size()))},
        {Text("StatisticsCount", "Count"), QString::number(figures.Count())},
        {Text("StatisticsMinimum", "Min"), Number(figures.Minimum(), 0)},
        {Text("StatisticsMaximum", "Max"), Number(figures.Maximum(), 0)},
        {Text("StatisticsMean", "Mean"), Number(figures.Mean(), kMoreDecimals)},
        {Text("StatisticsDeviation", "Std dev"),
         Number(figures.StandardDeviation(), kMoreDecimals)},
        {Text("StatisticsSpan", "Span"), figures.HasTime() ? Span(figures.SpanMs()) : "-"},
        {Text("StatisticsOutOfLimits", "Out of limits"), QString::number(figures.OutOfLimits())},
    };
}

QString StatisticsStrip::CopyText() const {
    QString text;
    // One name, tab and value per line, so the text pastes into a spreadsheet as two columns. It
    // is computed afresh and may be newer than the label, which waits for the timer.
    for (const Line& line : Lines()) text += line.name + u'\t' + line.value + u'\n';
    return text;
}

// A narrow panel wraps the figures, between them, never inside one.
QString StatisticsStrip::ShownText() const {
    constexpr QChar kNoBreak(0x00A0);
    QStringList parts;
    for (const Line& line : Lines()) {
        // The name is copied before its spaces are replaced, so "Std dev" holds together here
        // while CopyText() keeps plain spaces.
        parts << QString(line.name).replace(u' ', kNoBreak) + u':' + kNoBreak + line.value;
    }
    // These are ordinary spaces, which give the label a place to wrap between two figures.
    return parts.join(QStringLiteral("   "));
}

// A hidden strip shows nothing: its figures are made afresh as it shows
// again, not for every reading meanwhile.
void StatisticsStrip::Schedule() {
    // isVisible() is also false while a parent is hidden; showEvent() catches up in that case too.
    if (!isVisible()) {
        stale_ = true;
        return;
    }
    if (!repaint_.isActive()) repaint_.start();
}

void StatisticsStrip::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Reads and clears the mark in one step, so showing the strip again with nothing new does not
    // recompute the figures.
    if (std::exchange(stale_, false)) Refresh();
}

void StatisticsStrip::Refresh() {
    // A direct call already covers whatever was waiting, so the pending timer is dropped to avoid
    // a second refresh.
    repaint_.stop();
    const QString text = ShownText();
    lblStatistics->setText(text);
    lblStatistics->setAccessibleName(text);
}

void StatisticsStrip::CopyToClipboard() {
    QApplication::clipboard()->setText(CopyText());
}

}  // namespace ohmwise::records::ui
