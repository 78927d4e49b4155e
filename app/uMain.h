#pragma once
// The console's one window. It owns the GUI-free core (reading state, receive
// queue, dispatch), the models the decoders write, the selector through
// which the meter is reached, and the widgets that render the models.

#include <QMainWindow>
#include <QTimer>
#include <memory>

#include "app/WindowOptions.h"
#include "app/BusProblemLog.h"
#include "control/MeterCommands.h"
#include "control/uVantorPubFunc.h"
#include "decode/Decoders.h"
#include "decode/LcdModel.h"
#include "decode/RibbonModel.h"
#include "i18n/uLangIni.h"
#include "link/MainCore.h"
#include "records/RecordJournal.h"
#include "records/TrendSeries.h"
#include "records/uDM.h"
#include "transport/uDeviceSelector.h"


namespace ohmwise::auxiliary {
class TDebugInfoFrm;
}
namespace ohmwise::control::ui {
class MainToolBar;
class MeterControl;
class RibbonBar;
}  // namespace ohmwise::control::ui
namespace ohmwise::display {
class LcdPages;
}
namespace ohmwise::records::ui {
class RecordFileCommands;
class RecordGridArea;
class TrendChartArea;
}  // namespace ohmwise::records::ui

class TMainFrm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainFrm(QWidget* parent = nullptr, ohmwise::app::WindowOptions options = {});
    ~TMainFrm() override;

    // Section "Text" of the language file; empty when the key is missing.
    QString Translate(const QString& key) const;

    void actConnExecute();
    void actDisConnExecute();
    bool OpenDevice();

    // For tests and tools: what the window shows and drives.
    ohmwise::link::MainCore& Core() { return core_; }
    ohmwise::decode::LcdModel& Lcd() { return lcd_; }
    ohmwise::decode::RibbonModel& Ribbon() { return ribbonModel_; }
    ohmwise::records::TDMFrm& DM() { return *DMFrm_; }
    ohmwise::records::TrendSeries& Series2() { return series2_; }
    ohmwise::transport::TDeviceSelector& DeviceSelector1() { return DeviceSelector1_; }
    ohmwise::control::MeterCommands& Commands() { return commands_; }
    QString StatusText(int panel) const;

    // The meter's clock, records and values (control/ui/MeterControl).
    void SyncDateTime();
    void DoReadIndex(int32_t aValue);
    bool ReadAllState() const { return core_.FReadAllState; }
    ohmwise::control::ui::MeterControl& Control() { return *meterControl_; }
    bool FrameTimerActive() const { return frameTimerEnabled_; }

    // Help, close and about; the debug window; the folders in use.
    void btnHelpClick();
    void btnCloseClick();
    void btnAboutClick();
    ohmwise::auxiliary::TDebugInfoFrm* DebugInfoFrm() const { return DebugInfoFrm_; }
    const ohmwise::control::AppFolders& Folders() const { return folders_; }
    const ohmwise::control::TPubShareInfo& PubShareInfo() const { return *pubShareInfo_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void tmr1Timer();
    void EnableFrameTimer(bool on);
    void CP21101Connect(QObject* Sender);
    void CP21101Disconnect(QObject* Sender);
    void DeviceSelector1ReadyRead(const uint8_t* Data, int32_t Length);

    void BuildWidgets();
    void WireSelector();
    void RouteItem(const QString& name);
    void ApplyPages();
    void ApplyTextSection();
    void CreateLanguage();
    void CreateDebugInfo();
    void FreeDebugInfo();
    QString ConnectFailureText() const;

    ohmwise::app::WindowOptions options_;
    ohmwise::control::AppFolders folders_;
    ohmwise::auxiliary::TDebugInfoFrm* DebugInfoFrm_ = nullptr;

    // GUI-free state first: the widgets below render it.
    ohmwise::link::MainCore core_;
    ohmwise::decode::LcdModel lcd_;
    ohmwise::decode::RibbonModel ribbonModel_;
    std::unique_ptr<ohmwise::control::TPubShareInfo> pubShareInfo_;
    std::unique_ptr<ohmwise::i18n::TLangIniObj> FLangIni;
    // The data module; it exists before the grids that show its table.
    std::unique_ptr<ohmwise::records::TDMFrm> DMFrm_;
    ohmwise::records::TrendSeries series2_;
    std::unique_ptr<ohmwise::decode::Decoders> decoders_;
    // Null when another console holds the journal.
    std::unique_ptr<ohmwise::records::RecordJournal> journal_;
    ohmwise::transport::TDeviceSelector DeviceSelector1_;
    ohmwise::control::MeterCommands commands_;
    std::unique_ptr<ohmwise::control::ui::MeterControl> meterControl_;
    ohmwise::app::BusProblemLog busProblems_{core_};

    QTimer tmr1;
    ohmwise::control::ui::MainToolBar* dxToolBar_ = nullptr;
    ohmwise::control::ui::RibbonBar* dxRibbon1_ = nullptr;
    ohmwise::display::LcdPages* cxPageControl1_ = nullptr;
    ohmwise::records::ui::RecordGridArea* pnlGrid_ = nullptr;
    ohmwise::records::ui::TrendChartArea* chartArea_ = nullptr;
    ohmwise::records::ui::RecordFileCommands* recordFiles_ = nullptr;  // Save, Import, Print, BMP
    QWidget* StatusBar1 = nullptr;
    ohmwise::link::Subscription pagesSubscription_;
    bool shown_ = false;
    bool frameTimerEnabled_ = false;
    bool firstTickPosted_ = false;  // the first tick for the latest chunk is on its way
};
