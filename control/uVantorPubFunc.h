#pragma once
// The settings object: the program's folder, the paths derived from it, and
// the options kept between runs in "SystemIni/sys.ini", section "sys".
//
//   ISskipRepeat=0|1         FiSskipRepeat     (any number other than 0 is true)
//   InterVal_Second=<int>    FInterVal_Second
//   Duration_Minute=<int>    FDuration_Minute
//   BriskVID=<hex>           FBriskVID         (the Brisk cable's USB IDs: 1 to 4
//   BriskPID=<hex>           FBriskPID          hex digits, written as 4)
//   Language=<name>          FLanguage         (the file "Language/<name>.ini";
//                                               written only once chosen)
//   LimitLow=<number>        FLimitLow         (the main value's limits, "."
//   LimitHigh=<number>       FLimitHigh         decimals; empty: no limit)
//   LimitUnit=<text>         FLimitUnit        (the unit they were set in)
//   LimitSound=0|1           FLimitSound       (a short sound on leaving them)
//   ShowStatistics=0|1       FShowStatistics   (the statistics strip shown)
//   FullGridWidths=<w,...>   FFullGridWidths   (the column widths of the two
//   BriefGridWidths=<w,...>  FBriefGridWidths   record grids, pixels, in column
//                                               order; written once set)
//   FitToData=0|1            FFitToData        (the chart's left axis follows its
//                                               points; written once set)
//   WindowLeft=<int>         FWindowPlace      (the main window's normal place and
//   WindowTop=<int>                             size, its client area in screen
//   WindowWidth=<int>                           pixels, and whether it was
//   WindowHeight=<int>                          maximised; all five or none,
//   WindowMaximized=0|1                         written once a window closed)
//   TableWidth=<int>         FTableWidth       (the splitter: the width of the
//                                               table's side; written once set)
//
// A missing file or key, or a value that does not parse, gives the default.
// Numbers are taken as they are, without range checks.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "control/AppFolders.h"
#include "platform/hid/BridgeIds.h"
#include "platform/ini/IniFile.h"

namespace ohmwise::control {

// Where the main window was when it closed.
struct WindowPlace {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool maximized = false;
    bool operator==(const WindowPlace&) const = default;
};

class TPubShareInfo {
public:
    // Receives the IniWriteError text of a save that failed in the
    // destructor, where it cannot be thrown. It must not wait for a person:
    // the program may be ending on a signal, with no window left.
    using SaveErrorHandler = std::function<void(const std::string& message)>;

    // `programFolder`: the folder of the program file (an empty one stands for
    // the current folder). Loads the settings file.
    explicit TPubShareInfo(const std::string& programFolder, SaveErrorHandler onSaveError = {});
    // The same with the data and settings folders apart from the program's.
    TPubShareInfo(const AppFolders& folders, SaveErrorHandler onSaveError);
    // Saves the settings unless SaveAtExit did; a failure goes to the
    // handler given at construction.
    ~TPubShareInfo();

    TPubShareInfo(const TPubShareInfo&) = delete;
    TPubShareInfo& operator=(const TPubShareInfo&) = delete;

    void LoadSettings();
    void ReadSettings(const platform::ini::IniFile* ini);
    // Creates the settings folder when it is missing. Throws
    // platform::ini::IniWriteError when the file cannot be written; the file
    // is then left as it was.
    void SaveSettings();
    // The save of the program's end, made where the failure can still be
    // shown to the person (a closing window); the destructor then saves no
    // more. The IniWriteError text, or nothing; once per run.
    std::optional<std::string> SaveAtExit();
    void WriteSettings(platform::ini::IniFile* ini);

    std::string FexeFilePathName;  // ends with "/"
    std::string FIniFilePath;      // no trailing "/"
    std::string FSysIniFileName;
    bool FiSskipRepeat = false;
    std::string FHelpFilePathName;
    int32_t FInterVal_Second = 10;
    int32_t FDuration_Minute = 60;
    // The USB IDs by which the removal of a Brisk cable is recognised.
    uint16_t FBriskVID = platform::hid::kDefaultBriskVendorId;
    uint16_t FBriskPID = platform::hid::kDefaultBriskProductId;
    // Empty while none is chosen: the session's locale decides then, and a
    // change of the locale is followed because nothing is written for it.
    std::string FLanguage;
    std::optional<double> FLimitLow;
    std::optional<double> FLimitHigh;
    std::string FLimitUnit;
    bool FLimitSound = false;
    bool FShowStatistics = false;
    // Empty until a grid's columns were shown: the grid's own widths then.
    std::vector<int32_t> FFullGridWidths;
    std::vector<int32_t> FBriefGridWidths;
    bool FFitToData = false;
    // None until a window closed: the window then takes its default place.
    std::optional<WindowPlace> FWindowPlace;
    std::optional<int32_t> FTableWidth;

private:
    bool LimitsInUse() const;
    // The limit keys and the strip's key are written once a file has or had
    // them: a file of a console that never used them stays as it was.
    bool limitKeysKept_ = false;
    bool statisticsKeyKept_ = false;
    bool fitToDataKeyKept_ = false;
    bool savedAtExit_ = false;
    SaveErrorHandler onSaveError_;
};

// A limit as sys.ini and the parameter dialog write it: "." or "," as the
// decimal separator, blanks around it ignored; nullopt for an empty or
// unreadable text (no limit) and for a non-finite number.
std::optional<double> ParseLimit(std::string_view text);
// The shortest text that reads back as `limit` ("." decimals); "" for none.
std::string FormatLimit(std::optional<double> limit);

// "45,120,60": a list of widths as sys.ini holds it; a list with a part
// that is no positive number reads as none.
std::string FormatWidths(const std::vector<int32_t>& widths);
std::vector<int32_t> ParseWidths(std::string_view text);

// "1209" for 0x1209: four upper-case hexadecimal digits.
std::string FormatHexWord(uint16_t word);
// 1 to 4 hexadecimal digits in either case; nothing else.
std::optional<uint16_t> ParseHexWord(std::string_view text);

}  // namespace ohmwise::control
