/*
 * Turns one compile-time table of rows into the toolbar and ribbon trees that the program's bars
 * are described by. Rows are read from top to bottom, and each either opens a container or adds to
 * the one opened last, so their order alone decides the nesting. The function buttons are not
 * written in the table: a function group's row pulls them in from the decoder's list by group
 * name. The trees are built on first use and then shared, so the accessors and the item lookup
 * hand out references and pointers into the same objects. A mistake in the table's nesting
 * surfaces as an exception from that first use.
 */
#include "control/BarLayout.h"

#include <array>
#include <stdexcept>
#include <string>

#include "control/CommandCatalogue.h"
#include "decode/FunctionButtons.h"

namespace ohmwise::control {
namespace {

// The kind tells the reader where a row goes. The indentation in the table is for people only;
// moving a row moves its item to another group.
enum class RowKind {
    ToolBar,        // starts the toolbar
    Ribbon,         // starts the ribbon
    Tab,            // starts a tab of the ribbon
    Group,          // starts a group of the current tab, or of the toolbar
    FunctionGroup,  // a group holding the function buttons named after it
    Item,           // an item of the current group
    Unplaced,       // an item of the ribbon that sits in no group
};

// One row of the layout: its kind and the fields that kind uses (tabs and
// groups use name, caption, accessible name and visibility).
struct Row {
    // Selects the branch of `LayoutReader::Read`, and with it which fields of `item` are copied.
    RowKind kind;
    ItemLayout item;

    // Defined before its users: clang will not call a member template in a
    // constant expression ahead of its definition.
    template <typename T>
    constexpr Row With(T ItemLayout::*field, T value) const {
        // Works on a copy, so modifiers can be chained on a builder's result inside the constant
        // table. Setting the same field twice keeps the last value.
        Row row = *this;
        row.item.*field = value;
        return row;
    }

