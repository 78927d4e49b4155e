/*
 * Tests the main window's toolbar and ribbon against the layout tables they are built from, then
 * against a RibbonModel. Clicks travel outwards: a button or action makes its bar emit ItemClicked
 * with the item's name. State travels inwards: after Bind, changes in the model show up as enabled
 * buttons, marked fonts and texts, and the ribbon reports back which tab is active. The remaining
 * tests cover translation by object name, keyboard use and a ribbon that is destroyed before its
 * model.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <memory>
#include <set>
#include <string>

#include "control/BarLayout.h"
#include "control/ui/BarItems.h"
#include "control/ui/MainToolBar.h"
#include "control/ui/RibbonBar.h"
#include "decode/RibbonModel.h"
#include "i18n/uLangIni.h"

namespace ohmwise::control::ui {
namespace {

// Passes the length along, since a string_view need not end in a zero byte.
QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool IsButton(const ItemLayout& item) {
    return item.kind == BarItemKind::LargeButton || item.kind == BarItemKind::SmallButton;
}

// What a function button looks like: bold red Tahoma 8 for `cxstyl1`.
bool LooksMarked(const QAbstractButton* button) {
    // The family is the one asked for, not the one found on the system, so this also works where
    // Tahoma is not installed.
    const QFont font = button->font();
    return font.bold() && font.family() == "Tahoma" && font.pointSize() == 8 &&
           button->palette().color(QPalette::ButtonText) == QColor(Qt::red);
}

// The main window's top as the console builds it: toolbar over ribbon.
class BarsTest : public ::testing::Test {
protected:
    BarsTest() {
        // Translation looks texts up under this name, so it must match the [MainFrm] section in
        // the translation test.
        window_.setObjectName("MainFrm");
        auto* column = new QVBoxLayout(&window_);
        // Both bars become children of the window, which deletes them. The members are plain
        // pointers and must not be deleted here.
        toolBar_ = new MainToolBar(&window_);
        ribbon_ = new RibbonBar(&window_);
        column->addWidget(toolBar_);
        column->addWidget(ribbon_);
        column->addStretch();
        window_.resize(1024, 300);
    }

    // Widgets count as visible only once their window is shown, and keyboard focus needs an active
    // window. Tests that check either call this first.
    void ShowActive() {
        window_.show();
        QApplication::setActiveWindow(&window_);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    }

    // Every placed item, each with the bar that reports its clicks.
    std::vector<std::pair<const ItemLayout*, QObject*>> PlacedItems() {
        // Holds pointers into the layout tables, so those must outlive the list. Unplaced items
        // are left out, as no widget is built for them.
        std::vector<std::pair<const ItemLayout*, QObject*>> items;
        for (const GroupLayout& group : MainToolBarLayout().groups) {
            for (const ItemLayout& item : group.items) items.emplace_back(&item, toolBar_);
        }
        for (const TabLayout& tab : MainRibbonLayout().tabs) {
            for (const GroupLayout& group : tab.groups) {
                for (const ItemLayout& item : group.items) items.emplace_back(&item, ribbon_);
            }
        }
        return items;
    }

    decode::RibbonModel model_;  // outlives the window and its binding
    QWidget window_;
    MainToolBar* toolBar_;
    RibbonBar* ribbon_;
};

TEST_F(BarsTest, EveryPlacedItemIsBuiltWithItsNameCaptionTagAndHint) {
    for (const auto& [item, bar] : PlacedItems()) {
        const QString name = Q(item->name);
        SCOPED_TRACE(name.toStdString());
        // Searches the whole window, so a count of 1 shows both that the item was built and that
        // its name is not used twice.
        const QList<QWidget*> found = window_.findChildren<QWidget*>(name);
        ASSERT_EQ(found.size(), 1);
        QWidget* widget = found.front();
        // Reading by property name works for buttons, labels and edit items alike, without a cast
        // to each type.
        EXPECT_EQ(widget->property("text").toString(), Q(item->caption));
        EXPECT_EQ(widget->property("Tag").toInt(), item->tag);
        if (item->kind != BarItemKind::StaticText) {
            EXPECT_EQ(widget->toolTip(), Q(item->hint));
        }
        if (item->kind == BarItemKind::EditItem) {
            // An edit item is a caption with a line edit inside. The accessible name belongs on
            // the inner editor, because that is what takes the focus. Only the ribbon offers
            // editors, so an edit item on the toolbar would fail at the next line.
            QLineEdit* editor = bar == ribbon_ ? ribbon_->Editor(name) : nullptr;
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(editor->accessibleName(), Q(item->accessibleName));
            EXPECT_EQ(editor->text(), Q(item->value));
            EXPECT_EQ(editor->isReadOnly(), item->readOnly);
        } else {
            EXPECT_EQ(widget->accessibleName(), Q(item->accessibleName));
        }
    }
}

// The caption exists in three places, on the button, on its action and in the layout, and all
// three must agree.
TEST_F(BarsTest, ConnectionButtonsShowTheirActions) {
    const struct {
        const char* button;
        const char* action;
    } pairs[] = {{"btnConn", "actConn"}, {"btnDisConn", "actDisConn"}};
    for (const auto& pair : pairs) {
        QAction* action = toolBar_->Action(pair.action);
        ASSERT_NE(action, nullptr) << pair.action;
        EXPECT_EQ(action->text(), toolBar_->Button(pair.button)->text());
        EXPECT_EQ(action->text(), Q(FindItem(pair.button)->caption));
    }
}

// An unplaced item is kept as a hidden action, which code can still find by name, and no widget of
// that name may exist.
TEST_F(BarsTest, UnplacedItemsExistButAreNeverShown) {
    ShowActive();
    for (const ItemLayout& item : MainRibbonLayout().unplaced) {
        SCOPED_TRACE(std::string(item.name));
        QAction* action = ribbon_->UnplacedItem(Q(item.name));
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), Q(item.caption));
        EXPECT_FALSE(action->isVisible());
        EXPECT_EQ(window_.findChild<QWidget*>(Q(item.name)), nullptr);
    }
}

// The other two buttons show that the toolbar itself is visible, so that About is hidden by its
// own setting and not along with its parent.
TEST_F(BarsTest, AboutIsNeverShown) {
    ShowActive();
    EXPECT_FALSE(toolBar_->Button("btnAbout")->isVisible());
    EXPECT_TRUE(toolBar_->Button("btnHelp")->isVisible());
    EXPECT_TRUE(toolBar_->Button("btnClose")->isVisible());
}

TEST_F(BarsTest, TabsAndGroupsCarryTheirCaptions) {
    const std::vector<TabLayout>& tabs = MainRibbonLayout().tabs;
    // The hidden state tab is counted too, which keeps the positions in the layout and the tab bar
    // indexes the same.
    ASSERT_EQ(ribbon_->TabBar()->count(), static_cast<int>(tabs.size()));
    for (size_t i = 0; i < tabs.size(); ++i) {
        const QString name = Q(tabs[i].name);
        SCOPED_TRACE(name.toStdString());
        RibbonTab* tab = ribbon_->Tab(name);
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->property("text").toString(), Q(tabs[i].caption));
        EXPECT_EQ(ribbon_->TabIndex(name), static_cast<int>(i));
        EXPECT_EQ(ribbon_->TabBar()->tabText(static_cast<int>(i)), Q(tabs[i].caption));
        for (const GroupLayout& group : tabs[i].groups) {
            auto* widget = ribbon_->findChild<RibbonGroup*>(Q(group.name));
            ASSERT_NE(widget, nullptr) << group.name;
            EXPECT_EQ(widget->property("title").toString(), Q(group.caption));
        }
    }
}

TEST_F(BarsTest, TheStateTabStaysHidden) {
    ShowActive();
    const int state = ribbon_->TabIndex("dxTabState");
    EXPECT_FALSE(ribbon_->TabBar()->isTabVisible(state));

    // Asking for the hidden tab by its index must not select it either.
    ribbon_->SetCurrentTab(state);
    EXPECT_NE(ribbon_->TabBar()->currentIndex(), state);

    // Stepping through every tab by keyboard never lands on it.
    std::set<QString> visited;
    // The name is recorded after each key press, so the starting tab is counted only when the
    // steps come round to it again. Twice the number of tabs leaves room for that.
    for (int i = 0; i < ribbon_->TabBar()->count() * 2; ++i) {
        QTest::keyClick(&window_, Qt::Key_PageDown, Qt::ControlModifier);
        visited.insert(ribbon_->CurrentTabName());
    }
    // With n tabs in the layout, n - 1 names must turn up: each tab except the hidden one.
    EXPECT_EQ(visited.size(), MainRibbonLayout().tabs.size() - 1);
    EXPECT_EQ(visited.count("dxTabState"), 0u);
}

TEST_F(BarsTest, ClickingAnItemReportsItsNameOnce) {
    QSignalSpy toolBarClicks(toolBar_, &MainToolBar::ItemClicked);
    QSignalSpy ribbonClicks(ribbon_, &RibbonBar::ItemClicked);
    for (const auto& [item, bar] : PlacedItems()) {
        // Static texts and edit items report no click in this test, and buttons the layout hides
        // are passed over.
        if (!IsButton(*item) || !item->visible) continue;
        SCOPED_TRACE(std::string(item->name));
        QSignalSpy& spy = bar == toolBar_ ? toolBarClicks : ribbonClicks;
        // Clearing before each click makes the count below belong to this item alone.
        spy.clear();
        auto* button = window_.findChild<QAbstractButton*>(Q(item->name));
        ASSERT_NE(button, nullptr);
        button->click();
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.front().front().toString(), Q(item->name));
    }
}

// The signal carries the name of the button and not of the action, so a receiver needs to know
// just one name for both ways of connecting.
TEST_F(BarsTest, TriggeringAConnectionActionReportsItsButton) {
    QSignalSpy clicks(toolBar_, &MainToolBar::ItemClicked);
    toolBar_->Action("actConn")->trigger();
    toolBar_->Action("actDisConn")->trigger();
    ASSERT_EQ(clicks.count(), 2);
    EXPECT_EQ(clicks[0].front().toString(), "btnConn");
    EXPECT_EQ(clicks[1].front().toString(), "btnDisConn");
}

TEST_F(BarsTest, FunctionButtonsFollowTheModel) {
    ribbon_->Bind(model_);
    for (const decode::FunctionButtonInfo& info : decode::kFunctionButtons) {
        QAbstractButton* button = ribbon_->Button(Q(info.name));
        // Binding alone disables nothing: until the model is first told a dial position, all
        // function buttons can be used.
        EXPECT_TRUE(button->isEnabled()) << "before any reading " << info.name;
        EXPECT_FALSE(LooksMarked(button)) << info.name;
    }

    // The positions jump about on purpose of coverage: each step must switch the previous group
    // off as well as the new one on. A group's tag is ten times its position, so position 10
    // enables the buttons with tag 100.
    for (int dialPosition : {4, 10, 1, 9}) {
        model_.EnableDialGroup(dialPosition);
        for (const decode::FunctionButtonInfo& info : decode::kFunctionButtons) {
            SCOPED_TRACE(std::string(info.name) + " at position " + std::to_string(dialPosition));
            QAbstractButton* button = ribbon_->Button(Q(info.name));
            const bool inGroup = info.tag == dialPosition * 10;
            EXPECT_EQ(button->isEnabled(), inGroup);
            EXPECT_EQ(LooksMarked(button), inGroup);
            EXPECT_EQ(LookOf(button),
                      inGroup ? decode::ButtonStyle::cxstyl1 : decode::ButtonStyle::cxstyl2);
        }
    }

    model_.DisableAllFunctionButtons();
    for (const decode::FunctionButtonInfo& info : decode::kFunctionButtons) {
        QAbstractButton* button = ribbon_->Button(Q(info.name));
        EXPECT_FALSE(button->isEnabled()) << info.name;
        EXPECT_FALSE(LooksMarked(button)) << info.name;
    }
}

// With group 3 enabled, the DP4 button is disabled and Qt ignores click() on it. The single report
// must therefore come from the DP3 button.
TEST_F(BarsTest, ADisabledFunctionButtonReportsNoClick) {
    ribbon_->Bind(model_);
    model_.EnableDialGroup(3);
    QSignalSpy clicks(ribbon_, &RibbonBar::ItemClicked);
    ribbon_->Button("DP4_btnmvdc")->click();
    ribbon_->Button("DP3_btnVDC")->click();
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.front().front().toString(), "DP3_btnVDC");
}

// Texts set in the model after Bind must arrive unchanged, including the run of blanks in the ID.
TEST_F(BarsTest, DeviceStateTextsFollowTheModel) {
    ribbon_->Bind(model_);
    EXPECT_EQ(ribbon_->Editor("barEditDataCount")->text(), "");
    model_.barEditDataCount.SetText("300");
    model_.dxlblState.SetText("Auto Save");
    model_.lblModel.SetText("Model: VT-1234");
    model_.lblID.SetText("ID:    7");
    EXPECT_EQ(ribbon_->Editor("barEditDataCount")->text(), "300");
    EXPECT_EQ(ribbon_->StaticText("dxlblState")->text(), "Auto Save");
    EXPECT_EQ(ribbon_->StaticText("lblModel")->text(), "Model: VT-1234");
    EXPECT_EQ(ribbon_->StaticText("lblID")->text(), "ID:    7");
}

TEST_F(BarsTest, TheActiveTabIsReportedToTheModel) {
    ShowActive();
    ribbon_->Bind(model_);
    // Bind has to pass on the tab that is already selected, because no tab change follows to
    // report it.
    EXPECT_TRUE(model_.tabFunction.Active()) << "the first tab is active at start";

    ribbon_->SetCurrentTab(ribbon_->TabIndex("dxtabSave"));
    EXPECT_FALSE(model_.tabFunction.Active());

    QTabBar* tabs = ribbon_->TabBar();
    // Clicks the tab where it is drawn, so the window must be shown first. This covers the user's
    // way of changing tabs, after the call from code above.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    EXPECT_EQ(ribbon_->CurrentTabName(), "tabFunction");
    EXPECT_TRUE(model_.tabFunction.Active());
}

// The ribbon listens beside earlier subscribers and does not replace them.
TEST_F(BarsTest, BindingKeepsAnEarlierListenerOfTheModel) {
    int notified = 0;
    const auto subscription = model_.Changes().Subscribe([&notified] { ++notified; });
    ribbon_->Bind(model_);
    // Binding may notify by itself, so counting starts after it. Switching a whole dial group must
    // then notify once, not once per button.
    notified = 0;
    model_.EnableDialGroup(5);
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(ribbon_->Button("DP5_btnOHM")->isEnabled());
}

// Uses a ribbon without a parent, so that it can be destroyed in the middle of the test. Its
// binding must end with it, or the next model change would reach a deleted object. The other
// listener still hears both changes, which makes 2.
TEST(RibbonLifetime, TheRibbonMayGoBeforeTheModel) {
    decode::RibbonModel model;
    int notified = 0;
    const auto subscription = model.Changes().Subscribe([&notified] { ++notified; });
    auto ribbon = std::make_unique<RibbonBar>();
    ribbon->Bind(model);
    ribbon.reset();
    notified = 0;
    model.EnableDialGroup(2);
    model.barEditDataCount.SetText("12");
    EXPECT_EQ(notified, 2);
}

TEST_F(BarsTest, TranslationReachesTabsGroupsAndItemsButNeverEditorValues) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("ru_RU.ini");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The keys are object names. There is no entry for btnConn: its text has to come from its
    // action, actConn. The values only need to differ from the built-in captions.
    file.write(
        "[MainFrm]\n"
        "tabFunction=Funktion\n"
        "barDP1=Gruppe\n"
        "btnHold=Halten\n"
        "actConn=Verbinden\n"
        "DP4_btnmvdc=mV DC\n"
        "cxBarEditItem1=Frequenz\n"
        "barEditDataCount=Anzahl:\n");
    // Closing flushes the text to disk before the translator opens the same path.
    file.close();
    const i18n::TLangIniObj translator(path);

    ribbon_->Bind(model_);
    // Gives the editor a value before translating, so that a translation written into the editor
    // would overwrite it and be noticed.
    model_.barEditDataCount.SetText("12");
    i18n::TranslateForm(&window_, translator);

    EXPECT_EQ(ribbon_->TabBar()->tabText(0), "Funktion");
    EXPECT_EQ(ribbon_->TabBar()->accessibleTabName(0), "Funktion");
    EXPECT_EQ(ribbon_->findChild<RibbonGroup*>("barDP1")->Title(), "Gruppe");
    QAbstractButton* hold = toolBar_->Button("btnHold");
    EXPECT_EQ(hold->text(), "Halten");
    // The file has no separate text for the hint, so the tooltip must follow the caption.
    EXPECT_EQ(hold->toolTip(), "Halten");
    EXPECT_EQ(toolBar_->Button("btnConn")->text(), "Verbinden");
    EXPECT_EQ(ribbon_->Button("DP4_btnmvdc")->text(), "mV DC");

    auto* frequency = ribbon_->findChild<RibbonEditItem*>("cxBarEditItem1");
    // The item has one name for two texts: the caption is translated, while the value 1000 in its
    // editor stays.
    EXPECT_EQ(frequency->Text(), "Frequenz");
    EXPECT_EQ(frequency->Editor()->text(), "1000");
    EXPECT_EQ(ribbon_->findChild<RibbonEditItem*>("barEditDataCount")->Text(), "Anzahl:");
    EXPECT_EQ(ribbon_->Editor("barEditDataCount")->text(), "12");
}

TEST_F(BarsTest, KeyboardReachesTheTabsAndTheButtons) {
    ShowActive();
    QTabBar* tabs = ribbon_->TabBar();
    tabs->setFocus();
    ASSERT_TRUE(tabs->hasFocus());

    QTest::keyClick(tabs, Qt::Key_Right);
    EXPECT_EQ(ribbon_->CurrentTabName(), "tabRangeSetting");

    // From the tab bar, Tab moves into the page, Space presses the button.
    QSignalSpy clicks(ribbon_, &RibbonBar::ItemClicked);
    // keyClick sends the key to the widget it is given, so the test asks for the focus widget each
    // time, as the focus has moved on.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->objectName(), "btnRange_AutoModel");
    QTest::keyClick(focused, Qt::Key_Space);
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.front().front().toString(), "btnRange_AutoModel");

    // The toolbar's buttons are in the focus chain as well.
    toolBar_->Button("btnConn")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "btnDisConn");
}

// The keys go to the window and not to the tab bar, so switching has to work wherever the focus
// is. Going forward and then back must pass over the hidden tab both ways and end where it began.
TEST_F(BarsTest, ControlPageDownSkipsTheHiddenTab) {
    ShowActive();
    ribbon_->SetCurrentTab(ribbon_->TabIndex("dxtabReadDelete"));
    QTest::keyClick(&window_, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(ribbon_->CurrentTabName(), "dxRibbon1Tab1");
    QTest::keyClick(&window_, Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(ribbon_->CurrentTabName(), "dxtabReadDelete");
}

}  // namespace
}  // namespace ohmwise::control::ui
