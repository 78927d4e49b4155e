/*
 * Saves the trend chart as a picture file, from the tool bar button to the written file. The click
 * handler asks for a name, whose extension picks the format, then for a pixel size unless the
 * format is PDF, and passes both to SaveChartPicture. That function resizes the live chart for as
 * long as the writing takes, lets one of three writers draw it through PaintWidget, and commits
 * the file only if the writer succeeded. A cancelled dialog ends the run before a file is opened.
 */
#include "records/ui/ChartPictures.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QImage>
#include <QLabel>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSpinBox>
#include <QSvgGenerator>

#include "chart/TrendChartView.h"
#include "platform/dialogs/Dialogs.h"
#include "records/ui/TranslatedText.h"
#include "records/ui/TrendChartArea.h"

namespace ohmwise::records::ui {
namespace {

// Lays the chart out at `size` while it lives; the window's layout gets it
// back afterwards.
class ChartAtSize {
public:
    // A default QSize is invalid and leaves the chart at its present size; that is how the PDF
    // case asks for no resizing.
    ChartAtSize(QWidget& chart, QSize size) : chart_(chart), old_(chart.size()) {
        if (size.isValid() && size != old_) chart_.resize(size);
    }
    ~ChartAtSize() {
        // Compares the size now, not the one asked for, so the chart is resized back only if it
        // really differs. Being a destructor, it runs however the writing ended.
        if (chart_.size() != old_) chart_.resize(old_);
    }
    ChartAtSize(const ChartAtSize&) = delete;
    ChartAtSize& operator=(const ChartAtSize&) = delete;

private:
    QWidget& chart_;
    QSize old_;
};

bool WritePng(QWidget& chart, QIODevice& device) {
    QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it needs a fill before anything is drawn over it.
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is encoded below.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        PaintWidget(chart, painter);
    }
    return image.save(&device, "PNG");
}

bool WriteSvg(QWidget& chart, QIODevice& device, const QString& title) {
    QSvgGenerator svg;
    svg.setOutputDevice(&device);
    svg.setSize(chart.size());
    // With a view box equal to the size, one drawing unit is one chart pixel, so the chart's own
    // coordinates need no scaling.
    svg.setViewBox(QRect(QPoint(), chart.size()));
    svg.setTitle(title);
    // Declared after the generator so that it is destroyed first; a painter must not outlive its
    // device.
    QPainter painter;
    if (!painter.begin(&svg)) return false;
    PaintWidget(chart, painter);
    return painter.end();
}

// One page of the chart's size in points: a pixel of the chart is a point.
bool WritePdf(QWidget& chart, QIODevice& device, const QString& title) {
    QPdfWriter pdf(&device);
    pdf.setTitle(title);
    // At 72 dots per inch a device pixel is one point, so an 800 x 600 chart fills a page of 800 x
    // 600 points. The zero margins below put the painter's origin at the page corner.
    pdf.setResolution(72);
    pdf.setPageLayout(QPageLayout(QPageSize(QSizeF(chart.size()), QPageSize::Point),
                                  QPageLayout::Portrait, QMarginsF()));
    QPainter painter;
    if (!painter.begin(&pdf)) return false;
    PaintWidget(chart, painter);
    return painter.end();
}

}  // namespace

ChartPictureTarget ChooseChartPictureTarget(const QString& chosen) {
    const QString name = chosen.trimmed();
    // The suffix is what follows the last dot: " Run.SVG " gives "Run.SVG" as Svg, while
    // "trace.v2" has the unknown suffix "v2" and becomes "trace.v2.png".
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (suffix == QLatin1String("svg")) return {name, ChartPictureFormat::Svg};
    if (suffix == QLatin1String("pdf")) return {name, ChartPictureFormat::Pdf};
    if (suffix == QLatin1String("png")) return {name, ChartPictureFormat::Png};
    return {name + QStringLiteral(".png"), ChartPictureFormat::Png};
}