    // Takes effect on tabs and items, whose visibility reaches the tree; `GroupOf` copies none for
    // a group. A hidden item still keeps its place and is still found by name.
    constexpr Row Hidden() const { return With(&ItemLayout::visible, false); }
    constexpr Row Action(std::string_view action) const {
        return With(&ItemLayout::action, action);
    }
    // Stores the key text as written, such as "Shift+F5"; nothing here parses it or looks for two
    // items with the same keys.
    constexpr Row Shortcut(std::string_view keys) const {
        return With(&ItemLayout::shortcut, keys);
    }
    constexpr Row On(ItemHandler handler) const { return With(&ItemLayout::handler, handler); }
};

// Sets just the two texts that the toolbar's layout takes; a caption given here would not reach
// the tree.
constexpr Row ToolBar(std::string_view name, std::string_view accessibleName) {
    return {RowKind::ToolBar, {.name = name, .accessibleName = accessibleName}};
}

constexpr Row Ribbon(std::string_view name, std::string_view accessibleName) {
    return {RowKind::Ribbon, {.name = name, .accessibleName = accessibleName}};
}

// Spaces around a caption, as in "    Range    ", are kept as they stand, so code that compares
// captions must expect them.
constexpr Row Tab(std::string_view name, std::string_view caption) {
    return {RowKind::Tab, {.name = name, .caption = caption}};
}

constexpr Row Group(std::string_view name, std::string_view caption,
                    std::string_view accessibleName) {
    return {RowKind::Group, {.name = name, .caption = caption, .accessibleName = accessibleName}};
}

// The toolbar's groups are only separators between its items.
constexpr Row ToolBarGroup() {
    // Even without a name this opens a new entry in the toolbar's groups, and the items after it
    // join that entry.
    return {RowKind::Group, {}};
}

// `name` does double duty: it names the group and must equal the `group` of the decoder's buttons
// that belong in it. A name that matches none gives an empty group, without an error.
constexpr Row FunctionGroup(std::string_view name, std::string_view caption,
                            std::string_view accessibleName) {
    return {RowKind::FunctionGroup,
            {.name = name, .caption = caption, .accessibleName = accessibleName}};
}

// Sets no hint, so `PlacedItem` later uses the accessible name as the tool tip.
constexpr Row Button(std::string_view name, std::string_view caption, Glyph glyph,
                     std::string_view accessibleName, ItemHandler handler) {
    return {RowKind::Item,
            {.name = name,
             .caption = caption,
             .accessibleName = accessibleName,
             .glyph = glyph,
             .handler = handler}};
}

// A button that sends a constant command: its caption is the catalogue's.
constexpr Row Command(std::string_view name, Glyph glyph, std::string_view accessibleName,
                      ItemHandler handler) {
    // `name` is also the key into the command catalogue, so renaming such a button means renaming
    // its entry there too. The lookup runs at compile time, as part of the constant table.
    return Button(name, FixedCommandCaption(name), glyph, accessibleName, handler);
}

// The sets list single characters and say nothing about their order or number: "1.2.3" is made of
// `kDecimalKeys` alone. Whoever reads an edit's text still has to check that it is a number. The
// relative value takes the signed set, frequency and duty the decimal one, and record indexes the
// digits.
constexpr std::string_view kSignedDecimalKeys = "-.0123456789";
constexpr std::string_view kDecimalKeys = ".0123456789";
constexpr std::string_view kDigitKeys = "0123456789";

// An edit has no handler of its own; in the table a button in the same group does the work.
// `value` is the text it starts with, "1000" for the frequency and "50" for the duty, and is empty
// by default.
constexpr Row Edit(std::string_view name, std::string_view caption, std::string_view hint,
                   std::string_view accessibleName, std::string_view keys,
                   std::string_view value = {}) {
    return {RowKind::Item,
            {.name = name,
             .kind = BarItemKind::EditItem,
             .caption = caption,
             .hint = hint,
             .accessibleName = accessibleName,
             .value = value,
             .keys = keys}};
}

// Shows the text the program writes; the user cannot type into it.
constexpr Row ReadOnlyEdit(std::string_view name, std::string_view caption,
                           std::string_view accessibleName, int width) {
    // Needs no `keys`, as nothing is typed. With no hint given either, the accessible name becomes
    // its tool tip: "Stored record count" for `barEditDataCount`.
    return {RowKind::Item,
            {.name = name,
             .kind = BarItemKind::EditItem,
             .caption = caption,
             .accessibleName = accessibleName,
             .width = width,
             .readOnly = true}};
}

// The table's static texts start with an empty caption, so the accessible name is what identifies
// them until a text is set. `width` is given because an empty caption offers nothing to size by.
constexpr Row Static(std::string_view name, std::string_view caption,
                     std::string_view accessibleName, int width) {
    return {RowKind::Item,
            {.name = name,
             .kind = BarItemKind::StaticText,
             .caption = caption,
             .accessibleName = accessibleName,
             .width = width}};
}

constexpr Row Unplaced(std::string_view name, std::string_view caption) {
    // The caption serves as the accessible name as well. Such an item is hidden and has no
    // handler, yet it stays in the layout so that a lookup by name finds it.
    return {RowKind::Unplaced,
            {.name = name, .caption = caption, .accessibleName = caption, .visible = false}};
}

// Shared by the edits for the relative value, the read index and the delete index.
constexpr std::string_view kEnterHint = "valid Data Of Key Enter";

// clang-format off
constexpr auto kRows = std::to_array<Row>({
    ToolBar("dxToolBar", "Main toolbar"),
      ToolBarGroup(),
        Button("btnConn", "Conn", Glyph::Connect, "Connect", ItemHandler::actConnExecute).Action("actConn"),
        Button("btnDisConn", "DisConn", Glyph::Disconnect, "Disconnect",
               ItemHandler::actDisConnExecute).Action("actDisConn"),
      ToolBarGroup(),
        Command("btnContinData", Glyph::Start, "Start receiving data", ItemHandler::btnContinDataClick).Shortcut("F5"),
        Command("btnCurentData", Glyph::Pause, "Pause receiving data", ItemHandler::btnCurentDataClick).Shortcut("Shift+F5"),
      ToolBarGroup(),
        Command("btnHold", Glyph::Hold, "Hold", ItemHandler::btnHoldClick),
        Command("btnHzView", Glyph::HzKey, "Hz percent key", ItemHandler::btnHzViewClick),
        Command("btnPeak", Glyph::Peak, "Peak", ItemHandler::btnPeakClick),
        Command("btnMaxMin", Glyph::MaxMin, "Max Min", ItemHandler::btnMaxMinClick),
        Button("btnParameter", "Parameter", Glyph::Parameter, "Parameters", ItemHandler::btnParameterClick),
      ToolBarGroup(),
        Button("btnAbout", "About", Glyph::About, "About", ItemHandler::btnAboutClick).Hidden(),
        Button("btnHelp", "Help", Glyph::Help, "Help", ItemHandler::btnHelpClick).Shortcut("F1"),
        Button("btnClose", "Close", Glyph::Close, "Close the program", ItemHandler::btnCloseClick).Shortcut("Ctrl+Q"),

    Ribbon("dxRibbon1", "Meter commands"),
      Tab("tabFunction", "Function"),
        FunctionGroup("barDP1", "LoZ V~", "Dial position LoZ V"),
        FunctionGroup("barPD2", "  V~   ", "Dial position V AC"),
        FunctionGroup("barDP3", "V---", "Dial position V DC"),
        FunctionGroup("dxbarDP4", "mV---", "Dial position mV"),
        FunctionGroup("barDP_600A", "   600A   ", "Dial position 600 A"),
        FunctionGroup("barDP5", "Ω", "Dial position resistance"),
        FunctionGroup("barDP6", "Hz%", "Dial position frequency"),
        FunctionGroup("barDP7", "A---", "Dial position A"),
        FunctionGroup("DP8_mA", "mA---", "Dial position mA"),
        FunctionGroup("DP9_uA", "uA---", "Dial position uA"),
      Tab("tabRangeSetting", "    Range    "),
        Group("barRange_set", "Range  Setting", "Range setting"),
          Command("btnRange_AutoModel", Glyph::AutoRange, "Automatic range",
                  ItemHandler::btnRange_AutoModelClick),
          Button("btnRange_ManulModel", "Manual Mode", Glyph::ManualRange, "Manual range",
                 ItemHandler::btnRange_ManulModelClick),
      Tab("tabRelative_ValueSet", " Value Model"),
        Group("barRelative_Value_Set", "Relative Value Mode", "Relative value mode"),
          Edit("cxedtRelValue", "Relative Value", kEnterHint, "Relative value", kSignedDecimalKeys),
          Button("btnSetRelativeValue", "Set Relative Value", Glyph::SetRelative,
                 "Set relative value", ItemHandler::btnSetRelativeValueClick),
          Command("btnQuitRelativeMode", Glyph::QuitRelative, "Quit relative mode",
                  ItemHandler::btnQuitRelativeModeClick),
      Tab("dxtabSave", "Save Data"),
        Group("barSave_data_set", "Save Data Setting of Device", "Save data setting of device"),
          Command("btnSaveCurrentData", Glyph::SaveReading, "Save current data in the meter",
                  ItemHandler::btnSaveCurrentDataClick),
          Button("btnSartAutoSave", "Start Auto Save", Glyph::StartAutoSave, "Start auto save",
                 ItemHandler::btnSartAutoSaveClick),
          Command("dxbtnCloseSave", Glyph::StopAutoSave, "Close auto save", ItemHandler::dxbtnCloseSaveClick),
      Tab("dxtabReadDelete", "  Read And Delete  "),
        Group("dxbarReadDelte", "Read and Query Of Device", "Read and query of device"),
          Edit("cxEdtReadIndex", "Read Index", kEnterHint, "Read index", kDigitKeys),
          Button("btnReadIndex", "Read Data in Index ", Glyph::ReadIndex, "Read data at index",
                 ItemHandler::btnReadIndexClick),
          ReadOnlyEdit("barEditDataCount", "Count:", "Stored record count", 60),
          Command("btnQueryDataCount", Glyph::QueryCount, "Query data count",
                  ItemHandler::btnQueryDataCountClick),
          Button("btnReadAllData", "Read ALL Data", Glyph::ReadAll, "Read all data",
                 ItemHandler::btnReadAllDataClick),
        Group("barDelete_Data", "Delete Data Of Device", "Delete data of device"),
          Edit("cxEdtDelIndex", "Delete Index", kEnterHint, "Delete index", kDigitKeys),
          Button("btnDeleteIndex", "Delete Data Index Of Device", Glyph::DeleteIndex,
                 "Delete data at index", ItemHandler::btnDeleteIndexClick),
          Button("btnDelAllData", "Delete All Data Of Device", Glyph::DeleteAll,
                 "Delete all data of device", ItemHandler::btnDelAllDataClick),
      Tab("dxTabState", "  State Of Device  ").Hidden(),
        Group("dxbarState", "Memoty State Of Device", "Memory state of device"),
          Command("dxbtnMemory", Glyph::Memory, "Query memory state", ItemHandler::dxbtnMemoryClick),
          Static("dxlblState", "", "Memory state", 120),
          Command("dxBarLargeButton2", Glyph::DeviceInfo, "Query device info",
                  ItemHandler::dxBarLargeButton2Click),
          Static("lblModel", "", "Model", 200),
          Static("lblID", "", "Identity", 200),
      Tab("dxRibbon1Tab1", "FREQ And DUTY"),
        Group("dxbarFREQ", "    FREQ And DUTY    ", "Frequency and duty output"),
          Edit("cxBarEditItem1", "FREQ", "FREQ", "Output frequency", kDecimalKeys, "1000"),
          Edit("cxBarEditItem2", "DUTY", "DUTY", "Output duty", kDecimalKeys, "50"),
          Button("dxBarLargeButton3", "   Send   ", Glyph::Send, "Send frequency and duty",
                 ItemHandler::dxBarLargeButton3Click),

    Unplaced("btnSyncTime", "SyncTime"),
    Unplaced("dxBarLargeButton1", "Quit Peak"),
    Unplaced("btnCode3", "VAC"),
    Unplaced("btnOHM", "OHM"),
    Unplaced("btnCAP", "CAP"),
    Unplaced("btnBEEP", "BEEP"),
    Unplaced("btnHZ", "HZ"),
    Unplaced("btnDUTY", "DUTY"),
    Unplaced("btnNCV", "NCV"),
    Unplaced("btnPULSE_O", "PULSE_O"),
});
// clang-format on

// What each function button selects, for screen readers: its caption alone
// ("DIOD", "   ℃   ") does not say it.
struct FunctionName {
    // Must equal the decoder's button name to the letter, case included: the names mix "Btn" and
    // "btn".
    std::string_view button;
    std::string_view accessibleName;
};

// Entries are found by name, so their order is free and need not follow the decoder's list.
constexpr auto kFunctionNames = std::to_array<FunctionName>({
    {"DP1_BtnLoZV", "Select function LoZ V"},
    {"DP2_BtnVFC", "Select function V AC VFC"},
    {"DP2_BtnVAC", "Select function V AC"},
    {"DP3_btnVDC", "Select function V DC"},
    {"DP3_VADC", "Select function V AC+DC"},
    {"DP4_btnmvdc", "Select function mV DC"},
    {"DP4_btnmVAC", "Select function mV AC"},
    {"DP4_mVADC", "Select function mV AC+DC"},
    {"DP4_btnTempC", "Select function temperature Celsius"},
    {"DP4_btnTempF", "Select function temperature Fahrenheit"},
    {"btn600ADC", "Select function 600 A DC"},
    {"btn600AAC", "Select function 600 A AC"},
    {"DP5_btnOHM", "Select function resistance"},
    {"DP5_BtnDisc", "Select function capacitance"},
    {"DP5_btnBEEP", "Select function continuity"},
    {"DP5_btnDIODE", "Select function diode"},
    {"DP5_btnnS", "Select function conductance nS"},
    {"DP6_btnHz", "Select function frequency and duty"},
    {"DP7_btnADC", "Select function A DC"},
    {"DP7_BtnAAC", "Select function A AC"},
    {"DP7_btnAADC", "Select function A AC+DC"},
    {"DP8_btnmADC", "Select function mA DC"},
    {"DP8_btnmAAC", "Select function mA AC"},
    {"DP8_btnmAADC", "Select function mA AC+DC"},
    {"DP9_btnuADC", "Select function uA DC"},
    {"DP9_btnuAAC", "Select function uA AC"},
    {"DP9_btnuAADC", "Select function uA AC+DC"},
    {"DP9_btnPluseO", "Select function pulse output"},
});
// Compares the counts only. It catches a button added on one side, but a misspelt or doubled name
// still compiles and shows up as the exception in `FunctionAccessibleName`.
static_assert(kFunctionNames.size() == decode::kFunctionButtons.size());

std::string_view FunctionAccessibleName(std::string_view button) {
    for (const FunctionName& entry : kFunctionNames) {
        if (entry.button == button) return entry.accessibleName;
    }
    // Ends the building of the whole layout, not just of this button, so a missing name is noticed
    // on the first use of either bar.
    throw std::logic_error("no accessible name for function button " + std::string(button));
}

ItemLayout FunctionItem(const decode::FunctionButtonInfo& button) {
    const std::string_view accessibleName = FunctionAccessibleName(button.name);
    // The hint is filled in here because function buttons do not pass through `PlacedItem`. They
    // all share one handler, so the tag or the name has to tell them apart.
    return {.name = button.name,
            .kind = BarItemKind::SmallButton,
            .caption = button.caption,
            .hint = accessibleName,
            .accessibleName = accessibleName,
            .tag = button.tag,
            .handler = ItemHandler::FunctionButtonClick};
}

GroupLayout GroupOf(const Row& row) {
    // The values follow the order of `GroupLayout`'s members; the last one is the empty item list
    // that later rows fill.
    return {row.item.name, row.item.caption, row.item.accessibleName, {}};
}

GroupLayout FunctionGroupOf(const Row& row) {
    GroupLayout group = GroupOf(row);
    // Goes through the decoder's whole list for each function group, so buttons appear in that
    // list's order. A button whose group has no row in the table is left out silently.
    for (const decode::FunctionButtonInfo& button : decode::kFunctionButtons) {
        if (button.group == row.item.name) group.items.push_back(FunctionItem(button));
    }
    return group;
}

// A button without a hint of its own shows what it is as its tool tip.
ItemLayout PlacedItem(const ItemLayout& item) {
    ItemLayout placed = item;
    // Edits get the fallback too, unless they bring a hint: `btnHold` ends up with "Hold", while
    // `cxBarEditItem1` keeps its "FREQ". Static texts are passed over, so `lblModel` has no tool
    // tip.
    if (placed.hint.empty() && placed.kind != BarItemKind::StaticText) {
        placed.hint = placed.accessibleName;
    }
    return placed;
}

// Reads the rows into the toolbar and ribbon trees. A row that has no place
// to go (an item before any group) is a mistake in the table.
class LayoutReader {
public:
    // Rows must come in table order, since `groups_` carries the current container from one call
    // to the next.
    void Read(const Row& row) {
        switch (row.kind) {
            case RowKind::ToolBar:
                // Assigns a fresh layout, so a second toolbar row would discard the groups read
                // before it.
                toolBar_ = {row.item.name, row.item.accessibleName, {}};
                groups_ = &toolBar_.groups;
                break;
            case RowKind::Ribbon:
                ribbon_ = {row.item.name, row.item.accessibleName, {}, {}};
                // Without this, a group placed between the ribbon's row and its first tab would
                // land in the toolbar; now it throws.
                groups_ = nullptr;
                break;
            case RowKind::Tab:
                ribbon_.tabs.push_back({row.item.name, row.item.caption, row.item.visible, {}});
                // Must be set again after each new tab: growing `tabs` can move the earlier ones
                // and leave the old pointer dangling.
                groups_ = &ribbon_.tabs.back().groups;
                break;
            case RowKind::Group:
                Groups().push_back(GroupOf(row));
                break;
            case RowKind::FunctionGroup:
                // An item row after a function group would be appended behind its generated
                // buttons.
                Groups().push_back(FunctionGroupOf(row));
                break;
            case RowKind::Item:
                CurrentGroup().items.push_back(PlacedItem(row.item));
                break;
            case RowKind::Unplaced:
                // Stored as written, without `PlacedItem`, so its hint stays empty. The current
                // group does not change.
                ribbon_.unplaced.push_back(row.item);
                break;
        }
    }

