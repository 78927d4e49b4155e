#pragma once
// A label with a fixed box, as the panel's readings have: the caption is
// drawn in the design font, made just small enough to fit the box when a
// caption ("NAN", fifteen digits, a decimal comma that hangs below the
// baseline) would otherwise be cut off. One caption may stand for a symbol
// that the seven-segment face lacks.

#include <QFont>
#include <QHash>
#include <QLabel>

#include "display/LcdSymbols.h"

namespace ohmwise::display {

class SegmentLabel : public QLabel {
public:
    // Text is right-aligned with Qt::AlignRight, otherwise left-aligned;
    // always centred vertically.
    SegmentLabel(const QFont& designFont, Qt::Alignment alignment, QWidget* parent);

    // While the caption equals `caption`, `symbol` is drawn instead.
    void SetSymbol(const QString& caption, LcdSymbol symbol);

    // The font the current caption is drawn in.
    QFont FittedFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The design font, or smaller until the caption fits the box.
    QFont FitCaption() const;
    bool ShowsSymbol() const;
    // The caption as it is drawn: its font, width and baseline.
    struct Fitted {
        QFont font;
        int width = 0;
        int baseline = 0;
    };
    const Fitted& FittedCaption() const;

    QFont designFont_;
    QString symbolCaption_;
    LcdSymbol symbol_ = LcdSymbol::None;
    // Worked out once per caption and box: readings come back to the same
    // captions, and measuring them again for every frame showed.
    static constexpr qsizetype kMaxFitted = 256;
    mutable QHash<QString, Fitted> fitted_;
    mutable QSize fittedSize_;
};

}  // namespace ohmwise::display
