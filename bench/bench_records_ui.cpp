// The record grids and the trend chart under a long recording session: one
// more reading (a row and a point) with a million already recorded, repainted
// offscreen, against the same with ten. The widgets must not do work that
// grows with the table or the series.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWidget>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>

#include "bench/BenchSupport.h"
#include "bench/ProcessStatus.h"
#include "chart/ChartCursorTool.h"
#include "chart/TrendChartView.h"
#include "chart/TrendLine.h"
#include "records/RecordTable.h"
#include "records/TrendSeries.h"
#include "records/ui/GridPrintPreview.h"
#include "records/ui/GridPrinter.h"
#include "records/ui/RecordGrid.h"
#include "records/ui/RecordGridArea.h"
#include "records/ui/TrendChartArea.h"

namespace {

// The reading every row of these benchmarks holds: a main value, its unit
// and an auxiliary value, as a live kΩ reading brings them.
ohmwise::decode::Reading BenchReading(ohmwise::decode::WallClock::time_point stamp) {
    return {.stamp = stamp,
            .rangeMin = -10,
            .rangeMax = 10,
            .mainText = "1.2345",
            .mainUnit = "kΩ",
            .auxPresent = true,
            .auxText = "50.00",
            .auxUnit = "Hz"};
}

using ohmwise::bench::StatusKib;
using ohmwise::records::RecordTable;
using ohmwise::records::TrendSeries;
using ohmwise::records::ui::GridPrinter;
using ohmwise::records::ui::GridPrintPreview;
using ohmwise::records::ui::RecordGridArea;
using ohmwise::records::ui::TrendChartArea;
using WallClock = ohmwise::decode::WallClock;

constexpr const char* kLabel = "12:34:56\r\n23/01/05";

void EnsureApplication() {
    ohmwise::bench::App();
}

// A session of `readings` recorded readings shown in both areas, with the
// grid at its newest row and the chart on its last page.
class Session {
public:
    explicit Session(int64_t readings) {
        const auto start = WallClock::now();
        // Recorded before the widgets exist: only the cost of one more
        // reading with the widgets showing is measured here.
        for (int64_t i = 0; i < readings; ++i) Record(start);
        grids_ = new RecordGridArea(table_, series_);
        chart_ = new TrendChartArea(series_);
        window_.resize(1280, 640);
        auto* layout = new QHBoxLayout(&window_);
        layout->addWidget(grids_, 1);
        layout->addWidget(chart_, 2);
        window_.show();
        QApplication::processEvents();
        grids_->DBGridEh1->ScrollToRow(static_cast<int>(table_.RowCount() - 1));
        QApplication::processEvents();
    }

    void Record(WallClock::time_point stamp) {
        const double value = static_cast<double>(next_ % 2000) / 100.0 - 10.0;
        const int32_t no = table_.AppendRecord(BenchReading(stamp));
        series_.AddTrendPoint(no, value, kLabel, true);
        ++next_;
    }

    void Repaint() {
        grids_->DBGridEh1->View()->viewport()->update();
        chart_->cht2->update();
        QApplication::processEvents();
    }

    // Painted now, not when the event loop gets to it.
    void RepaintChart() { chart_->cht2->repaint(); }
    void RepaintGrid() { grids_->DBGridEh1->View()->viewport()->repaint(); }

    TrendSeries& Series() { return series_; }
    TrendChartArea& Chart() { return *chart_; }
    RecordGridArea& Grids() { return *grids_; }
    qsizetype Rows() const { return table_.RowCount(); }

private:
    const QLocale locale_{QLocale::English, QLocale::UnitedStates};
    RecordTable table_{locale_};
    TrendSeries series_{locale_};
    QWidget window_;
    RecordGridArea* grids_ = nullptr;
    TrendChartArea* chart_ = nullptr;
    int64_t next_ = 0;
};

void BM_RecordsUiAppendAndRepaint(benchmark::State& state) {
    EnsureApplication();
    Session session(state.range(0));
    for (auto _ : state) {
        session.Record(WallClock::now());
        session.Repaint();
    }
    state.counters["points_shown"] = static_cast<double>(session.Chart().cht2->Series2->Count());
}
BENCHMARK(BM_RecordsUiAppendAndRepaint)
    ->Arg(10)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(500);

// Paging through a million points: each step hands one page to the trace.
void BM_RecordsUiPageFlip(benchmark::State& state) {
    EnsureApplication();
    Session session(1'000'000);
    TrendSeries& series = session.Series();
    for (auto _ : state) {
        series.ShowPage(series.Page() == 1 ? series.PageCount() : series.Page() - 1);
        session.Repaint();
    }
}
BENCHMARK(BM_RecordsUiPageFlip)->Unit(benchmark::kMillisecond)->Iterations(200);

// A table of `rows` readings and the grids that show it, for printing.
struct PrintSession {
    explicit PrintSession(int64_t rows) {
        EnsureApplication();
        const auto start = WallClock::now();
        for (int64_t i = 0; i < rows; ++i) {
            table.AppendRecord(BenchReading(start + std::chrono::milliseconds(100 * i)));
        }
        grids = std::make_unique<RecordGridArea>(table, series);
        grids->resize(800, 600);
    }
    GridPrinter Printer() const {
        return GridPrinter(table, GridPrinter::ColumnsOf(*grids->ShownGrid()),
                           table.DateTimeText(WallClock::now()));
    }

