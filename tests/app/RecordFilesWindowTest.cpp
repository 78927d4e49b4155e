// The real window, offscreen, saving the record table, importing it back,
// printing the table and the chart to PDF and saving the chart as a bitmap,
// as a person does it: buttons clicked, file dialogs and the print preview
// answered by scripts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QXmlStreamReader>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <tuple>

#include "app/uMain.h"
#include "chart/PageNumberTool.h"
#include "chart/TrendChartView.h"
#include "chart/TrendLine.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/hid/ProcessBus.h"
#include "platform/hid/VirtualHidBus.h"
#include "records/ui/GridPrintPreview.h"
#include "records/ui/RecordGrid.h"
#include "records/ui/RecordGridArea.h"
#include "sim/StandInMeter.h"
#include "sim/chips/VirtualBrisk.h"
#include "sim/chips/VirtualCp2110.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/CableWindowFixture.h"
#include "tests/app/PdfTools.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/WholeFile.h"

namespace {

using namespace ohmwise;
using ohmwise::app::testing::ConsoleWindow;
using platform::dialogs::ScriptedDialogs;
using records::RecordField;
using records::WallClock;

using ohmwise::app::testing::PdfPage;
using ohmwise::app::testing::PdfText;
using ohmwise::app::testing::ProcessFor;
using ohmwise::app::testing::WaitUntil;

// Returns the whole file as bytes. A file that can't be opened yields "<missing>", so a failed
// comparison shows that it is absent instead of looking like an empty file.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Builds a moment in December 2026 from local wall-clock time, since QDateTime takes a date and
// time without a zone as local. Stamp(16, 13, 45, 30) therefore shows as 13:45:30 in whatever zone
// the tests run. The count is in milliseconds.
WallClock::time_point Stamp(int day, int h, int m, int s) {
    return WallClock::time_point(std::chrono::milliseconds(
        QDateTime(QDate(2026, 12, day), QTime(h, m, s)).toMSecsSinceEpoch()));
}

// Prints whatever the preview shows into a PDF file, as the preview's print
// button would on a PDF printer; notes the pages and the margins.
struct PdfPrint {
    explicit PdfPrint(QString file) : path(std::move(file)) {}

    // The PDF to write. PdfText and PdfPage read the same path after the click.
    QString path;
    // Stays 0 until the script has run on a preview it knows, so a page count expected afterwards
    // also proves that the preview was opened.
    int pages = 0;
    // In millimetres, in the order left, top, right, bottom.
    QMarginsF margins;

    // The function returned keeps a pointer to this object, not a copy, and writes its results
    // here. The PdfPrint must stay alive and in place until the click that opens the preview has
    // returned.
    std::function<int(QDialog&)> Script() {
        return [this](QDialog& dialog) {
            // Two kinds of preview reach this script: the record table's own GridPrintPreview, and
            // Qt's QPrintPreviewDialog for the chart. The first has its own paging and printing
            // calls, so it is handled apart.
            if (auto* grid = dynamic_cast<records::ui::GridPrintPreview*>(&dialog)) {
                QPrinter& printer = grid->Printer();
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(path);
                margins = printer.pageLayout().margins(QPageLayout::Millimeter);
                // The count is taken before printing, so that the number of pages PrintDocument
                // reports can be checked against it. A print that stops early ends as Rejected.
                pages = grid->PageCount();
                const int printed = grid->PrintDocument();
                return int(printed == pages ? QDialog::Accepted : QDialog::Rejected);
            }
            auto* preview = dynamic_cast<QPrintPreviewDialog*>(&dialog);
            auto* widget = dialog.findChild<QPrintPreviewWidget*>();
            // A dialog of neither kind is rejected and the fields stay as they were, so the test
            // fails on pages or on the PDF text instead of crashing here.
            if (preview == nullptr || widget == nullptr) return int(QDialog::Rejected);
            QPrinter* printer = preview->printer();
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(path);
            margins = printer->pageLayout().margins(QPageLayout::Millimeter);
            // The preview was laid out for the printer as it was before the switch to PDF. Laying
            // it out again first makes the page count belong to the output that print() then
            // writes.
            widget->updatePreview();
            pages = widget->pageCount();
            widget->print();
            return int(QDialog::Accepted);
        };
    }
};

using app::testing::Cable;

// A window with one cable, or none, and the rows the file tests start from.
class RecordFilesWindow : public app::testing::CableWindow {
protected:
    // Places a name in the test's own directory, so the files of one test can't meet those of
    // another.
    QString Path(const QString& name) const { return dir_.filePath(name); }
    QString Field(qsizetype row, RecordField field) {
        return Table().Text(row, records::ColumnOf(field));
    }
    // A row's eight fields before the remark as the grid holds them, "<null>" for none.
    QStringList RowTexts(qsizetype row) {
        // The remark, the ninth field, is left out because importing a saved file replaces it with
        // "Load". The tests that compare rows before and after a round trip check that field on
        // its own.
        QStringList fields;
        for (int column = 0; column < 8; ++column) {
            // A null field and an empty text would both read as "", so null gets a mark of its own
            // and a round trip that turned one into the other is noticed.
            fields << (Table().IsNull(row, column) ? "<null>" : Table().Text(row, column));
        }
        return fields;
    }
    // Messages pile up over a test, so this may be the message of an earlier step if the last one
    // showed none. Tests that need silence check that the list is empty, or that the last message
    // is still the former one.
    QString LastMessage() const {
        return dialogs.informations.empty() ? QString() : dialogs.informations.back();
    }

