#pragma once
// The print preview of the record grid. A day's log prints to tens of
// thousands of pages, so the preview paints only the pages in view, each
// once into a picture of the size shown, and keeps the last few of those
// (kCachedPages, kCacheBytes); nothing of it grows with the table. Printing paints the
// pages straight onto the printer, one after the other.
//
// The printer is the caller's: what the user chooses in the print and page
// dialogs (printer, paper, orientation) stays on it for the next preview.

#include <QAbstractScrollArea>
#include <QDialog>
#include <QImage>
#include <QString>
#include <deque>
#include <functional>

class QLabel;
class QPrinter;

namespace ohmwise::records::ui {

class GridPrinter;

// Pages of one size one below the other, each as wide as the view.
class PagePreview : public QAbstractScrollArea {
    Q_OBJECT

public:
    // Pictures kept: at most this many, and beyond the newest one no more
    // than kCacheBytes (a high-density screen's pictures are larger).
    static constexpr int kCachedPages = 4;
    static constexpr qsizetype kCacheBytes = 32 * 1024 * 1024;
    static constexpr int kGap = 12;  // around pages, in screen pixels

    // Paints `page` (from 1) onto a painter set up for the printer's device
    // pixels at the printable area's top left.
    using PagePainter = std::function<void(QPainter& painter, int page)>;

    explicit PagePreview(QWidget* parent = nullptr);

    // `paper`: the whole sheet, `printable`: the printed part of it, both in
    // the printer's device pixels.
    void SetDocument(int pageCount, const QRectF& paper, const QRectF& printable,
                     PagePainter painter);
    int PageCount() const { return pageCount_; }
    // The page at the top of the view.
    int CurrentPage() const;
    void ShowPage(int page);

    // For tests and measurements: pages painted so far, and pictures kept.
    int PaintedPages() const { return painted_; }
    int CachedPages() const { return static_cast<int>(cache_.size()); }
    bool IsCached(int page) const;

signals:
    void CurrentPageChanged(int page);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Cached {
        int page;
        QImage image;
    };
    QSize PageSize() const;
    int Stride() const { return PageSize().height() + kGap; }
    void UpdateScrollRange();
    const QImage& Picture(int page, const QSize& size);

    int pageCount_ = 0;
    QRectF paper_;
    QRectF printable_;
    PagePainter painter_;
    std::deque<Cached> cache_;  // newest first
    int painted_ = 0;
    int announcedPage_ = 0;
};

class GridPrintPreview : public QDialog {
    Q_OBJECT

public:
    struct Captions {
        QString print;      // opens the print dialog
        QString pageSetup;  // opens the page dialog
        QString close;
    };

    GridPrintPreview(const GridPrinter& grid, QPrinter& printer, const Captions& captions,
                     QWidget* parent = nullptr);

    QPrinter& Printer() { return printer_; }
    PagePreview& Pages() { return *pages_; }
    int PageCount() const { return pages_->PageCount(); }

    // "Print": the print dialog on the printer, then PrintDocument.
    void Print();
    // "Page Setup": the page dialog on the printer, then the pages again.
    void PageSetup();
    // Every page onto the printer as it is set now; returns the pages.
    int PrintDocument();
    // The pages again, after the printer's paper or orientation changed.
    void Relayout();

private:
    void ShowPageNumber(int page);

    const GridPrinter& grid_;
    QPrinter& printer_;
    PagePreview* pages_;
    QLabel* pageNumber_;
};

}  // namespace ohmwise::records::ui
