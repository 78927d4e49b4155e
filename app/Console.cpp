#include "app/Console.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QLocale>
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

#include "auxiliary/DeviceAccessHelp.h"
#include "i18n/LanguageChoice.h"
#include "i18n/QtTranslations.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/hid/NodeAccess.h"
#include "publish/MeterInfo.h"
#include "publish/PublishSettings.h"
#include "publish/ReadingText.h"
#include "publish/RemoteMeters.h"
#include "remote/MqttRemoteLink.h"
#include "remote/RemoteSettings.h"
#include "transport/CableName.h"

namespace ohmwise::app {

namespace {

// The first character between two letters of a date or time format: the
// separator the user's locale puts there.
std::string SeparatorIn(const QString& format, const char* fallback) {
    for (int i = 1; i + 1 < format.size(); ++i) {
        if (!format[i].isLetter() && format[i - 1].isLetter() && format[i] != ' ') {
            return QString(format[i]).toStdString();
        }
    }
    return fallback;
}

decode::NumberLocale NumberLocaleOf(const QLocale& locale) {
    decode::NumberLocale result;
    result.decimalSeparator = QString(locale.decimalPoint()).toStdString();
    result.timeSeparator = SeparatorIn(locale.timeFormat(QLocale::ShortFormat), ":");
    result.dateSeparator = SeparatorIn(locale.dateFormat(QLocale::ShortFormat), "/");
    return result;
}

control::AppFolders FoldersOf(const WindowOptions& options) {
    return options.folders.value_or(
        control::LocateAppFolders(QCoreApplication::applicationDirPath().toStdString() + "/"));
}

void SaySettingsNotSaved(const std::string& failure) {
    std::fprintf(stderr, "ohmwise: %s; the settings were not saved\n", failure.c_str());
}

}  // namespace

Console::Console(WindowOptions options)
    : options_(std::move(options)),
      folders_(FoldersOf(options_)),
      pubShareInfo_(std::make_unique<control::TPubShareInfo>(folders_, &SaySettingsNotSaved)),
      DMFrm(std::make_unique<records::TDMFrm>(QLocale::system())),
      series2_(QLocale::system()),
      statistics_(std::make_unique<records::RecordStatistics>(DMFrm->cdsRecords)),
      session_(std::make_unique<session::MeterSession>(session::SessionOptions{
          .records = &DMFrm->cdsRecords,
          .trend = &series2_,
          .skipRepeat = [this] { return pubShareInfo_->FiSskipRepeat; },
          .locale = NumberLocaleOf(QLocale::system()),
          .translate =
              [this](std::string_view key) {
                  const auto name =
                      QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
                  return Translate(name).toStdString();
              },
          .liveReading = [this](const decode::Reading& reading) { Publish(reading); },
          .frameTaken = [this](std::span<const uint8_t> frame) { PublishFrame(frame); },
      })) {
    Debug().FIsDebug = options_.debug;
    DeviceSelector1().FBriskVID = pubShareInfo_->FBriskVID;
    DeviceSelector1().FBriskPID = pubShareInfo_->FBriskPID;

    decode::LcdModel& lcd = Lcd();
    lcd.ResetLcd();
    lcd.Series1.SetGreenBand(0, 100);
    lcd.Series1.SetRedBand(0, 0.5);
    series2_.SetLeftAxisLimits(-10, 10);
    series2_.SetLeftAxisAutomatic(false);

    LoadLanguage();
    StartPublishing();
    StartRemote();
    // After the session's own handlers, which write the status bar.
    transport::TDeviceSelector& selector = DeviceSelector1();
    selector.OnOpened = [this, opened = selector.OnOpened](QObject* sender) {
        if (opened) opened(sender);
        // The selector takes the backend only once its open has returned.
        if (const auto* device = qobject_cast<transport::TDevice*>(sender))
            SourceOpened(device->ActiveDevice());
    };
    selector.OnClosed = [this, closed = selector.OnClosed](QObject* sender) {
        if (closed) closed(sender);
        SourceClosed();
    };
    ApplyLimits();
    // Before the journal starts: rows it restores were never saved either.
    auto& table = DMFrm->cdsRecords;
    QObject::connect(&table, &records::RecordTable::rowsInserted, &mainThread_,
                     [this] { unsaved_ = true; });
    QObject::connect(&table, &records::RecordTable::modelReset, &mainThread_,
                     [this] { unsaved_ = false; });
    StartJournal();
}

// The start offers the rows of one session that did not end cleanly, the
// last written; the journals of others stay for later starts. No journal is
// opened before there is a row to keep: a console that only shows what its
// cable sends holds no journal that a second console would want.
void Console::StartJournal() {
    auto& table = DMFrm->cdsRecords;
    std::string why;
    if (!journals_.Usable(&why)) return JournalRefused(why);
    auto found = journals_.NewestUnclean();
    if (found.journal) {
        const QString question = RestoreQuestion(found.journal->Found(), found.cable);
        if (platform::dialogs::AppDialogs().AskYesNo(nullptr, question)) {
            found.journal->Restore(table, series2_);
            found.journal->Attach(table, series2_);
            KeepJournal(std::move(found.journal), found.cable);
        } else {
            found.journal->Discard();
        }
    }
    // Rows before any "Conn" (an import) go to the journal of no cable.
    QObject::connect(&table, &records::RecordTable::rowsInserted, &mainThread_, [this] {
        if (!journal_ && !journalRefused_) UseJournalOf({});
    });
}

void Console::UseJournalOf(const std::string& cable) {
    if (journal_ && (journalCable_ == cable || HasUnsavedRecords())) return;
    std::string why;
    auto fresh = journals_.OpenFresh(cable, &why);
    if (!fresh) {
        if (!journal_) JournalRefused(why);
        return;
    }
    // The fresh journal starts with the table as it is (rows a Save wrote
    // too): a restore puts back what the window showed, from its first row.
    if (!fresh->Adopt(DMFrm->cdsRecords, series2_)) {
        if (journal_) {
            // The journal in use holds all of it: nothing is claimed by the
            // one that stopped.
            fresh->MarkClean();
            return;
        }
        Notice(Subject::Journal, fresh->StopReason());
    }
    if (journal_) journal_->MarkClean();
    KeepJournal(std::move(fresh), cable);
}

void Console::KeepJournal(std::unique_ptr<records::RecordJournal> journal,
                          const std::string& cable) {
    journal_ = std::move(journal);
    journalCable_ = cable;
    journalRefused_ = false;
    journal_->OnStop([this](const std::string& reason) { Notice(Subject::Journal, reason); });
}

void Console::JournalRefused(const std::string& why) {
    std::fprintf(stderr, "ohmwise: %s; this console keeps no journal of its records\n",
                 why.c_str());
    journalRefused_ = true;
    Notice(Subject::Journal, why);
}

// Rows that the close still hands over reach the journal before it is
// marked clean. After a quit signal the rows no Save wrote stay unmarked:
// nobody was asked about them.
Console::~Console() {
    DeviceSelector1().Close();
    const bool keepRows = quitOnSignal_ && HasUnsavedRecords();
    if (journal_ && !keepRows) journal_->MarkClean();
}

std::optional<QString> Console::SaveSettingsAtExit() {
    const auto failure = pubShareInfo_->SaveAtExit();
    if (!failure) return std::nullopt;
    return QString::fromStdString(*failure);
}

void Console::QuitOnSignal() {
    if (const auto failure = pubShareInfo_->SaveAtExit()) SaySettingsNotSaved(*failure);
    quitOnSignal_ = true;
}

bool Console::HasUnsavedRecords() const {
    return unsaved_ && DMFrm->cdsRecords.RowCount() > 0;
}

// Names the cable whose session it was; a journal that stopped holds only
// the start of its session.
QString Console::RestoreQuestion(const records::JournalScan& found,
                                 const std::string& cable) const {
    struct Question {
        bool stopped;
        bool cable;
        const char* key;
        const char* designed;
    };
    static constexpr Question kQuestions[] = {
        {false, true, "JournalRestore",
         "The last session on the cable %2 ended without closing. Restore its records (%1)?"},
        {true, true, "JournalRestoreStopped",
         "The last session on the cable %2 ended without closing. Its journal holds %1 of its "
         "records; the rest were not kept. Restore these %1 records?"},
        {false, false, "JournalRestoreNoCable",
         "The last session ended without closing. Restore its records (%1)?"},
        {true, false, "JournalRestoreStoppedNoCable",
         "The last session ended without closing. Its journal holds %1 of its records; the rest "
         "were not kept. Restore these %1 records?"},
    };
    const Question& question = *std::find_if(
        std::begin(kQuestions), std::end(kQuestions),
        [&](const Question& q) { return q.stopped == found.stopped && q.cable == !cable.empty(); });
    QString text = Translate(question.key);
    if (text.isEmpty()) text = question.designed;
    const QString rows = QString::number(found.rows);
    return cable.empty() ? text.arg(rows) : text.arg(rows, QString::fromStdString(cable));
}

void Console::ApplyLimits() {
    DMFrm->cdsRecords.SetLimits({.low = pubShareInfo_->FLimitLow,
                                 .high = pubShareInfo_->FLimitHigh,
                                 .unit = pubShareInfo_->FLimitUnit});
    const QString text = Translate("OutOfLimits");
    if (!text.isEmpty()) DMFrm->cdsRecords.SetOutOfLimitsText(text);
}

// The number the LCD shows, read as the table reads its rows' texts (the
// number a reading hands on), not the meter's float: 24.90 shown is 24.9,
// and a limit of 24.90 holds it inside. A live reading the meter marks not
// to record and a record read back show there too without becoming a live
// reading, so the shown text is what is held to the limits.
records::LimitSide Console::MainLimitState() const {
    // A state text ("OL") is no number to hold against them.
    const decode::ReadingState& state = session_->State();
    if (state.FMain_vst != 0) return records::LimitSide::Inside;
    const auto shown = records::ParseMainValue(state.FMainValueStr);
    if (!shown) return records::LimitSide::Inside;
    return DMFrm->cdsRecords.Limits().Side(*shown, state.FMainUnitStr);
}

void Console::StartPublishing() {
    const auto settings = publish::ReadPublishSettings(pubShareInfo_->FSysIniFileName);
    if (settings.url.empty()) return;
    std::string error;
    auto mqtt = publish::MqttOptionsFor(settings, &error);
    if (!mqtt) {
        std::fprintf(stderr, "ohmwise: no publishing: %s\n", error.c_str());
        return Notice(Subject::Publishing, error);
    }
    // The first line is the first trouble: a broker away or refusing, or
    // readings dropped.
    mqtt->say = [this](const std::string& line) {
        std::fprintf(stderr, "ohmwise: %s\n", line.c_str());
        QMetaObject::invokeMethod(
            &mainThread_, [this, line] { Notice(Subject::Publishing, line); },
            Qt::QueuedConnection);
    };
    publishTarget_ = mqtt->target;
    publisher_ = std::make_unique<publish::MqttPublisher>(std::move(*mqtt));
    // No cable is open yet.
    publisher_->SetAvailable(false);
}

void Console::StartRemote() {
    const auto settings = remote::ReadRemoteSettings(pubShareInfo_->FSysIniFileName);
    if (settings.url.empty()) return;
    std::string error;
    auto options = publish::RemoteOptionsFor(settings, &error);
    if (!options) {
        std::fprintf(stderr, "ohmwise: no remote meters: %s\n", error.c_str());
        return Notice(Subject::Remote, error);
    }
    options->say = [this](const std::string& line) {
        std::fprintf(stderr, "ohmwise: %s\n", line.c_str());
        QMetaObject::invokeMethod(
            &mainThread_, [this, line] { Notice(Subject::Remote, line); }, Qt::QueuedConnection);
    };
    remote_ = std::make_unique<remote::RemoteInstall>(
        std::make_shared<remote::MqttRemoteLink>(std::move(*options)));
    remoteListBy_ = std::chrono::steady_clock::now() + kFirstRemoteListPatience;
}

void Console::SourceOpened(const transport::THIDDeviceInfo& device) {
    publishingCable_ = false;
    if (!publisher_) return;
    if (transport::IsRemote(device)) return publisher_->SetAvailable(false);
    const publish::MeterInfo info{
        .cable = device.Model == transport::TDeviceModel::DMBrisk ? publish::CableKind::Brisk
                                                                  : publish::CableKind::Cp2110,
        .serial = transport::CableName(device),
        .program = "ohmwise",
        .version = OHMWISE_VERSION,
        .commands = false,
    };
    publisher_->Announce(publishTarget_.InfoTopic(), publish::MeterInfoJson(info));
    publisher_->SetAvailable(true);
    publishingCable_ = true;
}

void Console::SourceClosed() {
    publishingCable_ = false;
    if (publisher_) publisher_->SetAvailable(false);
}

void Console::PublishFrame(std::span<const uint8_t> frame) {
    if (!publisher_ || !publishingCable_) return;
    publisher_->PublishTo(publishTarget_.FramesTopic(), std::string(frame.begin(), frame.end()));
}

void Console::OnNotice(std::function<void(const QString& text)> show) {
    showNotice_ = std::move(show);
    if (!showNotice_) return;
    for (const QString& text : std::exchange(waitingNotices_, {})) showNotice_(text);
}

void Console::Notice(Subject subject, const std::string& why) {
    if (std::exchange(noticed_[static_cast<size_t>(subject)], true)) return;
    // Each subject's text in the language file, and without one.
    static constexpr std::array<std::pair<const char*, const char*>, 3> kTexts{{
        {"JournalNotKept",
         "The records of this session are not kept in a journal; a crash would lose them:\n%1"},
        {"PublishingProblem",
         "Publishing the readings to MQTT (section MQTT of the settings):\n%1"},
        {"RemoteProblem",
         "Reading the meters of other machines (key Remote of section MQTT of the "
         "settings):\n%1"},
    }};
    const auto& [key, fallback] = kTexts[static_cast<size_t>(subject)];
    QString text = Translate(key);
    if (text.isEmpty()) text = fallback;
    text = text.arg(QString::fromStdString(why));
    if (showNotice_) {
        showNotice_(text);
    } else {
        waitingNotices_.push_back(text);
    }
}

// A live reading comes only while a cable is open: the one it came from.
void Console::Publish(const decode::Reading& reading) {
    if (!publisher_ || !publishingCable_) return;
    publish::LiveReading live = publish::ReadingOf(reading, ++published_);
    live.cable = transport::CableName(session_->DeviceSelector1().ActiveDevice());
    publisher_->Publish(publish::JsonLine(live));
}

void Console::LoadLanguage() {
    const QString dataFolder = QString::fromStdString(folders_.dataFolder);
    const QString chosen = QString::fromStdString(pubShareInfo_->FLanguage);
    languageName_ = options_.language.value_or(
        chosen.isEmpty() ? i18n::LocaleLanguageName(dataFolder, control::ProcessEnvironment)
                         : chosen);
    const auto choice = i18n::ChooseLanguageFile(dataFolder, languageName_);
    if (!choice.warning.isEmpty()) {
        if (options_.warn) {
            options_.warn(choice.warning);
        } else {
            std::fprintf(stderr, "%s\n", qPrintable(choice.warning));
        }
    }
    i18n::UseQtTranslations(languageName_);
    // Without a file the windows keep their designed texts.
    FLangIni = choice.file.isEmpty() ? nullptr : std::make_unique<i18n::TLangIniObj>(choice.file);
}

std::vector<i18n::LanguageFile> Console::LanguageFiles() const {
    return i18n::FindLanguageFiles(QString::fromStdString(folders_.dataFolder));
}

void Console::UseLanguage(const QString& name) {
    options_.language.reset();
    pubShareInfo_->FLanguage = name.toStdString();
    LoadLanguage();
}

QString Console::Translate(const QString& key) const {
    return FLangIni ? FLangIni->GetTranslateStr("Text", key) : QString();
}

QString Console::StatusText(int panel) const {
    return QString::fromStdString(session_->Status().Text(panel));
}

// A broker sends the retained announcements a moment after it takes the
// subscription: a "Conn" in the first seconds of the run (or --connect)
// would find no meter yet. With nothing else to open, it waits for the
// first list, without taking the person's input meanwhile.
void Console::AwaitFirstRemoteList() {
    if (!remote_ || std::chrono::steady_clock::now() >= remoteListBy_) return;
    transport::TDeviceSelector& selector = DeviceSelector1();
    for (const auto model : {transport::TDeviceModel::DMBrisk, transport::TDeviceModel::DMCP2110,
                             transport::TDeviceModel::DMRemote}) {
        if (!selector.GetDevices(model).empty()) return;
    }
    QEventLoop loop;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        remoteListBy_ - std::chrono::steady_clock::now());
    QTimer::singleShot(left, &loop, &QEventLoop::quit);
    const uint64_t listening = remote_->Link().ListenToMeters([&loop] {
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    if (remote_->Link().Meters().empty()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    remote_->Link().StopListening(listening);
}

bool Console::Connect() {
    if (!DeviceSelector1().Actived()) AwaitFirstRemoteList();
    if (!session_->Connect()) return false;
    UseJournalOf(transport::CableName(DeviceSelector1().ActiveDevice()));
    return true;
}

void Console::Disconnect() {
    session_->Close();
    Lcd().ResetLcd();
}

QString Console::SourceText() const {
    const transport::TDeviceSelector& selector = session_->DeviceSelector1();
    if (!selector.Actived()) return {};
    const transport::THIDDeviceInfo device = selector.ActiveDevice();
    if (transport::IsRemote(device)) {
        const transport::TRemoteMeterInfo meter = transport::RemoteMeterOf(device);
        QString text = Translate("SourceRemote");
        if (text.isEmpty()) text = "%1 %2";
        return text.arg(QString::fromStdString(meter.broker),
                        QString::fromStdString(transport::RemoteMeterName(meter)));
    }
    QString text = Translate("SourceCable");
    if (text.isEmpty()) text = "Cable %1";
    return text.arg(QString::fromStdString(transport::CableName(device)));
}

std::optional<transport::TRemoteMeterInfo> Console::RemoteSource() const {
    const transport::TDeviceSelector& selector = session_->DeviceSelector1();
    if (!selector.Actived() || !transport::IsRemote(selector.ActiveDevice())) return std::nullopt;
    return transport::RemoteMeterOf(selector.ActiveDevice());
}

QString Console::ConnectFailureText() const {
    const transport::TDeviceSelector& selector = session_->DeviceSelector1();
    if (const auto& held = selector.CableHeldElsewhere(); held.NamesDevice()) {
        QString text = Translate("CableInUse");
        if (text.isEmpty()) {
            text =
                "The cable %1 is in use by another program (another console, or "
                "ohmwise-log). Close that program, or plug the meter into another cable.";
        }
        return text.arg(QString::fromStdString(held.DevicePath));
    }
    const platform::hid::UsbIds known[] = {
        {selector.FCP2110VID, selector.FCP2110PID},
        {pubShareInfo_->FBriskVID, pubShareInfo_->FBriskPID},
    };
    const auto denied = platform::hid::DeniedNodes(options_.sysfsRoots, known);
    const QString rules =
        QString::fromStdString(folders_.dataFolder) + "udev/" + auxiliary::kUdevRulesName;
    const QString help = auxiliary::DeviceAccessHelpText(
        denied, rules, [this](const QString& key) { return Translate(key); });
    return help.isEmpty() ? Translate("Message1") : help;
}

}  // namespace ohmwise::app
