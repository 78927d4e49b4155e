#pragma once
// Everything the console is apart from its widgets: the settings, the
// language, the reading's path (pump, assembler, dispatcher, decoders), the
// models the decoders write, the record table with its journal, and the
// selector through which the meter is reached. `main()` and the tests build
// it before the window and destroy it after, so nothing a widget shows goes
// before the widget.

#include <QString>
#include <memory>

#include "app/BusProblemLog.h"
#include "app/ReceivePump.h"
#include "app/WindowOptions.h"
#include "control/AppFolders.h"
#include "control/MeterCommands.h"
#include "control/uVantorPubFunc.h"
#include "decode/Acknowledgements.h"
#include "decode/Decoders.h"
#include "decode/LcdModel.h"
#include "decode/ReadingState.h"
#include "decode/RibbonModel.h"
#include "decode/StatusPanels.h"
#include "i18n/LanguageChoice.h"
#include "i18n/uLangIni.h"
#include "link/DebugView.h"
#include "link/FrameAssembler.h"
#include "link/FrameDispatcher.h"
#include "publish/MqttPublisher.h"
#include "records/RecordJournal.h"
#include "records/RecordStatistics.h"
#include "records/TrendSeries.h"
#include "records/uDM.h"
#include "transport/uDeviceSelector.h"

namespace ohmwise::app {

class Console {
public:
    explicit Console(WindowOptions options = {});
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Section "Text" of the language file; empty when the key is missing.
    QString Translate(const QString& key) const;
    // The language file in use; null when none was found.
    const i18n::TLangIniObj* Language() const { return FLangIni.get(); }
    // The name of the language in use ("ru_RU"): `--lang`, else the
    // settings' "Language", else the one the session's locale gives.
    const QString& LanguageName() const { return languageName_; }
    // The language files there are to choose from.
    std::vector<i18n::LanguageFile> LanguageFiles() const;
    // The language the person chose: it is kept in the settings and used from
    // now on, over `--lang` too. The window retranslates itself.
    void UseLanguage(const QString& name);

    // "Conn": opens a cable and starts the meter's stream; false when no
    // cable could be opened (ConnectFailureText says why).
    bool Connect();
    // "DisConn".
    void Disconnect();
    QString ConnectFailureText() const;

    const WindowOptions& Options() const { return options_; }
    const control::AppFolders& Folders() const { return folders_; }
    control::TPubShareInfo& PubShareInfo() { return *pubShareInfo_; }
    decode::ReadingState& State() { return state_; }
    decode::StatusPanels& Status() { return StatusBar1; }
    QString StatusText(int panel) const;
    link::DebugChannel& Debug() { return debug_; }
    link::FrameAssembler& Assembler() { return assembler_; }
    decode::LcdModel& Lcd() { return lcd_; }
    decode::RibbonModel& Ribbon() { return ribbonModel_; }
    records::TDMFrm& DM() { return *DMFrm; }
    records::TrendSeries& Series2() { return series2_; }
    records::RecordStatistics& Statistics() { return *statistics_; }
    transport::TDeviceSelector& DeviceSelector1() { return DeviceSelector1_; }
    control::MeterCommands& Commands() { return commands_; }
    ReceivePump& Pump() { return pump_; }
    bool FrameTimerActive() const { return pump_.FrameTimerEnabled(); }
    bool ReadAllState() const { return state_.FReadAllState; }

    // The limits of sys.ini onto the record table (and so the statistics).
    void ApplyLimits();
    // Where the reading on the LCD stands against the limits of its unit.
    records::LimitSide MainLimitState() const;

private:
    void LoadLanguage();
    void WireSelector();
    void StartPublishing();
    void Publish(const decode::TakenReading& taken);

    WindowOptions options_;
    control::AppFolders folders_;
    std::unique_ptr<control::TPubShareInfo> pubShareInfo_;
    std::unique_ptr<i18n::TLangIniObj> FLangIni;
    QString languageName_;

    decode::ReadingState state_;
    decode::StatusPanels StatusBar1;
    link::DebugChannel debug_;
    decode::LcdModel lcd_;
    decode::RibbonModel ribbonModel_;
    std::unique_ptr<records::TDMFrm> DMFrm;
    records::TrendSeries series2_;
    // Section "MQTT" of the settings: each live reading to a broker. Null
    // unless asked for; outlives the decoders that feed it.
    std::unique_ptr<publish::MqttPublisher> publisher_;
    int64_t published_ = 0;
    std::unique_ptr<records::RecordStatistics> statistics_;

    link::FrameAssembler assembler_{&debug_};
    link::FrameDispatcher dispatcher_;
    decode::Acknowledgements acks_;
    decode::Decoders decoders_;
    // Null when another console holds the journal.
    std::unique_ptr<records::RecordJournal> journal_;
    ReceivePump pump_;
    // Closed before the pump and the decoders go: a close serves the
    // hand-overs still pending.
    transport::TDeviceSelector DeviceSelector1_;
    control::MeterCommands commands_;
    BusProblemLog busProblems_{debug_};
};

}  // namespace ohmwise::app
