// The unit display of the LCD panel: which unit labels a main unit code
// shows, with what captions, and where the main unit label sits.
#include <array>

#include "decode/Decoders.h"
#include "decode/ReadingTables.h"

namespace ohmwise::decode {

namespace {

// Hidden hides `lblMainUnitB`, Shown gives it the entry's text, and KeepCaption shows it with
// whatever caption it already has, as for code 21 ("%").
enum class Coupling { Hidden, Shown, KeepCaption };
// Fixed puts `lblMainUnitA` at 280, Half at half the panel width, and AfterValue at the right edge
// of the main value.
enum class UnitLeft { Fixed, Half, AfterValue };
// An entry holds one extra, so Celsius and Fahrenheit can't both show. NoAnnunciators forces
// `lblloz` and `lblVFC` off.
enum class Extra { None, Celsius, Fahrenheit, Buzzer, NoAnnunciators };

struct UnitDisplay {
    std::string_view unit;  // lblMainUnitA; empty: hidden
    Coupling coupling;
    std::string_view couplingText;  // lblMainUnitB when shown with a new caption
    UnitLeft left;
    Extra extra;
};

constexpr int kFixedUnitLeft = 280;
// This and the next constant are compared with `FMeasure_Code`, not with the unit code that
// indexes the table.
constexpr int32_t kMeasureLoZ = 1;
constexpr int32_t kMeasureVfc = 30;

using C = Coupling;
using U = UnitLeft;
using E = Extra;

// Index: main unit code. Codes past the table leave the unit labels alone.
constexpr std::array<UnitDisplay, 30> kUnitDisplays{{
    {"V", C::Shown, "DC", U::Fixed, E::None},                 // 0
    {"V", C::Shown, "AC", U::Fixed, E::None},                 // 1
    {"V", C::Shown, "AC+DC", U::Fixed, E::None},              // 2
    {"mV", C::Shown, "DC", U::Fixed, E::None},                // 3
    {"mV", C::Shown, "AC", U::Fixed, E::None},                // 4
    {"mV", C::Shown, "AC+DC", U::Fixed, E::None},             // 5
    {"uA", C::Shown, "DC", U::Fixed, E::None},                // 6
    {"uA", C::Shown, "AC", U::Fixed, E::None},                // 7
    {"uA", C::Shown, "AC+DC", U::Fixed, E::None},             // 8
    {"mA", C::Shown, "DC", U::Fixed, E::None},                // 9
    {"mA", C::Shown, "AC", U::Fixed, E::None},                // 10
    {"mA", C::Shown, "AC+DC", U::Fixed, E::None},             // 11
    {"A", C::Shown, "DC", U::Fixed, E::None},                 // 12
    {"A", C::Shown, "AC", U::Fixed, E::None},                 // 13
    {"A", C::Shown, "AC+DC", U::Fixed, E::None},              // 14
    {"Ω", C::Hidden, "", U::Half, E::None},                   // 15
    {"KΩ", C::Hidden, "", U::Half, E::None},                  // 16
    {"MΩ", C::Hidden, "", U::Half, E::None},                  // 17
    {"Hz", C::Hidden, "", U::Half, E::None},                  // 18
    {"kHz", C::Hidden, "", U::Half, E::None},                 // 19
    {"MHz", C::Hidden, "", U::Half, E::None},                 // 20
    {"%", C::KeepCaption, "", U::Half, E::None},              // 21
    {"nF", C::Hidden, "", U::AfterValue, E::None},            // 22
    {"uF", C::Hidden, "", U::AfterValue, E::None},            // 23
    {"mF", C::Hidden, "", U::AfterValue, E::None},            // 24
    {"", C::Hidden, "", U::Fixed, E::Celsius},                // 25
    {"", C::Hidden, "", U::Fixed, E::Fahrenheit},             // 26
    {"V", C::Shown, "DIODE", U::Fixed, E::None},              // 27
    {"Ω", C::Hidden, "", U::Half, E::Buzzer},                 // 28
    {"nS", C::Hidden, "", U::AfterValue, E::NoAnnunciators},  // 29
}};

// AfterValue reads `lblMainValue` as it stands at the call, so the value label must be updated
// first, as UpdateUnitLabels does.
int UnitLeftEdge(UnitLeft left, const LcdModel& lcd) {
    switch (left) {
        case UnitLeft::Half:
            return LcdModel::kWidth / 2;
        case UnitLeft::AfterValue:
            return lcd.lblMainValue.Right();
        case UnitLeft::Fixed:
            break;
    }
    return kFixedUnitLeft;
}

// An empty unit only hides `lblMainUnitA`; its old caption stays until an entry with a unit
// replaces it.
void ShowUnitLabels(const UnitDisplay& display, LcdModel& lcd) {
    lcd.lblMainUnitA.SetVisible(!display.unit.empty());
    if (!display.unit.empty()) lcd.lblMainUnitA.SetCaption(display.unit);
    lcd.lblMainUnitB.SetVisible(display.coupling != Coupling::Hidden);
    if (display.coupling == Coupling::Shown) lcd.lblMainUnitB.SetCaption(display.couplingText);
    lcd.lbltempC.SetVisible(display.extra == Extra::Celsius);
    lcd.lblTempF.SetVisible(display.extra == Extra::Fahrenheit);
}

// The range is checked on the signed code, before the cast: -1 would otherwise become a huge
// index. Codes 0 to 29 give a pointer into the constant table, so it stays valid; others give
// nullptr.
const UnitDisplay* FindUnitDisplay(int32_t unitCode) {
    if (unitCode < 0 || unitCode >= static_cast<int32_t>(kUnitDisplays.size())) return nullptr;
    return &kUnitDisplays[static_cast<size_t>(unitCode)];
}

}  // namespace

// Every label gets its final state once, so that a steady reading leaves the
// model unchanged (no hide-then-show of the annunciators).
void Decoders::UpdateUnitLabels() {
    // `FMainValueStr` must be final here: DecodeStoredRecord calls FormatMainValue and
    // ApplyStoredMainState first, so a state text replaces the number before it is shown.
    lcd_.lblMainValue.SetCaption(state_.FMainValueStr);
    // A measure code without a dial position leaves the dial where it was.
    if (const auto position = DialPositionOf(state_.FMeasure_Code)) SetDialPosition(*position);

    const UnitDisplay* display = FindUnitDisplay(state_.FMainUnit_Code);
    // An unlisted unit code counts as no extra, so the annunciators still follow the measure code.
    // With unit code 30 and measure code 1, `lblloz` shows and the buzzer label is hidden.
    const Extra extra = display ? display->extra : Extra::None;
    const bool annunciators = extra != Extra::NoAnnunciators;
    // With unit code 29 both labels stay hidden, even when the measure code is 1 or 30.
    lcd_.lblloz.SetVisible(annunciators && state_.FMeasure_Code == kMeasureLoZ);
    lcd_.lblVFC.SetVisible(annunciators && state_.FMeasure_Code == kMeasureVfc);
    lcd_.lblFMQ.SetVisible(extra == Extra::Buzzer);
    lcd_.lblMainUnitA.SetLeft(display ? UnitLeftEdge(display->left, lcd_) : kFixedUnitLeft);
    // Skipping this for an unlisted code also keeps the "NCV" caption that
    // ShowStoredNonContactVoltage may have set earlier in the same decode.
    if (display) ShowUnitLabels(*display, lcd_);
}

}  // namespace ohmwise::decode
