/*
 * Compares the toolbar and ribbon layout with literal tables of names, captions, order, widths and
 * flags, and with the tables of function buttons and fixed commands. AllComponentNames flattens
 * the layout into one list for the checks on completeness and uniqueness, while ItemNames and
 * FindGroup serve those on the order within a group. Later tests walk AllItems or look up single
 * items with FindItem. The last ones tie the layout to behaviour: the controls that MeterCommands
 * binds to an ItemRouter must be placed, and buttons must name a handler. The tests share no
 * mutable state and can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "control/BarLayout.h"
#include "control/CommandCatalogue.h"
#include "control/ItemRouter.h"
#include "control/MeterCommands.h"
#include "decode/FunctionButtons.h"

namespace ohmwise::control {
namespace {

using Names = std::vector<std::string>;

// Components of the main window that the language file may translate and
// that belong to the toolbar or the ribbon, as the window's design lists them.
// clang-format off
const std::set<std::string> kTranslatedBarComponents = {
    "tabFunction", "tabRangeSetting", "tabRelative_ValueSet", "dxtabSave", "dxtabReadDelete",
    "dxTabState", "dxRibbon1Tab1", "dxToolBar", "barDP1", "barPD2", "barDP3", "dxbarDP4", "barDP5",
    "barDP7", "barRange_set", "barRelative_Value_Set", "barSave_data_set", "barDelete_Data",
    "DP9_uA", "DP8_mA", "dxbarReadDelte", "dxbarState", "barDP6", "dxbarFREQ", "barDP_600A",
    "btnConn", "btnHold", "btnDisConn", "btnSyncTime", "btnHzView", "btnPeak", "btnClose",
    "btnHelp", "btnAbout", "DP3_btnVDC", "btnCode3", "DP3_VADC", "DP4_btnmvdc", "DP4_btnmVAC",
    "DP4_mVADC", "DP4_btnTempC", "DP4_btnTempF", "btnOHM", "btnCAP", "btnBEEP", "DP5_btnDIODE",
    "DP5_btnnS", "btnHZ", "btnDUTY", "DP9_btnuADC", "DP9_btnuAAC", "DP9_btnuAADC", "DP8_btnmADC",
    "DP8_btnmAAC", "DP8_btnmAADC", "DP7_BtnAAC", "DP7_btnAADC", "DP7_btnADC", "btnNCV",
    "btnPULSE_O", "DP2_BtnVFC", "DP5_btnOHM", "DP1_BtnLoZV", "DP5_btnBEEP", "DP5_BtnDisc",
    "DP2_BtnVAC", "btnParameter", "barEditDataCount", "btnCurentData", "btnContinData",
    "btnQueryDataCount", "dxbtnCloseSave", "btnDelAllData", "btnDeleteIndex", "btnReadIndex",
    "btnRange_AutoModel", "btnRange_ManulModel", "btnSaveCurrentData", "btnSartAutoSave",
    "btnQuitRelativeMode", "btnSetRelativeValue", "btnMaxMin", "dxBarLargeButton1",
    "cxEdtDelIndex", "cxedtRelValue", "cxEdtReadIndex", "dxbtnMemory", "dxBarLargeButton2",
    "btnReadAllData", "DP6_btnHz", "cxBarEditItem1", "cxBarEditItem2", "dxBarLargeButton3",
    "btn600ADC", "btn600AAC", "DP9_btnPluseO", "actConn", "actDisConn"
};
// clang-format on

// Bar components without a designed caption or hint: the ribbon itself and
// the three texts that only the meter's answers fill.
const std::set<std::string> kUncaptioned = {"dxRibbon1", "dxlblState", "lblModel", "lblID"};

// Every component name of the layout, in layout order, duplicates kept.
Names AllComponentNames() {
    // Duplicates must survive here, since the uniqueness test depends on seeing a repeated name
    // twice; that is why the result is a vector and not a set.
    Names names;
    auto addGroups = [&names](const std::vector<GroupLayout>& groups) {
        for (const GroupLayout& group : groups) {
            // A group may have no name. Adding the empty string would fail the component check,
            // and two such groups would look like a duplicate.
            if (!group.name.empty()) names.emplace_back(group.name);
            for (const ItemLayout& item : group.items) {
                names.emplace_back(item.name);
                // An action counts as a component in its own right, so btnConn contributes both
                // "btnConn" and "actConn". Two items sharing one action would therefore be
                // reported as a duplicate.
                if (!item.action.empty()) names.emplace_back(item.action);
            }
        }
    };
    names.emplace_back(MainToolBarLayout().name);
    addGroups(MainToolBarLayout().groups);
    names.emplace_back(MainRibbonLayout().name);
    for (const TabLayout& tab : MainRibbonLayout().tabs) {
        names.emplace_back(tab.name);
        addGroups(tab.groups);
    }
    // Unplaced items belong to no tab or group, so the loops above miss them.
    for (const ItemLayout& item : MainRibbonLayout().unplaced) names.emplace_back(item.name);
    return names;
}

// Copies the names into owned strings, so a whole group can be compared with an expected list in
// one check and a failure prints both lists.
Names ItemNames(const GroupLayout& group) {
    Names names;
    for (const ItemLayout& item : group.items) names.emplace_back(item.name);
    return names;
}

// Searches the ribbon tabs only, not the toolbar. An unknown name throws with that name as its
// message, so a mistyped group fails the test instead of passing as an empty one.
const GroupLayout& FindGroup(std::string_view name) {
    for (const TabLayout& tab : MainRibbonLayout().tabs) {
        for (const GroupLayout& group : tab.groups) {
            if (group.name == name) return group;
        }
    }
    throw std::out_of_range(std::string(name));
}

// Checks both directions: each listed component is in the layout, and each name in the layout is
// on a list.
TEST(BarLayout, HoldsEveryTranslatedBarComponentAndNoInventedOne) {
    const Names names = AllComponentNames();
    // The set drops repeated names, so count gives 0 or 1 here; repeats are left to the uniqueness
    // test.
    const std::set<std::string> present(names.begin(), names.end());
    for (const std::string& name : kTranslatedBarComponents) {
        EXPECT_EQ(present.count(name), 1u) << "missing " << name;
    }
    for (const std::string& name : present) {
        // The sum must be exactly 1. A name on neither list gives 0 and is an invented one; a name
        // on both gives 2 and means the lists contradict each other.
        EXPECT_TRUE(kTranslatedBarComponents.count(name) + kUncaptioned.count(name) == 1)
            << "not a component of the window: " << name;
    }
}

TEST(BarLayout, EveryComponentNameIsUsedOnce) {
    Names names = AllComponentNames();
    // adjacent_find compares neighbours only, so equal names have to be brought together by
    // sorting first.
    std::sort(names.begin(), names.end());
    const auto duplicate = std::adjacent_find(names.begin(), names.end());
    // The message is evaluated only when the check fails, so the end iterator is not dereferenced
    // when all names are unique.
    EXPECT_EQ(duplicate, names.end()) << *duplicate;
}

TEST(BarLayout, ToolBarItemsInTheirGroupsAndOrder) {
    const std::vector<Names> expected = {
        {"btnConn", "btnDisConn"},
        {"btnContinData", "btnCurentData"},
        {"btnHold", "btnHzView", "btnPeak", "btnMaxMin", "btnParameter"},
        {"btnAbout", "btnHelp", "btnClose"},
    };
    const ToolBarLayout& bar = MainToolBarLayout();
    EXPECT_EQ(bar.name, "dxToolBar");
    // Stops the test on a different group count, because the loop indexes bar.groups by the length
    // of the expected list. The groups are matched by position, not by name.
    ASSERT_EQ(bar.groups.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(ItemNames(bar.groups[i]), expected[i]) << "group " << i;
    }
}

TEST(BarLayout, CaptionsAsTheUserSeesThem) {
    // Spaces and line breaks are part of the captions: "Read Data in Index " ends in a space and
    // "Memory\nState" takes two lines. Trimming an entry here would make the comparison fail.
    const std::map<std::string, std::string> captions = {
        {"btnConn", "Conn"},
        {"btnDisConn", "DisConn"},
        {"btnContinData", "Start Receive Data"},
        {"btnCurentData", "Pause Receive Data"},
        {"btnHold", "Hold"},
        {"btnHzView", "Hz%"},
        {"btnPeak", "Peak"},
        {"btnMaxMin", "Max Min"},
        {"btnParameter", "Parameter"},
        {"btnAbout", "About"},
        {"btnHelp", "Help"},
        {"btnClose", "Close"},
        {"btnRange_AutoModel", "Auto Model"},
        {"btnRange_ManulModel", "Manual Mode"},
        {"cxedtRelValue", "Relative Value"},
        {"btnSetRelativeValue", "Set Relative Value"},
        {"btnQuitRelativeMode", "Quit Relative Model"},
        {"btnSaveCurrentData", "Save Current Data"},
        {"btnSartAutoSave", "Start Auto Save"},
        {"dxbtnCloseSave", "Close Auto Save"},
        {"cxEdtReadIndex", "Read Index"},
        {"btnReadIndex", "Read Data in Index "},
        {"barEditDataCount", "Count:"},
        {"btnQueryDataCount", "Query Data Count"},
        {"btnReadAllData", "Read ALL Data"},
        {"cxEdtDelIndex", "Delete Index"},
        {"btnDeleteIndex", "Delete Data Index Of Device"},
        {"btnDelAllData", "Delete All Data Of Device"},
        {"dxbtnMemory", "Memory\nState"},
        {"dxBarLargeButton2", "Device Info"},
        {"cxBarEditItem1", "FREQ"},
        {"cxBarEditItem2", "DUTY"},
        {"dxBarLargeButton3", "   Send   "},
        {"DP4_btnTempC", "   ℃   "},
        {"DP4_btnTempF", "   ℉   "},
        {"DP9_btnPluseO", "PLUSE_O"},
    };
    for (const auto& [name, caption] : captions) {
        const ItemLayout* item = FindItem(name);
        // An assertion and not an expectation, as the next line dereferences the pointer.
        ASSERT_NE(item, nullptr) << name;
        EXPECT_EQ(item->caption, caption) << name;
    }
}

TEST(BarLayout, TabsInOrderWithTheirCaptionsAndGroups) {
    // The order of the entries matters at both levels: tabs are compared by index, and the groups
    // of a tab as a whole vector. Swapping barDP5 and barDP6 in the layout would fail even though
    // both are still present.
    const struct {
        std::string_view name;
        std::string_view caption;
        bool visible;
        std::vector<std::pair<std::string, std::string>> groups;
    } expected[] = {
        {"tabFunction",
         "Function",
         true,
         {{"barDP1", "LoZ V~"},
          {"barPD2", "  V~   "},
          {"barDP3", "V---"},
          {"dxbarDP4", "mV---"},
          {"barDP_600A", "   600A   "},
          {"barDP5", "Ω"},
          {"barDP6", "Hz%"},
          {"barDP7", "A---"},
          {"DP8_mA", "mA---"},
          {"DP9_uA", "uA---"}}},
        {"tabRangeSetting", "    Range    ", true, {{"barRange_set", "Range  Setting"}}},
        {"tabRelative_ValueSet",
         " Value Model",
         true,
         {{"barRelative_Value_Set", "Relative Value Mode"}}},
        {"dxtabSave", "Save Data", true, {{"barSave_data_set", "Save Data Setting of Device"}}},
        {"dxtabReadDelete",
         "  Read And Delete  ",
         true,
         {{"dxbarReadDelte", "Read and Query Of Device"},
          {"barDelete_Data", "Delete Data Of Device"}}},
        {"dxTabState", "  State Of Device  ", false, {{"dxbarState", "Memoty State Of Device"}}},
        {"dxRibbon1Tab1", "FREQ And DUTY", true, {{"dxbarFREQ", "    FREQ And DUTY    "}}},
    };
    const RibbonLayout& ribbon = MainRibbonLayout();
    EXPECT_EQ(ribbon.name, "dxRibbon1");
    // Must hold before the loop, which runs over the layout's tabs and uses the same index into
    // the expected array.
    ASSERT_EQ(ribbon.tabs.size(), std::size(expected));
    for (size_t i = 0; i < ribbon.tabs.size(); ++i) {
        const TabLayout& tab = ribbon.tabs[i];
        SCOPED_TRACE(std::string(expected[i].name));
        EXPECT_EQ(tab.name, expected[i].name);
        EXPECT_EQ(tab.caption, expected[i].caption);
        EXPECT_EQ(tab.visible, expected[i].visible);
        // Rebuilt as pairs of owned strings to match the type of the expected list, so one
        // comparison covers number, order, names and captions of the groups.
        std::vector<std::pair<std::string, std::string>> groups;
        for (const GroupLayout& group : tab.groups) {
            groups.emplace_back(std::string(group.name), std::string(group.caption));
        }
        EXPECT_EQ(groups, expected[i].groups);
    }
}

TEST(BarLayout, CommandGroupsHoldTheirItemsInOrder) {
    const struct {
        std::string_view group;
        Names items;
    } expected[] = {
        {"barRange_set", {"btnRange_AutoModel", "btnRange_ManulModel"}},
        {"barRelative_Value_Set", {"cxedtRelValue", "btnSetRelativeValue", "btnQuitRelativeMode"}},
        {"barSave_data_set", {"btnSaveCurrentData", "btnSartAutoSave", "dxbtnCloseSave"}},
        {"dxbarReadDelte",
         {"cxEdtReadIndex", "btnReadIndex", "barEditDataCount", "btnQueryDataCount",
          "btnReadAllData"}},
        {"barDelete_Data", {"cxEdtDelIndex", "btnDeleteIndex", "btnDelAllData"}},
        {"dxbarState", {"dxbtnMemory", "dxlblState", "dxBarLargeButton2", "lblModel", "lblID"}},
        {"dxbarFREQ", {"cxBarEditItem1", "cxBarEditItem2", "dxBarLargeButton3"}},
    };
    for (const auto& e : expected) {
        // Compares the complete list, so an item that is added, dropped or moved within the group
        // fails, not only a missing one.
        EXPECT_EQ(ItemNames(FindGroup(e.group)), e.items) << e.group;
    }
}

// Each dial-position group holds exactly the function buttons of that
// position, in ribbon order, as small buttons carrying the group's tag.
TEST(BarLayout, FunctionGroupsHoldTheirFunctionButtons) {
    // Relies on tabFunction being the first tab, which the test of the tab order checks.
    const TabLayout& functions = MainRibbonLayout().tabs.front();
    std::vector<const ItemLayout*> items;
    for (const GroupLayout& group : functions.groups) {
        for (const ItemLayout& item : group.items) {
            const decode::FunctionButtonInfo* button = FindFunctionButton(item.name);
            // An item in these groups that is no function button ends the test here, before its
            // group is read.
            ASSERT_NE(button, nullptr) << item.name;
            EXPECT_EQ(button->group, group.name) << item.name;
            // Collects the items of all groups into one sequence, so that an item's position can
            // be compared with the button table across group borders.
            items.push_back(&item);
        }
    }
    // Equal lengths plus the comparison by index below rule out a missing, extra or misplaced
    // button. The button table must therefore keep the ribbon's order, and a new button has to go
    // to the same place in both.
    ASSERT_EQ(items.size(), decode::kFunctionButtons.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const decode::FunctionButtonInfo& button = decode::kFunctionButtons[i];
        SCOPED_TRACE(std::string(button.name));
        EXPECT_EQ(items[i]->name, button.name);
        EXPECT_EQ(items[i]->caption, button.caption);
        EXPECT_EQ(items[i]->tag, button.tag);
        EXPECT_EQ(items[i]->kind, BarItemKind::SmallButton);
    }
}

// Only the function buttons carry a tag above 9: the enabling rule picks
// them by their tag.
TEST(BarLayout, OnlyFunctionButtonsCarryATagAboveNine) {
    for (const ItemLayout* item : AllItems()) {
        const bool isFunction = FindFunctionButton(item->name) != nullptr;
        // Works in both directions. With the floor at 9, a tag of 10 on an ordinary item fails,
        // and so does a tag of 9 on a function button.
        EXPECT_EQ(item->tag > decode::kFunctionButtonTagFloor, isFunction) << item->name;
    }
}

TEST(BarLayout, OnlyAboutAndTheUnplacedItemsAreNeverShown) {
    std::set<std::string> hidden;
    for (const ItemLayout* item : AllItems()) {
        // Reads the item's own flag and not that of its tab. The items of dxTabState are therefore
        // not expected in this set, although the tab itself is not visible.
        if (!item->visible) hidden.emplace(item->name);
    }
    // btnAbout has a place in a toolbar group and is hidden by its flag alone; the unplaced items
    // are taken from the layout, so adding one needs no change here.
    std::set<std::string> expected = {"btnAbout"};
    for (const ItemLayout& item : MainRibbonLayout().unplaced) expected.emplace(item.name);
    EXPECT_EQ(hidden, expected);
}

TEST(BarLayout, EditItemsTakeTheirHintsAndStartValues) {
    // Start values are compared as text, so "1000" and "1000.0" would differ. Only the record
    // count is read-only, and the handler test at the end expects no keys for it.
    const struct {
        std::string_view name;
        std::string_view hint;
        std::string_view value;
        bool readOnly;
    } expected[] = {
        {"cxedtRelValue", "valid Data Of Key Enter", "", false},
        {"cxBarEditItem1", "FREQ", "1000", false},
        {"cxBarEditItem2", "DUTY", "50", false},
        {"cxEdtReadIndex", "valid Data Of Key Enter", "", false},
        {"cxEdtDelIndex", "valid Data Of Key Enter", "", false},
        {"barEditDataCount", "Stored record count", "", true},
    };
    for (const auto& e : expected) {
        const ItemLayout* item = FindItem(e.name);
        ASSERT_NE(item, nullptr) << e.name;
        EXPECT_EQ(item->kind, BarItemKind::EditItem) << e.name;
        EXPECT_EQ(item->hint, e.hint) << e.name;
        EXPECT_EQ(item->value, e.value) << e.name;
        EXPECT_EQ(item->readOnly, e.readOnly) << e.name;
    }
    // The lookup needs no null check of its own: this name is in the table above, and a failed
    // assertion there would have left the test already.
    EXPECT_EQ(FindItem("barEditDataCount")->width, 60);
}

TEST(BarLayout, DeviceStateTextsHaveTheirWidths) {
    const std::map<std::string, int> widths = {
        {"dxlblState", 120}, {"lblModel", 200}, {"lblID", 200}};
    for (const auto& [name, width] : widths) {
        const ItemLayout* item = FindItem(name);
        ASSERT_NE(item, nullptr) << name;
        // The kind is checked along with the width, so turning one of these into an edit item
        // fails even if its width stays the same.
        EXPECT_EQ(item->kind, BarItemKind::StaticText) << name;
        EXPECT_EQ(item->width, width) << name;
    }
}

TEST(BarLayout, EveryItemSaysWhatItIsAndEveryButtonHasAHint) {
    for (const ItemLayout* item : AllItems()) {
        // Required of hidden and unplaced items too, unlike the hint, which is asked only of
        // buttons that are shown.
        EXPECT_FALSE(item->accessibleName.empty()) << item->name;
        // The visible flag exempts btnAbout and the unplaced items from needing a hint.
        const bool placedButton = item->visible && (item->kind == BarItemKind::LargeButton ||
                                                    item->kind == BarItemKind::SmallButton);
        if (placedButton) {
            EXPECT_FALSE(item->hint.empty()) << item->name;
        }
    }
}

TEST(BarLayout, ConnectionButtonsAreBoundToTheirActions) {
    // AllComponentNames takes these action names from the same field, so clearing one would also
    // leave it missing from the component check.
    EXPECT_EQ(FindItem("btnConn")->action, "actConn");
    EXPECT_EQ(FindItem("btnDisConn")->action, "actDisConn");
}

// Every control the command handlers know sits in the layout, so a click
// on it can reach its handler.
TEST(BarLayout, EveryCommandControlIsPlaced) {
    // Declared before the commands object that is built on them, so both are destroyed after it.
    decode::ReadingState state;
    decode::LcdModel lcd;
    MeterCommands commands(state, lcd, {}, {});
    ItemRouter router;
    // Binding has to come before the questions to the router below. No click is sent, so the test
    // covers which names are bound and not what their handlers do.
    commands.BindTo(router);
    std::set<std::string> handled;
    for (const ItemLayout* item : AllItems()) {
        if (router.Handles(item->name)) handled.emplace(item->name);
    }
    // The expected set joins the fixed commands with the function buttons. A control from either
    // table that is not in the layout, or not bound, is missing from handled; a bound item that is
    // in neither table is one too many.
    std::set<std::string> expected;
    for (const FixedCommandInfo& info : kFixedCommands) expected.emplace(info.control);
    for (const decode::FunctionButtonInfo& button : decode::kFunctionButtons) {
        expected.emplace(button.name);
    }
    EXPECT_EQ(handled, expected);
}

// A placed button that names no handler would do nothing when clicked; an
// unplaced item, a text or an edit item runs none.
TEST(BarLayout, EveryPlacedButtonNamesItsHandler) {
    const auto& unplaced = MainRibbonLayout().unplaced;
    for (const ItemLayout* item : AllItems()) {
        // Comparing by name is enough to recognise an unplaced item, since the uniqueness test
        // allows no name twice.
        const bool isUnplaced =
            std::any_of(unplaced.begin(), unplaced.end(),
                        [&](const ItemLayout& u) { return u.name == item->name; });
        const bool button =
            item->kind == BarItemKind::LargeButton || item->kind == BarItemKind::SmallButton;
        // An equivalence: a placed button without a handler fails, and so does a text, edit item
        // or unplaced button that has one. The visible flag plays no part, so btnAbout counts as
        // placed although it is hidden.
        EXPECT_EQ(item->handler != ItemHandler::None, button && !isUnplaced) << item->name;
        // Keys go with editable fields only. Of the edit items tested above, barEditDataCount must
        // have none and the other five must have some.
        EXPECT_EQ(!item->keys.empty(), item->kind == BarItemKind::EditItem && !item->readOnly)
            << item->name;
    }
}

}  // namespace
}  // namespace ohmwise::control
