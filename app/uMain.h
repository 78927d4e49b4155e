#pragma once
// The console's one window: the widgets that render the console's models,
// their layout, and the given handlers, which forward to the console.

#include <QMainWindow>
#include <functional>
#include <memory>

#include "app/Console.h"
#include "control/ItemRouter.h"
#include "display/LimitMark.h"

namespace ohmwise::auxiliary {
class TDebugInfoFrm;
}
namespace ohmwise::control::ui {
class EditItems;
class MeterMemory;
class RibbonBar;
class ValueCommands;
}  // namespace ohmwise::control::ui
namespace ohmwise::display {
class LcdPages;
}
namespace ohmwise::records::ui {
class RecordGridArea;
class TrendChartArea;
}  // namespace ohmwise::records::ui

class TMainFrm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainFrm(ohmwise::app::Console& console, QWidget* parent = nullptr);
    ~TMainFrm() override;

    QString Translate(const QString& key) const { return console_.Translate(key); }
    std::function<QString(const QString& key)> Texts() const {
        return [this](const QString& key) { return Translate(key); };
    }

    void actConnExecute();
    void actDisConnExecute();
    void btnHelpClick();
    void btnCloseClick();
    void btnAboutClick();
    void SyncDateTime();
    void DoReadIndex(int32_t aValue);
    // Translates the open window again with the console's language: the
    // components its file names, the grid titles, the chart's texts.
    void Retranslate();

    ohmwise::control::ui::EditItems& Edits() { return *editItems_; }
    ohmwise::control::ui::ValueCommands& Values() { return *valueCommands_; }
    ohmwise::control::ui::MeterMemory& Memory() { return *meterMemory_; }
    ohmwise::auxiliary::TDebugInfoFrm* DebugInfoFrm() const { return DebugInfoFrm_; }
    // The LCD's out-of-limits mark, and the sounds made on leaving the limits.
    ohmwise::display::LimitMark* LimitMark() const { return lblLimitMark_; }
    int LimitSounds() const { return lblLimitMark_->Sounds(); }

protected:
    void showEvent(QShowEvent* event) override;
    // Saves the settings while the window can still say that it failed.
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildWidgets();
    void BuildControls();
    void ApplyPages();
    void ApplyTexts();
    void BindItems();

    ohmwise::app::Console& console_;
    ohmwise::control::ItemRouter router_;
    // The commands read the edit items: these go last.
    std::unique_ptr<ohmwise::control::ui::EditItems> editItems_;
    std::unique_ptr<ohmwise::control::ui::ValueCommands> valueCommands_;
    std::unique_ptr<ohmwise::control::ui::MeterMemory> meterMemory_;
    ohmwise::auxiliary::TDebugInfoFrm* DebugInfoFrm_ = nullptr;
    ohmwise::control::ui::RibbonBar* dxRibbon1_ = nullptr;
    ohmwise::display::LcdPages* cxPageControl1_ = nullptr;
    ohmwise::records::ui::RecordGridArea* pnlGrid_ = nullptr;
    ohmwise::records::ui::TrendChartArea* chartArea_ = nullptr;
    ohmwise::link::Subscription pagesSubscription_;
    ohmwise::link::Subscription limitSubscription_;
    ohmwise::display::LimitMark* lblLimitMark_ = nullptr;
    bool shown_ = false;
};
