#pragma once
// The function buttons of the ribbon tab "Function", in ribbon order: each
// selects one of the meter's functions and carries the tag of its group,
// which is ten times the dial position that offers the function.

#include <array>
#include <cstdint>
#include <string_view>

namespace ohmwise::decode {

struct FunctionButtonInfo {
    std::string_view name;
    std::string_view caption;
    std::string_view group;  // the group bar holding the button
    uint8_t functionCode;    // parameter of the function-select command 01
    int32_t tag;
};

// Bar items with a tag above this are exactly the function buttons.
inline constexpr int32_t kFunctionButtonTagFloor = 9;

inline constexpr std::array<FunctionButtonInfo, 28> kFunctionButtons{{
    {"DP1_BtnLoZV", "LoZV", "barDP1", 0x01, 10},
    {"DP2_BtnVFC", "VFC", "barPD2", 0x1E, 20},
    {"DP2_BtnVAC", "VAC", "barPD2", 0x03, 20},
    {"DP3_btnVDC", "VDC", "barDP3", 0x02, 30},
    {"DP3_VADC", "VAC+DC", "barDP3", 0x04, 30},
    {"DP4_btnmvdc", "mVDC", "dxbarDP4", 0x05, 40},
    {"DP4_btnmVAC", "mVAC", "dxbarDP4", 0x06, 40},
    {"DP4_mVADC", "mVAC+DC", "dxbarDP4", 0x07, 40},
    {"DP4_btnTempC", "   ℃   ", "dxbarDP4", 0x08, 40},
    {"DP4_btnTempF", "   ℉   ", "dxbarDP4", 0x09, 40},
    {"btn600ADC", "ADC", "barDP_600A", 0x1B, 100},
    {"btn600AAC", "AAC", "barDP_600A", 0x1C, 100},
    {"DP5_btnOHM", "OHM", "barDP5", 0x0A, 50},
    {"DP5_BtnDisc", "CAP", "barDP5", 0x0B, 50},
    {"DP5_btnBEEP", "BEEP", "barDP5", 0x0C, 50},
    {"DP5_btnDIODE", "DIOD", "barDP5", 0x0D, 50},
    {"DP5_btnnS", "nS", "barDP5", 0x0E, 50},
    {"DP6_btnHz", "Hz%", "barDP6", 0x0F, 60},
    {"DP7_btnADC", "ADC", "barDP7", 0x17, 70},
    {"DP7_BtnAAC", "AAC", "barDP7", 0x18, 70},
    {"DP7_btnAADC", "AAC+DC", "barDP7", 0x19, 70},
    {"DP8_btnmADC", "mADC", "DP8_mA", 0x14, 80},
    {"DP8_btnmAAC", "mAAC", "DP8_mA", 0x15, 80},
    {"DP8_btnmAADC", "mAAC+DC", "DP8_mA", 0x16, 80},
    {"DP9_btnuADC", "uADC", "DP9_uA", 0x11, 90},
    {"DP9_btnuAAC", "uAAC", "DP9_uA", 0x12, 90},
    {"DP9_btnuAADC", "uAAC+DC", "DP9_uA", 0x13, 90},
    {"DP9_btnPluseO", "PLUSE_O", "DP9_uA", 0x1D, 90},
}};

// A button's caption without the spaces that centre some captions ("   ℃   ").
constexpr std::string_view UnpaddedCaption(const FunctionButtonInfo& button) {
    std::string_view caption = button.caption;
    while (!caption.empty() && caption.front() == ' ') caption.remove_prefix(1);
    while (!caption.empty() && caption.back() == ' ') caption.remove_suffix(1);
    return caption;
}

}  // namespace ohmwise::decode
