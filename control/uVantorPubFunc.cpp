/*
 * Keeps the program's options in memory and moves them to and from sys.ini. Construction derives
 * the paths from the folders and loads the file; the destructor saves through SaveAtExit, which
 * does its work once, whoever calls it first. Reading and writing share the key names below and
 * pairs of text helpers, so what one writes the other can read. Some keys are written only once
 * their option has been used, which private flags remember across loads and saves. Those flags
 * only ever go from false to true.
 */
#include "control/uVantorPubFunc.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

namespace ohmwise::control {
namespace {

using platform::ini::IniFile;

// Both ReadSettings and WriteSettings use these names. Changing one makes values already saved
// under the old name read as missing.
constexpr const char* kSection = "sys";
constexpr const char* kSkipRepeatKey = "ISskipRepeat";
constexpr const char* kIntervalKey = "InterVal_Second";
constexpr const char* kDurationKey = "Duration_Minute";
constexpr const char* kBriskVidKey = "BriskVID";
constexpr const char* kBriskPidKey = "BriskPID";
constexpr const char* kLanguageKey = "Language";
constexpr const char* kLimitLowKey = "LimitLow";
constexpr const char* kLimitHighKey = "LimitHigh";
constexpr const char* kLimitUnitKey = "LimitUnit";
constexpr const char* kLimitSoundKey = "LimitSound";
constexpr const char* kShowStatisticsKey = "ShowStatistics";
constexpr const char* kFullGridWidthsKey = "FullGridWidths";
constexpr const char* kBriefGridWidthsKey = "BriefGridWidths";
constexpr const char* kFitToDataKey = "FitToData";
constexpr const char* kWindowLeftKey = "WindowLeft";
constexpr const char* kWindowTopKey = "WindowTop";
constexpr const char* kWindowWidthKey = "WindowWidth";
constexpr const char* kWindowHeightKey = "WindowHeight";
constexpr const char* kWindowMaximizedKey = "WindowMaximized";
constexpr const char* kTableWidthKey = "TableWidth";

// A number of the file; none when the key is missing or holds no number.
std::optional<int32_t> ReadNumber(const IniFile& ini, const char* key) {
    return platform::ParseInteger<int32_t>(ini.ReadString(kSection, key));
}

// A place with a key missing, or of no size, is no place to open at.
std::optional<WindowPlace> ReadWindowPlace(const IniFile& ini) {
    const auto left = ReadNumber(ini, kWindowLeftKey);
    const auto top = ReadNumber(ini, kWindowTopKey);
    const auto width = ReadNumber(ini, kWindowWidthKey);
    const auto height = ReadNumber(ini, kWindowHeightKey);
    // Left and top may be zero or negative; only the size has to be positive.
    if (!left || !top || !width || !height || *width <= 0 || *height <= 0) return std::nullopt;
    return WindowPlace{*left, *top, *width, *height,
                       ini.ReadBool(kSection, kWindowMaximizedKey, false)};
}

// Writes all five keys together, because ReadWindowPlace takes no place with a coordinate or size
// missing.
void WriteWindowPlace(IniFile& ini, const WindowPlace& place) {
    ini.WriteInteger(kSection, kWindowLeftKey, place.left);
    ini.WriteInteger(kSection, kWindowTopKey, place.top);
    ini.WriteInteger(kSection, kWindowWidthKey, place.width);
    ini.WriteInteger(kSection, kWindowHeightKey, place.height);
    ini.WriteBool(kSection, kWindowMaximizedKey, place.maximized);
}

std::string WithTrailingSlash(const std::string& folder) {
    // An empty folder means the current one. Adding just a slash would name the root instead, and
    // back() must not be called on an empty string.
    if (folder.empty()) return "./";
    return folder.back() == '/' ? folder : folder + '/';
}

}  // namespace

std::string FormatHexWord(uint16_t word) {
    // Four digits and the terminating zero. A uint16_t never needs more, and smaller values are
    // padded: 9 gives "0009".
    char text[5];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(word));
    return text;
}

