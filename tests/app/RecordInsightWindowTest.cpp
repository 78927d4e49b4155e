// The real window, offscreen, on a demo cable: the statistics strip over
// the streamed readings, the limits marking rows, and the records and chart
// leaving the console in the newer layouts, as a person works them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QXmlStreamReader>
#include <chrono>
#include <cmath>
#include <sstream>
#include <vector>

#include "app/uMain.h"
#include "control/ui/uSetParameter.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/hid/ProcessBus.h"
#include "platform/hid/VirtualHidBus.h"
#include "records/RecordCsv.h"
#include "records/RecordStatistics.h"
#include "chart/BottomAxisLabels.h"
#include "records/ui/ChartPictures.h"
#include "chart/PageNumberTool.h"
#include "records/ui/RecordGridArea.h"
#include "records/ui/StatisticsStrip.h"
#include "chart/TrendChartView.h"
#include "chart/TrendLine.h"
#include "sim/StandInMeter.h"
#include "sim/chips/VirtualBrisk.h"
#include "sim/chips/VirtualCp2110.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/CableWindowFixture.h"
#include "tests/app/MeterControlFixture.h"
#include "tests/app/PdfTools.h"

namespace {

using namespace ohmwise;
using ohmwise::app::testing::ConsoleWindow;
using ohmwise::app::testing::PdfImageList;
using ohmwise::app::testing::PdfText;
using ohmwise::app::testing::PdfTextLayout;
using ohmwise::app::testing::ProcessFor;
using ohmwise::app::testing::WaitUntil;
using records::RecordField;
using records::ui::StatisticsStrip;

using app::testing::Cable;

// The figures the strip should show, computed the long way from the table:
// the rows of the last unit back to the first row of another, two passes.
struct Expected {
    // Null until FromTable() meets its first numeric row; that row's unit then stands for the
    // whole group.
    QString unit;
    // Newest first, because FromTable() walks the table from its last row upwards.
    std::vector<double> values;
    // Both bounds start at the far extreme so that the first reading replaces them. Subtract them
    // only when there is at least one value: on an empty group the difference overflows.
    int64_t firstMs = INT64_MAX;
    int64_t lastMs = INT64_MIN;
    int decimals = 0;  // the most any of the values shows

    // Plain sum over count. With no values it is 0/0, not a number, so the tests assert a minimum
    // size before they use it.
    double Mean() const {
        double sum = 0;
        for (double v : values) sum += v;
        return sum / double(values.size());
    }
    // The sample deviation, dividing by one less than the count: for 1, 2, 3 the mean is 2, the
    // squares add up to 2, and the root of 2/2 is 1. It needs two values; with one it is 0/0.
    double Deviation() const {
        const double mean = Mean();
        double squares = 0;
        for (double v : values) squares += (v - mean) * (v - mean);
        return std::sqrt(squares / double(values.size() - 1));
    }
};

// Each TEST_P below runs once per cable listed in the instantiation. The helpers read what a
// person would see (strip text, table text, the settings file), so the tests compare the window's
// own figures with ones worked out separately.
class RecordInsightWindow : public app::testing::CableWindow {
protected:
    // Looked up by object name and type at each call. The name has to stay in step with the
    // widget's, since findChild gives null when nothing matches.
    StatisticsStrip& Strip() { return *window().findChild<StatisticsStrip*>("pnlStatistics"); }
    QString Shown() { return Strip().lblStatistics->text(); }
    // The strip's names come from the language file in use.
    QString Name(const char* figure) { return window().Translate(QString("Statistics") + figure); }
    // A figure as the strip shows it: no-break spaces inside, blanks after.
    QString Part(const char* figure, const QString& value) {
        // Only the blanks in the name are replaced; the value goes in as given. Searching the
        // strip with ordinary blanks would find nothing, as the two characters compare as
        // different.
        return Name(figure).replace(' ', QChar(0x00A0)) + ":" + QChar(0x00A0) + value;
    }
    // The closing blank marks the end of the number. Without it, a search for a count of 1 would
    // also succeed on 12.
    QString CountText(const QString& count) { return Part("Count", count) + " "; }
    // A plain 0 also comes here, not to the QString overload, because an integer conversion ranks
    // above building a string.
    QString CountText(size_t count) { return CountText(QString::number(count)); }

