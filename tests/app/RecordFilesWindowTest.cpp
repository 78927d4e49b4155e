// The real window, offscreen, saving the record table, importing it back,
// printing the table and the chart to PDF and saving the chart as a bitmap,
// as a person does it: buttons clicked, file dialogs and the print preview
// answered by scripts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>
#include <QXmlStreamReader>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/uMain.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/hid/ProcessBus.h"
#include "platform/hid/VirtualHidBus.h"
#include "records/ui/PageNumberTool.h"
#include "records/ui/RecordGrid.h"
#include "records/ui/RecordGridArea.h"
#include "records/ui/TrendChartView.h"
#include "sim/StandInMeter.h"
#include "sim/chips/VirtualBrisk.h"
#include "sim/chips/VirtualCp2110.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/CableWindowFixture.h"

namespace {

using namespace ohmwise;
using ohmwise::app::testing::ConsoleWindow;
using platform::dialogs::ScriptedDialogs;
using records::RecordField;
using records::WallClock;

using ohmwise::app::testing::ProcessUntil;

void Wait(std::chrono::milliseconds time) {
    ProcessUntil([] { return false; }, time);
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QString PdfText(const QString& path) {
    QProcess pdftotext;
    pdftotext.start("pdftotext", {"-layout", path, "-"});
    if (!pdftotext.waitForFinished(30000)) return {};
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

// The first page of a PDF as pixels (pdftoppm, from the same package).
QImage PdfPage(const QString& path, const QString& prefix) {
    QProcess pdftoppm;
    pdftoppm.start("pdftoppm", {"-r", "72", "-png", "-singlefile", path, prefix});
    if (!pdftoppm.waitForFinished(30000)) return {};
    return QImage(prefix + ".png");
}

WallClock::time_point Stamp(int day, int h, int m, int s) {
    return WallClock::time_point(std::chrono::milliseconds(
        QDateTime(QDate(2026, 12, day), QTime(h, m, s)).toMSecsSinceEpoch()));
}

// Prints whatever the preview shows into a PDF file, as the preview's print
// button would on a PDF printer; notes the pages and the margins.
struct PdfPrint {
    explicit PdfPrint(QString file) : path(std::move(file)) {}

    QString path;
    int pages = 0;
    QMarginsF margins;

    std::function<int(QDialog&)> Script() {
        return [this](QDialog& dialog) {
            auto* preview = dynamic_cast<QPrintPreviewDialog*>(&dialog);
            auto* widget = dialog.findChild<QPrintPreviewWidget*>();
            if (preview == nullptr || widget == nullptr) return int(QDialog::Rejected);
            QPrinter* printer = preview->printer();
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(path);
            margins = printer->pageLayout().margins(QPageLayout::Millimeter);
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
    QString Path(const QString& name) const { return dir_.filePath(name); }
    QString Field(qsizetype row, RecordField field) {
        return Table().Text(row, records::ColumnOf(field));
    }
    QString LastMessage() const {
        return dialogs.informations.empty() ? QString() : dialogs.informations.back();
    }

    // Rows as the decoders append them: live with and without an auxiliary
    // value, stored, stored in overload.
    void AppendMixedRows(const QLocale& locale) {
        const QString d = locale.decimalPoint();
        Table().AppendRecord(Stamp(16, 13, 45, 30), 0, 6, ("1" + d + "234").toStdString(), "VDC",
                             false, "", "", "");
        Table().AppendRecord(Stamp(16, 13, 45, 31), -60, 60, ("-12" + d + "5").toStdString(),
                             "mVAC", true, ("50" + d + "00").toStdString(), "Hz", "");
        Table().AppendRecord(Stamp(17, 0, 0, 0), 0, 600, ("0" + d + "5").toStdString(), "kΩ", false,
                             "", "", "*");
        Table().AppendRecord(Stamp(17, 9, 5, 1), 0, 600, "OL", "MΩ", false, "", "", "*");
    }
};

class Streaming : public RecordFilesWindow {};

// Save and print pause the meter around their dialogs and start it again;
// the import pauses it and leaves it paused.
TEST_P(Streaming, SaveAndPrintRestartTheStreamImportLeavesItPaused) {
    window().actConnExecute();
    ASSERT_TRUE(dialogs.informations.empty());
    ASSERT_TRUE(ProcessUntil([&] { return Table().RowCount() >= 2; }));

    dialogs.fileNames.push_back(Path("live.txt"));
    Click("sbBtnSave");
    EXPECT_EQ(LastMessage(), window().Translate("Message3"));
    EXPECT_FALSE(window().State().FIsPause);
    qsizetype rows = Table().RowCount();
    ASSERT_TRUE(ProcessUntil([&] { return Table().RowCount() > rows + 1; }));

    dialogs.fileNames.push_back(Path("live.txt"));
    Click("spBtnImport");
    EXPECT_TRUE(window().State().FIsPause);
    Wait(std::chrono::milliseconds(400));  // readings already under way
    rows = Table().RowCount();
    Wait(std::chrono::milliseconds(800));
    EXPECT_EQ(Table().RowCount(), rows) << "the meter still streams";

    Click("spBtnPrint");  // the preview is closed without printing
    EXPECT_FALSE(window().State().FIsPause);
    EXPECT_TRUE(ProcessUntil([&] { return Table().RowCount() > rows + 1; }));

    Click("sbBtnSave");  // cancelled
    EXPECT_FALSE(window().State().FIsPause);
    EXPECT_TRUE(dialogs.questions.empty());
}

INSTANTIATE_TEST_SUITE_P(Cables, Streaming, ::testing::Values(Cable::Cp2110, Cable::Brisk),
                         [](const auto& info) {
                             return info.param == Cable::Brisk ? "Brisk" : "Cp2110";
                         });

class Files : public RecordFilesWindow {};

constexpr const char* kHeader =
    "No\tDateTime\tRangMin\tRangMax\tmainValue\tmainUnit\tauxValue\tauxUnit\tremark\r\n";

TEST_P(Files, SaveWritesTheTextLayoutUnderTheNameRules) {
    Table().SetLocale(QLocale::c());
    dialogs.fileNames.push_back(Path("empty.txt"));
    Click("sbBtnSave");
    EXPECT_EQ(ReadAll(Path("empty.txt")), kHeader);
    ASSERT_FALSE(dialogs.fileFilters.empty());
    EXPECT_EQ(dialogs.fileFilters.back(), window().Translate("dlgSave1.Filter"));
    EXPECT_FALSE(dialogs.fileFilters.back().isEmpty());

    Table().AppendRecord(Stamp(16, 13, 45, 30), 0, 6, "1.234", "VDC", false, "", "", "");
    const QByteArray line = "1\t16 Dec 2026 13:45:30\t0\t6\t1.234\tVDC\t\t\t\r\n";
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
    EXPECT_EQ(Grids().DBGridEh1->CurrentRow(), 0);  // the last row is selected
}

TEST_P(Files, SaveWritesTheXmlLayoutForAnyLetterCase) {
    AppendMixedRows(Table().Locale());
    dialogs.fileNames.push_back(Path("r.XML"));
    Click("sbBtnSave");
    EXPECT_EQ(LastMessage(), window().Translate("Message3"));
    QXmlStreamReader xml(ReadAll(Path("r.XML")));
    int rows = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"ROW") {
            EXPECT_EQ(xml.attributes().value("No").toInt(), ++rows);
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(Grids().DBGridEh1->CurrentRow(), 3);
}

TEST_P(Files, AFailedSaveSaysSoAndLeavesTheOldFile) {
    AppendMixedRows(Table().Locale());
    ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.txt"));
    dialogs.fileNames.push_back(Path("folder.txt"));
    Click("sbBtnSave");
    EXPECT_TRUE(LastMessage().startsWith(window().Translate("Message4")))
        << LastMessage().toStdString();
    EXPECT_TRUE(QFileInfo(Path("folder.txt")).isDir());
    EXPECT_FALSE(window().State().FIsPause);
}

TEST_P(Files, ImportAddsRowsPointsAndLabelsAndStopsAtABadLine) {
    QFile file(Path("in.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "header\r\n"
        "4, 16/12/2026, 13:45:30, 0, 6, 7.5, VDC\r\n"  // from elsewhere: commas
        "5\t16/12/2026 13:45:31\t0\t6\tOL\tVDC\t\t\t*\r\n"
        "6\t16/12/2026 13:45:32\t0\t6\t-1.5\tVDC\t\t\t*\r\n"
        "7\t31/02/2026 13:45:33\t0\t6\t1\tVDC\t\t\t*\r\n"
        "8\t16/12/2026 13:45:34\t0\t6\t1\tVDC\t\t\t*\r\n");
    file.close();
    Table().SetLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    window().Series2().SetLocale(Table().Locale());
    Table().AppendRecord(Stamp(16, 13, 0, 0), 0, 6, "1", "VDC", false, "", "", "");
    window().Series2().AddTrendPoint(5, 1, "x", false);

    dialogs.fileNames.push_back(Path("in.txt"));
    Click("spBtnImport");
    ASSERT_EQ(Table().RowCount(), 4);
    EXPECT_EQ(Field(1, RecordField::No), "4");
    EXPECT_EQ(Field(1, RecordField::remark), "Load");
    EXPECT_EQ(Field(2, RecordField::mainValue), "OL");
    EXPECT_TRUE(Field(2, RecordField::auxValue).isEmpty());
    EXPECT_EQ(Grids().DBGridEh1->View()->model()->rowCount(), 4);
    ASSERT_EQ(window().Series2().Count(), 3);
    EXPECT_EQ(window().Series2().Point(0).x, 4);
    EXPECT_EQ(window().Series2().Point(1).x, 5);
    EXPECT_EQ(window().Series2().Point(2).x, 6);
    EXPECT_EQ(window().Series2().Label(0), "13:45:30\r\n2026-12-16");
    EXPECT_TRUE(window().Series2().LeftAxisAutomatic());
    const QString message = LastMessage();
    EXPECT_TRUE(message.startsWith(window().Translate("ImportStopped"))) << message.toStdString();
    EXPECT_TRUE(message.contains("Строка 5")) << message.toStdString();
    EXPECT_TRUE(message.contains("31/02/2026 13:45:33")) << message.toStdString();
}

// Save, clear, import: every field of every row comes back, whatever the
// user's forms of date, time and numbers.
TEST_P(Files, RoundTripInTheUsersLocales) {
    for (const QLocale& locale :
         {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
          QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::Russian, QLocale::Russia)}) {
        SCOPED_TRACE(locale.name().toStdString());
        Click("spBtnClearGrid");
        Table().SetLocale(locale);
        window().Series2().SetLocale(locale);
        AppendMixedRows(locale);
        // ... and an imported row.
        const QString one = Path("one.txt");
        {
            QFile file(one);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(kHeader) + "1\t" + Table().Text(0, 1).toUtf8() +
                       "\t\t\t3\t°C\t*\t\t*\r\n");
        }
        dialogs.fileNames.push_back(one);
        Click("spBtnImport");
        ASSERT_EQ(Table().RowCount(), 5) << LastMessage().toStdString();

        std::vector<QStringList> before;
        for (qsizetype row = 0; row < Table().RowCount(); ++row) {
            QStringList fields;
            for (int column = 0; column < 8; ++column) {
                fields << (Table().IsNull(row, column) ? "<null>" : Table().Text(row, column));
            }
            before.push_back(fields);
        }
        dialogs.fileNames.push_back(Path("round.xls"));
        Click("sbBtnSave");
        Click("spBtnClearGrid");
        dialogs.fileNames.push_back(Path("round.xls"));
        Click("spBtnImport");
        ASSERT_EQ(Table().RowCount(), 5) << LastMessage().toStdString();
        for (qsizetype row = 0; row < Table().RowCount(); ++row) {
            QStringList fields;
            for (int column = 0; column < 8; ++column) {
                fields << (Table().IsNull(row, column) ? "<null>" : Table().Text(row, column));
            }
            EXPECT_EQ(fields, before[static_cast<size_t>(row)]) << row;
            EXPECT_EQ(Field(row, RecordField::remark), "Load");
        }
        EXPECT_EQ(window().Series2().Count(), 4);  // "OL" has no point
    }
}

TEST_P(Files, PrintViewPrintsTheShownGridWithHeaderTitlesRowsAndFooter) {
    Table().SetLocale(QLocale::c());
    for (int i = 0; i < 80; ++i) {
        Table().AppendRecord(Stamp(16, 13, 0, i % 60), 0, 6,
                             QString("%1.5").arg(i + 100).toStdString(), "VDC", false, "", "", "");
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
    for (int i = 0; i < 80; ++i) {
        EXPECT_TRUE(text.contains(QString("%1.5").arg(i + 100))) << i;
    }
    EXPECT_TRUE(text.contains("16 Dec 2026 13:00:59"));
    EXPECT_TRUE(text.contains(QRegularExpression("Print DateTime:\\S.*\\d\\d:\\d\\d:\\d\\d")));
    EXPECT_TRUE(text.contains("Page:1"));
    EXPECT_TRUE(text.contains("Page:2"));

    Grids().SetActivePage(1);  // the reduced grid: number, time, remark
    PdfPrint reduced{Path("reduced.pdf")};
    dialogs.modalScripts.push_back(reduced.Script());
    Click("spBtnPrint");
    const QString shortText = PdfText(reduced.path);
    EXPECT_TRUE(shortText.contains(QString::fromUtf8("Примечание")));
    EXPECT_FALSE(shortText.contains(QString::fromUtf8("Диапазон")));
    EXPECT_FALSE(shortText.contains("100.5"));
}

TEST_P(Files, PrintingAnEmptyTableGivesHeaderTitlesAndFooter) {
    PdfPrint print{Path("empty.pdf")};
    dialogs.modalScripts.push_back(print.Script());
    Click("spBtnPrint");
    EXPECT_EQ(print.pages, 1);
    const QString text = PdfText(print.path);
    EXPECT_TRUE(text.contains("DataRecord"));
    EXPECT_TRUE(text.contains(QString::fromUtf8("Дата и время")));
    EXPECT_TRUE(text.contains("Page:1"));
}

TEST_P(Files, SaveBmpWritesTheChartUnderTheNameRule) {
    AppendMixedRows(Table().Locale());
    for (const auto& [chosen, written] :
         {std::pair{"chart.BMP", "chart.BMP"}, {"chart", "chart.bmp"}, {"mybmp", "mybmp"}}) {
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
    EXPECT_TRUE(dialogs.informations.empty());

    dialogs.fileNames.push_back(Path("t.txt"));
    Click("sbBtnSave");  // the record save still offers its own filters
    EXPECT_EQ(dialogs.fileFilters.back(), window().Translate("dlgSave1.Filter"));

    dialogs.fileNames.push_back(Path("missing-folder/chart"));
    Click("spBtnSaveBmp");
    EXPECT_TRUE(LastMessage().startsWith(window().Translate("Message4")));
}

TEST_P(Files, ChartPrintViewPrintsTheChart) {
    AppendMixedRows(Table().Locale());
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
    const QColor trace = records::ui::TrendChartView::kSeriesColour;
    for (int y = 0; y < sheet.height(); ++y) {
        for (int x = 0; x < sheet.width(); ++x) {
            const QColor c = sheet.pixelColor(x, y);
            if (std::abs(c.red() - trace.red()) < 24 && std::abs(c.green() - trace.green()) < 24 &&
                std::abs(c.blue() - trace.blue()) < 24) {
                ++traced;
            }
        }
    }
    EXPECT_GT(traced, 20);
}

INSTANTIATE_TEST_SUITE_P(NoCable, Files, ::testing::Values(Cable::None));

}  // namespace
