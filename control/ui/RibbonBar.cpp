/*
 * Builds the ribbon's widgets once from the layout table, then keeps two flows running between
 * them and the bound model. Downwards, a change notice leads to Render, which compares version
 * numbers and rewrites button states and texts only when the model has moved on. Upwards, button
 * clicks leave as ItemClicked with the object name, and tab changes reach the model's tabFunction.
 * Widgets are found by objectName, while one index addresses a tab in the tab bar, the page stack
 * and tabObjects_ alike. Until Bind has run, rendering and tab reporting do nothing.
 */
#include "control/ui/RibbonBar.h"

#include <QAbstractButton>
#include <QAction>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

namespace ohmwise::control::ui {
namespace {

constexpr const char* kFunctionTab = "tabFunction";

// The device-state items the decoders write, and where the text goes.
struct ModelText {
    const char* item;
    decode::RibbonText decode::RibbonModel::*text;
    bool isEditor;
};

// The flag picks the lookup in RenderTexts, Editor or StaticText, so it must match the kind of
// widget that carries the name.
constexpr std::array<ModelText, 4> kModelTexts{{
    {"barEditDataCount", &decode::RibbonModel::barEditDataCount, true},
    {"dxlblState", &decode::RibbonModel::dxlblState, false},
    {"lblModel", &decode::RibbonModel::lblModel, false},
    {"lblID", &decode::RibbonModel::lblID, false},
}};

}  // namespace

RibbonBar::RibbonBar(QWidget* parent) : QWidget(parent) {
    const RibbonLayout& layout = MainRibbonLayout();
    setObjectName(ToQString(layout.name));
    setAccessibleName(ToQString(layout.accessibleName));
    setFont(BarFont());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    tabs_ = new QTabBar(this);
    tabs_->setAccessibleName("Ribbon tabs");
    tabs_->setFocusPolicy(Qt::StrongFocus);
    tabs_->setDrawBase(false);
    tabs_->setExpanding(false);
    tabs_->setUsesScrollButtons(true);

    pages_ = new QStackedWidget(this);
    pages_->setFrameShape(QFrame::StyledPanel);
    pages_->setBackgroundRole(QPalette::Base);
    pages_->setAutoFillBackground(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(tabs_);
    column->addWidget(pages_);

    // Tabs are added before currentChanged is connected, so the first addTab, which makes index 0
    // current, does not run the handler while its page is still missing.
    for (const TabLayout& tab : layout.tabs) AddTab(tab);
    for (const ItemLayout& item : layout.unplaced) AddUnplaced(item);
    AddTabShortcuts();

    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
        pages_->setCurrentIndex(index);
        ReportActiveTab();
    });
}

// The tab bar, tabObjects_ and pages_ each grow by one here, which keeps their indices equal. A
// hidden tab takes its place as well; leaving it out of one of them would shift the later tabs.
// The lambda holds the index by value, so it stays right only while tabs are neither removed nor
// moved.
void RibbonBar::AddTab(const TabLayout& layout) {
    auto* tab = new RibbonTab(layout, this);
    const int index = tabs_->addTab(tab->Text());
    tabObjects_.push_back(tab);
    ShowTabText(index, tab->Text());
    tabs_->setTabVisible(index, layout.visible);
    pages_->addWidget(BuildPage(layout));
    connect(tab, &RibbonTab::TextChanged, this,
            [this, index](const QString& text) { ShowTabText(index, text); });
}

QWidget* RibbonBar::BuildPage(const TabLayout& layout) {
    // Parented at once, so the items measure themselves in the ribbon's font.
    auto* page = new QWidget(pages_);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    for (const GroupLayout& groupLayout : layout.groups) {
        auto* group = new RibbonGroup(groupLayout, page);
        for (const ItemLayout& item : groupLayout.items) AddItem(group, item);
        row->addWidget(group);
    }
    row->addStretch(1);
    return page;
}

void RibbonBar::AddItem(RibbonGroup* group, const ItemLayout& layout) {
    QWidget* item = CreateItem(layout, group);
    item->setVisible(layout.visible);
    group->AddItem(item, layout.kind);
    if (auto* button = qobject_cast<QAbstractButton*>(item)) {
        // In Qt, isVisible is also false while a parent is hidden, so this condition fails for a
        // button on a page that is not current.
        BindShortcut(button, layout, this, [button] { return button->isVisible(); });
        connect(button, &QAbstractButton::clicked, this,
                [this, button] { emit ItemClicked(button->objectName()); });
    }
}

// Becomes an invisible action, a direct child of the ribbon, where UnplacedItem looks for it. Its
// trigger is not connected here, so it emits no ItemClicked.
void RibbonBar::AddUnplaced(const ItemLayout& layout) {
    auto* action = new QAction(ToQString(layout.caption), this);
    action->setObjectName(ToQString(layout.name));
    action->setVisible(false);
}

void RibbonBar::AddTabShortcuts() {
    auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown), this);
    auto* previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp), this);
    connect(next, &QShortcut::activated, this, [this] { StepTab(1); });
    connect(previous, &QShortcut::activated, this, [this] { StepTab(-1); });
}

void RibbonBar::ShowTabText(int index, const QString& text) {
    tabs_->setTabText(index, text);
    tabs_->setAccessibleTabName(index, text.simplified());
}