    // Streams until `rows` rows are in, then pauses and lets the readings
    // already under way arrive.
    void StreamRows(qsizetype rows) {
        // More than `rows` rows may be in at the end, so callers take their counts from the table.
        // A failed ASSERT here leaves only this helper and the test carries on, which is one more
        // reason to check sizes after the call.
        window().actConnExecute();
        ASSERT_TRUE(WaitUntil([&] { return Table().RowCount() >= rows; }));
        Click("btnCurentData");
        ProcessFor(std::chrono::milliseconds(500));
    }

    // Takes only the last run of one unit: with units V, V, Ohm, V, V from the top, the last two
    // rows count and the first two do not. Rows without a number are skipped before their unit is
    // looked at, so they neither join the group nor end it.
    Expected FromTable() {
        Expected out;
        const int value = records::ColumnOf(RecordField::mainValue);
        const int unit = records::ColumnOf(RecordField::mainUnit);
        for (qsizetype row = Table().RowCount() - 1; row >= 0; --row) {
            bool number = false;
            const double v = Table().Text(row, value).replace(',', '.').toDouble(&number);
            if (!number) continue;
            // The unit must be taken before the comparison below; the first numeric row then
            // always matches itself instead of ending the walk.
            if (out.unit.isNull()) out.unit = Table().Text(row, unit);
            if (Table().Text(row, unit) != out.unit) break;
            out.values.push_back(v);
            const QString shown = Table().Text(row, value).replace(',', '.');
            // Digits after the point: "12.345" has 6 characters with the point at 2, so 6 - 2 - 1
            // = 3. Text without a point leaves the figure as it is.
            if (shown.contains('.'))
                out.decimals = std::max(out.decimals, int(shown.size() - shown.indexOf('.') - 1));
            // Smallest and largest time, not those of the end rows, so the span holds whatever
            // order the rows' times are in. A numeric row must have a time, as the optional is
            // read directly.
            const int64_t ms = Table().DateTime(row)->time_since_epoch().count();
            out.firstMs = std::min(out.firstMs, ms);
            out.lastMs = std::max(out.lastMs, ms);
        }
        return out;
    }

    // "Parameter": types the limits and the sound choice, and presses OK.
    void SetLimits(const QString& low, const QString& high, bool sound) {
        // Queued before the button is pressed, because the script is what answers the dialog that
        // the click opens. It captures by value, so it keeps its own copies of the limits. Any
        // other dialog makes the reference cast throw.
        dialogs.modalScripts.push_back([=](QDialog& dialog) {
            auto& frm = dynamic_cast<control::ui::TSetSetParameterFrm&>(dialog);
            for (auto [edit, text] : {std::pair{frm.edtLowLimit, low}, {frm.edtHighLimit, high}}) {
                // The dialog may open with the earlier limit filled in, and typing would add to
                // it. An empty text types nothing and so leaves the field empty, which means no
                // limit.
                edit->Editor()->clear();
                QTest::keyClicks(edit->Editor(), text);
            }
            frm.chkLimitSound->setChecked(sound);
            frm.btn3->click();
            return dialog.result();
        });
        Click("btnParameter");
    }

    // A key's value in sys.ini; "<none>" when the file lacks it.
    std::string Setting(const std::string& key) {
        // Line by line: GCC 12 warns falsely on a chain of string additions.
        std::istringstream lines(settingsFile.Read());
        for (std::string line; std::getline(lines, line);) {
            // getline stops at the line feed and leaves the carriage return of a Windows line
            // ending, which would otherwise end up in the value.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 &&
                line[key.size()] == '=')
                return line.substr(key.size() + 1);
        }
        return "<none>";
    }
};