// Uses from_chars, which ignores the locale, so a file reads the same under any language setting.
// " 1,5 " is trimmed, becomes "1.5" and gives 1.5; "1.000,5" becomes "1.000.5", is not used up and
// gives nullopt.
std::optional<double> ParseLimit(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    std::string number(text);
    for (char& c : number) {
        if (c == ',') c = '.';
    }
    // from_chars takes a leading minus but no plus.
    if (!number.empty() && number.front() == '+') number.erase(0, 1);
    double value = 0;
    const char* end = number.data() + number.size();
    const auto [stop, error] = std::from_chars(number.data(), end, value);
    // The test for the end refuses trailing text such as "5V", and isfinite refuses "inf" and
    // "nan", which from_chars accepts as numbers.
    if (number.empty() || error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string FormatLimit(std::optional<double> limit) {
    if (!limit) return {};
    // The shortest form of a double takes at most 24 characters, so 32 are enough.
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, *limit);
    return error == std::errc() ? std::string(text, end) : std::string();
}

std::string FormatWidths(const std::vector<int32_t>& widths) {
    std::string text;
    for (const int32_t width : widths) {
        if (!text.empty()) text += ',';
        text += std::to_string(width);
    }
    return text;
}

// Takes one part per round. For "45,120,60" the first comma is at 2, 45 is stored and "120,60"
// remains. One bad part drops the whole list, since the widths stand for columns by position and a
// gap would shift the rest.
std::vector<int32_t> ParseWidths(std::string_view text) {
    std::vector<int32_t> widths;
    while (!text.empty()) {
        // Without a further comma the part runs to the end of the text.
        const size_t comma = std::min(text.find(','), text.size());
        int32_t width = 0;
        const char* end = text.data() + comma;
        const auto [stop, error] = std::from_chars(text.data(), end, width);
        if (error != std::errc() || stop != end || width <= 0) return {};
        widths.push_back(width);
        // Skips the comma too; the min keeps the last part, which has none, from removing more
        // than is left.
        text.remove_prefix(std::min(comma + 1, text.size()));
    }
    return widths;
}

std::optional<uint16_t> ParseHexWord(std::string_view text) {
    // from_chars stops quietly at the first non-digit, so the whole text has
    // to be used up.
    if (text.empty() || text.size() > 4) return std::nullopt;
    // At most four hexadecimal digits got here, so the value cannot overflow. A prefix is refused
    // as well: "0x12" stops at the x.
    uint16_t word = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), word, 16);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return word;
}

// One folder serves as program, settings and data folder alike.
TPubShareInfo::TPubShareInfo(const std::string& programFolder, SaveErrorHandler onSaveError)
    : TPubShareInfo(AppFolders{programFolder, programFolder, programFolder},
                    std::move(onSaveError)) {}

// FSysIniFileName is built from FIniFilePath, so FIniFilePath must stay declared before it in the
// class: members are initialised in the order of declaration, not of this list.
TPubShareInfo::TPubShareInfo(const AppFolders& folders, SaveErrorHandler onSaveError)
    : FexeFilePathName(WithTrailingSlash(folders.programFolder)),
      FIniFilePath(WithTrailingSlash(folders.settingsFolder) + "SystemIni"),
      FSysIniFileName(FIniFilePath + "/sys.ini"),
      FHelpFilePathName(WithTrailingSlash(folders.dataFolder) + "User Manual.pdf"),
      onSaveError_(std::move(onSaveError)) {
    LoadSettings();
}

// A failure is passed on, not thrown, as an exception leaving a destructor ends the program. The
// same holds for one thrown by the handler.
TPubShareInfo::~TPubShareInfo() {
    const auto failure = SaveAtExit();
    if (failure && onSaveError_) onSaveError_(*failure);
}

std::optional<std::string> TPubShareInfo::SaveAtExit() {
    // The flag is set before the attempt, so a failed save is not tried again by the destructor
    // and its error is reported once. Changes made to the fields after this call are not saved by
    // the destructor either.
    if (std::exchange(savedAtExit_, true)) return std::nullopt;
    try {
        SaveSettings();
    } catch (const std::exception& error) {
        return error.what();
    }
    return std::nullopt;
}

void TPubShareInfo::LoadSettings() {
    const IniFile ini(FSysIniFileName);
    ReadSettings(&ini);
}

