#include "app/Console.h"

#include <QCoreApplication>
#include <QLocale>
#include <cstdio>
#include <utility>

#include "auxiliary/DeviceAccessHelp.h"
#include "i18n/LanguageChoice.h"
#include "i18n/QtTranslations.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/hid/NodeAccess.h"
#include "publish/PublishSettings.h"
#include "publish/ReadingText.h"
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
    ApplyLimits();
    // Before the journal starts: rows it restores were never saved either.
    auto& table = DMFrm->cdsRecords;
    QObject::connect(&table, &records::RecordTable::rowsInserted, &mainThread_,
                     [this] { unsaved_ = true; });
    QObject::connect(&table, &records::RecordTable::modelReset, &mainThread_,
                     [this] { unsaved_ = false; });
    StartJournal();
}

void Console::StartJournal() {
    std::string why;
    journal_ = records::RecordJournal::Start(
        records::RecordJournal::DefaultPath(), DMFrm->cdsRecords, series2_,
        [this](const records::JournalScan& found) {
            return platform::dialogs::AppDialogs().AskYesNo(nullptr, RestoreQuestion(found));
        },
        &why);
    if (!journal_) return Notice(Subject::Journal, why);
    journal_->OnStop([this](const std::string& reason) { Notice(Subject::Journal, reason); });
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

// A journal that stopped holds only the start of its session.
QString Console::RestoreQuestion(const records::JournalScan& found) const {
    const char* key = found.stopped ? "JournalRestoreStopped" : "JournalRestore";
    QString text = Translate(key);
    if (text.isEmpty()) {
        text = found.stopped ? "The last session ended without closing. Its journal holds %1 of "
                               "its records; the rest were not kept. Restore these %1 records?"
                             : "The last session ended without closing. Restore its records (%1)?";
    }
    return text.arg(found.rows);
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
    publisher_ = std::make_unique<publish::MqttPublisher>(std::move(*mqtt));
}

void Console::OnNotice(std::function<void(const QString& text)> show) {
    showNotice_ = std::move(show);
    if (!showNotice_) return;
    for (const QString& text : std::exchange(waitingNotices_, {})) showNotice_(text);
}

void Console::Notice(Subject subject, const std::string& why) {
    if (std::exchange(noticed_[static_cast<size_t>(subject)], true)) return;
    const bool journal = subject == Subject::Journal;
    QString text = Translate(journal ? "JournalNotKept" : "PublishingProblem");
    if (text.isEmpty()) {
        text = journal ? "The records of this session are not kept in a journal; a crash would "
                         "lose them:\n%1"
                       : "Publishing the readings to MQTT (section MQTT of the settings):\n%1";
    }
    text = text.arg(QString::fromStdString(why));
    if (showNotice_) {
        showNotice_(text);
    } else {
        waitingNotices_.push_back(text);
    }
}

void Console::Publish(const decode::Reading& reading) {
    if (!publisher_) return;
    publisher_->Publish(publish::JsonLine(publish::ReadingOf(reading, ++published_)));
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

bool Console::Connect() {
    return session_->Connect();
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