    // Rows as the decoders append them: live with and without an auxiliary
    // value, stored, stored in overload.
    void AppendMixedRows(const QLocale& locale) {
        // The value texts must carry the decimal sign the table reads with: the first row is
        // "1.234" in the C locale and "1,234" in the German one. Passing a locale other than the
        // table's would give texts that don't read back as numbers.
        const QString d = locale.decimalPoint();
        // A live row without an auxiliary value and without a remark; its auxiliary fields are the
        // ones that have to survive a round trip as they are.
        Table().AppendRecord({.stamp = Stamp(16, 13, 45, 30),
                              .rangeMin = 0,
                              .rangeMax = 6,
                              .mainText = ("1" + d + "234").toStdString(),
                              .mainUnit = "VDC"});
        Table().AppendRecord({.stamp = Stamp(16, 13, 45, 31),
                              .rangeMin = -60,
                              .rangeMax = 60,
                              .mainText = ("-12" + d + "5").toStdString(),
                              .mainUnit = "mVAC",
                              .auxPresent = true,
                              .auxText = ("50" + d + "00").toStdString(),
                              .auxUnit = "Hz"});
        // Exactly midnight, where a date and time form that drops a zero time or shifts the day
        // would show up.
        Table().AppendRecord({.stamp = Stamp(17, 0, 0, 0),
                              .rangeMin = 0,
                              .rangeMax = 600,
                              .mainText = ("0" + d + "5").toStdString(),
                              .mainUnit = "kΩ",
                              .remark = "*"});
        // An overload has no number to draw. The import adds the row but no chart point, which is
        // why the tests expect one point fewer than rows.
        Table().AppendRecord({.stamp = Stamp(17, 9, 5, 1),
                              .rangeMin = 0,
                              .rangeMax = 600,
                              .mainText = "OL",
                              .mainUnit = "MΩ",
                              .remark = "*"});
    }
};

// A suite of its own, although it adds nothing: the cables are given per suite, so these tests run
// on real streams while the Files tests run with no cable.
class Streaming : public RecordFilesWindow {};

// Save and print pause the meter around their dialogs and start it again;
// the import pauses it and leaves it paused.
TEST_P(Streaming, SaveAndPrintRestartTheStreamImportLeavesItPaused) {
    window().actConnExecute();
    // No message means the connection was made without complaint; without it the wait below could
    // only time out.
    ASSERT_TRUE(dialogs.informations.empty());
    ASSERT_TRUE(WaitUntil([&] { return Table().RowCount() >= 2; }));

    // The answer has to be queued before the click, because the dialog opens and is answered while
    // the click is still being handled.
    dialogs.fileNames.push_back(Path("live.txt"));
    Click("sbBtnSave");
    EXPECT_EQ(LastMessage(), window().Translate("Message3"));
    EXPECT_FALSE(window().State().FIsPause);
    qsizetype rows = Table().RowCount();
    // Asks for two rows beyond the count just taken. One alone could be a reading that was already
    // on its way when the meter was paused.
    ASSERT_TRUE(WaitUntil([&] { return Table().RowCount() > rows + 1; }));

    // Reads back the file just saved, so the import has valid rows and its pause is not the result
    // of a failure.
    dialogs.fileNames.push_back(Path("live.txt"));
    Click("spBtnImport");
    EXPECT_TRUE(window().State().FIsPause);
    ProcessFor(std::chrono::milliseconds(400));  // readings already under way
    rows = Table().RowCount();
    // The count is taken again after the readings in flight have settled, then has to hold for 800
    // ms. Comparing with the count from right after the click would fail on those late rows.
    ProcessFor(std::chrono::milliseconds(800));
    EXPECT_EQ(Table().RowCount(), rows) << "the meter still streams";

    // The import left the meter paused, so this also shows that closing the preview starts the
    // stream even if it stood still before the click.
    Click("spBtnPrint");  // the preview is closed without printing
    EXPECT_FALSE(window().State().FIsPause);
    EXPECT_TRUE(WaitUntil([&] { return Table().RowCount() > rows + 1; }));

    // No file name is queued, which the scripted dialog takes as a cancel. The stream has to
    // restart on this path too, not just after a file was written.
    Click("sbBtnSave");  // cancelled
    EXPECT_FALSE(window().State().FIsPause);
    // Covers the whole test: live.txt did not exist at the first save and the second was
    // cancelled, so nothing was ever to be replaced.
    EXPECT_TRUE(dialogs.questions.empty());
}

// Runs the test once for each of the two cables, as their streams reach the window by different
// chips.
INSTANTIATE_TEST_SUITE_P(Cables, Streaming, ::testing::Values(Cable::Cp2110, Cable::Brisk),
                         app::testing::CableName);

// What ohmwise-log writes from the same cable, imported through "Import".
class LoggedFiles : public RecordFilesWindow {
protected:
    // Appends `count` readings of the logger's demo cable to `file`.
    bool Log(const QString& file, int count) {
        // Runs the real logger as a separate process, with the demo that matches the cable under
        // test. With a period of 10 a handful of readings is soon written.
        QProcess logger;
        logger.start(OHMWISE_LOG,
                     {GetParam() == Cable::Brisk ? "--demo=brisk" : "--demo=cp2110",
                      "--demo-period", "10", "--count", QString::number(count), "--output", file});
        // A logger that fails to start, or does not end within 30 seconds, gives false before the
        // exit code is looked at, since the code means something only after the process has
        // finished.
        return logger.waitForFinished(30000) && logger.exitCode() == 0;
    }
};

// Two runs into one file: numbers from 1 in each, so they repeat.
TEST_P(LoggedFiles, ImportTakesTheLoggersCsvWithItsNumbersAndTimes) {
    const QString file = Path("bench.csv");
    ASSERT_TRUE(Log(file, 3));
    // The second run has to append to the file of the first, not replace it.
    ASSERT_TRUE(Log(file, 4));
    const QStringList lines =
        QString::fromUtf8(ReadAll(file)).split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts);
    // One header, three readings and four more make 8 lines. A second header from the second run
    // would make 9.
    ASSERT_EQ(lines.size(), 8);
    dialogs.fileNames.push_back(file);
    Click("spBtnImport");
    // The last message is printed on failure, as it usually names the line where the import
    // stopped.
    ASSERT_EQ(Table().RowCount(), 7) << LastMessage().toStdString();
    EXPECT_FALSE(LastMessage().startsWith(window().Translate("ImportStopped")))
        << LastMessage().toStdString();
    // The numbers are taken from the file as they stand. The import must not number the rows anew
    // from 1 to 7, nor drop the second 1, 2 and 3 as duplicates.
    const int kNumbers[] = {1, 2, 3, 1, 2, 3, 4};
    for (qsizetype row = 0; row < 7; ++row) {
        SCOPED_TRACE(row);
        const QStringList fields = lines[row + 1].split(',');
        EXPECT_EQ(Table().Integer(row, records::ColumnOf(RecordField::No)), kNumbers[row]);
        const auto stamp = Table().DateTime(row);
        ASSERT_TRUE(stamp);
        // Compared as milliseconds since the epoch and not as text, so the fraction of a second in
        // the file has to survive the import as well.
        EXPECT_EQ(stamp->time_since_epoch().count(),
                  QDateTime::fromString(fields[1], Qt::ISODateWithMs).toMSecsSinceEpoch());
        EXPECT_EQ(Field(row, RecordField::RangMin), fields[2]);
        EXPECT_EQ(Field(row, RecordField::RangMax), fields[3]);
        EXPECT_EQ(Field(row, RecordField::mainValue), fields[4]);
        EXPECT_EQ(Field(row, RecordField::mainUnit), "VDC");
        // The logger's own columns are no field of the table.
        EXPECT_TRUE(Table().IsNull(row, records::ColumnOf(RecordField::auxValue)));
        // The remark stays null here, whereas the tests below expect "Load" after importing
        // tab-separated text and XML.
        EXPECT_TRUE(Table().IsNull(row, records::ColumnOf(RecordField::remark)));
    }
    // Seven points for seven rows: points with the same number stand side by side and don't
    // replace each other.
    EXPECT_EQ(window().Series2().Count(), 7);
}