// The strip is checked against FromTable() for the whole group, then against the chart's points
// for the page and the zoom, and last against an emptied table.
TEST_P(RecordInsightWindow, StatisticsStripFollowsTheStreamPageZoomAndClear) {
    EXPECT_FALSE(Strip().isVisible()) << "hidden until asked for";
    Click("spBtnStatistics");
    EXPECT_TRUE(Strip().isVisible());
    // Setting() looks at the file, so the choice has to be written out first.
    window().PubShareInfo().SaveSettings();
    EXPECT_EQ(Setting("ShowStatistics"), "1") << "shown again at the next start";

    StreamRows(12);
    const Expected expected = FromTable();
    // Two values are the least for which Deviation() is a number.
    ASSERT_GE(expected.values.size(), 2u);
    const auto count = QString::number(expected.values.size());
    // The strip's text may trail the table, so wait for the right count before reading the other
    // figures.
    ASSERT_TRUE(WaitUntil([&] { return Shown().contains(CountText(count)); }))
        << Shown().toStdString();

    const records::RunningStatistics figures = Strip().Figures();
    EXPECT_EQ(window().Statistics().GroupUnit(), expected.unit.toStdString());
    // Mean and deviation may be summed in another order or by another formula, so the last bits
    // can differ. Minimum and maximum are readings themselves and must match exactly.
    EXPECT_NEAR(figures.Mean(), expected.Mean(), 1e-9);
    EXPECT_NEAR(figures.StandardDeviation(), expected.Deviation(), 1e-9);
    EXPECT_EQ(figures.Minimum(), *std::min_element(expected.values.begin(), expected.values.end()));
    EXPECT_EQ(figures.Maximum(), *std::max_element(expected.values.begin(), expected.values.end()));
    EXPECT_EQ(figures.SpanMs(), expected.lastMs - expected.firstMs);
    EXPECT_EQ(figures.OutOfLimits(), 0);

    // "Copy": name and value per line, as a spreadsheet pastes them.
    Click("btnStatisticsCopy");
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.contains(Name("Count") + "\t" + count + "\n")) << copied.toStdString();
    // The mean with two decimals more than the readings, as the table writes them.
    QLocale tableLocale = Table().Locale();
    // Otherwise a mean in the thousands would be written with separators, "1,234.50" in English,
    // and the comparison would fail.
    tableLocale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Readings with three decimals give a mean with five.
    const QString mean = tableLocale.toString(expected.Mean(), 'f', expected.decimals + 2);
    EXPECT_TRUE(copied.contains(Name("Mean") + "\t" + mean + "\n")) << copied.toStdString();
    EXPECT_TRUE(copied.contains(Name("Unit") + "\t" + expected.unit + "\n"));

    // Over the chart: the page's points, then only those the zoom shows.
    Strip().cbStatisticsScope->setCurrentIndex(1);
    auto& series = window().Series2();
    EXPECT_EQ(Strip().Figures().Count(), series.CurrentPagePoints().size());
    const QRectF plot = Chart().PlotArea();
    // Zooms to the middle 40 percent of the width, from 0.3 to 0.7, at full height, so points drop
    // out only at the sides.
    Chart().ZoomTo(
        QRectF(plot.left() + plot.width() * 0.3, plot.top(), plot.width() * 0.4, plot.height()));
    ASSERT_TRUE(Chart().IsZoomed());
    const double from = Chart().BottomAxis()->Minimum();
    const double to = Chart().BottomAxis()->Maximum();
    std::vector<double> shown;
    // The expected count comes from the axis limits after the zoom, with points exactly on either
    // edge counted as shown.
    for (const auto& point : series.CurrentPagePoints()) {
        if (point.x >= from && point.x <= to) shown.push_back(point.y);
    }
    ASSERT_FALSE(shown.empty());
    // The zoom must really hide something; if every point were still in view, a strip that ignored
    // the zoom would pass too.
    ASSERT_LT(shown.size(), series.CurrentPagePoints().size());
    ASSERT_TRUE(WaitUntil([&] { return Shown().contains(CountText(shown.size())); }));
    EXPECT_EQ(Strip().Figures().Count(), int64_t(shown.size()));

    // Back to the table's rows, so that clearing the grid is what empties the figures: a count of
    // 0 and a mean that is not a number.
    Strip().cbStatisticsScope->setCurrentIndex(0);
    Click("spBtnClearGrid");
    ASSERT_TRUE(WaitUntil([&] { return Shown().contains(CountText(0)); }));
    EXPECT_TRUE(std::isnan(Strip().Figures().Mean()));
}