// A null file leaves all fields as they are. Otherwise each field is replaced, with its default
// where the file has nothing usable, so unsaved changes are lost.
void TPubShareInfo::ReadSettings(const IniFile* ini) {
    if (ini == nullptr) return;
    FiSskipRepeat = ini->ReadBool(kSection, kSkipRepeatKey, false);
    FInterVal_Second = ini->ReadInteger(kSection, kIntervalKey, 10);
    FDuration_Minute = ini->ReadInteger(kSection, kDurationKey, 60);
    // A missing or malformed ID gives the default ID, not 0.
    FBriskVID = ParseHexWord(ini->ReadString(kSection, kBriskVidKey))
                    .value_or(platform::hid::kDefaultBriskVendorId);
    FBriskPID = ParseHexWord(ini->ReadString(kSection, kBriskPidKey))
                    .value_or(platform::hid::kDefaultBriskProductId);
    FLanguage = ini->ReadString(kSection, kLanguageKey);
    FLimitLow = ParseLimit(ini->ReadString(kSection, kLimitLowKey));
    FLimitHigh = ParseLimit(ini->ReadString(kSection, kLimitHighKey));
    FLimitUnit = ini->ReadString(kSection, kLimitUnitKey);
    FLimitSound = ini->ReadBool(kSection, kLimitSoundKey, false);
    // Has to follow the four limit fields, which LimitsInUse looks at. The or keeps a flag set by
    // an earlier load.
    limitKeysKept_ = limitKeysKept_ || LimitsInUse();
    FShowStatistics = ini->ReadBool(kSection, kShowStatisticsKey, false);
    statisticsKeyKept_ = statisticsKeyKept_ || FShowStatistics;
    FFitToData = ini->ReadBool(kSection, kFitToDataKey, false);
    FFullGridWidths = ParseWidths(ini->ReadString(kSection, kFullGridWidthsKey));
    FBriefGridWidths = ParseWidths(ini->ReadString(kSection, kBriefGridWidthsKey));
    fitToDataKeyKept_ = fitToDataKeyKept_ || FFitToData;
    FWindowPlace = ReadWindowPlace(*ini);
    FTableWidth = ReadNumber(*ini, kTableWidthKey);
    // A width of 0 is kept; a negative one counts as never set.
    if (FTableWidth && *FTableWidth < 0) FTableWidth.reset();
}

// A unit or the sound alone counts as use, even with no limit set.
bool TPubShareInfo::LimitsInUse() const {
    return FLimitLow || FLimitHigh || !FLimitUnit.empty() || FLimitSound;
}

// Throws when the write fails. SaveAtExit is the variant that returns the error's text.
void TPubShareInfo::SaveSettings() {
    // A folder that cannot be made shows up as the file's write error.
    std::error_code ignored;
    std::filesystem::create_directories(FIniFilePath, ignored);
    IniFile ini(FSysIniFileName);
    ini.BeginWrites();  // one atomic rewrite for all the keys
    WriteSettings(&ini);
    ini.CommitWrites();
}

// Options that are still unset are left out, so the file gains no key for something never chosen.
void TPubShareInfo::WriteSettings(IniFile* ini) {
    if (ini == nullptr) return;
    ini->WriteBool(kSection, kSkipRepeatKey, FiSskipRepeat);
    ini->WriteInteger(kSection, kIntervalKey, FInterVal_Second);
    ini->WriteInteger(kSection, kDurationKey, FDuration_Minute);
    ini->WriteString(kSection, kBriskVidKey, FormatHexWord(FBriskVID));
    ini->WriteString(kSection, kBriskPidKey, FormatHexWord(FBriskPID));
    if (!FLanguage.empty()) ini->WriteString(kSection, kLanguageKey, FLanguage);
    // Evaluated again here because the fields are public and may have been set since the load.
    // Once set, the flag also gets cleared limits written: a LimitLow loaded as 1.5 and then
    // removed is overwritten with an empty text, where skipping the key would not replace the 1.5.
    limitKeysKept_ = limitKeysKept_ || LimitsInUse();
    if (limitKeysKept_) {
        ini->WriteString(kSection, kLimitLowKey, FormatLimit(FLimitLow));
        ini->WriteString(kSection, kLimitHighKey, FormatLimit(FLimitHigh));
        ini->WriteString(kSection, kLimitUnitKey, FLimitUnit);
        ini->WriteBool(kSection, kLimitSoundKey, FLimitSound);
    }
    // The same rule as for the limits: switching the strip off after use must write a 0 over the
    // earlier 1.
    statisticsKeyKept_ = statisticsKeyKept_ || FShowStatistics;
    if (statisticsKeyKept_) ini->WriteBool(kSection, kShowStatisticsKey, FShowStatistics);
    fitToDataKeyKept_ = fitToDataKeyKept_ || FFitToData;
    if (fitToDataKeyKept_) ini->WriteBool(kSection, kFitToDataKey, FFitToData);
    // An empty list means the grid's own widths, so there is nothing to store.
    if (!FFullGridWidths.empty())
        ini->WriteString(kSection, kFullGridWidthsKey, FormatWidths(FFullGridWidths));
    if (!FBriefGridWidths.empty())
        ini->WriteString(kSection, kBriefGridWidthsKey, FormatWidths(FBriefGridWidths));
    if (FWindowPlace) WriteWindowPlace(*ini, *FWindowPlace);
    if (FTableWidth) ini->WriteInteger(kSection, kTableWidthKey, *FTableWidth);
}

}  // namespace ohmwise::control