INSTANTIATE_TEST_SUITE_P(Cables, LoggedFiles, ::testing::Values(Cable::Cp2110, Cable::Brisk),
                         app::testing::CableName);

// The file tests need no meter. They run with Cable::None, so no live row can slip between the
// rows they count.
class Files : public RecordFilesWindow {};

// The header of the text layout: nine names parted by tabs and ended by CR LF. The save must write
// exactly these bytes, and the import tests reuse it to build their files.
constexpr const char* kHeader =
    "No\tDateTime\tRangMin\tRangMax\tmainValue\tmainUnit\tauxValue\tauxUnit\tremark\r\n";

TEST_P(Files, SaveWritesTheTextLayoutUnderTheNameRules) {
    // The C locale fixes the date form and the decimal point, so the bytes expected below don't
    // depend on the machine's settings.
    Table().SetLocale(QLocale::c());
    dialogs.fileNames.push_back(Path("empty.txt"));
    Click("sbBtnSave");
    // An empty table still saves, as the header line alone.
    EXPECT_EQ(ReadAll(Path("empty.txt")), kHeader);
    ASSERT_FALSE(dialogs.fileFilters.empty());
    EXPECT_EQ(dialogs.fileFilters.back(), window().Translate("dlgSave1.Filter"));
    EXPECT_FALSE(dialogs.fileFilters.back().isEmpty());

    Table().AppendRecord({.stamp = Stamp(16, 13, 45, 30),
                          .rangeMin = 0,
                          .rangeMax = 6,
                          .mainText = "1.234",
                          .mainUnit = "VDC"});
    // The number 1 comes from the table, as the record carries none. The three tabs after VDC
    // delimit the empty auxiliary value, auxiliary unit and remark, so the line keeps its nine
    // fields.
    const QByteArray line = "1\t16 Dec 2026 13:45:30\t0\t6\t1.234\tVDC\t\t\t\r\n";
    // A name ending in .txt or .xls is kept, in the letter case typed. Anything else gets ".xls"
    // added after the whole name, not in place of its ending: "a.tsv" becomes "a.tsv.xls". The
    // content is the same text layout in all four cases.
    for (const auto& [chosen, written] : {std::pair{"a.tsv", "a.tsv.xls"},
                                          {"b.Txt", "b.Txt"},
                                          {"c", "c.xls"},
                                          {"d.xls", "d.xls"}}) {
        dialogs.fileNames.push_back(Path(chosen));
        Click("sbBtnSave");
        EXPECT_EQ(LastMessage(), window().Translate("Message3")) << chosen;
        EXPECT_EQ(ReadAll(Path(written)), kHeader + line) << chosen;
    }
    EXPECT_FALSE(QFile::exists(Path("a.tsv")));
    // Rows count from 0, so with a single row the last one is row 0.
    EXPECT_EQ(Grids().DBGridEh1->CurrentRow(), 0);  // the last row is selected
}

TEST_P(Files, SaveWritesTheXmlLayoutForAnyLetterCase) {
    AppendMixedRows(Table().Locale());
    // The ending chooses the layout: ".XML" in capitals must give XML and must be kept in the file
    // name as typed.
    dialogs.fileNames.push_back(Path("r.XML"));
    Click("sbBtnSave");
    EXPECT_EQ(LastMessage(), window().Translate("Message3"));
    QXmlStreamReader xml(ReadAll(Path("r.XML")));
    int rows = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"ROW") {
            // The counter goes up inside the check, so the rows must come as 1, 2, 3, 4 in this
            // order, and afterwards it holds their number.
            EXPECT_EQ(xml.attributes().value("No").toInt(), ++rows);
        }
    }
    // The loop also ends on malformed XML, since atEnd() is true after an error. Without this
    // check a broken file could pass for a short one.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(Grids().DBGridEh1->CurrentRow(), 3);
}

// The save dialog cannot know that ".xls" will be appended: the question
// about replacing a file names the file the save really writes.
TEST_P(Files, SaveAsksAboutReplacingTheFileItReallyWrites) {
    Table().AppendRecord({.stamp = Stamp(16, 13, 45, 30),
                          .rangeMin = 0,
                          .rangeMax = 6,
                          .mainText = "1.234",
                          .mainUnit = "VDC"});
    // The two files cover both sides of the rule: data.dat.xls is what saving as "data.dat"
    // writes, while plain.dat is a name typed but never written.
    ASSERT_TRUE(support::WriteFile(Path("data.dat.xls").toStdString(), "old"));
    ASSERT_TRUE(support::WriteFile(Path("plain.dat").toStdString(), "old"));

    dialogs.fileNames.push_back(Path("data.dat"));
    // Refusing brings the file dialog up again. No second name is queued, so that one counts as
    // cancelled and the save ends with the old file untouched.
    dialogs.answers.push_back(false);  // then the dialog again, cancelled
    Click("sbBtnSave");
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_TRUE(dialogs.questions[0].contains(QDir::toNativeSeparators(Path("data.dat.xls"))))
        << dialogs.questions[0].toStdString();
    EXPECT_EQ(ReadAll(Path("data.dat.xls")), "old");
    EXPECT_EQ(dialogs.proposedFileNames.back(), Path("data.dat"));  // asked again with it
    EXPECT_FALSE(QFile::exists(Path("data.dat")));

    dialogs.fileNames.push_back(Path("data.dat"));
    dialogs.answers.push_back(true);
    Click("sbBtnSave");
    // The questions add up over the test, so 2 means exactly one more than before.
    EXPECT_EQ(dialogs.questions.size(), 2u);
    EXPECT_EQ(LastMessage(), window().Translate("Message3"));
    EXPECT_TRUE(ReadAll(Path("data.dat.xls")).startsWith("No\t"));

    // The typed name exists, the written one does not: nothing to ask.
    dialogs.fileNames.push_back(Path("plain.dat"));
    Click("sbBtnSave");
    // Still 2: the save wrote plain.dat.xls without a question, and the file whose name was typed
    // keeps its content.
    EXPECT_EQ(dialogs.questions.size(), 2u);
    EXPECT_EQ(ReadAll(Path("plain.dat")), "old");
    EXPECT_TRUE(ReadAll(Path("plain.dat.xls")).startsWith("No\t"));

    // "Save BMP" appends ".bmp" the same way.
    ASSERT_TRUE(support::WriteFile(Path("chart.bmp").toStdString(), "old"));
    // No answer is queued for the question this raises. It counts as a refusal, which the
    // unchanged "old" below confirms.
    dialogs.fileNames.push_back(Path("chart"));
    Click("spBtnSaveBmp");
    ASSERT_EQ(dialogs.questions.size(), 3u);
    EXPECT_TRUE(dialogs.questions[2].contains(QDir::toNativeSeparators(Path("chart.bmp"))));
    EXPECT_EQ(ReadAll(Path("chart.bmp")), "old");
    // A refused save must not leave the window paused.
    EXPECT_FALSE(window().State().FIsPause);
}