// One limit, taken from the readings themselves, is followed through the settings file, the row
// marks, the strip, the LCD and the sound, first paused and then streaming, until it is cleared
// again.
TEST_P(RecordInsightWindow, LimitsMarkRowsCountThemShowOnTheLcdAndSoundOnlyWhenAsked) {
    Click("spBtnStatistics");
    StreamRows(12);
    const Expected group = FromTable();
    ASSERT_GE(group.values.size(), 4u);
    // The median of what came so far as the high limit: some rows above it.
    std::vector<double> sorted = group.values;
    std::sort(sorted.begin(), sorted.end());
    // With 12 values this is index 6, the seventh smallest. Marking is strictly above the limit,
    // so at most the five after it count, and the row equal to it does not.
    const double high = sorted[sorted.size() / 2];
    // Twelve significant digits carry a reading through the text field unchanged. Were it rounded,
    // the row that equals the limit could fall on the other side of it.
    const QString highText = QString::number(high, 'g', 12);

    SetLimits("", highText, false);
    EXPECT_EQ(Setting("LimitHigh"), highText.toStdString()) << settingsFile.Read();
    // Nobody types the unit: the limit takes that of the latest readings, and rows in other units
    // stay unmarked.
    EXPECT_EQ(Setting("LimitUnit"), group.unit.toStdString());
    EXPECT_EQ(Setting("LimitLow"), "");

    // Works out for every row of the table whether it should be marked, compares both the role and
    // the spoken description, and returns the number outside. It runs again later, when more rows
    // are in.
    const auto check = [&] {
        const int value = records::ColumnOf(RecordField::mainValue);
        const int unit = records::ColumnOf(RecordField::mainUnit);
        int outside = 0;
        for (qsizetype row = 0; row < Table().RowCount(); ++row) {
            bool number = false;
            const double v = Table().Text(row, value).replace(',', '.').toDouble(&number);
            const bool expected = number && Table().Text(row, unit) == group.unit && v > high;
            const QModelIndex cell = Table().index(int(row), value);
            EXPECT_EQ(cell.data(records::RecordTable::kOutOfLimitsRole).toBool(), expected) << row;
            EXPECT_EQ(cell.data(Qt::AccessibleDescriptionRole).toString(),
                      expected ? window().Translate("OutOfLimits") : QString())
                << row;
            outside += expected;
        }
        return outside;
    };
    const int outside = check();
    EXPECT_GT(outside, 0);
    EXPECT_EQ(window().Statistics().Current().OutOfLimits(), outside);
    ASSERT_TRUE(WaitUntil([&] {
        return Shown().contains(Part("OutOfLimits", QString::number(outside)));
    })) << Shown().toStdString();
    // The mark goes by the reading now on the LCD, not by whether earlier rows were outside, so
    // either answer can be right here.
    EXPECT_EQ(window().LimitMark()->isVisible(), window().State().FMainValue > high);

    // Streaming on: the LCD marks a reading above, without a sound.
    Click("btnContinData");
    ASSERT_TRUE(WaitUntil([&] { return window().LimitMark()->isVisible(); }));
    EXPECT_EQ(window().LimitMark()->text(), window().Translate("LimitHighMark"));
    // The readings have to pass the limit both ways for these two waits to end, which is why the
    // limit lies in the middle of them.
    ASSERT_TRUE(WaitUntil([&] { return !window().LimitMark()->isVisible(); }));
    // Means something only because the mark was seen above: a reading was over the limit and still
    // made no sound.
    EXPECT_EQ(window().LimitSounds(), 0) << "the sound is off unless chosen";

    // Set while readings keep coming, so the next one above the limit has to be heard.
    SetLimits("", highText, true);
    EXPECT_EQ(Setting("LimitSound"), "1");
    ASSERT_TRUE(WaitUntil([&] { return window().LimitSounds() > 0; }));
    Click("btnCurentData");
    // Lets late readings arrive first, so the statistics and check() count the same rows.
    ProcessFor(std::chrono::milliseconds(500));
    EXPECT_EQ(window().Statistics().Current().OutOfLimits(), check());

    // Cleared, nothing is marked and the file says so.
    SetLimits("", "", false);
    EXPECT_EQ(Table().index(0, 0).data(records::RecordTable::kOutOfLimitsRole).toBool(), false);
    EXPECT_EQ(window().Statistics().Current().OutOfLimits(), 0);
    EXPECT_EQ(Setting("LimitHigh"), "");
    EXPECT_EQ(Setting("LimitSound"), "0");
}

