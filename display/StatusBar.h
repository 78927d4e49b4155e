#pragma once
// The main status bar `StatusBar1`: one sunken text panel per panel of
// decode::StatusPanels (connection state, the meter's answer, read progress).
// It follows the panels by itself while it lives; the panels may outlive it
// or go first.

#include <QFrame>
#include <array>
#include <string>

#include "decode/StatusPanels.h"
#include "link/Notifier.h"

class QLabel;

namespace ohmwise::display {

class StatusBar : public QFrame {
    Q_OBJECT
public:
    static constexpr int kPanelWidth = 150;

    explicit StatusBar(const decode::StatusPanels& panels, QWidget* parent = nullptr);

    QLabel* Panel(int panel) const { return panels_.at(static_cast<size_t>(panel)); }

private:
    void Show(int panel, const std::string& text);

    std::array<QLabel*, decode::StatusPanels::kCount> panels_{};
    link::Subscription subscription_;
};

}  // namespace ohmwise::display