// The real save dialog leaves that question to the console: asked there, it
// would be about the typed name.
TEST(SaveDialog, DoesNotConfirmTheTypedName) {
    // Both flags start at the value that fails the test, so a dialog that never appears can't be
    // taken for a correct one.
    bool confirms = true;
    bool seen = false;
    // The timer has to be set before the call below, because AskSaveFileName doesn't return until
    // the dialog is closed. The timer fires within the dialog's own event loop, where the dialog
    // is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        seen = true;
        confirms = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        // Closes the dialog so that the blocked call returns. A rejected dialog gives an empty
        // file name, which is checked below.
        dialog->reject();
    });
    platform::dialogs::QtDialogs real;
    EXPECT_TRUE(real.AskSaveFileName(nullptr, "x", "Text (*.txt)", "txt").isEmpty());
    ASSERT_TRUE(seen);
    EXPECT_FALSE(confirms);
}

TEST_P(Files, AFailedSaveSaysSoAndLeavesTheOldFile) {
    AppendMixedRows(Table().Locale());
    // A folder of the same name makes the save fail on every platform, with no need to play with
    // access rights.
    ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.txt"));
    dialogs.fileNames.push_back(Path("folder.txt"));
    Click("sbBtnSave");
    // Only the beginning is compared, as further text may follow the translated part.
    EXPECT_TRUE(LastMessage().startsWith(window().Translate("Message4")))
        << LastMessage().toStdString();
    EXPECT_TRUE(QFileInfo(Path("folder.txt")).isDir());
    EXPECT_FALSE(window().State().FIsPause);
}