// Streamed rows saved as CSV and imported in a German table: the same rows,
// to the millisecond, numbers in the German decimal separator.
TEST_P(RecordInsightWindow, CsvSavedAndImportedInAnotherLocale) {
    // Fixes the decimal point in the saved texts, so the comparison after the import can simply
    // turn '.' into ','.
    Table().SetLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    StreamRows(6);
    struct Row {
        QVariant no;
        std::optional<records::RecordTime> time;
        QString value, unit, aux, remark;
    };
    // Copied out now, because the table is cleared before the import and nothing else keeps the
    // old rows.
    std::vector<Row> saved;
    const auto text = [&](qsizetype row, RecordField field) {
        return Table().Text(row, records::ColumnOf(field));
    };
    for (qsizetype row = 0; row < Table().RowCount(); ++row) {
        saved.push_back({Table().Value(row, 0), Table().DateTime(row),
                         text(row, RecordField::mainValue), text(row, RecordField::mainUnit),
                         text(row, RecordField::auxValue), text(row, RecordField::remark)});
    }

    // The extension in capitals has to select CSV too, and the file is opened below under exactly
    // this name.
    dialogs.fileNames.push_back(dir_.filePath("rows.CSV"));
    Click("sbBtnSave");
    ASSERT_FALSE(dialogs.informations.empty());
    EXPECT_EQ(dialogs.informations.back(), window().Translate("Message3"));
    EXPECT_TRUE(dialogs.fileFilters.back().contains("(*.csv)"));
    QFile file(dir_.filePath("rows.CSV"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Splitting at the line feed leaves a carriage return on each line, hence the "\r" after the
    // header, and an empty piece after the last line: 6 rows give 1 + 6 + 1 = 8 pieces.
    const QList<QByteArray> lines = file.readAll().split('\n');
    EXPECT_EQ(lines.front(), QByteArray(records::kCsvHeader.data()) + "\r");
    // Record number, time with milliseconds and UTC offset, two whole numbers, then the main
    // value, such as "12", "0.5" or ".5". Tied to the start only, so the columns after it are left
    // open.
    const QRegularExpression iso(
        "^\\d+,\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d,-?\\d+,-?\\d+,"
        "-?\\d*\\.?\\d+,");
    // Starts after the header and stops before the empty last piece.
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        EXPECT_TRUE(iso.match(QString::fromUtf8(lines[i])).hasMatch()) << lines[i].toStdString();
    }
    EXPECT_EQ(lines.size(), qsizetype(saved.size()) + 2);  // header, rows, the empty end

    // Without clearing, the old rows would still be there and the row count would say nothing
    // about the import.
    Click("spBtnClearGrid");
    Table().SetLocale(QLocale(QLocale::German, QLocale::Germany));
    dialogs.fileNames.push_back(dir_.filePath("rows.CSV"));
    Click("spBtnImport");
    ASSERT_EQ(Table().RowCount(), qsizetype(saved.size()))
        << dialogs.informations.back().toStdString();
    for (qsizetype row = 0; row < Table().RowCount(); ++row) {
        const Row& was = saved[size_t(row)];
        EXPECT_EQ(Table().Value(row, 0), was.no);
        EXPECT_EQ(Table().DateTime(row), was.time) << row;
        // Compared as text, so trailing zeros must survive as well: "1.250" has to come back as
        // "1,250".
        EXPECT_EQ(text(row, RecordField::mainValue), QString(was.value).replace('.', ',')) << row;
        EXPECT_EQ(text(row, RecordField::mainUnit), was.unit);
        EXPECT_EQ(text(row, RecordField::auxValue), QString(was.aux).replace('.', ','));
        EXPECT_EQ(text(row, RecordField::remark), was.remark);
    }
    EXPECT_EQ(window().Series2().Count(), qsizetype(saved.size()));
}

// "Save Picture": PNG at a chosen size, SVG with the trace as a line and
// the labels as text, PDF as a vector page whose texts pdftotext finds.
TEST_P(RecordInsightWindow, ChartPicturesAsPngSvgAndPdf) {
    StreamRows(8);
    auto& chart = Chart();
    // Kept from before the first picture, to show that drawing at another size leaves the chart as
    // it was.
    const QSize onScreen = chart.size();
    // Queues the answer to the size dialog, so call it before the click. A default QSize is
    // invalid and accepts the size the dialog offers.
    const auto answerSize = [this](QSize size) {
        dialogs.modalScripts.push_back([size](QDialog& dialog) {
            auto& frm = dynamic_cast<records::ui::ChartPictureSizeFrm&>(dialog);
            if (size.isValid()) {
                frm.spnWidth->setValue(size.width());
                frm.spnHeight->setValue(size.height());
            }
            frm.accept();
            return dialog.result();
        });
    };

    // No extension given: the file is expected as "chart.png".
    dialogs.fileNames.push_back(dir_.filePath("chart"));
    answerSize(QSize(640, 360));
    Click("spBtnSavePicture");
    const QImage png(dir_.filePath("chart.png"), "PNG");
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.size(), QSize(640, 360));
    const QColor& kSeries = chart::TrendChartView::kSeriesColour;
    int trace = 0;
    for (int y = 0; y < png.height(); ++y) {
        for (int x = 0; x < png.width(); ++x) {
            // Smoothing blends the line with what lies behind it, so a band around the series
            // colour is counted instead of exact matches.
            const QColor c = png.pixelColor(x, y);  // the series colour, smoothed
            trace += c.red() < kSeries.red() + 100 && c.green() > kSeries.green() - 38 &&
                     c.green() < kSeries.green() + 52 && c.blue() > kSeries.blue() - 55;
        }
    }
    EXPECT_GT(trace, 50) << "the trace in the series colour";
    EXPECT_EQ(chart.size(), onScreen) << "the chart goes back to its place";

    dialogs.fileNames.push_back(dir_.filePath("chart.SVG"));
    answerSize({});  // the on-screen size as offered
    Click("spBtnSavePicture");
    QFile svgFile(dir_.filePath("chart.SVG"));
    ASSERT_TRUE(svgFile.open(QIODevice::ReadOnly));
    QXmlStreamReader svg(&svgFile);
    QStringList texts;
    int lines = 0;
    QSize svgSize;
    // A shape without its own stroke takes that of the nearest enclosing group. The empty entry at
    // the bottom keeps back() valid outside any group.
    QStringList strokes = {""};  // the pen of each open group
    while (!svg.atEnd()) {
        const auto token = svg.readNext();
        if (token == QXmlStreamReader::EndElement && svg.name() == u"g") strokes.removeLast();
        if (token != QXmlStreamReader::StartElement) continue;
        const auto attributes = svg.attributes();
        const QString stroke = attributes.hasAttribute("stroke")
                                   ? attributes.value("stroke").toString().toLower()
                                   : strokes.back();
        // Pushed even when the group only inherits its stroke, because each closing group pops one
        // entry. In a group "#0000ff" holding a plain group, the colour is pushed twice and a
        // polyline inside still finds it.
        if (svg.name() == u"g") strokes << stroke;
        if (svg.name() == u"svg") {
            // The viewBox holds x, y, width and height: "0 0 800 400" gives 800 by 400.
            svgSize = QSize(attributes.value("viewBox").toString().split(' ').value(2).toInt(),
                            attributes.value("viewBox").toString().split(' ').value(3).toInt());
        } else if (svg.name() == u"text") {
            // Reads on to the end of the text element. Without the child option, a nested element
            // would put the reader into an error.
            texts << svg.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        } else if (svg.name() == u"polyline" && stroke == kSeries.name()) {
            // A line needs two points, and each "x,y" pair brings one comma: "1,2 3,4" counts, a
            // single point does not.
            lines += attributes.value("points").toString().count(',') >= 2;
        }
    }
    // The loop also ends on malformed XML, so only this tells a complete read from a broken one.
    EXPECT_FALSE(svg.hasError()) << svg.errorString().toStdString();
    EXPECT_EQ(svgSize, onScreen);
    EXPECT_GT(lines, 0) << "the trace as a vector line";
    EXPECT_TRUE(texts.contains(chart.Title())) << texts.join(" | ").toStdString();
    // Only the first word of the label, so a label broken over several lines is still found.
    const QString firstLabel =
        window().Series2().LabelText(0).split(QRegularExpression("\\s+")).front();
    EXPECT_TRUE(texts.join(" ").contains(firstLabel)) << firstLabel.toStdString();

    dialogs.fileNames.push_back(dir_.filePath("chart.pdf"));
    Click("spBtnSavePicture");  // no size asked: the page is the chart's
    const QString pdf = dir_.filePath("chart.pdf");
    const QString pdfText = PdfText(pdf, PdfTextLayout::Flowing);
    ASSERT_FALSE(pdfText.isEmpty()) << "pdftotext";
    EXPECT_TRUE(pdfText.contains(chart.Title())) << pdfText.toStdString();
    EXPECT_TRUE(pdfText.contains(firstLabel)) << pdfText.toStdString();
    const QStringList listed = PdfImageList(pdf);
    EXPECT_EQ(listed.size(), 2) << "a header, no picture: " << listed.join("\n").toStdString();
}

