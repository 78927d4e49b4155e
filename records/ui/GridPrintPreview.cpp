/*
 * Shows the printed grid as a scrolling column of pages and starts the printing. PagePreview knows
 * nothing of the grid: it gets a page count, two rectangles and a paint callback, and turns the
 * scroll position into the pages to draw. GridPrintPreview supplies these in Relayout from the
 * printer's current settings, so Relayout must run again whenever paper or orientation change.
 * Page numbers travel back through CurrentPageChanged to the label.
 */
#include "records/ui/GridPrintPreview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/dialogs/Dialogs.h"
#include "records/ui/GridPrinter.h"

namespace ohmwise::records::ui {
namespace {

constexpr int kMinPageWidth = 120;
constexpr QSize kDialogSize{900, 720};

}  // namespace

// --- the pages ---------------------------------------------------------------------

PagePreview::PagePreview(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("gridPreviewPages"));
    // paintEvent fills the whole viewport itself, so an automatic fill would be wasted.
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroll bar that came and went would change the pages' width, and so
    // their height, and so whether it is needed.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void PagePreview::SetDocument(int pageCount, const QRectF& paper, const QRectF& printable,
                              PagePainter painter) {
    pageCount_ = std::max(pageCount, 0);
    paper_ = paper;
    printable_ = printable;
    painter_ = std::move(painter);
    // The pictures show the old document, and their page numbers could match pages of the new one.
    cache_.clear();
    UpdateScrollRange();
    verticalScrollBar()->setValue(0);
    viewport()->update();
    announcedPage_ = 0;
    // Emitted even if the page number is the same as before, because the label also shows the page
    // count, which may have changed.
    emit CurrentPageChanged(CurrentPage());
}

QSize PagePreview::PageSize() const {
    // A viewport 912 wide gives 912 - 2 * 12 = 888; paper of 2100 x 2970 then makes the page 1256
    // high and the stride 1268. Empty paper yields a square instead of a division by zero.
    const int width = std::max(kMinPageWidth, viewport()->width() - 2 * kGap);
    if (paper_.width() <= 0 || paper_.height() <= 0) return {width, width};
    const double height = width * paper_.height() / paper_.width();
    return {width, static_cast<int>(std::lround(height))};
}

// Scroll positions are ints: a view of more pages than that reaches scrolls
// as far as an int does (millions of pages at any usual size).
void PagePreview::UpdateScrollRange() {
    // Computed as double because the product can exceed an int: 2,000,000 pages at a stride of
    // 1268 are over 2.5 billion pixels. Each stride includes the gap above its page; the added
    // kGap is the one below the last.
    const double content = static_cast<double>(pageCount_) * Stride() + kGap;
    const double range = std::clamp(content - viewport()->height(), 0.0,
                                    static_cast<double>(std::numeric_limits<int>::max()));
    verticalScrollBar()->setRange(0, static_cast<int>(range));
    verticalScrollBar()->setPageStep(viewport()->height());
}

int PagePreview::CurrentPage() const {
    if (pageCount_ == 0) return 0;
    // With a stride of 1268, scroll value 1267 is still page 1 and 1268 is page 2. An empty
    // document reports page 0.
    const int page = verticalScrollBar()->value() / Stride() + 1;
    return std::clamp(page, 1, pageCount_);
}

void PagePreview::ShowPage(int page) {
    if (pageCount_ == 0) return;
    page = std::clamp(page, 1, pageCount_);
    // The last pages may not reach the top of the view. Three pages of stride 1268 in a view 1500
    // high scroll to 2316 at most, so asking for page 3 (2536) leaves CurrentPage at 2.
    verticalScrollBar()->setValue(static_cast<int>(
        std::min<int64_t>(int64_t{page - 1} * Stride(), verticalScrollBar()->maximum())));
}

bool PagePreview::IsCached(int page) const {
    return std::any_of(cache_.begin(), cache_.end(),
                       [page](const Cached& c) { return c.page == page; });
}

void PagePreview::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    const int page = CurrentPage();
    cache_.clear();  // pictures of the old width
    UpdateScrollRange();
    ShowPage(page);
}

void PagePreview::scrollContentsBy(int, int) {
    // Pages are drawn at positions derived from the scroll value, so the view is repainted rather
    // than shifted.
    viewport()->update();
    const int page = CurrentPage();
    if (page == announcedPage_) return;
    announcedPage_ = page;
    emit CurrentPageChanged(page);
}

void PagePreview::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Dark));
    if (pageCount_ == 0 || !painter_) return;
    const QSize size = PageSize();
    const int stride = Stride();
    const int left = std::max(kGap, (viewport()->width() - size.width()) / 2);
    const int scrolled = verticalScrollBar()->value();
    for (int page = scrolled / stride + 1; page <= pageCount_; ++page) {
        // Negative for a page that begins above the view: scrolled to 3000 with stride 1268, the
        // loop starts at page 3 with top 2536 + 12 - 3000 = -452.
        const int64_t top = int64_t{page - 1} * stride + kGap - scrolled;
        if (top >= viewport()->height()) break;
        painter.drawImage(QPoint(left, static_cast<int>(top)), Picture(page, size));
    }
}