TEST_P(Files, ImportAddsRowsPointsAndLabelsAndStopsAtABadLine) {
    QFile file(Path("in.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "header\tline\r\n"
        "4\t16/12/2026 13:45:30\t0\t6\t7.5\tVDC\r\n"  // cut short after the unit
        "5\t16/12/2026 13:45:31\t0\t6\tOL\tVDC\t\t\t*\r\n"
        "6\t16/12/2026 13:45:32\t0\t6\t-1.5\tVDC\t\t\t*\r\n"
        "7\t31/02/2026 13:45:33\t0\t6\t1\tVDC\t\t\t*\r\n"
        "8\t16/12/2026 13:45:34\t0\t6\t1\tVDC\t\t\t*\r\n");
    file.close();
    // The file has day before month, so the table needs a locale that reads 16/12/2026 that way.
    // The chart series gets the same one.
    Table().SetLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    window().Series2().SetLocale(Table().Locale());
    Table().AppendRecord({.stamp = Stamp(16, 13, 0, 0),
                          .rangeMin = 0,
                          .rangeMax = 6,
                          .mainText = "1",
                          .mainUnit = "VDC"});
    // A point already in the chart, at x = 5. The overload row numbered 5 in the file adds no
    // point there, so this one has to be the point found at 5 afterwards.
    window().Series2().AddTrendPoint(5, 1, "x", false);

    dialogs.fileNames.push_back(Path("in.txt"));
    Click("spBtnImport");
    // The row already there and the three lines before the bad one. They stay in the table
    // although the import stopped.
    ASSERT_EQ(Table().RowCount(), 4);
    EXPECT_EQ(Field(1, RecordField::No), "4");
    // The line ended after the unit, so the missing fields are accepted, and the remark is set by
    // the import itself.
    EXPECT_EQ(Field(1, RecordField::remark), "Load");
    EXPECT_EQ(Field(2, RecordField::mainValue), "OL");
    EXPECT_TRUE(Field(2, RecordField::auxValue).isEmpty());
    EXPECT_EQ(Grids().DBGridEh1->View()->model()->rowCount(), 4);
    // One old point plus those of rows 4 and 6. They are kept in the order of x, so the new point
    // 4 comes before the old 5 although it was added later.
    ASSERT_EQ(window().Series2().Count(), 3);
    EXPECT_EQ(window().Series2().Point(0).x, 4);
    EXPECT_EQ(window().Series2().Point(1).x, 5);
    EXPECT_EQ(window().Series2().Point(2).x, 6);
    // The time stands on the first line and the date below it in ISO form, not in the day-first
    // form of the file.
    EXPECT_EQ(window().Series2().Label(0), "13:45:30\r\n2026-12-16");
    EXPECT_TRUE(window().Series2().LeftAxisAutomatic());
    const QString message = LastMessage();
    EXPECT_TRUE(message.startsWith(window().Translate("ImportStopped"))) << message.toStdString();
    EXPECT_TRUE(message.contains("Строка 5")) << message.toStdString();
    EXPECT_TRUE(message.contains("31/02/2026 13:45:33")) << message.toStdString();
}

// The XML data packet that Save writes comes back row for row with its
// milliseconds, however long it is; other XML is refused with a message.
TEST_P(Files, ImportReadsTheXmlDataPacketThatSaveWrites) {
    AppendMixedRows(Table().Locale());
    const auto first = Stamp(18, 8, 0, 0);
    for (int i = 0; i < 600; ++i) {  // well beyond one line's 64 KiB
        // Steps of 1234 ms give the stamps uneven milliseconds. The last row is 599 steps on: 599
        // * 1234 = 739166 ms, or 12 min 19.166 s after 08:00.
        Table().AppendRecord({.stamp = first + std::chrono::milliseconds(1234 * i),
                              .rangeMin = 0,
                              .rangeMax = 6,
                              .mainText = QLocale().toString(i * 0.25, 'f', 2).toStdString(),
                              .mainUnit = "VDC",
                              .auxPresent = i % 2 != 0,
                              .auxText = "50",
                              .auxUnit = "Hz"});
    }
    const qsizetype rows = Table().RowCount();
    std::vector<QStringList> before;
    for (qsizetype row = 0; row < rows; ++row) {
        before.push_back(RowTexts(row));
    }
    // Reads the optional without a check, so it may be used just on rows that have a stamp, as all
    // rows here do.
    const auto stampOf = [&](qsizetype row) { return Table().DateTime(row)->time_since_epoch(); };
    const auto lastStamp = stampOf(rows - 1);
    dialogs.fileNames.push_back(Path("r.xml"));
    Click("sbBtnSave");
    // Makes sure the file really passes the size this test is about; with fewer rows the long case
    // would go unnoticed.
    ASSERT_GT(QFileInfo(Path("r.xml")).size(), 64 * 1024);

    // The table must be empty first, or the import would add to the old rows and the comparison
    // would see those instead of the ones read back.
    Click("spBtnClearGrid");
    dialogs.fileNames.push_back(Path("r.xml"));
    Click("spBtnImport");
    EXPECT_EQ(LastMessage(), window().Translate("Message3"));  // nothing after the save's
    ASSERT_EQ(Table().RowCount(), rows);
    for (qsizetype row = 0; row < rows; ++row) {
        // Stops at the first row that differs, as one slipped field would otherwise report
        // hundreds of rows.
        ASSERT_EQ(RowTexts(row), before[static_cast<size_t>(row)]) << row;
        EXPECT_EQ(Field(row, RecordField::remark), "Load");
    }
    EXPECT_EQ(stampOf(rows - 1), lastStamp);  // 08:12:19.166
    EXPECT_EQ(stampOf(rows - 1).count() % 1000, 166);
    EXPECT_EQ(window().Series2().Count(), rows - 1);  // "OL" has no point
    // The label is "hh:mm:ss", then CR LF, then the date: 8 + 2 = 10 characters come before it.
    EXPECT_EQ(window().Series2().Label(0).substr(10), "2026-12-16");

    // XML of something else, and a data packet cut short.
    for (const auto& [name, bytes, key] :
         {std::tuple{"page.xml", QByteArray("<?xml version=\"1.0\"?>\n<html><body/></html>"),
                     "ImportNotDataPacket"},
          {"cut.xml", ReadAll(Path("r.xml")).left(2000), "ImportBadXml"}}) {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // Cleared in each round, so the rows counted after the loop come from cut.xml alone, which
        // has to stay last in the list.
        Click("spBtnClearGrid");
        dialogs.fileNames.push_back(Path(name));
        Click("spBtnImport");
        // The message has its details filled in where the translation has placeholders, so just
        // the part before the first % can be looked for.
        const QString expected = window().Translate(key).section(u'%', 0, 0);
        // Any text contains an empty one, so without this a missing translation would let the next
        // check pass.
        EXPECT_FALSE(expected.isEmpty()) << key;
        EXPECT_TRUE(LastMessage().contains(expected)) << LastMessage().toStdString();
    }
    // The rows before the cut stay.
    EXPECT_GT(Table().RowCount(), 0);
    // The first 2000 bytes have room for a few rows only. More than that would mean rows left over
    // from before.
    EXPECT_LT(Table().RowCount(), 20);
}

// The header line decides the separators of the whole file: in a comma
// file a tab inside quotes or among the blanks after a comma is no
// separator; in a tab file a line without tabs stops the import at its line.
TEST_P(Files, ImportTakesTheSeparatorsOfTheFileFromItsHeader) {
    Table().SetLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    window().Series2().SetLocale(Table().Locale());
    // The header names one DateTime column, but the rows hold date and time as two fields. The
    // import has to join them, or every later field would land one column too far left or right.
    // The tab after a comma and the one inside the quotes test the separator rule.
    ASSERT_TRUE(support::WriteFile(
        Path("comma.txt").toStdString(),
        "No, DateTime, RangMin, RangMax, mainValue, mainUnit, auxValue, auxUnit\r\n"
        "1, 16/12/2026, 13:45:30, 0, 6, 1.5, \"V\tDC\"\r\n"
        "2,\t16/12/2026,\t13:45:31, 0, 6, 2.5, VDC\r\n"));
    dialogs.fileNames.push_back(Path("comma.txt"));
    Click("spBtnImport");
    EXPECT_TRUE(dialogs.informations.empty()) << LastMessage().toStdString();
    ASSERT_EQ(Table().RowCount(), 2);
    EXPECT_EQ(Field(0, RecordField::mainUnit), "V\tDC");
    EXPECT_EQ(Field(1, RecordField::DateTime), "16/12/2026 13:45:31");
    // The value in its own column shows that joining date and time did not shift the rest of the
    // row.
    EXPECT_EQ(Field(1, RecordField::mainValue), "2.5");

    // The middle row would be valid in a comma file. Here the header has settled on tabs, so it is
    // a bad line and the good one after it isn't read.
    ASSERT_TRUE(support::WriteFile(Path("tabs.txt").toStdString(),
                                   std::string(kHeader) +
                                       "3\t16/12/2026 13:45:32\t0\t6\t3.5\tVDC\t\t\t\r\n"
                                       "4, 16/12/2026, 13:45:33, 0, 6, 4.5, VDC\r\n"
                                       "5\t16/12/2026 13:45:34\t0\t6\t5.5\tVDC\t\t\t\r\n"));
    dialogs.fileNames.push_back(Path("tabs.txt"));
    Click("spBtnImport");
    // The two rows of the comma file plus the first of this one.
    EXPECT_EQ(Table().RowCount(), 3);
    const QString message = LastMessage();
    EXPECT_TRUE(message.contains(QString::fromUtf8("Строка 3"))) << message.toStdString();
    EXPECT_TRUE(message.contains("4, 16/12/2026")) << message.toStdString();
}

// Save, clear, import: every field of every row comes back, whatever the
// user's forms of date, time and numbers.
TEST_P(Files, RoundTripInTheUsersLocales) {
    for (const QLocale& locale :
         {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
          QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::Russian, QLocale::Russia)}) {
        SCOPED_TRACE(locale.name().toStdString());
        // The rows of the previous locale go before the locale changes, so their texts never meet
        // the new number and date forms.
        Click("spBtnClearGrid");
        Table().SetLocale(locale);
        window().Series2().SetLocale(locale);
        AppendMixedRows(locale);
        // ... and an imported row.
        const QString one = Path("one.txt");
        {
            // The block closes the file, and so flushes it, before the import opens it.
            QFile file(one);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // The date text is taken from the first row, so it has the form of the locale under
            // test. Both ranges are left empty and the auxiliary value is "*", a mix that
            // AppendMixedRows doesn't produce.
            file.write(QByteArray(kHeader) + "1\t" + Table().Text(0, 1).toUtf8() +
                       "\t\t\t3\t°C\t*\t\t*\r\n");
        }
        dialogs.fileNames.push_back(one);
        Click("spBtnImport");
        ASSERT_EQ(Table().RowCount(), 5) << LastMessage().toStdString();

        // Taken after the import of one.txt, so that row goes through the round trip too.
        std::vector<QStringList> before;
        for (qsizetype row = 0; row < Table().RowCount(); ++row) {
            before.push_back(RowTexts(row));
        }
        dialogs.fileNames.push_back(Path("round.xls"));
        // The file is there from the second locale on, and then the save asks about replacing it.
        // The answer is queued just in that case, as one left unused could answer a later
        // question.
        if (QFile::exists(Path("round.xls"))) dialogs.answers.push_back(true);  // replace it
        Click("sbBtnSave");
        Click("spBtnClearGrid");
        dialogs.fileNames.push_back(Path("round.xls"));
        Click("spBtnImport");
        ASSERT_EQ(Table().RowCount(), 5) << LastMessage().toStdString();
        for (qsizetype row = 0; row < Table().RowCount(); ++row) {
            EXPECT_EQ(RowTexts(row), before[static_cast<size_t>(row)]) << row;
            EXPECT_EQ(Field(row, RecordField::remark), "Load");
        }
        // Five rows less the overload. The point drawn for one.txt earlier must be gone, so
        // clearing the table has to clear the chart as well.
        EXPECT_EQ(window().Series2().Count(), 4);  // "OL" has no point
    }
}