// The time of day on the x axis: points at their instants, labels without
// the date on one day, the cursor readout, zoom and paging as on numbers.
TEST_P(RecordInsightWindow, TimeAxisPlotsReadingsAtTheirTimes) {
    StreamRows(10);
    auto& series = window().Series2();
    auto& chart = Chart();
    auto* choice = window().findChild<QComboBox*>("cbXAxis");
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->itemText(1), window().Translate("XAxisTimeOfDay"));
    choice->setCurrentIndex(1);
    ASSERT_EQ(series.XAxis(), records::XAxisKind::TimeOfDay);

    const auto points = series.CurrentPagePoints();
    ASSERT_EQ(chart.Series2->Count(), qsizetype(points.size()));
    // The time axis runs in seconds with the milliseconds as a fraction: 1500 ms is drawn at 1.5.
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_DOUBLE_EQ(chart.Series2->At(qsizetype(i)).x(), points[i].timeMs / 1000.0) << i;
    }
    const double first = points.front().timeMs / 1000.0;
    const double last = points.back().timeMs / 1000.0;
    EXPECT_LE(chart.BottomAxis()->Minimum(), first);
    EXPECT_GE(chart.BottomAxis()->Maximum(), last);
    // The axis must hug the readings: for points spanning 5 seconds it may span less than 7.
    EXPECT_LT(chart.BottomAxis()->Maximum() - chart.BottomAxis()->Minimum(), last - first + 2);

    // Labels: the time alone while the page stays within one day.
    const auto placed = chart.BottomLabels()->Layout();
    ASSERT_FALSE(placed.empty());
    // Any non-digit separates the parts, so "12:34:56" and "12.34.56" both pass; a date before or
    // anything after does not.
    const QRegularExpression timeOnly("^\\d\\d\\D\\d\\d\\D\\d\\d$");
    // A run over midnight is allowed for: every label must then carry more than the bare time.
    const bool crosses = series.PageCrossesMidnight(series.Page());
    for (const auto& label : placed) {
        const QString text = series.AxisLabelText(label.index);
        EXPECT_EQ(timeOnly.match(text).hasMatch(), !crosses) << text.toStdString();
    }

    // The cursor over the fourth point reads it out.
    const auto& fourth = points[3];
    const QPointF inChart = chart.Line()->MapToPosition(QPointF(fourth.timeMs / 1000.0, fourth.y));
    QTest::mouseMove(&chart, (inChart).toPoint() + QPoint(1, 0));
    QApplication::processEvents();
    auto* readout = window().findChild<QLabel*>("lbl1");
    // The readout counts from 1, so points[3] is 4. The blank after it keeps 40 from passing.
    EXPECT_TRUE(readout->text().startsWith("index:4 ")) << readout->text().toStdString();

    // Zoom into the middle, then back to record numbers: the page's numbers.
    const QRectF plot = chart.PlotArea();
    chart.ZoomTo(
        QRectF(plot.left() + plot.width() * 0.25, plot.top(), plot.width() * 0.5, plot.height()));
    ASSERT_TRUE(chart.IsZoomed());
    EXPECT_GT(chart.BottomAxis()->Minimum(), first);
    EXPECT_LT(chart.BottomAxis()->Maximum(), last);
    choice->setCurrentIndex(0);
    // The zoom was a range in seconds and cannot carry over to record numbers, so changing the
    // axis has to drop it.
    EXPECT_FALSE(chart.IsZoomed());
    EXPECT_EQ(chart.Series2->At(0).x(), points.front().x);

    // Paging on the time axis: a second page of points a second apart.
    choice->setCurrentIndex(1);
    const auto start = std::chrono::system_clock::now();
    // Together with the streamed readings, 1200 points fill one page and run into a second, and
    // the chart moves on to that page by itself.
    for (int i = 0; i < 1200; ++i) {
        series.AddTimedTrendPoint(1000 + i, 0.5, start + std::chrono::seconds(i), "00:00:00", true);
    }
    ASSERT_EQ(series.PageCount(), 2);
    const auto lastPage = series.CurrentPagePoints();
    EXPECT_DOUBLE_EQ(chart.Series2->At(chart.Series2->Count() - 1).x(),
                     lastPage.back().timeMs / 1000.0);
    // Pages count from 1, so one step back from the second is page 1, and its points must be drawn
    // at their times as well.
    chart.ChartTool2->PreviousButton()->click();
    EXPECT_EQ(series.Page(), 1);
    EXPECT_DOUBLE_EQ(chart.Series2->At(0).x(), series.CurrentPagePoints().front().timeMs / 1000.0);
}