// Returns the page's picture from the cache or paints it first. The reference points into the
// cache, so use it before the next call, which may reorder or drop entries.
const QImage& PagePreview::Picture(int page, const QSize& size) {
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (it->page != page || it->image.deviceIndependentSize().toSize() != size) continue;
        // A hit moves to the front, so the pictures dropped at the back are those unused for
        // longest.
        if (it != cache_.begin()) {
            Cached found = std::move(*it);
            cache_.erase(it);
            cache_.push_front(std::move(found));
        }
        return cache_.front().image;
    }
    const qreal ratio = devicePixelRatioF();
    // Holds screen pixels, not logical ones: a page of 888 x 1256 at ratio 2 takes 1776 x 2512
    // pixels, about 17.8 million bytes. Two of these exceed kCacheBytes, so just one is kept
    // there, while at ratio 1 the limit of four applies.
    QImage image(size * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // From here on the painter's unit is a printer pixel. The scaling has to come before the
        // translation, whose offset is given in printer pixels.
        const double scale = size.width() / paper_.width();
        painter.scale(scale, scale);
        painter.translate(printable_.topLeft() - paper_.topLeft());
        painter_(painter, page);
    }
    ++painted_;
    cache_.push_front({page, std::move(image)});
    qsizetype bytes = 0;
    for (const Cached& cached : cache_) bytes += cached.image.sizeInBytes();
    // Never drops the last entry, which is the picture returned below, even if it alone exceeds
    // the byte limit.
    while (cache_.size() > 1 &&
           (static_cast<int>(cache_.size()) > kCachedPages || bytes > kCacheBytes)) {
        bytes -= cache_.back().image.sizeInBytes();
        cache_.pop_back();
    }
    return cache_.front().image;
}

// --- the dialog ----------------------------------------------------------------------

GridPrintPreview::GridPrintPreview(const GridPrinter& grid, QPrinter& printer,
                                   const Captions& captions, QWidget* parent)
    : QDialog(parent), grid_(grid), printer_(printer) {
    setObjectName(QStringLiteral("gridPrintPreview"));
    auto* print = new QPushButton(captions.print, this);
    print->setObjectName(QStringLiteral("previewPrint"));
    auto* pageSetup = new QPushButton(captions.pageSetup, this);
    pageSetup->setObjectName(QStringLiteral("previewPageSetup"));
    auto* close = new QPushButton(captions.close, this);
    close->setObjectName(QStringLiteral("previewClose"));
    pageNumber_ = new QLabel(this);
    pageNumber_->setObjectName(QStringLiteral("previewPageNumber"));
    pages_ = new PagePreview(this);

    auto* bar = new QHBoxLayout;
    bar->addWidget(print);
    bar->addWidget(pageSetup);
    bar->addStretch(1);
    bar->addWidget(pageNumber_);
    bar->addStretch(1);
    bar->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(pages_, 1);
    resize(kDialogSize);

    connect(print, &QPushButton::clicked, this, &GridPrintPreview::Print);
    connect(pageSetup, &QPushButton::clicked, this, &GridPrintPreview::PageSetup);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Must be connected before Relayout, whose SetDocument emits the first page number; otherwise
    // the label would stay empty until the user scrolls.
    connect(pages_, &PagePreview::CurrentPageChanged, this, &GridPrintPreview::ShowPageNumber);
    Relayout();
}

void GridPrintPreview::Relayout() {
    // Both rectangles use the printer's own resolution, the same unit in which PaintPage draws.
    // The callback uses the grid and the printer each time a page is painted, so both must outlive
    // the dialog.
    const int resolution = printer_.resolution();
    const QPageLayout layout = printer_.pageLayout();
    pages_->SetDocument(grid_.PageCount(printer_), layout.fullRectPixels(resolution),
                        layout.paintRectPixels(resolution), [this](QPainter& painter, int page) {
                            grid_.PaintPage(painter, printer_, page);
                        });
}

void GridPrintPreview::ShowPageNumber(int page) {
    pageNumber_->setText(QStringLiteral("%1 / %2").arg(page).arg(pages_->PageCount()));
}

void GridPrintPreview::Print() {
    QPrintDialog dialog(&printer_, this);
    if (platform::dialogs::AppDialogs().RunModal(dialog) == QDialog::Accepted) PrintDocument();
}

void GridPrintPreview::PageSetup() {
    QPageSetupDialog dialog(&printer_, this);
    // Accepting discards all pictures and returns to page 1; cancelling keeps the pages and the
    // scroll position.
    if (platform::dialogs::AppDialogs().RunModal(dialog) == QDialog::Accepted) Relayout();
}

int GridPrintPreview::PrintDocument() {
    return grid_.Print(printer_);
}

}  // namespace ohmwise::records::ui
