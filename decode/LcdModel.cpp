/*
 * Holds the design table of the panel and the setters through which its state changes. The
 * constructor walks the table and binds each element to its row and to the model's one notifier,
 * which the gauge shares. From then on a setter compares first and touches the notifier only on a
 * real difference, so writing the same state again costs no repaint. Operations that change
 * several things open an update batch, which folds their touches into one notification.
 */
#include "decode/LcdModel.h"

#include <array>
#include <stdexcept>

namespace ohmwise::decode {

namespace {

using K = LcdElementKind;
using M = LcdModel;

// Name, member, kind, left, top, width, height, design caption, shown.
const std::array<LcdElementDesign, 20> kDesign{{
    {"lblPower", &M::lblPower, K::Label, 41, 12, 36, 35, "\"", true},
    {"lblAuto", &M::lblAuto, K::Label, 83, 19, 0, 0, "Auto", true},
    {"lblAggregate", &M::lblAggregate, K::Label, 150, 24, 0, 0, "Max", true},
    {"lblPeak", &M::lblPeak, K::Label, 128, 4, 0, 0, "Peak", true},
    {"lblAuxValue", &M::lblAuxValue, K::Label, 237, 18, 104, 25, "0.000", true},
    {"lblAuxUnit", &M::lblAuxUnit, K::Label, 347, 24, 0, 0, "kHz", true},
    {"lblFMQ", &M::lblFMQ, K::Label, 50, 53, 32, 23, "(", true},
    {"lblMainUnitB", &M::lblMainUnitB, K::Label, 145, 57, 0, 0, "AC", true},
    {"lblRel", &M::lblRel, K::Label, 193, 60, 0, 0, "△", true},
    {"lblMainUnitA", &M::lblMainUnitA, K::Label, 282, 57, 0, 0, "V", true},
    {"imgFlash", &M::imgFlash, K::Image, 50, 82, 32, 32, "", false},
    {"lblMainValue", &M::lblMainValue, K::Label, 105, 89, 244, 50, "-.----", true},
    {"lblVFC", &M::lblVFC, K::Label, 51, 107, 0, 0, "VFC", true},
    {"lblloz", &M::lblloz, K::Label, 51, 128, 0, 0, "LoZ", true},
    {"lbltempC", &M::lbltempC, K::Label, 358, 79, 0, 0, "°C", true},
    {"lblTempF", &M::lblTempF, K::Label, 358, 118, 0, 0, "°F", true},
    {"lblHold", &M::lblHold, K::Label, 51, 158, 0, 0, " H ", true},
    {"lblSto", &M::lblSto, K::Label, 21, 160, 0, 0, "STO", false},
    {"lblRelTime", &M::lblRelTime, K::Label, 84, 159, 57, 12, "H 00:54", true},
    {"cht1", &M::cht1, K::Chart, 16, 179, 492, 50, "", true},
}};

}  // namespace

// Fills the fields directly instead of through the setters, so building the panel leaves the
// version counter at 0. The design row is kept by pointer, which holds because the table has
// static storage. The setters dereference the notifier pointer unchecked and so rely on this
// having run.
void LcdElement::Init(const LcdElementDesign& design, ChangeNotifier& changes) {
    design_ = &design;
    changes_ = &changes;
    visible_ = design.visible;
    caption_.assign(design.caption);
    left_ = design.left;
}

void LcdElement::SetVisible(bool visible) {
    if (AssignIfChanged(visible_, visible)) changes_->Touch();
}

void LcdElement::SetCaption(std::string_view caption) {
    if (caption_ == caption) return;
    caption_.assign(caption);
    changes_->Touch();
}

void LcdElement::SetLeft(int left) {
    if (AssignIfChanged(left_, left)) changes_->Touch();
}

// Each bound touches the notifier by itself. Outside a batch a listener can therefore run between
// the two and see the new minimum with the old maximum. A NaN never compares equal, so it would
// count as a change on every call.
void LinearGauge::SetScale(double minimum, double maximum) {
    Set(minimum_, minimum);
    Set(maximum_, maximum);
}
void LinearGauge::SetGreenBand(double start, double end) {
    Set(greenStart_, start);
    Set(greenEnd_, end);
}
void LinearGauge::SetRedBand(double start, double end) {
    Set(redStart_, start);
    Set(redEnd_, end);
}
void LinearGauge::SetHand(double value) {
    Set(hand_, value);
}
void LinearGauge::SetMajorStep(double step) {
    Set(majorStep_, step);
}
// A new title counts as a change even while the title is hidden.
void LinearGauge::SetAxisTitle(std::string_view title) {
    if (axisTitle_ == title) return;
    axisTitle_.assign(title);
    changes_.Touch();
}
void LinearGauge::SetAxisTitleVisible(bool visible) {
    Set(axisTitleVisible_, visible);
}
void LinearGauge::SetMinorTicksVisible(bool visible) {
    Set(minorTicksVisible_, visible);
}
void LinearGauge::SetAutomaticScale(bool automatic) {
    Set(automaticScale_, automatic);
}
void LinearGauge::SetMaxIndicatorVisible(bool visible) {
    Set(maxIndicatorVisible_, visible);
}

// Only exactly 60 seconds gets a padded minute; no other number is padded and minutes never roll
// over into hours: 61 gives "H 1: 1" and 3600 gives "H 60: 0".
std::string RelTimeText(uint32_t seconds) {
    if (seconds < 60) return "H 00:" + std::to_string(seconds);
    if (seconds == 60) return "H 01:00";
    return "H " + std::to_string(seconds / 60) + ": " + std::to_string(seconds % 60);
}

LcdModel::LcdModel() {
    for (const LcdElementDesign& design : kDesign) (this->*design.member).Init(design, changes_);
}

std::span<const LcdElementDesign> LcdModel::Elements() {
    return kDesign;
}

const LcdElement& LcdModel::Find(std::string_view name) const {
    for (const LcdElementDesign& design : kDesign) {
        if (design.name == name) return this->*design.member;
    }
    throw std::out_of_range("no LCD element " + std::string(name));
}

LcdElement& LcdModel::Find(std::string_view name) {
    // Casting const away is sound here because this overload only runs on a non-const model.
    return const_cast<LcdElement&>(static_cast<const LcdModel&>(*this).Find(name));
}

// Opens no batch, so a caller outside one causes a notification for each label that was visible.
void LcdModel::HideAllLabels() {
    for (const LcdElementDesign& design : kDesign) {
        if (design.kind == LcdElementKind::Label) (this->*design.member).SetVisible(false);
    }
}

void LcdModel::ResetLcd() {
    UpdateBatch batch(changes_);
    // Must come before the main value is shown, or it would hide that label again. Since the label
    // goes off and on, every reset counts as a change.
    HideAllLabels();
    lblMainValue.SetCaption("-.----");
    lblMainValue.SetVisible(true);
    cht1.SetVisible(true);

    Series1.SetMinorTicksVisible(true);
    Series1.SetAxisTitle("");
    Series1.SetAxisTitleVisible(false);
    Series1.SetAutomaticScale(false);
    Series1.SetMajorStep(10);
    Series1.SetMaxIndicatorVisible(false);
    Series1.SetScale(0, 100);
    Series1.SetGreenBand(0, 100);
    Series1.SetHand(0);
    Series1.SetRedBand(0, 0.2);
}

void LcdModel::ShowRelTime(uint32_t seconds) {
    // Caption and visibility reach listeners together; the same text on a visible label notifies
    // nobody.
    UpdateBatch batch(changes_);
    lblRelTime.SetCaption(RelTimeText(seconds));
    lblRelTime.SetVisible(true);
}

}  // namespace ohmwise::decode