TEST_P(Files, TheOpenDialogOffersAllFiles) {
    // An empty name is what a cancelled dialog returns. The filters are recorded all the same.
    dialogs.fileNames.push_back(QString());  // cancelled
    Click("spBtnImport");
    ASSERT_EQ(dialogs.fileFilters.size(), 1u);
    const QStringList filters = dialogs.fileFilters[0].split(";;");
    EXPECT_EQ(dialogs.fileFilters[0], window().Translate("dlgOpen1.Filter"));
    ASSERT_FALSE(filters.isEmpty());
    // The last filter must be "(*)" and not "(*.*)", so that files without an ending are offered
    // too.
    EXPECT_TRUE(filters.back().endsWith("(*)")) << dialogs.fileFilters[0].toStdString();
    EXPECT_TRUE(filters.front().contains("*.txt"));
}

TEST_P(Files, PrintViewPrintsTheShownGridWithHeaderTitlesRowsAndFooter) {
    Table().SetLocale(QLocale::c());
    // 80 rows are more than one page holds. The values run from 100.5 to 179.5 without repeats, so
    // each row can be found in the text, while the seconds start again after 59.
    for (int i = 0; i < 80; ++i) {
        Table().AppendRecord({.stamp = Stamp(16, 13, 0, i % 60),
                              .rangeMin = 0,
                              .rangeMax = 6,
                              .mainText = QString("%1.5").arg(i + 100).toStdString(),
                              .mainUnit = "VDC"});
    }
    PdfPrint full{Path("full.pdf")};
    dialogs.modalScripts.push_back(full.Script());
    Click("spBtnPrint");
    EXPECT_EQ(dialogs.modalTitles.back(), window().Translate("PrintPreviewCaption"));
    EXPECT_EQ(full.margins, QMarginsF(20, 10, 20, 10));
    EXPECT_EQ(full.pages, 2);
    const QString text = PdfText(full.path);
    EXPECT_TRUE(text.contains("DataRecord"));
    for (const char* title : {"Дата и время", "Диапазон", "Мин.", "Основное", "Примечание"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(title))) << title;
    }
    // Looks for every row, as one lost at the page break would not show in the page count.
    for (int i = 0; i < 80; ++i) {
        EXPECT_TRUE(text.contains(QString("%1.5").arg(i + 100))) << i;
    }
    EXPECT_TRUE(text.contains("16 Dec 2026 13:00:59"));
    EXPECT_TRUE(text.contains(QRegularExpression("Print DateTime:\\S.*\\d\\d:\\d\\d:\\d\\d")));
    EXPECT_TRUE(text.contains("Page:1"));
    EXPECT_TRUE(text.contains("Page:2"));

    // Printing follows the page shown in the window, so the same button has to give a different
    // document now.
    Grids().SetActivePage(1);  // the reduced grid: number, time, remark
    PdfPrint reduced{Path("reduced.pdf")};
    dialogs.modalScripts.push_back(reduced.Script());
    Click("spBtnPrint");
    const QString shortText = PdfText(reduced.path);
    EXPECT_TRUE(shortText.contains(QString::fromUtf8("Примечание")));
    EXPECT_FALSE(shortText.contains(QString::fromUtf8("Диапазон")));
    // The value column is not part of the reduced grid, so the first reading must be missing from
    // the print.
    EXPECT_FALSE(shortText.contains("100.5"));
}

// A day's log prints to thousands of pages: the preview paints the pages in
// view as they come into it and keeps only a few; the printer's settings
// stay from one preview to the next.
TEST_P(Files, PrintViewPaintsOnlyThePagesInViewAndKeepsThePrinter) {
    Table().SetLocale(QLocale::c());
    const auto start = Stamp(16, 13, 0, 0);
    for (int i = 0; i < 20000; ++i) {
        Table().AppendRecord({.stamp = start + std::chrono::seconds(i),
                              .rangeMin = 0,
                              .rangeMax = 6,
                              .mainText = QString("%1.5").arg(i + 100).toStdString(),
                              .mainUnit = "VDC"});
    }
    // Set by the script. Being above 0 after the click proves that the script ran, since its
    // checks would otherwise be skipped in silence.
    int pageCount = 0;
    dialogs.modalScripts.push_back([&](QDialog& dialog) {
        auto* preview = dynamic_cast<records::ui::GridPrintPreview*>(&dialog);
        if (preview == nullptr) return int(QDialog::Rejected);
        // The pages are painted when the widget is, so the dialog must be shown and its events
        // handled before anything can be counted.
        dialog.show();
        QApplication::processEvents();
        records::ui::PagePreview& pages = preview->Pages();
        pageCount = pages.PageCount();
        // Uses EXPECT and not ASSERT throughout the script: gtest's ASSERT returns without a
        // value, which a function returning int doesn't allow.
        EXPECT_GT(pageCount, 300);
        EXPECT_TRUE(pages.IsCached(1));
        // Hundreds of pages exist, yet no more than those first in view may have been painted.
        EXPECT_LE(pages.PaintedPages(), 3);
        pages.ShowPage(pageCount);
        QApplication::processEvents();
        EXPECT_TRUE(pages.IsCached(pageCount));
        EXPECT_GE(pages.CurrentPage(), pageCount - 1);  // the last page's top may be below
        // Jumps through the document in about ten strides: with 400 pages it shows 1, 41, 81 and
        // so on. The check above for more than 300 pages also keeps the stride from being 0.
        for (int page = 1; page < pageCount; page += pageCount / 10) {
            pages.ShowPage(page);
            QApplication::processEvents();
        }
        // After all the jumps the cache must have dropped older pages to stay within its limit,
        // and the work done must follow the pages visited, not the length of the document.
        EXPECT_LE(pages.CachedPages(), records::ui::PagePreview::kCachedPages);
        EXPECT_LE(pages.PaintedPages(), 40);
        QPrinter& printer = preview->Printer();
        printer.setPageOrientation(QPageLayout::Landscape);
        printer.setPageSize(QPageSize(QPageSize::A5));
        // Changing the printer does not repage the preview by itself here; Relayout is called
        // after both settings are made and the page count read after that.
        preview->Relayout();
        EXPECT_GT(pages.PageCount(), pageCount);  // fewer rows on a smaller page
        return int(QDialog::Accepted);
    });
    Click("spBtnPrint");
    ASSERT_GT(pageCount, 0);

    // The next preview uses the same printer, as the user left it.
    dialogs.modalScripts.push_back([&](QDialog& dialog) {
        auto* preview = dynamic_cast<records::ui::GridPrintPreview*>(&dialog);
        if (preview == nullptr) return int(QDialog::Rejected);
        EXPECT_EQ(preview->Printer().pageLayout().orientation(), QPageLayout::Landscape);
        EXPECT_EQ(preview->Printer().pageLayout().pageSize().id(), QPageSize::A5);
        // The margins stay the same although the paper was turned and made smaller.
        EXPECT_EQ(preview->Printer().pageLayout().margins(QPageLayout::Millimeter),
                  QMarginsF(20, 10, 20, 10));
        return int(QDialog::Rejected);
    });
    Click("spBtnPrint");
    // Both scripts were used, so the checks inside the second one did run.
    EXPECT_TRUE(dialogs.modalScripts.empty());
    EXPECT_EQ(dialogs.modalTitles.size(), 2u);
}

