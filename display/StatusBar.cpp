/*
 * Builds a row of fixed-width labels, fills them with the panels' current texts, then subscribes
 * so that later changes reach the same Show, which sets both the visible text and the accessible
 * description.
 */
#include "display/StatusBar.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>

namespace ohmwise::display {

namespace {

// Screen readers announce a panel by this name and its text as the value.
constexpr const char* kPanelNames[decode::StatusPanels::kCount] = {
    QT_TRANSLATE_NOOP("StatusBar", "Connection state"),
    QT_TRANSLATE_NOOP("StatusBar", "Meter answer"),
    QT_TRANSLATE_NOOP("StatusBar", "Read progress"),
};
// The connection state and the meter's answer are bold.
constexpr int kBoldPanels = 2;

}  // namespace

StatusBar::StatusBar(const decode::StatusPanels& panels, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("StatusBar1"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 1, 2, 1);
    for (int i = 0; i < decode::StatusPanels::kCount; ++i) {
        auto* panel = new QLabel(this);
        panel->setFixedWidth(kPanelWidth);
        panel->setAlignment(Qt::AlignCenter);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        QFont font = panel->font();
        font.setBold(i < kBoldPanels);
        panel->setFont(font);
        panel->setAccessibleName(QCoreApplication::translate("StatusBar", kPanelNames[i]));
        panels_[static_cast<size_t>(i)] = panel;
        row->addWidget(panel);
        // Show finds the label through panels_, so the pointer has to be stored first; an index
        // outside the array makes at() throw.
        Show(i, panels.Text(i));
    }
    row->addStretch();
    // Subscribing comes last, when the callback can find a label for each panel. The callback
    // captures this; as a member, subscription_ is destroyed before the base class deletes the
    // child labels.
    subscription_ =
        panels.Subscribe([this](int panel, const std::string& text) { Show(panel, text); });
}

void StatusBar::Show(int panel, const std::string& text) {
    QLabel* label = Panel(panel);
    label->setText(QString::fromStdString(text));
    label->setAccessibleDescription(label->text());
}

}  // namespace ohmwise::display
