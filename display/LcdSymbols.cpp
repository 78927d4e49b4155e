/*
 * Draws the panel's pictures as vector shapes. PaintSymbol picks a painter by symbol, and each
 * painter first calls FitGrid so that it can draw in fixed grid units whatever the box's size.
 * SymbolView passes its whole rectangle and its palette's text colour; the warning bolt ignores
 * that colour and keeps its own two.
 */
#include "display/LcdSymbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <array>

namespace ohmwise::display {

namespace {

constexpr QColor kBoltFill{230, 20, 20};
constexpr QColor kBoltEdge{130, 0, 0};

// A lightning bolt on a 32 x 32 grid.
constexpr std::array<QPointF, 7> kBolt{{
    {19, 1},
    {6, 18},
    {14, 18},
    {10, 31},
    {26, 12},
    {17, 12},
    {22, 1},
}};

// Maps a square design grid of `size` units into the middle of `box`.
void FitGrid(QPainter& painter, const QRectF& box, double size) {
    // The shorter side decides, so the picture keeps its proportions: a 64 x 40 box and a 32-unit
    // grid give 1.25, a 40-pixel square in the middle. Pen widths grow by the same factor.
    const double scale = std::min(box.width(), box.height()) / size;
    painter.translate(box.center());
    painter.scale(scale, scale);
    painter.translate(-size / 2, -size / 2);
}

void PaintWarning(QPainter& painter, const QRectF& box) {
    FitGrid(painter, box, 32);
    painter.setPen(QPen(kBoltEdge, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(kBoltFill);
    painter.drawPolygon(kBolt.data(), static_cast<int>(kBolt.size()));
}

// The IEC power symbol: an open ring with a bar through its gap.
void PaintPower(QPainter& painter, const QRectF& box, const QColor& ink) {
    FitGrid(painter, box, 24);
    painter.setPen(QPen(ink, 2.6, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock. Running 300
    // degrees clockwise from 60 ends at 120, which leaves a 60-degree gap at the top for the bar.
    painter.drawArc(QRectF(4, 5, 16, 16), 60 * 16, -300 * 16);
    painter.drawLine(QPointF(12, 2), QPointF(12, 12));
}

// The continuity buzzer as meters print it: a dot and three sound waves.
void PaintBuzzer(QPainter& painter, const QRectF& box, const QColor& ink) {
    FitGrid(painter, box, 24);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawEllipse(QPointF(5, 12), 2.5, 2.5);
    painter.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    for (int wave = 0; wave < 3; ++wave) {
        const double radius = 5 + wave * 4.5;
        // Radii 5, 9.5 and 14 around the dot's centre, each arc a quarter circle opening to the
        // right.
        painter.drawArc(QRectF(5 - radius, 12 - radius, 2 * radius, 2 * radius), -45 * 16, 90 * 16);
    }
}

}  // namespace

void PaintSymbol(QPainter& painter, LcdSymbol symbol, const QRectF& box, const QColor& ink) {
    // FitGrid changes the painter's transform, so the caller's state is put back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    switch (symbol) {
        case LcdSymbol::Warning:
            PaintWarning(painter, box);
            break;
        case LcdSymbol::Power:
            PaintPower(painter, box, ink);
            break;
        case LcdSymbol::Buzzer:
            PaintBuzzer(painter, box, ink);
            break;
        case LcdSymbol::None:
            break;
    }
    painter.restore();
}

SymbolView::SymbolView(LcdSymbol symbol, QWidget* parent) : QWidget(parent), symbol_(symbol) {}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintSymbol(painter, symbol_, rect(), palette().color(QPalette::WindowText));
}

}  // namespace ohmwise::display
