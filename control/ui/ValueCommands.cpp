/*
 * Turns typed values, saved settings and dialog choices into frames for the meter. The handlers
 * that send a frame gather their input, check it and pass the result to WriteFrame, returning
 * early when something is missing. SingleFrom is the shared gate for typed numbers and shows its
 * own messages, so its callers simply stop on nullopt. The parameter dialog takes a longer path:
 * the settings fill it, and OK copies its values back, saves them and announces the change. It
 * also borrows SyncDateTime for its clock button.
 */
#include "control/ui/ValueCommands.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>
#include <limits>

#include "control/CommandCatalogue.h"
#include "control/NumberText.h"
#include "control/ParameterFrames.h"
#include "control/uVantorPubFunc.h"
#include "control/ui/SetRangeCodeFrm.h"
#include "control/ui/uSetParameter.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/ini/IniFile.h"

namespace ohmwise::control::ui {
namespace {

// The relative value's "no value": it is never sent.
constexpr double kNoRelativeValue = -99;
// What the parameter dialog's texts stand for when they are no number.
constexpr int32_t kIntervalWhenNoNumber = 10;
constexpr int32_t kDurationWhenNoNumber = 60;

constexpr const char* kEnterValue = "Please enter a Value, press the Enter key to confirm!";

QString ClockYearMessage(int year) {
    return QString("The meter's clock cannot be set for the year %1: it keeps the years %2 to %3.")
        .arg(year)
        .arg(kFirstClockYear)
        .arg(kLastClockYear);
}

QString NotASingleMessage(const QString& text) {
    return QString("'%1' is too large for the meter's numbers").arg(text);
}

// Takes both halves from one QDateTime; reading the clock separately for date and time could
// straddle midnight.
CivilTime CivilTimeOf(const QDateTime& now) {
    const QDate date = now.date();
    const QTime time = now.time();
    return {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()};
}

}  // namespace

ValueCommands::ValueCommands(ControlDeps deps) : deps_(std::move(deps)) {}

void ValueCommands::BindTo(ItemRouter& router) {
    using H = ItemHandler;
    // SyncDateTime is not bound to an item here; it is reached through the parameter dialog's
    // clock button.
    router.BindMembers(*this,
                       {{H::btnSetRelativeValueClick, &ValueCommands::btnSetRelativeValueClick},
                        {H::dxBarLargeButton3Click, &ValueCommands::dxBarLargeButton3Click},
                        {H::btnSartAutoSaveClick, &ValueCommands::btnSartAutoSaveClick},
                        {H::btnRange_ManulModelClick, &ValueCommands::btnRange_ManulModelClick},
                        {H::btnParameterClick, &ValueCommands::btnParameterClick}});
}

void ValueCommands::btnSetRelativeValueClick() {
    if (!deps_.edits.HasValue("cxedtRelValue")) {
        Inform(deps_, QString(kEnterValue));
        return;
    }
    const std::optional<float> value = SingleFrom(*deps_.edits.EditValue("cxedtRelValue"));
    // SingleFrom has already explained a failed text, while -99 is dropped without a message. A
    // float holds -99 exactly, so the comparison still works after the conversion.
    if (!value || *value == kNoRelativeValue) return;
    WriteFrame(deps_, RelativeValueFrame(*value));
}

void ValueCommands::dxBarLargeButton3Click() {
    // A missing value is passed on as empty text and left to SingleFrom to judge. The duty is read
    // only once the frequency has passed, so one click shows at most one message about a bad
    // number.
    const std::optional<float> frequency =
        SingleFrom(deps_.edits.EditValue("cxBarEditItem1").value_or(""));
    if (!frequency) return;
    const std::optional<float> duty =
        SingleFrom(deps_.edits.EditValue("cxBarEditItem2").value_or(""));
    if (!duty) return;
    WriteFrame(deps_, PulseOutputFrame(*frequency, *duty));
}

std::optional<float> ValueCommands::SingleFrom(const QString& text) {
    // The locale's separator, or "." as people type it in every locale.
    const std::string separator = locale_.decimalPoint().toStdString();
    std::optional<double> value = ParseDecimal(text.toStdString(), separator);
    // Runs only after the locale's separator has failed, so the locale's reading wins. In a locale
    // with a decimal comma, "1.5" gets its chance here.
    if (!value && separator != ".") value = ParseDecimal(text.toStdString(), ".");
    if (!value) {
        Inform(deps_, NotAFloatMessage(text.toStdString()));
        return std::nullopt;
    }
    // Checked while still a double, because converting a value beyond float's range is undefined
    // behaviour. The largest float is about 3.4e38, so 1e39 is refused; a tiny value such as 1e-50
    // passes and becomes 0.
    if (std::abs(*value) > std::numeric_limits<float>::max()) {
        Inform(deps_, NotASingleMessage(text));
        return std::nullopt;
    }
    return static_cast<float>(*value);
}

void ValueCommands::SyncDateTime() {
    const CivilTime now = CivilTimeOf(clock_ ? clock_() : QDateTime::currentDateTime());
    const std::optional<uint32_t> packed = PackDateTime(now);
    if (!packed) {
        Inform(deps_, ClockYearMessage(now.year));
        return;
    }
    WriteFrame(deps_, SetClockFrame(*packed));
}

void ValueCommands::btnSartAutoSaveClick() {
    const TPubShareInfo* settings = Settings(deps_);
    if (settings == nullptr) return;
    WriteFrame(deps_, AutoStoreFrame(settings->FInterVal_Second, settings->FDuration_Minute));
    // Switched on as soon as the frame has been handed over; no reply is awaited here.
    deps_.lcd.lblSto.SetVisible(true);
}

void ValueCommands::btnRange_ManulModelClick() {
    if (!LinkOpen(deps_)) return;
    TSetRangeCodeFrm dialog(&deps_.window);
    TranslateDialog(deps_, dialog);
    QStringList ranges;
    for (const std::string& text : deps_.state.FRangeSL) ranges << QString::fromStdString(text);
    dialog.SetItems(ranges);
    // Range codes count from 1 and dialog items from 0: code 3 selects item 2, and code 0 becomes
    // -1, which selects none. The + 1 after the dialog reverses this.
    dialog.SetItemIndex(deps_.state.FRange_Code - 1);
    if (platform::dialogs::AppDialogs().RunModal(dialog) != QDialog::Accepted) return;
    if (const std::optional<Frame> frame = RangeFrame(dialog.ItemIndex() + 1)) {
        WriteFrame(deps_, *frame);
    }
}

void ValueCommands::btnParameterClick() {
    TPubShareInfo* settings = Settings(deps_);
    if (settings == nullptr) return;
    // The callback runs while the dialog is open, so a clock command already sent is not taken
    // back by Cancel.
    TSetSetParameterFrm dialog([this] { SyncDateTime(); }, &deps_.window);
    TranslateDialog(deps_, dialog);
    // Its clock button is a command like those of the bars.
    if (const QString why = deps_.commandsHeld ? deps_.commandsHeld() : QString(); !why.isEmpty()) {
        dialog.SpeedButton1->setEnabled(false);
        dialog.SpeedButton1->setToolTip(why);
    }
    dialog.chk1->setChecked(settings->FiSskipRepeat);
    // Setting a text runs the change handler: a hand-edited value out of the
    // limits shows as "10" or "60".
    dialog.edtInterVal->Editor()->setText(QString::number(settings->FInterVal_Second));
    dialog.edtDuration->Editor()->setText(QString::number(settings->FDuration_Minute));
    // Kept so that the choice can be compared after the dialog; picking the language already in
    // use switches nothing.
    const QString language = languages_.current ? languages_.current() : QString();
    dialog.SetLanguages(languages_.files ? languages_.files() : std::vector<i18n::LanguageFile>{},
                        language);
    ShowLimits(*settings, dialog);
    // The settings are untouched up to here, so leaving on Cancel needs no undo.
    if (platform::dialogs::AppDialogs().RunModal(dialog) != QDialog::Accepted) return;

    settings->FiSskipRepeat = dialog.chk1->isChecked();
    settings->FInterVal_Second = ParseInteger(dialog.edtInterVal->Editor()->text().toStdString())
                                     .value_or(kIntervalWhenNoNumber);
    settings->FDuration_Minute = ParseInteger(dialog.edtDuration->Editor()->text().toStdString())
                                     .value_or(kDurationWhenNoNumber);
    // Only a choice the person made is kept: the language the locale gave
    // stays unwritten, so a later change of the locale is followed.
    const QString chosen = dialog.ChosenLanguage();
    if (!chosen.isEmpty() && chosen != language && languages_.use) languages_.use(chosen);
    TakeLimits(*settings, dialog);
    // Written at once as well as at exit, so a crash loses nothing chosen.
    try {
        settings->SaveSettings();
    } catch (const platform::ini::IniWriteError& error) {
        Inform(deps_, std::string(error.what()));
    }
    // Also reached after a failed save, since the values in memory have changed all the same.
    if (deps_.settingsChanged) deps_.settingsChanged();
}

// Set limits hold for the unit they were set in; new ones for the unit of
// the reading on the LCD.
std::string ValueCommands::LimitUnitFor(const TPubShareInfo& settings) const {
    // One limit is enough for the stored unit to apply.
    const bool set = settings.FLimitLow || settings.FLimitHigh;
    return set ? settings.FLimitUnit : deps_.state.FMainUnitStr;
}

void ValueCommands::ShowLimits(const TPubShareInfo& settings, TSetSetParameterFrm& dialog) const {
    // These texts come back through ParseLimit in TakeLimits, so the two conversions must agree.
    // If a limit did not survive the round trip, an untouched one would look changed and take on
    // the unit of the present reading.
    dialog.edtLowLimit->Editor()->setText(QString::fromStdString(FormatLimit(settings.FLimitLow)));
    dialog.edtHighLimit->Editor()->setText(
        QString::fromStdString(FormatLimit(settings.FLimitHigh)));
    dialog.chkLimitSound->setChecked(settings.FLimitSound);
    dialog.SetLimitUnit(QString::fromStdString(LimitUnitFor(settings)));
}

void ValueCommands::TakeLimits(TPubShareInfo& settings, const TSetSetParameterFrm& dialog) const {
    const auto low = ParseLimit(dialog.edtLowLimit->Editor()->text().toStdString());
    const auto high = ParseLimit(dialog.edtHighLimit->Editor()->text().toStdString());
    // Must compare before the assignments below, after which both sides would be equal. With
    // limits set for V and a reading now in mV, pressing OK without editing a limit keeps V.
    if (low != settings.FLimitLow || high != settings.FLimitHigh) {
        settings.FLimitUnit = deps_.state.FMainUnitStr;
    }
    settings.FLimitLow = low;
    settings.FLimitHigh = high;
    // Comes after the unit has been taken: removing the last limit also counts as a change and
    // would otherwise leave a unit without limits.
    if (!low && !high) settings.FLimitUnit.clear();
    settings.FLimitSound = dialog.chkLimitSound->isChecked();
}

}  // namespace ohmwise::control::ui
