#pragma once
// The virtual LCD `pnlLCD`: one child widget per element of the LCD model,
// named after its component, at its design place, in its design face. The
// panel renders the model and nothing else; the decoders write the model.
//
// The panel subscribes to the model's changes itself and refreshes after
// each update batch while it lives; the model may outlive it or go first
// (after that the panel keeps what it last showed and must not be refreshed).
// Refresh does nothing while the model's version stands.

#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decode/LcdModel.h"
#include "link/Notifier.h"

class QLabel;

namespace ohmwise::display {

class LinearGaugeView;

class LcdPanel : public QWidget {
    Q_OBJECT
public:
    // The panel is LcdModel::kWidth wide and tall enough for the bar graph,
    // which the design lets hang 18 pixels below a 211-pixel panel.
    static QSize PanelSize();

    explicit LcdPanel(const decode::LcdModel& model, QWidget* parent = nullptr);

    // Copies visibility, caption and left edge of every element and the
    // gauge into the children; true when it did, false (touching nothing)
    // when the model has not changed since the last refresh.
    bool Refresh();

    // The child of a component name, nullptr for other names.
    QWidget* Element(std::string_view name) const;
    LinearGaugeView* Gauge() const { return gauge_; }

private:
    struct Binding {
        const decode::LcdElement* element;
        QWidget* widget;
        QLabel* label;  // nullptr for the picture and the chart
        bool autoSize;  // the design gives no size: fits its caption
        std::string caption;
    };

    QWidget* CreateChild(const decode::LcdElementDesign& design);
    void Apply(Binding& binding);
    void ApplyCaption(Binding& binding);
    void KeepAnnunciatorsClear();

    const decode::LcdModel& model_;
    std::vector<Binding> bindings_;
    LinearGaugeView* gauge_ = nullptr;
    std::optional<uint64_t> renderedVersion_;
    link::Subscription subscription_;
};

}  // namespace ohmwise::display
