#pragma once
// The buttons that take records and the chart out of the console and back:
// "Save", "Import" and "Print View" of the grid tool bar, "Save BMP" and
// "Print View" of the chart tool bar. Every dialog goes through the
// application's dialog interface, so tests script them.
//
// Saving and printing the table pause the meter's stream around the dialog
// and start it again afterwards (also after a cancel); the import pauses it
// and leaves it paused.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "records/RecordImport.h"
#include "records/RecordTable.h"
#include "records/TrendSeries.h"

class QPrinter;
class QWidget;

namespace ohmwise::records::ui {

class RecordGridArea;
class TrendChartArea;

struct RecordFileDeps {
    RecordTable& table;
    TrendSeries& series;
    RecordGridArea& grids;
    TrendChartArea& chart;
    // Section "Text" of the language file; empty when the key is missing.
    std::function<QString(const QString& key)> translate;
    std::function<void()> pauseStream;  // "Pause Receive Data"
    std::function<void()> startStream;  // "Start Receive Data"
};

class RecordFileCommands : public QObject {
    Q_OBJECT

public:
    // Texts of the system, used when the language file has no key for them.
    static constexpr const char* kSaveFilter =
        "TXT 文件(*.txt);;EXCEL文件(*.xls);;CSV (comma-separated, ISO time) (*.csv)";
    static constexpr const char* kOpenFilter =
        "Txt File (*.txt);;Xls File (*.xls);;CSV (comma-separated, ISO time) (*.csv);;All files (*)";
    static constexpr const char* kReplaceQuestion = "%1 already exists. Replace it?";
    static constexpr const char* kBmpFilter = "BMP (*.bmp)";
    static constexpr const char* kChartPreviewCaption = "Chart Print...";
    static constexpr const char* kGridPreviewCaption = "Print View";
    static constexpr const char* kPreviewPrint = "Print...";
    static constexpr const char* kPreviewPageSetup = "Page Setup...";
    static constexpr const char* kPreviewClose = "Close";

    // Connects itself to the buttons of both areas; `window` parents dialogs.
    RecordFileCommands(RecordFileDeps deps, QWidget* window);
    ~RecordFileCommands() override;

    void sbBtnSaveClick();
    // Writes the table to `fileName` (extension rules in RecordExport.h) and
    // says how it went; the grids then show the last row selected.
    void ExportRecords(const QString& fileName);
    void spBtnImportClick();
    void spBtnPrintClick();
    void spBtnSaveBmpClick();
    void spBtnViewBmpClick();

    // The chart print preview: the widget drawn on a landscape page, fitted.
    // Returns the dialog's result; the chart is repainted afterwards.
    static int ShowChartPreview(QWidget* owner, QWidget* chart, const QString& caption);

    // "Save BMP"'s name rule: blanks trimmed, ".bmp" appended unless the
    // name ends in "bmp" in any letter case.
    static QString BitmapFileName(const QString& chosen);
    // Writes `widget` as drawn on screen to a Windows bitmap file, whole or not
    // at all.
    static bool SaveBitmap(QWidget& widget, const QString& fileName);

signals:
    // A Save wrote the whole table to its file.
    void RecordsSaved();

private:
    // The language file's text, or `fallback` when it has none.
    QString Text(const char* key, const char* fallback) const;
    // Asks the save dialog until the name that `finalName` makes of the
    // answer is free or may be replaced; empty when the user cancels.
    QString AskSaveTarget(const QString& proposed, const QString& filter,
                          const QString& defaultSuffix,
                          const std::function<QString(const QString&)>& finalName);
    void SelectLastRow();
    void ShowImportFailure(const ImportFailure& failure);

    RecordFileDeps deps_;
    QWidget* window_;
    // The grid's printer, made at the first "Print View": the printer, paper
    // and orientation chosen in one preview stay for the next.
    std::unique_ptr<QPrinter> gridPrinter_;
};

}  // namespace ohmwise::records::ui