// The chart names its values with the readings' unit, and "Fit to data"
// makes the left axis follow the points, with a margin, instead of the
// range's limits; the choice is kept with the settings.
TEST_P(RecordInsightWindow, TheChartNamesItsUnitAndFitsItsAxisToTheData) {
    StreamRows(12);
    const QString unit =
        window().DM().cdsRecords.Text(0, records::ColumnOf(records::RecordField::mainUnit));
    ASSERT_FALSE(unit.isEmpty());
    EXPECT_TRUE(Chart().LeftTitle().contains(unit)) << Chart().LeftTitle().toStdString();
    EXPECT_EQ(Chart().BottomTitle(), window().findChild<QComboBox*>("cbXAxis")->currentText());

    // The cursor's readout names the unit too.
    auto& series = window().Series2();
    ASSERT_FALSE(series.CurrentPagePoints().empty());
    const records::TrendPoint& first = series.CurrentPagePoints().front();
    const QPoint over = Chart().Line()->MapToPosition(QPointF(first.x, first.y)).toPoint();
    // A move, wherever the pointer was before.
    QTest::mouseMove(&Chart(), over + QPoint(0, 20));
    QTest::mouseMove(&Chart(), over);
    auto* readout = window().findChild<QLabel*>("lbl1");
    ASSERT_TRUE(WaitUntil([&] { return !readout->text().isEmpty(); }));
    EXPECT_TRUE(readout->text().endsWith(" " + unit)) << readout->text().toStdString();

    // Off by default: the range's limits are the scale.
    const double rangeSpan = Chart().LeftAxis()->Maximum() - Chart().LeftAxis()->Minimum();
    const records::AxisLimits limits = series.LeftAxisLimits();
    EXPECT_EQ(Chart().LeftAxis()->Minimum(), limits.minimum);
    EXPECT_EQ(Chart().LeftAxis()->Maximum(), limits.maximum);
    auto* fit = window().findChild<QCheckBox*>("chkFitToData");
    ASSERT_NE(fit, nullptr);
    EXPECT_FALSE(fit->isChecked());
    QTest::mouseClick(fit, Qt::LeftButton);
    ASSERT_TRUE(fit->isChecked());
    // Opposite infinities, so the first point sets both.
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (const records::TrendPoint& point : series.CurrentPagePoints()) {
        low = std::min(low, point.y);
        high = std::max(high, point.y);
    }
    EXPECT_LT(Chart().LeftAxis()->Minimum(), low);
    EXPECT_GT(Chart().LeftAxis()->Maximum(), high);
    // The two checks above would also pass on the untouched range axis; this one shows that it has
    // really closed in on the readings.
    EXPECT_LT(Chart().LeftAxis()->Maximum() - Chart().LeftAxis()->Minimum(), rangeSpan / 2)
        << "the axis still spans the range";
    window().PubShareInfo().SaveSettings();
    EXPECT_EQ(Setting("FitToData"), "1") << "kept for the next start";

    QTest::mouseClick(fit, Qt::LeftButton);
    // Unticking must bring back exactly the limits read before, with nothing left of the margin.
    EXPECT_EQ(Chart().LeftAxis()->Minimum(), limits.minimum);
    EXPECT_EQ(Chart().LeftAxis()->Maximum(), limits.maximum);
    window().PubShareInfo().SaveSettings();
    EXPECT_EQ(Setting("FitToData"), "0");
}