// "Print..." in the preview asks for the printer and prints every page there.
TEST_P(Files, ThePreviewsPrintButtonPrintsOnThePrinterChosen) {
    Table().SetLocale(QLocale::c());
    for (int i = 0; i < 80; ++i) {
        Table().AppendRecord({.stamp = Stamp(16, 13, 0, i % 60),
                              .rangeMin = 0,
                              .rangeMax = 6,
                              .mainText = QString("%1.5").arg(i + 100).toStdString(),
                              .mainUnit = "VDC"});
    }
    const QString pdf = Path("chosen.pdf");
    // The scripts are used in the order queued: this one for the preview, the next for the printer
    // dialog that the click opens while this one is still running.
    dialogs.modalScripts.push_back([](QDialog& dialog) {
        auto* print = dialog.findChild<QPushButton*>("previewPrint");
        if (print == nullptr) return int(QDialog::Rejected);
        // click() returns after the printer dialog has been answered and the pages printed, so the
        // preview can be closed right after it.
        print->click();
        return int(QDialog::Rejected);  // closed afterwards
    });
    dialogs.modalScripts.push_back([&](QDialog& dialog) {
        auto* chooser = dynamic_cast<QPrintDialog*>(&dialog);
        if (chooser == nullptr) return int(QDialog::Rejected);
        chooser->printer()->setOutputFormat(QPrinter::PdfFormat);
        chooser->printer()->setOutputFileName(pdf);
        return int(QDialog::Accepted);
    });
    Click("spBtnPrint");
    ASSERT_EQ(dialogs.modalTitles.size(), 2u);
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains("DataRecord"));
    // The last of the 80 rows, 79 + 100 with ".5" added, so the print ran to its end.
    EXPECT_TRUE(text.contains("179.5"));
    EXPECT_TRUE(text.contains("Page:2"));
    EXPECT_FALSE(window().State().FIsPause);
}

TEST_P(Files, PrintingAnEmptyTableGivesHeaderTitlesAndFooter) {
    PdfPrint print{Path("empty.pdf")};
    dialogs.modalScripts.push_back(print.Script());
    Click("spBtnPrint");
    // No rows still make one page, not zero.
    EXPECT_EQ(print.pages, 1);
    const QString text = PdfText(print.path);
    EXPECT_TRUE(text.contains("DataRecord"));
    EXPECT_TRUE(text.contains(QString::fromUtf8("Дата и время")));
    EXPECT_TRUE(text.contains("Page:1"));
}

TEST_P(Files, SaveBmpWritesTheChartUnderTheNameRule) {
    AppendMixedRows(Table().Locale());
    // ".BMP" is kept in capitals and "chart" gets ".bmp". "mybmp" is kept too, since its last
    // three letters are enough for the rule even without a dot.
    for (const auto& [chosen, written] :
         {std::pair{"chart.BMP", "chart.BMP"}, {"chart", "chart.bmp"}, {"mybmp", "mybmp"}}) {
        // The blanks around the path must be trimmed, or the file would not be found under the
        // plain name.
        dialogs.fileNames.push_back(" " + Path(chosen) + " ");
        Click("spBtnSaveBmp");
        const QByteArray bytes = ReadAll(Path(written));
        EXPECT_TRUE(bytes.startsWith("BM")) << chosen;
        QImage image;
        EXPECT_TRUE(image.loadFromData(bytes, "BMP")) << chosen;
        EXPECT_EQ(image.size(), Chart().size()) << chosen;
    }
    EXPECT_TRUE(QRegularExpression("^Vantor_Chart\\d\\d$")
                    .match(dialogs.proposedFileNames.front())
                    .hasMatch());
    EXPECT_EQ(dialogs.fileFilters.front(), window().Translate("dlgSave1.BmpFilter"));
    // Unlike the record save, a bitmap saved well shows no message.
    EXPECT_TRUE(dialogs.informations.empty());

    dialogs.fileNames.push_back(Path("t.txt"));
    Click("sbBtnSave");  // the record save still offers its own filters
    EXPECT_EQ(dialogs.fileFilters.back(), window().Translate("dlgSave1.Filter"));

    // The folder doesn't exist, so the file can't be created and the failure has to be reported.
    dialogs.fileNames.push_back(Path("missing-folder/chart"));
    Click("spBtnSaveBmp");
    EXPECT_TRUE(LastMessage().startsWith(window().Translate("Message4")));
}

