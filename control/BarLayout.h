#pragma once
// Where every command control sits: the main toolbar `dxToolBar` and the
// ribbon `dxRibbon1` with its tabs, groups and items, in order. The layout is
// written once, as one table of rows (control/BarLayout.cpp); the views below
// are that table read into a tree for the widget builders.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace ohmwise::control {

enum class BarItemKind {
    LargeButton,  // glyph above the caption
    SmallButton,  // caption only, stacked three to a column
    StaticText,   // a read-only text written by the program
    EditItem,     // a caption and a text editor
};

// What a button's picture shows; the widgets draw it.
enum class Glyph : uint8_t {
    None,
    Connect,
    Disconnect,
    Start,
    Pause,
    Hold,
    HzKey,
    Peak,
    MaxMin,
    Parameter,
    About,
    Help,
    Close,
    AutoRange,
    ManualRange,
    SetRelative,
    QuitRelative,
    SaveReading,
    StartAutoSave,
    StopAutoSave,
    ReadIndex,
    QueryCount,
    ReadAll,
    DeleteIndex,
    DeleteAll,
    Memory,
    DeviceInfo,
    Send,
};

// The click handler an item runs (by its given name). The owners of the
// handlers bind them to an ItemRouter; the item's row is the only place that
// says which handler a control runs.
enum class ItemHandler : uint8_t {
    None,
    // The window: connection, help, close, about.
    actConnExecute,
    actDisConnExecute,
    btnHelpClick,
    btnCloseClick,
    btnAboutClick,
    // Constant commands (MeterCommands).
    btnContinDataClick,
    btnCurentDataClick,
    btnHoldClick,
    btnHzViewClick,
    btnPeakClick,
    btnMaxMinClick,
    FunctionButtonClick,  // every function button; the item's name says which
    btnRange_AutoModelClick,
    btnQuitRelativeModeClick,
    btnSaveCurrentDataClick,
    dxbtnCloseSaveClick,
    btnQueryDataCountClick,
    dxbtnMemoryClick,
    dxBarLargeButton2Click,
    // Values and the meter's memory (control/ui).
    btnParameterClick,
    btnRange_ManulModelClick,
    btnSetRelativeValueClick,
    dxBarLargeButton3Click,
    btnSartAutoSaveClick,
    btnReadIndexClick,
    btnReadAllDataClick,
    btnDeleteIndexClick,
    btnDelAllDataClick,
    kCount,
};

struct ItemLayout {
    std::string_view name{};  // objectName and the key of the language file
    BarItemKind kind = BarItemKind::LargeButton;
    std::string_view caption{};  // "\n" for a line break
    std::string_view hint{};     // tool tip
    std::string_view accessibleName{};
    Glyph glyph = Glyph::None;
    int32_t tag = 0;
    bool visible = true;
    std::string_view action{};    // the action the item is bound to, if any
    std::string_view shortcut{};  // QKeySequence text, if any
    std::string_view value{};     // initial text of an edit item
    int width = 0;                // fixed width of a text field, 0 = natural
    bool readOnly = false;        // edit item the user cannot type into
    ItemHandler handler = ItemHandler::None;  // what a click runs
    std::string_view keys{};                  // the printable characters an edit item takes
};

struct GroupLayout {
    std::string_view name{};  // empty for the unnamed groups of the toolbar
    std::string_view caption{};
    std::string_view accessibleName{};
    std::vector<ItemLayout> items;
};

struct TabLayout {
    std::string_view name{};
    std::string_view caption{};
    bool visible = true;
    std::vector<GroupLayout> groups;
};

struct ToolBarLayout {
    std::string_view name{};
    std::string_view accessibleName{};
    std::vector<GroupLayout> groups;  // separated from each other
};

struct RibbonLayout {
    std::string_view name{};
    std::string_view accessibleName{};
    std::vector<TabLayout> tabs;
    // Items the form declares but places nowhere: they exist (so a language
    // file may name them) and are never shown.
    std::vector<ItemLayout> unplaced;
};

const ToolBarLayout& MainToolBarLayout();
const RibbonLayout& MainRibbonLayout();

// Every item of the toolbar and the ribbon, unplaced ones included.
std::vector<const ItemLayout*> AllItems();
// The item of a component name, or null.
const ItemLayout* FindItem(std::string_view name);

}  // namespace ohmwise::control
