/*
 * Creates one child widget per design element of the LCD model and keeps those widgets in step
 * with it. The constructor builds the children and a binding for each, renders once and then
 * subscribes to the model's changes; from there each notification runs Refresh. Refresh compares
 * the model's version with the one last rendered, applies caption, position and visibility through
 * the bindings, then shifts overlapping annunciators and hands the gauge its state. Data flows one
 * way here, from model to widgets.
 */
#include "display/LcdPanel.h"

#include <QCoreApplication>
#include <QLabel>
#include <algorithm>
#include <array>

#include "display/LcdFonts.h"
#include "display/LcdSymbols.h"
#include "display/LinearGaugeView.h"
#include "display/SegmentLabel.h"

namespace ohmwise::display {

namespace {

using decode::LcdElementDesign;
using decode::LcdElementKind;
using decode::LcdModel;

// A pale LCD glass with black segments; the hold annunciator is white on
// black.
constexpr QColor kLcdFace{226, 231, 221};
constexpr QColor kInk{0, 0, 0};
constexpr QColor kInverseInk{255, 255, 255};

enum class Face { Segment, Tahoma };
enum class Ink { Normal, Inverse };

// One row per element name. LookOf matches it with the design's name, so an element renamed in the
// model alone falls back to kUnknownLook.
struct ElementLook {
    std::string_view name;
    const char* accessibleName;
    Face face;
    int pixelSize;
    bool bold;
    Ink ink;
    Qt::Alignment alignment;
    // Labels: drawn while the caption is the design caption. Picture: itself.
    LcdSymbol symbol;
};

constexpr Qt::Alignment kLeft = Qt::AlignLeft;
constexpr Qt::Alignment kRight = Qt::AlignRight;
using F = Face;
using I = Ink;
using S = LcdSymbol;

// The look of each element: face, pixel height, weight, colours.
constexpr std::array<ElementLook, 20> kLooks{{
    {"lblPower", QT_TRANSLATE_NOOP("LcdPanel", "Power indicator"), F::Segment, 40, true, I::Normal,
     kLeft, S::Power},
    {"lblAuto", QT_TRANSLATE_NOOP("LcdPanel", "Auto range indicator"), F::Tahoma, 16, true,
     I::Normal, kLeft, S::None},
    {"lblAggregate", QT_TRANSLATE_NOOP("LcdPanel", "Max, average or min indicator"), F::Tahoma, 16,
     true, I::Normal, kLeft, S::None},
    {"lblPeak", QT_TRANSLATE_NOOP("LcdPanel", "Peak indicator"), F::Tahoma, 16, false, I::Normal,
     kLeft, S::None},
    {"lblAuxValue", QT_TRANSLATE_NOOP("LcdPanel", "Auxiliary reading"), F::Segment, 27, false,
     I::Normal, kLeft, S::None},
    {"lblAuxUnit", QT_TRANSLATE_NOOP("LcdPanel", "Auxiliary unit"), F::Tahoma, 16, true, I::Normal,
     kLeft, S::None},
    {"lblFMQ", QT_TRANSLATE_NOOP("LcdPanel", "Continuity buzzer indicator"), F::Segment, 27, true,
     I::Normal, kLeft, S::Buzzer},
    {"lblMainUnitB", QT_TRANSLATE_NOOP("LcdPanel", "Coupling indicator"), F::Tahoma, 16, true,
     I::Normal, kLeft, S::None},
    {"lblRel", QT_TRANSLATE_NOOP("LcdPanel", "Relative mode indicator"), F::Tahoma, 13, true,
     I::Normal, kLeft, S::None},
    {"lblMainUnitA", QT_TRANSLATE_NOOP("LcdPanel", "Main unit"), F::Tahoma, 16, true, I::Normal,
     kLeft, S::None},
    {"imgFlash", QT_TRANSLATE_NOOP("LcdPanel", "Warning indicator"), F::Tahoma, 16, false,
     I::Normal, kLeft, S::Warning},
    {"lblMainValue", QT_TRANSLATE_NOOP("LcdPanel", "Main reading"), F::Segment, 53, false,
     I::Normal, kRight, S::None},
    {"lblVFC", QT_TRANSLATE_NOOP("LcdPanel", "VFC indicator"), F::Tahoma, 16, true, I::Normal,
     kLeft, S::None},
    {"lblloz", QT_TRANSLATE_NOOP("LcdPanel", "LoZ indicator"), F::Tahoma, 16, true, I::Normal,
     kLeft, S::None},
    {"lbltempC", QT_TRANSLATE_NOOP("LcdPanel", "Degrees Celsius indicator"), F::Tahoma, 27, false,
     I::Normal, kLeft, S::None},
    {"lblTempF", QT_TRANSLATE_NOOP("LcdPanel", "Degrees Fahrenheit indicator"), F::Tahoma, 27,
     false, I::Normal, kLeft, S::None},
    {"lblHold", QT_TRANSLATE_NOOP("LcdPanel", "Hold indicator"), F::Tahoma, 16, true, I::Inverse,
     kLeft, S::None},
    {"lblSto", QT_TRANSLATE_NOOP("LcdPanel", "Automatic storing indicator"), F::Tahoma, 13, true,
     I::Normal, kLeft, S::None},
    {"lblRelTime", QT_TRANSLATE_NOOP("LcdPanel", "Relative time"), F::Segment, 13, false, I::Normal,
     kLeft, S::None},
    {"cht1", QT_TRANSLATE_NOOP("LcdPanel", "Bar graph"), F::Tahoma, 16, false, I::Normal, kLeft,
     S::None},
}};

// An element the table does not know yet still shows, as a plain label.
constexpr ElementLook kUnknownLook{"",        QT_TRANSLATE_NOOP("LcdPanel", "Display element"),
                                   F::Tahoma, 16,
                                   false,     I::Normal,
                                   kLeft,     S::None};

// Annunciators that the design places where a long neighbour runs into
// them ("AC+DC" and "DIODE" reach past the relative-mode triangle): while
// both show, the follower moves to just after the anchor.
struct KeepClear {
    // Both names have to be those of model elements, since KeepAnnunciatorsClear looks each up by
    // name.
    std::string_view anchor;
    std::string_view follower;
};
constexpr std::array<KeepClear, 1> kKeepClear{{{"lblMainUnitB", "lblRel"}}};
constexpr int kKeepClearGap = 3;

const ElementLook& LookOf(std::string_view name) {
    const auto found = std::find_if(kLooks.begin(), kLooks.end(),
                                    [&](const ElementLook& look) { return look.name == name; });
    return found != kLooks.end() ? *found : kUnknownLook;
}

QFont FontOf(const ElementLook& look) {
    return look.face == Face::Segment ? SegmentFont(look.pixelSize, look.bold)
                                      : TahomaFont(look.pixelSize, look.bold);
}

QPalette PaletteOf(Ink ink, QPalette palette) {
    const bool inverse = ink == Ink::Inverse;
    palette.setColor(QPalette::Window, inverse ? kInk : kLcdFace);
    palette.setColor(QPalette::WindowText, inverse ? kInverseInk : kInk);
    return palette;
}

// The design's place; an element that would reach past the right edge of
// the panel keeps the same margin there as on its left.
QRect DesignRect(const LcdElementDesign& design) {
    int width = design.width;
    // Example with a panel 500 wide: left 20 and width 490 would end at 510, so the width becomes
    // 460 and the element ends at 480, 20 short of the edge.
    if (design.left + width > LcdModel::kWidth) width = LcdModel::kWidth - 2 * design.left;
    // An element that starts past the middle can make the shortened width negative, which counts
    // as no width.
    return {design.left, design.top, std::max(width, 0), design.height};
}

QLabel* CreateLabel(const LcdElementDesign& design, const ElementLook& look, QWidget* parent) {
    // The constructor's autoSize is the counterpart: a design without a width or height gets a
    // plain QLabel, which ApplyCaption sizes to its text.
    const bool fixedBox = design.width > 0 && design.height > 0;
    QLabel* label = nullptr;
    if (fixedBox) {
        auto* segment = new SegmentLabel(FontOf(look), look.alignment, parent);
        if (look.symbol != LcdSymbol::None) {
            segment->SetSymbol(QString::fromUtf8(design.caption.data(),
                                                 static_cast<qsizetype>(design.caption.size())),
                               look.symbol);
        }
        label = segment;
    } else {
        label = new QLabel(parent);
        label->setFont(FontOf(look));
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(look.alignment | Qt::AlignTop);
    }
    label->setContentsMargins(0, 0, 0, 0);
    return label;
}

}  // namespace

// Takes the lowest bottom edge of the design elements if it lies below kHeight: with a height of
// 200, an element at top 190 and 20 high makes the panel 210 high.
QSize LcdPanel::PanelSize() {
    int bottom = LcdModel::kHeight;
    for (const LcdElementDesign& design : LcdModel::Elements()) {
        bottom = std::max(bottom, design.top + design.height);
    }
    return {LcdModel::kWidth, bottom};
}

LcdPanel::LcdPanel(const decode::LcdModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    // The font families must be known before CreateChild makes the labels that use them.
    EnsureLcdFonts();
    setObjectName(QStringLiteral("pnlLCD"));
    setAccessibleName(QCoreApplication::translate("LcdPanel", "Meter display"));
    setFixedSize(PanelSize());
    setPalette(PaletteOf(Ink::Normal, palette()));
    setAutoFillBackground(true);

    for (const LcdElementDesign& design : LcdModel::Elements()) {
        QWidget* child = CreateChild(design);
        // Label elements come from CreateLabel, so the cast holds; for the image and the chart,
        // label stays null and Apply skips the caption.
        QLabel* label =
            design.kind == LcdElementKind::Label ? static_cast<QLabel*>(child) : nullptr;
        const bool autoSize = design.width == 0 || design.height == 0;
        // The binding points at the model's own element and starts with an empty caption, which
        // matches a new label without text.
        bindings_.push_back({&(model_.*design.member), child, label, autoSize, {}});
    }
    Refresh();
    // The callback uses this, so the subscription must not outlive the panel.
    subscription_ = model_.Changes().Subscribe([this] { Refresh(); });
}

QWidget* LcdPanel::CreateChild(const LcdElementDesign& design) {
    const ElementLook& look = LookOf(design.name);
    QWidget* child = nullptr;
    switch (design.kind) {
        case LcdElementKind::Label:
            child = CreateLabel(design, look, this);
            break;
        case LcdElementKind::Image:
            child = new SymbolView(look.symbol, this);
            break;
        case LcdElementKind::Chart:
            // Kept in gauge_ as well, because Refresh passes the bar graph its state directly; the
            // element list therefore needs a chart.
            child = gauge_ = new LinearGaugeView(this);
            break;
    }
    child->setObjectName(
        QString::fromUtf8(design.name.data(), static_cast<qsizetype>(design.name.size())));
    child->setAccessibleName(QCoreApplication::translate("LcdPanel", look.accessibleName));
    child->setPalette(PaletteOf(look.ink, child->palette()));
    child->setAutoFillBackground(design.kind != LcdElementKind::Image);
    child->setGeometry(DesignRect(design));
    return child;
}

// Returns true only when it has rendered. After the first rendering it does nothing once the
// subscription is inactive, and an unchanged version ends the call before any widget is touched.
bool LcdPanel::Refresh() {
    // Before the subscription exists the constructor renders the model once.
    if (renderedVersion_ && !subscription_.Active()) return false;
    const uint64_t version = model_.Changes().Version();
    if (renderedVersion_ == version) return false;
    renderedVersion_ = version;
    for (Binding& binding : bindings_) Apply(binding);
    // Runs after all bindings: the overlap test needs the new size and visibility of both labels,
    // and Apply has just put the follower back to the model's place.
    KeepAnnunciatorsClear();
    gauge_->SetState(GaugeState::Of(model_.Series1));
    return true;
}

// Touches the widget only where it differs from the element, so an unchanged element causes no
// move, show or hide.
void LcdPanel::Apply(Binding& binding) {
    const decode::LcdElement& element = *binding.element;
    if (binding.label) ApplyCaption(binding);
    if (binding.widget->x() != element.Left()) {
        binding.widget->move(element.Left(), binding.widget->y());
    }
    if (binding.widget->isHidden() == element.Visible()) {
        binding.widget->setVisible(element.Visible());
    }
}

void LcdPanel::ApplyCaption(Binding& binding) {
    const std::string& caption = binding.element->Caption();
    // Compares with the last caption set, so a change elsewhere in the model leaves this label's
    // text and size alone.
    if (binding.caption == caption) return;
    binding.caption = caption;
    const QString text = QString::fromStdString(caption);
    binding.label->setText(text);
    // Screen readers read the name ("Main reading") and this as its value.
    binding.label->setAccessibleDescription(text);
    // Has to follow setText, as the size comes from the new text; KeepAnnunciatorsClear later
    // relies on that size.
    if (binding.autoSize) binding.label->adjustSize();
}

// Works from the model's left edge of the follower rather than its current position, so repeated
// calls do not push it further and it goes back once the anchor shrinks or hides.
void LcdPanel::KeepAnnunciatorsClear() {
    for (const KeepClear& rule : kKeepClear) {
        const QWidget* anchor = Element(rule.anchor);
        QWidget* follower = Element(rule.follower);
        const int designLeft = model_.Find(rule.follower).Left();
        // right() is the last pixel inside the widget, hence the 1. An anchor at 270 and 40 wide
        // has right() 309, so the follower may start at 313: from 300 it moves there, from 320 it
        // stays.
        const int clearLeft = anchor->geometry().right() + 1 + kKeepClearGap;
        const bool collides = !anchor->isHidden() && !follower->isHidden() &&
                              anchor->x() < designLeft && clearLeft > designLeft;
        follower->move(collides ? clearLeft : designLeft, follower->y());
    }
}

// Searches by model name and gives null for a name without a binding.
QWidget* LcdPanel::Element(std::string_view name) const {
    for (const Binding& binding : bindings_) {
        if (binding.element->Name() == name) return binding.widget;
    }
    return nullptr;
}

}  // namespace ohmwise::display
