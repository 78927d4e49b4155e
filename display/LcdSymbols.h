#pragma once
// The pictures of the panel, drawn as vectors so that they stay crisp at any
// scale: the warning bolt of `imgFlash`, and the power and buzzer symbols
// that the panel's captions name by the code points '"' and '(' (the
// seven-segment face we use has only segment shapes there).

#include <QColor>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace ohmwise::display {

enum class LcdSymbol { None, Power, Buzzer, Warning };

// Draws the symbol centred in `box`, scaled to fit it.
void PaintSymbol(QPainter& painter, LcdSymbol symbol, const QRectF& box, const QColor& ink);

// A widget that shows one symbol: `imgFlash`.
class SymbolView : public QWidget {
public:
    SymbolView(LcdSymbol symbol, QWidget* parent);
    LcdSymbol Symbol() const { return symbol_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LcdSymbol symbol_;
};

}  // namespace ohmwise::display