    ToolBarLayout toolBar_;
    RibbonLayout ribbon_;

private:
    std::vector<GroupLayout>& Groups() {
        // Reached when no bar has been opened yet, or when the ribbon has been but none of its
        // tabs.
        if (groups_ == nullptr) throw std::logic_error("layout: a group outside a bar or tab");
        return *groups_;
    }
    GroupLayout& CurrentGroup() {
        // A new tab starts with no groups, so an item directly below a tab's row ends here instead
        // of joining the previous tab's last group. `Groups()` has already dealt with the null
        // case.
        if (Groups().empty()) throw std::logic_error("layout: an item outside a group");
        return Groups().back();
    }

    // Points into this object's own `toolBar_` or `ribbon_`, so it is of use only while rows are
    // read. A copied or moved reader may still point into its source; `Layout` reads no more rows
    // after returning its reader, so that does not matter there.
    std::vector<GroupLayout>* groups_ = nullptr;
};

const LayoutReader& Layout() {
    // Initialised once, even when several threads make the first call together. If a row throws,
    // nothing is kept and the next call builds it anew. The result is constant from then on, which
    // is what keeps the pointers from `AllItems` and `FindItem` valid.
    static const LayoutReader reader = [] {
        LayoutReader r;
        for (const Row& row : kRows) r.Read(row);
        return r;
    }();
    return reader;
}

}  // namespace

const ToolBarLayout& MainToolBarLayout() {
    return Layout().toolBar_;
}

const RibbonLayout& MainRibbonLayout() {
    return Layout().ribbon_;
}

// Lists the toolbar's items first, then the ribbon's tab by tab, then the unplaced ones, hidden
// items and function buttons included. The vector is new for each call, but its pointers lead to
// the shared layout and are not the caller's to delete.
std::vector<const ItemLayout*> AllItems() {
    std::vector<const ItemLayout*> items;
    for (const GroupLayout& group : MainToolBarLayout().groups) {
        for (const ItemLayout& item : group.items) items.push_back(&item);
    }
    for (const TabLayout& tab : MainRibbonLayout().tabs) {
        for (const GroupLayout& group : tab.groups) {
            for (const ItemLayout& item : group.items) items.push_back(&item);
        }
    }
    for (const ItemLayout& item : MainRibbonLayout().unplaced) items.push_back(&item);
    return items;
}

// Searches items only; the name of a tab or group gives null, as does an unknown one. If two items
// had the same name, the first in `AllItems` order would win, the toolbar's before the ribbon's.
// Each call builds the full list again, so keep the pointer rather than looking it up repeatedly.
const ItemLayout* FindItem(std::string_view name) {
    for (const ItemLayout* item : AllItems()) {
        if (item->name == name) return item;
    }
    return nullptr;
}

}  // namespace ohmwise::control
