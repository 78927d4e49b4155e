#pragma once
// Everything the console is apart from its widgets: the settings, the
// language, the meter session (the reading's path, the models the decoders
// write, the selector through which the meter is reached) and what the
// session's readings go to: the record table with its journal and
// statistics, the trend series, the publisher. `main()` and the tests build
// it before the window and destroy it after, so nothing a widget shows goes
// before the widget.

#include <QObject>
#include <QString>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "app/BusProblemLog.h"
#include "app/WindowOptions.h"
#include "control/AppFolders.h"
#include "control/uVantorPubFunc.h"
#include "decode/Reading.h"
#include "i18n/LanguageChoice.h"
#include "i18n/uLangIni.h"
#include "publish/MqttPublisher.h"
#include "records/JournalFolder.h"
#include "records/RecordJournal.h"
#include "records/RecordStatistics.h"
#include "records/TrendSeries.h"
#include "records/uDM.h"
#include "remote/RemoteInstall.h"
#include "session/MeterSession.h"
#include "transport/RemoteDevices.h"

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
    // cable could be opened (ConnectFailureText says why). The record
    // journal becomes the cable's own unless the table holds rows that no
    // Save wrote: those stay in the journal that has them.
    bool Connect();
    // "DisConn".
    void Disconnect();
    QString ConnectFailureText() const;
    // What the window reads, for its status bar: "Cable 0001A2F3", or the
    // broker and the meter of a remote one; empty while nothing is open.
    QString SourceText() const;
    // The remote meter open now; none while a cable or nothing is.
    std::optional<transport::TRemoteMeterInfo> RemoteSource() const;

    const WindowOptions& Options() const { return options_; }
    const control::AppFolders& Folders() const { return folders_; }
    control::TPubShareInfo& PubShareInfo() { return *pubShareInfo_; }
    session::MeterSession& Session() { return *session_; }
    decode::ReadingState& State() { return session_->State(); }
    decode::StatusPanels& Status() { return session_->Status(); }
    QString StatusText(int panel) const;
    link::DebugChannel& Debug() { return session_->Debug(); }
    link::FrameAssembler& Assembler() { return session_->Assembler(); }
    decode::LcdModel& Lcd() { return session_->Lcd(); }
    decode::RibbonModel& Ribbon() { return session_->Ribbon(); }
    records::TDMFrm& DM() { return *DMFrm; }
    records::TrendSeries& Series2() { return series2_; }
    records::RecordStatistics& Statistics() { return *statistics_; }
    transport::TDeviceSelector& DeviceSelector1() { return session_->DeviceSelector1(); }
    control::MeterCommands& Commands() { return session_->Commands(); }
    session::ReceivePump& Pump() { return session_->Pump(); }
    bool FrameTimerActive() const { return session_->Pump().FrameTimerEnabled(); }
    bool ReadAllState() const { return session_->State().FReadAllState; }

    // The settings' save as the console ends, made once: by the closing
    // window, which shows the failure it returns, or on a quit signal, which
    // says it on standard error. Otherwise the destructor saves, and a
    // failure goes to standard error: no window is left to show it.
    std::optional<QString> SaveSettingsAtExit();
    // The end on a quit signal, where nobody may be there to answer: the
    // settings are saved, and rows that no Save wrote stay in the journal,
    // which offers them at the next start as after a crash.
    void QuitOnSignal();

    // The table holds rows that no Save wrote since they were recorded,
    // imported or restored: closing asks before they go.
    bool HasUnsavedRecords() const;
    // A Save wrote the whole table.
    void RecordsSaved() { unsaved_ = false; }

    // What the person is to learn in the window, not only on standard
    // error: the journal cannot be kept, or publishing that the settings ask
    // for is off. Each of the two once per run; what comes before anyone
    // listens waits for `show`, and an empty `show` stops listening. Called
    // on the main thread.
    void OnNotice(std::function<void(const QString& text)> show);

    // The limits of sys.ini onto the record table (and so the statistics).
    void ApplyLimits();
    // Where the reading on the LCD stands against the limits of its unit.
    records::LimitSide MainLimitState() const;

private:
    void LoadLanguage();
    QString RestoreQuestion(const records::JournalScan& found, const std::string& cable) const;
    enum class Subject { Journal, Publishing, Remote };
    void Notice(Subject subject, const std::string& why);
    void StartJournal();
    // Makes the journal of `cable` ("" for rows of no cable) the console's,
    // as Connect says; the one in use goes on when that cannot be had.
    void UseJournalOf(const std::string& cable);
    void KeepJournal(std::unique_ptr<records::RecordJournal> journal, const std::string& cable);
    void JournalRefused(const std::string& why);
    void StartPublishing();
    // Section "MQTT", key Remote: the meters other machines publish, listed
    // and opened beside the cables.
    void StartRemote();
    void AwaitFirstRemoteList();
    // What the publisher says follows what is open: a cable is announced
    // (its info) and available, and its frames and readings go out; a
    // remote meter is its own publisher's to publish, and nothing goes.
    void SourceOpened(const transport::THIDDeviceInfo& device);
    void SourceClosed();
    void Publish(const decode::Reading& reading);
    void PublishFrame(std::span<const uint8_t> frame);

    WindowOptions options_;
    control::AppFolders folders_;
    std::unique_ptr<control::TPubShareInfo> pubShareInfo_;
    std::unique_ptr<i18n::TLangIniObj> FLangIni;
    QString languageName_;

    std::array<bool, 3> noticed_{};
    std::vector<QString> waitingNotices_;
    std::function<void(const QString& text)> showNotice_;
    // The publisher's thread reaches the main thread through it; goes after
    // the publisher, and what it still carries then goes with it.
    QObject mainThread_;

    std::unique_ptr<records::TDMFrm> DMFrm;
    records::TrendSeries series2_;
    // Section "MQTT" of the settings: each live reading to a broker. Null
    // unless asked for; outlives the decoders that feed it.
    std::unique_ptr<publish::MqttPublisher> publisher_;
    publish::MqttTarget publishTarget_;
    int64_t published_ = 0;
    bool publishingCable_ = false;  // a cable is open, and its frames go out
    // Section "MQTT", key Remote: the broker connection, installed as the
    // process's remote meters (transport/RemoteDevices.h). Null unless asked
    // for; outlives the session, whose selector may hold its backend.
    std::unique_ptr<remote::RemoteInstall> remote_;
    // How long after the start a "Conn" with nothing to open waits for the
    // broker's first list of meters.
    static constexpr std::chrono::milliseconds kFirstRemoteListPatience{3000};
    std::chrono::steady_clock::time_point remoteListBy_{};
    std::unique_ptr<records::RecordStatistics> statistics_;

    bool unsaved_ = false;
    // One journal per cable in this folder: the one the table's rows go to
    // is `journal_`, named after `journalCable_`. Null until the first row
    // or "Conn", and when none can be had (`journalRefused_`: the next row
    // does not try again, a "Conn" does).
    records::JournalFolder journals_{records::JournalFolder::DefaultFolder()};
    std::unique_ptr<records::RecordJournal> journal_;
    std::string journalCable_;
    bool journalRefused_ = false;
    bool quitOnSignal_ = false;
    // Goes before the table, the series and the publisher it feeds.
    std::unique_ptr<session::MeterSession> session_;
    BusProblemLog busProblems_{session_->Debug()};
};

}  // namespace ohmwise::app