    const QLocale locale{QLocale::English, QLocale::UnitedStates};
    RecordTable table{locale};
    TrendSeries series{locale};
    std::unique_ptr<RecordGridArea> grids;
};

// "Print View" of a million rows: from the click to the first pages painted,
// and the memory the open preview holds beyond what the table already does.
void BM_GridPrintPreviewOpen(benchmark::State& state) {
    const PrintSession session(state.range(0));
    QPrinter printer(QPrinter::HighResolution);
    GridPrinter::SetUpPrinter(printer);
    double extraMb = 0;
    int pages = 0;
    double pagedMb = 0;
    int painted = 0;
    int viewWidth = 0;
    for (auto _ : state) {
        const long before = StatusKib("VmRSS:");
        {
            const GridPrinter grid = session.Printer();
            GridPrintPreview preview(grid, printer, {"Print...", "Page Setup...", "Close"});
            preview.show();
            QApplication::processEvents();
            pages = preview.PageCount();
            painted = preview.Pages().PaintedPages();
            viewWidth = preview.Pages().viewport()->width();
            if (painted == 0) state.SkipWithError("nothing painted");
            extraMb = std::max(extraMb, static_cast<double>(StatusKib("VmRSS:") - before) / 1024.0);
            state.PauseTiming();
            // Paging through the whole table keeps it bounded.
            for (int page = 1; page <= pages; page += pages / 50) {
                preview.Pages().ShowPage(page);
                QApplication::processEvents();
            }
            pagedMb = std::max(pagedMb, static_cast<double>(StatusKib("VmRSS:") - before) / 1024.0);
        }
        state.ResumeTiming();
    }
    state.counters["pages"] = pages;
    state.counters["painted"] = painted;
    state.counters["view_px"] = viewWidth;
    state.counters["extra_RSS_MB"] = extraMb;
    state.counters["paged_extra_RSS_MB"] = pagedMb;
}
BENCHMARK(BM_GridPrintPreviewOpen)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

// Printing a long table to a PDF file: the pages go to the file one by one,
// so the memory it takes does not grow with the pages.
void BM_GridPrintToPdf(benchmark::State& state) {
    const PrintSession session(state.range(0));
    QTemporaryDir dir;
    double extraMb = 0;
    int pages = 0;
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        GridPrinter::SetUpPrinter(printer);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("records.pdf")));
        const long before = StatusKib("VmRSS:");
        pages = session.Printer().Print(printer);
        extraMb = std::max(extraMb, static_cast<double>(StatusKib("VmRSS:") - before) / 1024.0);
    }
    state.counters["pages"] = pages;
    state.counters["extra_RSS_MB"] = extraMb;
    state.counters["file_MB"] =
        static_cast<double>(QFileInfo(dir.filePath(QStringLiteral("records.pdf"))).size()) / 1e6;
}
BENCHMARK(BM_GridPrintToPdf)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);

// A repaint of the chart at a million points, zoomed out to all of them
// (their envelope per pixel column) and on a page of them, and the vertices
// the trace drew.
void BM_RecordsUiChartRepaint(benchmark::State& state) {
    EnsureApplication();
    Session session(1'000'000);
    auto& view = *session.Chart().cht2;
    if (state.range(0) != 0) view.ShowAllPoints();
    QApplication::processEvents();
    for (auto _ : state) session.RepaintChart();
    state.counters["points_in_span"] = static_cast<double>(view.Line()->SpanPoints().size());
    state.counters["vertices_drawn"] = static_cast<double>(view.Line()->LastVertexCount());
    state.SetLabel(state.range(0) != 0 ? "all points" : "a page");
}
BENCHMARK(BM_RecordsUiChartRepaint)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(100);