TEST_P(Files, ChartPrintViewPrintsTheChart) {
    AppendMixedRows(Table().Locale());
    // Four points with labels of two lines, "13:45:30" over "26/12/10" up to "13:45:33" over
    // "26/12/13". The first and the last are looked for in the print.
    for (int i = 0; i < 4; ++i) {
        const std::string label = "13:45:3" + std::to_string(i) + "\r\n26/12/1" + std::to_string(i);
        window().Series2().AddTrendPoint(i + 1, i * 0.5, label, true);
    }
    PdfPrint print{Path("chart.pdf")};
    dialogs.modalScripts.push_back(print.Script());
    Click("spBtnViewBmp");
    EXPECT_EQ(dialogs.modalTitles.back(), window().Translate("ChartPrintCaption"));
    EXPECT_EQ(print.pages, 1);
    const QString text = PdfText(print.path);
    EXPECT_TRUE(text.contains(window().Translate("cht2.Title.Text"))) << text.toStdString();
    // The bottom labels and the page number print as text, both lines of a
    // label whole (a font taken in the printer's points came out as black
    // blocks of giant glyphs; the page-number tool as a picture).
    for (const char* line : {"13:45:30", "26/12/10", "13:45:33", "26/12/13"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n" << text.toStdString();
    const QString page = Chart().ChartTool2->Text();
    ASSERT_FALSE(page.isEmpty());
    EXPECT_TRUE(text.contains(page)) << text.toStdString();
    // The trace is drawn by an item of our own: it must reach the paper too.
    const QImage sheet = PdfPage(print.path, Path("chart-page"));
    ASSERT_FALSE(sheet.isNull());
    int traced = 0;
    const QColor trace = chart::TrendChartView::kSeriesColour;
    for (int y = 0; y < sheet.height(); ++y) {
        for (int x = 0; x < sheet.width(); ++x) {
            const QColor c = sheet.pixelColor(x, y);
            // Smoothed edges blend the trace with the background, so a pixel counts if each colour
            // channel is within 24 of the trace's.
            if (std::abs(c.red() - trace.red()) < 24 && std::abs(c.green() - trace.green()) < 24 &&
                std::abs(c.blue() - trace.blue()) < 24) {
                ++traced;
            }
        }
    }
    EXPECT_GT(traced, 20);
}

// Where the trace's colour lies in a picture: its bounding box, and how
// many columns have it in the top fifth of that box.
struct TraceExtent {
    // Stays null if the colour is found nowhere. Its height is then 0, and the height checks of
    // the callers fail.
    QRect box;
    int columnsAtTop = 0;
};

// Goes over the picture twice: first to find the box around the trace, then to count columns near
// its top. The second pass needs the finished box, as "top" is measured from it.
TraceExtent TraceIn(const QImage& image) {
    const QColor trace = chart::TrendChartView::kSeriesColour;
    const auto isTrace = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return std::abs(c.red() - trace.red()) < 24 && std::abs(c.green() - trace.green()) < 24 &&
               std::abs(c.blue() - trace.blue()) < 24;
    };
    TraceExtent extent;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Uniting with a null rectangle gives the other one, so the first pixel found starts
            // the box.
            if (isTrace(x, y)) extent.box |= QRect(x, y, 1, 1);
        }
    }
    // For a box with top 10 and height 50 this is 20, so rows 10 to 20 are searched. A single
    // spike fills few columns there, while a raised or thickened trace would fill many.
    const int topFifth = extent.box.top() + extent.box.height() / 5;
    for (int x = extent.box.left(); x <= extent.box.right(); ++x) {
        for (int y = extent.box.top(); y <= topFifth; ++y) {
            if (!isTrace(x, y)) continue;
            ++extent.columnsAtTop;
            // A column counts once, however many of its pixels have the colour.
            break;
        }
    }
    return extent;
}

// A day's log imported, the chart zoomed out to all of its 100,000 points
// by key: one reading far above the rest still shows, on the screen, in the
// saved picture and on the printed page, as a narrow peak.
TEST_P(Files, ZoomedOutToAllPointsOneSpikeAmong100000Shows) {
    constexpr int kRows = 100'000;
    // Counted from 0, so in the file this reading has the number 61804, and that is its x in the
    // chart.
    constexpr int kSpike = 61'803;
    QFile file(Path("day.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray text = "header\r\n";
    for (int i = 0; i < kRows; ++i) {
        // Ten readings share each second, so the file covers 10,000 seconds and ends at 02:46:39.
        // The spike has second 6180, which is 01:43:00.
        const int second = i / 10;
        text += QStringLiteral("%1\t16/12/2026 %2:%3:%4\t0\t6\t%5\tVDC\t\t\t\r\n")
                    .arg(i + 1)
                    .arg(second / 3600, 2, 10, QChar(u'0'))
                    .arg(second / 60 % 60, 2, 10, QChar(u'0'))
                    .arg(second % 60, 2, 10, QChar(u'0'))
                    .arg(i == kSpike ? QStringLiteral("5.5") : QStringLiteral("0.5"))
                    .toLatin1();
    }
    file.write(text);
    file.close();
    Table().SetLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    window().Series2().SetLocale(Table().Locale());
    dialogs.fileNames.push_back(Path("day.txt"));
    Click("spBtnImport");
    // No point may be merged or dropped on import; thinning them out is a matter of drawing.
    ASSERT_EQ(window().Series2().Count(), kRows);

    chart::TrendChartView& chart = Chart();
    // The key press goes to the chart, which needs the focus to act on it.
    chart.setFocus();
    QTest::keyClick(&chart, Qt::Key_Minus);
    ASSERT_TRUE(chart.ShowsAll());
    QApplication::processEvents();
    const QImage screen = support::ShownOnScreen(chart);
    const TraceExtent shown = TraceIn(screen);
    // From the rest of the trace up to the spike's value.
    const double rise = chart.Line()->MapToPosition(QPointF(0, 0.5)).y() -
                        chart.Line()->MapToPosition(QPointF(0, 5.5)).y();
    // With less than 50 pixels the checks below would say little about a peak.
    ASSERT_GT(rise, 50);
    EXPECT_GE(shown.box.height(), rise);
    EXPECT_GE(shown.columnsAtTop, 1);
    // Far more points than pixel columns share the width, so one reading should take a column or
    // two; a wide peak would mean its value was spread over its neighbours.
    EXPECT_LE(shown.columnsAtTop, 4);
    // At the spike's own column.
    const QPointF spike = chart.Line()->MapToPosition(QPointF(kSpike + 1, 5.5));
    const int spikeX = (spike).toPoint().x();
    // The spike lies 61803.5 / 100000, about 0.618, of the way along the trace. Three pixels of
    // tolerance cover rounding and the width of the line.
    EXPECT_LE(std::abs(spikeX - shown.box.left() - (shown.box.width() * (kSpike + 0.5) / kRows)),
              3.0);
    bool atSpike = false;
    for (int x = spikeX - 1; x <= spikeX + 1; ++x) {
        for (int y = shown.box.top(); y <= shown.box.top() + 3; ++y) {
            // Compared exactly and not within a tolerance: at its tip the spike must have the full
            // colour, not a faded one.
            atSpike = atSpike || screen.pixelColor(x, y) == chart::TrendChartView::kSeriesColour;
        }
    }
    EXPECT_TRUE(atSpike);

    dialogs.fileNames.push_back(Path("all.bmp"));
    Click("spBtnSaveBmp");
    QImage saved;
    ASSERT_TRUE(saved.load(Path("all.bmp"), "BMP"));
    const TraceExtent picture = TraceIn(saved);
    // The rise measured on the screen applies here too, since the bitmap has the size of the chart
    // widget.
    EXPECT_GE(picture.box.height(), rise);
    EXPECT_GE(picture.columnsAtTop, 1);
    EXPECT_LE(picture.columnsAtTop, 4);

    PdfPrint print{Path("all.pdf")};
    dialogs.modalScripts.push_back(print.Script());
    Click("spBtnViewBmp");
    const QImage sheet = PdfPage(print.path, Path("all-page"));
    ASSERT_FALSE(sheet.isNull());
    const TraceExtent paper = TraceIn(sheet);
    // A flat trace would be a few pixels high on the page.
    EXPECT_GT(paper.box.height(), 20);
    EXPECT_GE(paper.columnsAtTop, 1);
    EXPECT_LE(paper.columnsAtTop, 4);
}

// With one parameter value each test runs once, without a cable.
INSTANTIATE_TEST_SUITE_P(NoCable, Files, ::testing::Values(Cable::None), app::testing::CableName);

}  // namespace
