#pragma once
// The record grid's row scroll bar. A new reading changes the range of the
// bar, while over a long table its handle stays on the same pixels: it
// repaints only when what it draws moved (the handle, or the ends that grey
// out its arrows). The grid sets the range and then the value, and between
// the two the handle sits elsewhere, so the look is compared once both have
// landed: at once when the grid hands all three over together (a reading
// posts no event of its own for the bar), in a posted check otherwise.
//
// The style paints every pixel of the bar, so the widgets behind it need not
// be painted first: eight of them, each a fill as tall as the grid. Polishing
// clears that mark, so it is set again afterwards.

#include <QImage>
#include <QRect>
#include <QScrollBar>

namespace ohmwise::records::ui {

class RowsScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

    // The page, the range from 0 and the value, then one look at what moved.
    void SetSpan(int pageStep, int maximum, int value);

protected:
    bool event(QEvent* event) override;
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Drawn {
        QRect handle;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Drawn&) const = default;
    };

    Drawn Look() const;
    void UpdateWhatMoved();

    Drawn drawn_;
    bool checkPending_ = false;
    // Under the row count at which Qt starts sharing a fill among threads.
    static constexpr int kBandRows = 64;
    // How far the style's drawing of the handle may reach past its rectangle.
    static constexpr int kHandleReach = 2;
    QImage band_;
};

}  // namespace ohmwise::records::ui