// Runs every test above once for each cable, with CableName supplying the ending of the test's
// name.
INSTANTIATE_TEST_SUITE_P(Cables, RecordInsightWindow,
                         ::testing::Values(Cable::Cp2110, Cable::Brisk), app::testing::CableName);

}  // namespace
namespace {

// A console closed with the strip shown starts with it shown.
TEST(StatisticsStripAtStart, ShownAsTheSettingsSay) {
    // Outside the loop, so one bus serves both windows and outlives them.
    ohmwise::app::testing::OwnBus bus;
    for (const bool shown : {true, false}) {
        ohmwise::app::testing::SettingsFileScope settings;
        // Written before the window is built, which is when it has to be read. The second pass
        // leaves the key out, so it also checks that the strip is hidden by default.
        settings.Write(shown ? "[sys]\nShowStatistics=1\n" : "[sys]\n");
        ohmwise::app::WindowOptions options;
        ohmwise::control::AppFolders folders = ohmwise::control::LocateAppFolders(
            QCoreApplication::applicationDirPath().toStdString());
        // Only the settings folder is replaced; the others stay as located next to the program.
        folders.settingsFolder = settings.Folder();
        options.folders = folders;
        ohmwise::app::testing::ConsoleWindow window(options);
        window.show();
        QApplication::processEvents();
        // A widget counts as visible only when its window is shown too, hence the show() above.
        // The button must agree with the strip, or the first click would go the wrong way.
        EXPECT_EQ(window.findChild<QWidget*>("pnlStatistics")->isVisible(), shown);
        EXPECT_EQ(window.findChild<QToolButton*>("spBtnStatistics")->isChecked(), shown);
    }
}

}  // namespace