void PaintWidget(QWidget& widget, QPainter& painter) {
    // The chart draws itself with its lines and texts; a widget rendered
    // onto a vector device would come out as one picture.
    if (auto* chart = qobject_cast<TrendChartView*>(&widget)) {
        chart->Paint(painter);
        return;
    }
    // DrawWindowBackground is not among the flags, so the caller has to supply the background, as
    // WritePng does with white.
    widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
}

bool SaveChartPicture(TrendChartView& chart, const ChartPictureTarget& target, QSize size) {
    // QSaveFile collects the data in a temporary file and replaces the target at commit, so a
    // failed save leaves an existing picture as it was.
    QSaveFile file(target.fileName);
    if (!file.open(QIODevice::WriteOnly)) return false;
    bool written = false;
    {
        // The block limits the resizing to the drawing: the chart has its old size again before
        // the file is committed or cancelled.
        const ChartAtSize resized(chart, target.format == ChartPictureFormat::Pdf ? QSize() : size);
        const QString title = chart.Title();
        switch (target.format) {
            case ChartPictureFormat::Png:
                written = WritePng(chart, file);
                break;
            case ChartPictureFormat::Svg:
                written = WriteSvg(chart, file, title);
                break;
            case ChartPictureFormat::Pdf:
                written = WritePdf(chart, file, title);
                break;
        }
    }
    if (!written) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

ChartPictureSizeFrm::ChartPictureSizeFrm(
    QSize size, const std::function<QString(const char*, const char*)>& text, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("ChartPictureSizeFrm"));
    setWindowTitle(text("ChartPictureSizeTitle", "Picture size"));
    spnWidth = new QSpinBox(this);
    spnHeight = new QSpinBox(this);
    for (QSpinBox* box : {spnWidth, spnHeight}) {
        // The range must precede the values: a spin box starts with 0 to 99 and would cut a width
        // of 800 to 99. Sizes outside 16 to kMaxPixels are pulled to the nearer limit.
        box->setRange(16, kMaxPixels);
        box->setSuffix(QStringLiteral(" px"));
    }
    spnWidth->setValue(size.width());
    spnHeight->setValue(size.height());
    auto* form = new QFormLayout(this);
    form->addRow(text("ChartPictureWidth", "Width"), spnWidth);
    form->addRow(text("ChartPictureHeight", "Height"), spnHeight);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QSize ChartPictureSizeFrm::ChosenSize() const {
    return {spnWidth->value(), spnHeight->value()};
}

ChartPictureCommands::ChartPictureCommands(TrendChartArea& area,
                                           std::function<QString(const QString&)> translate,
                                           QWidget* window)
    : QObject(window), area_(area), translate_(std::move(translate)), window_(window) {
    connect(&area_, &TrendChartArea::SavePictureClicked, this,
            &ChartPictureCommands::spBtnSavePictureClick);
}

QString ChartPictureCommands::Text(const char* key, const char* fallback) const {
    return TranslatedText(translate_, key, fallback);
}

void ChartPictureCommands::spBtnSavePictureClick() {
    using platform::dialogs::AppDialogs;
    const QString chosen = AppDialogs().AskSaveFileName(window_, QStringLiteral("Vantor_Chart.png"),
                                                        Text("dlgSave1.PictureFilter", kFilter),
                                                        QStringLiteral("png"));
    // A blank name counts as a cancelled dialog; without this test it would become a file called
    // ".png".
    if (chosen.trimmed().isEmpty()) return;
    const ChartPictureTarget target = ChooseChartPictureTarget(chosen);
    TrendChartView& chart = *area_.cht2;
    QSize size = chart.size();
    if (target.format != ChartPictureFormat::Pdf) {
        ChartPictureSizeFrm dialog(
            size, [this](const char* key, const char* fallback) { return Text(key, fallback); },
            window_);
        if (AppDialogs().RunModal(dialog) != QDialog::Accepted) return;
        size = dialog.ChosenSize();
    }
    const bool saved = SaveChartPicture(chart, target, size);
    // Runs after a failed save too, and before the message box appears.
    chart.Refresh();
    if (!saved) {
        AppDialogs().ShowInformation(
            window_, Text("Message4", "The file could not be written.") + u'\n' + target.fileName);
    }
}

}  // namespace ohmwise::records::ui
