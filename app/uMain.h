#pragma once
// The console's one window: the widgets that render the console's models,
// their layout, and the given handlers, which forward to the console.

#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>

#include "app/Console.h"
#include "control/ItemRouter.h"
#include "control/RemoteUse.h"
#include "display/LimitMark.h"

namespace ohmwise::auxiliary {
class TDebugInfoFrm;
}
namespace ohmwise::control::ui {
class EditItems;
class MainToolBar;
class MeterMemory;
class RibbonBar;
class ValueCommands;
}  // namespace ohmwise::control::ui
namespace ohmwise::display {
class LcdPages;
}
namespace ohmwise::records::ui {
class RecordFileCommands;
class RecordGridArea;
class TrendChartArea;
}  // namespace ohmwise::records::ui
class QLabel;
class QSplitter;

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
    // The close of a quit signal: asks nothing, keeps the window's place
    // and the settings, and leaves unsaved rows to the journal.
    void CloseOnQuitSignal();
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
    // Asks about rows no Save wrote, then saves the settings while the
    // window can still say that it failed.
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Save, Discard or Cancel for the rows no Save wrote; true when the
    // close may go on.
    bool MayClose();
    // The place the settings keep, fitted to a screen there is; the default
    // size where none is kept or its screen is gone.
    void PlaceWindow();
    // The frame is known once the window manager has framed the window:
    // the window then shrinks and moves until all of it is on its screen.
    void FitFrameOnScreen();
    void KeepWindowPlace();
    void ShowStreamState();
    // The status bar's name of what the window reads, and the controls held
    // while it is a remote meter (control/RemoteUse.h); `again` after the
    // texts were translated anew.
    void ShowSource(bool again = false);
    QString HoldText(const std::optional<ohmwise::control::RemoteHold>& hold) const;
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
    ohmwise::control::ui::MainToolBar* dxToolBar_ = nullptr;
    ohmwise::control::ui::RibbonBar* dxRibbon1_ = nullptr;
    ohmwise::display::LcdPages* cxPageControl1_ = nullptr;
    ohmwise::records::ui::RecordGridArea* pnlGrid_ = nullptr;
    ohmwise::records::ui::TrendChartArea* chartArea_ = nullptr;
    ohmwise::records::ui::RecordFileCommands* fileCommands_ = nullptr;
    QSplitter* splitMain_ = nullptr;
    QLabel* lblStreamState_ = nullptr;
    QLabel* lblSource_ = nullptr;
    // What the status bar and the holds last showed.
    QString shownSource_;
    std::optional<bool> shownCommands_;
    ohmwise::link::Subscription statusSubscription_;
    ohmwise::link::Subscription pagesSubscription_;
    ohmwise::link::Subscription limitSubscription_;
    ohmwise::display::LimitMark* lblLimitMark_ = nullptr;
    bool shown_ = false;
    bool framed_ = false;
    bool quitting_ = false;
};