// What drawing every point of a million costs on the same plot, for the
// figure the envelope avoids.
void BM_RecordsUiEveryPointPolyline(benchmark::State& state) {
    EnsureApplication();
    QImage image(840, 480, QImage::Format_RGB32);
    QPolygonF line(1'000'000);
    for (int i = 0; i < line.size(); ++i) {
        line[i] = QPointF(i * 840.0 / line.size(), 240 + 200 * std::sin(i * 0.01));
    }
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setPen(QPen(QColor(0, 128, 255), 0));
        painter.drawPolyline(line);
    }
}
BENCHMARK(BM_RecordsUiEveryPointPolyline)->Unit(benchmark::kMillisecond)->Iterations(5);

// Zoom and cursor with all million points shown: a rectangle zoom and back,
// and the cursor following the mouse across the plot with its readout.
struct AllPointsChart {
    AllPointsChart() : session((EnsureApplication(), 1'000'000)), view(*session.Chart().cht2) {
        view.ShowAllPoints();
        QApplication::processEvents();
        plot = view.PlotArea();
    }
    Session session;
    ohmwise::chart::TrendChartView& view;
    QRectF plot;
};

void BM_RecordsUiAllPointsZoom(benchmark::State& state) {
    AllPointsChart all;
    auto& [session, view, plot] = all;
    bool in = false;
    for (auto _ : state) {
        in = !in;
        if (in) {
            view.ZoomTo(QRectF(plot.left() + plot.width() * 0.4, plot.top(), plot.width() * 0.01,
                               plot.height()));
        } else {
            view.ResetZoom();
        }
        session.RepaintChart();
    }
}
BENCHMARK(BM_RecordsUiAllPointsZoom)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_RecordsUiAllPointsCursor(benchmark::State& state) {
    AllPointsChart all;
    auto& [session, view, plot] = all;
    int step = 0;
    for (auto _ : state) {
        const double x = plot.left() + std::fmod(step++ * 7.3, plot.width());
        view.ChartTool1->FollowMouse(QPointF(x, plot.center().y()));
        session.RepaintChart();
    }
    state.counters["readout_chars"] = static_cast<double>(session.Series().Readout().size());
}
BENCHMARK(BM_RecordsUiAllPointsCursor)->Unit(benchmark::kMillisecond)->Iterations(200);

// The grid of a million rows: jumping to rows all over the table (as the
// scroll bar's thumb dragged far, or a chosen row) and scrolling one step
// of the scroll bar, each painted at once.
void BM_RecordsUiGridJump(benchmark::State& state) {
    EnsureApplication();
    Session session(1'000'000);
    auto& grid = *session.Grids().DBGridEh1;
    auto* bar = grid.findChild<QScrollBar*>(QStringLiteral("RowScrollBar"));
    uint32_t random = 7;
    for (auto _ : state) {
        random = random * 1103515245u + 12345u;
        const int row = static_cast<int>((random >> 8) % static_cast<uint32_t>(session.Rows()));
        bar->setValue(row);
        session.RepaintGrid();
    }
    state.counters["first_shown_row"] = grid.FirstShownRow();
}
BENCHMARK(BM_RecordsUiGridJump)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_RecordsUiGridScroll(benchmark::State& state) {
    EnsureApplication();
    Session session(1'000'000);
    auto& grid = *session.Grids().DBGridEh1;
    grid.ScrollToRow(500'000);
    QApplication::processEvents();
    auto* bar = grid.findChild<QScrollBar*>(QStringLiteral("RowScrollBar"));
    int direction = 1;
    for (auto _ : state) {
        if (bar->value() >= bar->maximum() - 1 || bar->value() <= bar->minimum() + 1)
            direction = -direction;
        bar->triggerAction(direction > 0 ? QAbstractSlider::SliderSingleStepAdd
                                         : QAbstractSlider::SliderSingleStepSub);
        session.RepaintGrid();
    }
    state.counters["first_shown_row"] = grid.FirstShownRow();
}
BENCHMARK(BM_RecordsUiGridScroll)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
