/*
 * Runs the save, import and print actions for the record table and the chart, from the button
 * click to the closing message. The constructor wires the signals of both areas to handlers, which
 * ask for a file or open a preview through the dialog interface and then hand the work to the
 * export, import or printing code. Both save handlers share one loop for choosing a name, and both
 * previews share the printer set-up. The table, the series and the stream switches come in through
 * deps_, which holds references, so the table and series must outlive this object.
 */
#include "records/ui/RecordFileCommands.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QTime>
#include <QToolButton>
#include <algorithm>

#include "platform/dialogs/Dialogs.h"
#include "records/RecordExport.h"
#include "records/ui/ChartPictures.h"
#include "records/ui/GridPrintPreview.h"
#include "records/ui/GridPrinter.h"
#include "chart/PageNumberTool.h"
#include "records/ui/RecordGrid.h"
#include "records/ui/RecordGridArea.h"
#include "records/ui/TranslatedText.h"
#include "records/ui/TrendChartArea.h"
#include "chart/TrendChartView.h"

namespace ohmwise::records::ui {
namespace {

using platform::dialogs::AppDialogs;

constexpr const char* kChartFilePrefix = "Vantor_Chart";

// Draws the widget as large as the page allows without distorting it, by taking the smaller of the
// two ratios. On a page of 3000 x 2000 pixels a widget of 1000 x 500 gives ratios 3 and 4, so it
// is drawn at 3 and fills 3000 x 1500. The test at the top also covers a printer that could not be
// opened, and keeps a widget without size out of the divisions.
void PaintWidgetFitted(QWidget& widget, QPrinter& printer) {
    QPainter painter(&printer);
    if (!painter.isActive() || widget.width() <= 0 || widget.height() <= 0) return;
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const double scale = std::min(page.width() / widget.width(), page.height() / widget.height());
    painter.scale(scale, scale);
    PaintWidget(widget, painter);
}

}  // namespace

RecordFileCommands::RecordFileCommands(RecordFileDeps deps, QWidget* window)
    : QObject(window), deps_(std::move(deps)), window_(window) {
    setObjectName(QStringLiteral("recordFileCommands"));
    connect(&deps_.grids, &RecordGridArea::SaveClicked, this, &RecordFileCommands::sbBtnSaveClick);
    connect(&deps_.grids, &RecordGridArea::ImportClicked, this,
            &RecordFileCommands::spBtnImportClick);
    connect(&deps_.grids, &RecordGridArea::PrintClicked, this,
            &RecordFileCommands::spBtnPrintClick);
    connect(&deps_.chart, &TrendChartArea::SaveBmpClicked, this,
            &RecordFileCommands::spBtnSaveBmpClick);
    connect(&deps_.chart, &TrendChartArea::ViewBmpClicked, this,
            &RecordFileCommands::spBtnViewBmpClick);
}

// Defined here because the header only declares QPrinter, and the unique_ptr member needs the
// complete type to delete it.
RecordFileCommands::~RecordFileCommands() = default;

QString RecordFileCommands::Text(const char* key, const char* fallback) const {
    return TranslatedText(deps_.translate, key, fallback);
}

// Shows the dialog again until the answer can be used; after a "no" to replacing, it opens with
// the rejected name so the user can edit it. The file looked for is the one finalName makes, as
// that is what gets written: "run1" may really mean "run1.bmp". The name returned is the one the
// user gave, so the caller has to apply the same rule again before writing.
QString RecordFileCommands::AskSaveTarget(const QString& proposed, const QString& filter,
                                          const QString& defaultSuffix,
                                          const std::function<QString(const QString&)>& finalName) {
    QString name = proposed;
    while (true) {
        name = AppDialogs().AskSaveFileName(window_, name, filter, defaultSuffix);
        if (name.trimmed().isEmpty()) return {};
        const QString written = finalName(name);
        // A folder of that name is not replaced: the save fails and says so.
        if (!QFileInfo(written).isFile()) return name;
        const QString question =
            Text("ReplaceFile", kReplaceQuestion)
                .replace(QStringLiteral("%1"), QDir::toNativeSeparators(written));
        if (AppDialogs().AskYesNo(window_, question)) return name;
    }
}

// --- the table to a file and back --------------------------------------------------

void RecordFileCommands::sbBtnSaveClick() {
    deps_.pauseStream();
    const QString name =
        AskSaveTarget(QString(), Text("dlgSave1.Filter", kSaveFilter), QStringLiteral("txt"),
                      [](const QString& chosen) { return ChooseExportTarget(chosen).fileName; });
    if (!name.isEmpty()) ExportRecords(name);
    // Events that piled up behind the dialogs, such as repaints, are handled before readings start
    // to come in again.
    QCoreApplication::processEvents();
    deps_.startStream();
}

void RecordFileCommands::ExportRecords(const QString& fileName) {
    const ExportOutcome outcome = records::ExportRecords(deps_.table, fileName);
    // The last row is selected whether or not the export worked, and before the message box opens,
    // so the user sees it behind the box.
    SelectLastRow();
    if (outcome.written) {
        emit RecordsSaved();
        AppDialogs().ShowInformation(window_, deps_.translate(QStringLiteral("Message3")));
        return;
    }
    QString message = deps_.translate(QStringLiteral("Message4"));
    if (!outcome.error.isEmpty())
        message += u'\n' + outcome.target.fileName + QStringLiteral(": ") + outcome.error;
    AppDialogs().ShowInformation(window_, message);
}

void RecordFileCommands::SelectLastRow() {
    // An empty table gives -1 here and leaves both grids alone. Otherwise each grid keeps its
    // current column, with a negative one taken as column 0.
    const auto last = static_cast<int>(deps_.table.RowCount() - 1);
    if (last < 0) return;
    for (RecordGrid* grid : {deps_.grids.DBGridEh1, deps_.grids.DBGridEh2}) {
        grid->SetCurrentCell(last, std::max(grid->CurrentField(), 0));
        grid->ScrollToRow(last);
    }
}

void RecordFileCommands::spBtnImportClick() {
    const QString name =
        AppDialogs().AskOpenFileName(window_, Text("dlgOpen1.Filter", kOpenFilter));
    // Cancelling ends here, before the pause, so the stream goes on as it was.
    if (name.isEmpty()) return;
    deps_.pauseStream();
    const ImportOutcome outcome = ImportRecordFile(name, deps_.table, deps_.series);
    if (outcome.failure) ShowImportFailure(*outcome.failure);
}

void RecordFileCommands::ShowImportFailure(const ImportFailure& failure) {
    const ImportMessage message = MessageFor(failure);
    AppDialogs().ShowInformation(
        window_,
        Text("ImportStopped", "The import stopped; the rows before that line were added.") + u'\n' +
            FormatImportFailure(failure, Text(message.key, message.english)));
}

// --- printing the table ------------------------------------------------------------

void RecordFileCommands::spBtnPrintClick() {
    deps_.pauseStream();
    if (!gridPrinter_) {
        gridPrinter_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        GridPrinter::SetUpPrinter(*gridPrinter_);
    }
    {
        const QString printedAt = deps_.table.DateTimeText(WallClock::now());
        // Declared before the dialog, which is given it, so it is destroyed after the dialog.
        const GridPrinter grid(deps_.table, GridPrinter::ColumnsOf(*deps_.grids.ShownGrid()),
                               printedAt);
        const GridPrintPreview::Captions captions{Text("PreviewPrint", kPreviewPrint),
                                                  Text("PreviewPageSetup", kPreviewPageSetup),
                                                  Text("PreviewClose", kPreviewClose)};
        GridPrintPreview dialog(grid, *gridPrinter_, captions, window_);
        dialog.setWindowTitle(Text("PrintPreviewCaption", kGridPreviewCaption));
        AppDialogs().RunModal(dialog);
    }
    // The block above has closed, so the preview and its grid printer are gone before events are
    // handled and the stream starts.
    QCoreApplication::processEvents();
    deps_.startStream();
}

// --- the chart -----------------------------------------------------------------------

void RecordFileCommands::spBtnSaveBmpClick() {
    // The proposal ends in the seconds of the current time: a click at 14:05:37 adds "37" to the
    // prefix.
    const QString proposed =
        QString::fromLatin1(kChartFilePrefix) + QTime::currentTime().toString(QStringLiteral("ss"));
    // No default suffix: the name rule below decides, and "mybmp" stays as it is.
    const QString chosen = AskSaveTarget(proposed, Text("dlgSave1.BmpFilter", kBmpFilter), {},
                                         &RecordFileCommands::BitmapFileName);
    if (chosen.isEmpty()) return;
    const QString name = BitmapFileName(chosen);
    const bool saved = SaveBitmap(*deps_.chart.cht2, name);
    deps_.chart.cht2->Refresh();
    if (!saved) {
        AppDialogs().ShowInformation(window_,
                                     deps_.translate(QStringLiteral("Message4")) + u'\n' + name);
    }
}

// Only the last three letters count, not the dot: "trend" becomes "trend.bmp", "trend.BMP" stays,
// and "trend.png" becomes "trend.png.bmp".
QString RecordFileCommands::BitmapFileName(const QString& chosen) {
    QString name = chosen.trimmed();
    if (name.right(3).toUpper() != QLatin1String("BMP")) name += QStringLiteral(".bmp");
    return name;
}

bool RecordFileCommands::SaveBitmap(QWidget& widget, const QString& fileName) {
    QImage image = widget.grab().toImage();
    // A high-density screen grabs more pixels than the widget has on screen.
    if (image.size() != widget.size()) {
        // A widget of 800 x 400 on a screen with two device pixels per unit is grabbed as 1600 x
        // 800 and brought back to 800 x 400 here.
        image = image.scaled(widget.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // QSaveFile writes to a temporary file and puts it in place of the target only at commit(), so
    // after a failed write an earlier file of that name is still there.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (!image.save(&file, "BMP")) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void RecordFileCommands::spBtnViewBmpClick() {
    ShowChartPreview(window_, deps_.chart.cht2, Text("ChartPrintCaption", kChartPreviewCaption));
}

// The printer lives only for this call, so paper and orientation chosen here are not kept for the
// next chart preview. The dialog asks for its pages again whenever their layout changes, and each
// time the live widget is painted anew, so `chart` must exist until the dialog has closed.
int RecordFileCommands::ShowChartPreview(QWidget* owner, QWidget* chart, const QString& caption) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    GridPrinter::SetUpPrinter(printer);
    QPrintPreviewDialog dialog(&printer, owner);
    if (!caption.isEmpty()) dialog.setWindowTitle(caption);
    connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
            [chart](QPrinter* target) { PaintWidgetFitted(*chart, *target); });
    const int result = AppDialogs().RunModal(dialog);
    chart->update();
    return result;
}

}  // namespace ohmwise::records::ui
