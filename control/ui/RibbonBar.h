#pragma once
// The ribbon `dxRibbon1`: a tab bar over pages of captioned groups, built from
// the layout table. It renders the ribbon model (function buttons' enabled
// state and look, the device-state texts), tells the model whether the tab
// `tabFunction` is active, and reports every click by the item's name.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <utility>
#include <vector>

#include "control/BarLayout.h"
#include "control/ui/BarItems.h"
#include "decode/RibbonModel.h"
#include "link/Notifier.h"

class QAbstractButton;
class QAction;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTabBar;

namespace ohmwise::control::ui {

class RibbonBar : public QWidget {
    Q_OBJECT
public:
    explicit RibbonBar(QWidget* parent = nullptr);

    // Renders `model` now and on each of its changes, and reports the active
    // tab into `model.tabFunction` now and on each tab change. Call it once;
    // a listener the model had before stays called. The model must outlive
    // the binding; the ribbon may go first.
    void Bind(decode::RibbonModel& model);
    // Brings the widgets up to the model; does nothing when it is unchanged.
    void Render();

    // Holds the button `name` disabled with `why` as its hint (ShowHold),
    // over what the model says of it; an empty `why` lets it go.
    void SetHold(const QString& name, const QString& why);

    // Items by objectName; null when there is no such item.
    QAbstractButton* Button(const QString& name) const;
    QLineEdit* Editor(const QString& name) const;
    QLabel* StaticText(const QString& name) const;
    RibbonTab* Tab(const QString& name) const;
    // The declared items that sit in no group: they are never shown.
    QAction* UnplacedItem(const QString& name) const;

    QTabBar* TabBar() const { return tabs_; }
    int TabIndex(const QString& name) const;
    void SetCurrentTab(int index);
    QString CurrentTabName() const;

signals:
    void ItemClicked(const QString& name);

private:
    void AddTab(const TabLayout& layout);
    QWidget* BuildPage(const TabLayout& layout);
    void AddItem(RibbonGroup* group, const ItemLayout& layout);
    void AddUnplaced(const ItemLayout& layout);
    void AddTabShortcuts();
    void ShowTabText(int index, const QString& text);
    void StepTab(int step);
    void ReportActiveTab();
    void RenderFunctionButtons();
    void RenderTexts();

    QTabBar* tabs_;
    QStackedWidget* pages_;
    std::vector<RibbonTab*> tabObjects_;
    decode::RibbonModel* model_ = nullptr;
    // Ends with the ribbon; inactive once the model has gone.
    link::Subscription modelChanges_;
    uint64_t renderedVersion_ = 0;
    bool rendered_ = false;
    std::vector<std::pair<const decode::FunctionButton*, QAbstractButton*>> functionButtons_;
    std::vector<QString> held_;
};

}  // namespace ohmwise::control::ui