void RibbonBar::StepTab(int step) {
    const int count = tabs_->count();
    if (count == 0) return;
    int index = tabs_->currentIndex();
    for (int tried = 0; tried < count; ++tried) {
        // Adding count keeps the index from going negative: with 4 tabs, stepping back from 0
        // gives (0 - 1 + 4) % 4 = 3. Hidden tabs are passed over, and the bounded loop ends even
        // when no tab is visible.
        index = (index + step + count) % count;
        if (tabs_->isTabVisible(index)) {
            tabs_->setCurrentIndex(index);
            return;
        }
    }
}

void RibbonBar::Bind(decode::RibbonModel& model) {
    model_ = &model;
    rendered_ = false;
    functionButtons_.clear();
    for (const decode::FunctionButton& button : model.FunctionButtons()) {
        // A model button without a widget is kept with a null pointer, which RenderFunctionButtons
        // skips. The address of the model's button is stored, so it must not move while bound.
        functionButtons_.emplace_back(&button, Button(ToQString(button.Name())));
    }
    modelChanges_ = model.Changes().Subscribe([this] { Render(); });
    // Must follow the subscription, because ReportActiveTab does nothing while modelChanges_ is
    // inactive.
    ReportActiveTab();
    Render();
}

void RibbonBar::Render() {
    // model_ is not reset when the model goes; the inactive subscription is the sign that it may
    // no longer be read.
    if (model_ == nullptr || !modelChanges_.Active()) return;
    // Read before the widgets are written, so a change arriving meanwhile leaves renderedVersion_
    // behind and the next call renders again.
    const uint64_t version = model_->Changes().Version();
    if (rendered_ && version == renderedVersion_) return;
    RenderFunctionButtons();
    RenderTexts();
    renderedVersion_ = version;
    rendered_ = true;
}

void RibbonBar::RenderFunctionButtons() {
    for (const auto& [state, button] : functionButtons_) {
        if (button == nullptr) continue;
        const bool held =
            std::find(held_.begin(), held_.end(), button->objectName()) != held_.end();
        // The hold is applied on each render too; otherwise the next model change would enable a
        // held button.
        button->setEnabled(state->Enabled() && !held);
        ApplyLook(button, state->Style());
    }
}

void RibbonBar::SetHold(const QString& name, const QString& why) {
    QAbstractButton* button = Button(name);
    if (button == nullptr) return;
    // Removing the name first keeps it in held_ at most once, so a hold repeated with a new reason
    // still needs a single release.
    std::erase(held_, name);
    if (!why.isEmpty()) held_.push_back(name);
    // Without the hold a function button is what its model says.
    bool enabled = true;
    for (const auto& [state, functionButton] : functionButtons_) {
        if (functionButton == button) enabled = state->Enabled();
    }
    ShowHold(button, why, enabled);
}

void RibbonBar::RenderTexts() {
    for (const ModelText& entry : kModelTexts) {
        const std::string& text = (model_->*entry.text).Text();
        // An empty text clears an editor, whereas a label ignores it.
        if (entry.isEditor) {
            if (QLineEdit* editor = Editor(entry.item))
                editor->setText(QString::fromStdString(text));
        } else if (!text.empty()) {
            // Until the meter has answered, the item keeps its designed text.
            if (QLabel* label = StaticText(entry.item)) {
                label->setText(QString::fromStdString(text));
                label->setAccessibleDescription(label->text());
            }
        }
    }
}

void RibbonBar::ReportActiveTab() {
    if (model_ != nullptr && modelChanges_.Active())
        model_->tabFunction.SetActive(CurrentTabName() == kFunctionTab);
}

QAbstractButton* RibbonBar::Button(const QString& name) const {
    return pages_->findChild<QAbstractButton*>(name);
}

QLineEdit* RibbonBar::Editor(const QString& name) const {
    auto* item = pages_->findChild<RibbonEditItem*>(name);
    return item != nullptr ? item->Editor() : nullptr;
}

QLabel* RibbonBar::StaticText(const QString& name) const {
    return pages_->findChild<QLabel*>(name);
}

RibbonTab* RibbonBar::Tab(const QString& name) const {
    return findChild<RibbonTab*>(name, Qt::FindDirectChildrenOnly);
}

QAction* RibbonBar::UnplacedItem(const QString& name) const {
    return findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
}

int RibbonBar::TabIndex(const QString& name) const {
    for (size_t i = 0; i < tabObjects_.size(); ++i) {
        if (tabObjects_[i]->objectName() == name) return static_cast<int>(i);
    }
    return -1;
}

void RibbonBar::SetCurrentTab(int index) {
    // A hidden tab has no header to show it by; it cannot become current.
    if (tabs_->isTabVisible(index)) tabs_->setCurrentIndex(index);
}

QString RibbonBar::CurrentTabName() const {
    const int index = tabs_->currentIndex();
    // Without a current tab the name is empty, and ReportActiveTab then reports the function tab
    // as inactive.
    if (index < 0 || index >= static_cast<int>(tabObjects_.size())) return {};
    return tabObjects_[static_cast<size_t>(index)]->objectName();
}

}  // namespace ohmwise::control::ui
