#pragma once
// The virtual LCD panel `pnlLCD` as a GUI-free model: every element by its
// component name with visibility, caption and left edge, and the linear
// gauge `Series1` of the bar-graph chart `cht1`. The decoders write it; a
// widget renders it and never decodes.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "decode/ChangeNotifier.h"

namespace ohmwise::decode {

class LcdModel;
class LcdElement;

enum class LcdElementKind { Label, Image, Chart };

// Where an element sits on the 500 x 211 panel and how it starts; a width or
// height of 0 means the label sizes itself to its text.
struct LcdElementDesign {
    std::string_view name;
    LcdElement LcdModel::*member;
    LcdElementKind kind;
    int left, top, width, height;
    std::string_view caption;
    bool visible;
};

class LcdElement {
public:
    LcdElement() = default;
    LcdElement(const LcdElement&) = delete;
    LcdElement& operator=(const LcdElement&) = delete;

    bool Visible() const { return visible_; }
    const std::string& Caption() const { return caption_; }
    int Left() const { return left_; }
    int Right() const { return left_ + design_->width; }

    const LcdElementDesign& Design() const { return *design_; }
    std::string_view Name() const { return design_->name; }
    bool IsLabel() const { return design_->kind == LcdElementKind::Label; }

    void SetVisible(bool visible);
    void SetCaption(std::string_view caption);
    void SetLeft(int left);

private:
    friend class LcdModel;
    void Init(const LcdElementDesign& design, ChangeNotifier& changes);

    const LcdElementDesign* design_ = nullptr;
    ChangeNotifier* changes_ = nullptr;
    bool visible_ = false;
    std::string caption_;
    int left_ = 0;
};

// The horizontal linear gauge: scale, the green range band, the red reading
// band, the hand and the (hidden) axis title.
class LinearGauge {
public:
    explicit LinearGauge(ChangeNotifier& changes) : changes_(changes) {}
    LinearGauge(const LinearGauge&) = delete;
    LinearGauge& operator=(const LinearGauge&) = delete;

    double Minimum() const { return minimum_; }
    double Maximum() const { return maximum_; }
    double GreenStart() const { return greenStart_; }
    double GreenEnd() const { return greenEnd_; }
    double RedStart() const { return redStart_; }
    double RedEnd() const { return redEnd_; }
    double Hand() const { return hand_; }
    double MajorStep() const { return majorStep_; }
    const std::string& AxisTitle() const { return axisTitle_; }
    bool AxisTitleVisible() const { return axisTitleVisible_; }
    bool MinorTicksVisible() const { return minorTicksVisible_; }
    bool AutomaticScale() const { return automaticScale_; }
    bool MaxIndicatorVisible() const { return maxIndicatorVisible_; }

    void SetScale(double minimum, double maximum);
    void SetGreenBand(double start, double end);
    void SetRedBand(double start, double end);
    void SetHand(double value);
    void SetMajorStep(double step);
    void SetAxisTitle(std::string_view title);
    void SetAxisTitleVisible(bool visible);
    void SetMinorTicksVisible(bool visible);
    void SetAutomaticScale(bool automatic);
    void SetMaxIndicatorVisible(bool visible);

private:
    template <typename T, typename U>
    void Set(T& field, const U& value) {
        if (AssignIfChanged(field, value)) changes_.Touch();
    }

    ChangeNotifier& changes_;
    double minimum_ = 0;
    double maximum_ = 100;
    double greenStart_ = 0;
    double greenEnd_ = 100;
    double redStart_ = 0;
    double redEnd_ = 0.2;
    double hand_ = 0;
    double majorStep_ = 10;
    std::string axisTitle_;
    bool axisTitleVisible_ = false;
    bool minorTicksVisible_ = true;
    bool automaticScale_ = false;
    bool maxIndicatorVisible_ = false;
};

// "H 00:5", "H 01:00", "H 2: 5": the elapsed time of automatic storing.
std::string RelTimeText(uint32_t seconds);

class LcdModel {
    // First, so that the elements can hold on to it while they are built.
    ChangeNotifier changes_;

public:
    static constexpr int kWidth = 500;
    static constexpr int kHeight = 211;

    // Every element as the panel is designed, before any reset.
    LcdModel();
    LcdModel(const LcdModel&) = delete;
    LcdModel& operator=(const LcdModel&) = delete;

    LcdElement lblPower, lblAuto, lblAggregate, lblPeak, lblAuxValue, lblAuxUnit, lblFMQ,
        lblMainUnitB, lblRel, lblMainUnitA, imgFlash, lblMainValue, lblVFC, lblloz, lbltempC,
        lblTempF, lblHold, lblSto, lblRelTime, cht1;
    LinearGauge Series1{changes_};

    ChangeNotifier& Changes() { return changes_; }
    const ChangeNotifier& Changes() const { return changes_; }

    // All elements in design order.
    static std::span<const LcdElementDesign> Elements();
    // The element of a component name; throws std::out_of_range otherwise.
    LcdElement& Find(std::string_view name);
    const LcdElement& Find(std::string_view name) const;

    // Every label of the panel; the image and the chart are no labels.
    void HideAllLabels();
    // The panel after start-up and disconnect: only "-.----" and an empty
    // bar graph scaled 0 to 100.
    void ResetLcd();
    void ShowRelTime(uint32_t seconds);
};

}  // namespace ohmwise::decode
