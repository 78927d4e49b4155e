/*
 * Lays out the progress strip and runs the read-all loop from a timer. Each tick looks at the
 * ReadAllLoop it was given and, when the last reply is in, advances the bar by one and requests
 * the record of that number, so the bar's value is also the loop's counter. The loop object is
 * held by reference and must outlive the dialog.
 */
#include "control/ui/SetProgressFrm.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>

namespace ohmwise::control::ui {
namespace {

constexpr int kClientWidth = 514;
constexpr int kClientHeight = 43;
constexpr int kCancelWidth = 85;
constexpr int kOkWidth = 74;

QPushButton* StripButton(const QString& name, const QString& text, QStyle::StandardPixmap icon,
                         int width, QWidget* parent) {
    auto* button = new QPushButton(parent->style()->standardIcon(icon), text, parent);
    button->setObjectName(name);
    button->setFixedWidth(width);
    // Expanding vertically lets the button fill the strip's height, while the width stays fixed.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    return button;
}

}  // namespace

TSetProgressFrm::TSetProgressFrm(ReadAllLoop& loop, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), loop_(loop) {
    setObjectName("SetProgressFrm");
    setFixedSize(kClientWidth, kClientHeight);

    // No caption bar: a thin sunken edge stands for the window's frame.
    auto* edge = new QFrame(this);
    edge->setFrameShape(QFrame::Panel);
    edge->setFrameShadow(QFrame::Sunken);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(edge);

    cxProgressBar1 = new QProgressBar(edge);
    cxProgressBar1->setObjectName("cxProgressBar1");
    cxProgressBar1->setAccessibleName("Read progress");
    cxProgressBar1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    btn1 = StripButton("btn1", "Cancel", QStyle::SP_DialogCancelButton, kCancelWidth, edge);
    btn2 = StripButton("btn2", "OK", QStyle::SP_DialogOkButton, kOkWidth, edge);

    auto* row = new QHBoxLayout(edge);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    row->addWidget(cxProgressBar1, 1);
    row->addWidget(btn1);
    row->addWidget(btn2);

    connect(btn1, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn2, &QPushButton::clicked, this, &QDialog::accept);

    // The timer runs from construction on, but the first request waits until ReadAllState is true.
    // The range and start value of the bar are not set here, so whoever opens the dialog decides
    // which records are read.
    tmr1.setInterval(kTimerMs);
    connect(&tmr1, &QTimer::timeout, this, &TSetProgressFrm::tmr1Timer);
    tmr1.start();
}

void TSetProgressFrm::tmr1Timer() {
    if (!loop_.LinkOpen()) {
        // The cable went: no reply can come, and a cable plugged in later is
        // another session. The bar stays where it stood.
        tmr1.stop();
        return;
    }
    if (!loop_.ReadAllState()) return;
    // Cleared before the request goes out, so a reply that sets it again during DoReadIndex is not
    // lost.
    loop_.SetReadAllState(false);
    const int next = cxProgressBar1->value() + 1;
    // The maximum is the last record asked for. With maximum 5 and value 4, this tick requests
    // record 5; after its reply next is 6 and the timer stops. The dialog stays open until a
    // button closes it.
    if (next > cxProgressBar1->maximum()) {
        tmr1.stop();
        return;
    }
    cxProgressBar1->setValue(next);
    loop_.DoReadIndex(next);
    loop_.ShowReadIndex(next);
}

}  // namespace ohmwise::control::ui
