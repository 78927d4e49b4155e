#include "control/ui/MeterControl.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "control/CommandCatalogue.h"
#include "control/NumberText.h"
#include "control/ParameterFrames.h"
#include "control/uVantorPubFunc.h"
#include "control/ui/KeyFilter.h"
#include "control/ui/RibbonBar.h"
#include "control/ui/SetRangeCodeFrm.h"
#include "control/ui/uSetParameter.h"
#include "i18n/uLangIni.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/ini/IniFile.h"

namespace ohmwise::control::ui {
namespace {

// Status flag 1: the meter is storing automatically.
constexpr size_t kFlagAutoStoring = 1;
// The third panel of the status bar.
constexpr int kReadIndexPanel = 2;
// Reading one record pauses the stream; the relative value's "no value".
constexpr double kNoRelativeValue = -99;
// After a delete the meter needs a moment before it counts again.
constexpr int kDeleteOneWaitMs = 100;
constexpr int kDeleteAllWaitMs = 200;
// What the parameter dialog's texts stand for when they are no number.
constexpr int32_t kIntervalWhenNoNumber = 10;
constexpr int32_t kDurationWhenNoNumber = 60;

// An edit item takes the printable keys its layout row lists, and these.
const QString kControlKeys = QString(kBackspace) + kEscape;

// The messages, fixed English texts.
constexpr const char* kEnterValue = "Please enter a Value, press the Enter key to confirm!";
constexpr const char* kQueryCountFirst = "Please Query Data Count First!";
constexpr const char* kEnterNumber = "Please enter a number, press the Enter key to confirm!";
constexpr const char* kAboveCount = "Record the number can not be larger than the total record!";
constexpr const char* kExitAutoStore = "First Exit Auto Store Mode,Please!";
constexpr const char* kQueryCountPlease = "First Query Data Count,Please!";

QString ClockYearMessage(int year) {
    return QString("The meter's clock cannot be set for the year %1: it keeps the years %2 to %3.")
        .arg(year)
        .arg(kFirstClockYear)
        .arg(kLastClockYear);
}

QString NotASingleMessage(const QString& text) {
    return QString("'%1' is too large for the meter's numbers").arg(text);
}

QString NotARecordNumberMessage(const QString& text) {
    return QString("'%1' is not a valid record number").arg(text);
}

CivilTime CivilTimeOf(const QDateTime& now) {
    const QDate date = now.date();
    const QTime time = now.time();
    return {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()};
}

}  // namespace

MeterControl::MeterControl(MeterControlDeps deps)
    : deps_(std::move(deps)),
      items_{{
          {"cxedtRelValue", &MeterControl::cxedtRelValueCurChange, nullptr, std::nullopt},
          {"cxBarEditItem1", &MeterControl::cxBarEditItem1CurChange, nullptr, std::nullopt},
          {"cxBarEditItem2", &MeterControl::cxBarEditItem2CurChange, nullptr, std::nullopt},
          {"cxEdtReadIndex", &MeterControl::cxEdtReadIndexCurChange, nullptr, std::nullopt},
          {"cxEdtDelIndex", &MeterControl::cxEdtDelIndexCurChange, nullptr, std::nullopt},
      }} {
    BindEditItems();
}

MeterControl::~MeterControl() {
    delete SetProgressFrm;
}

void MeterControl::BindEditItems() {
    for (EditItem& item : items_) {
        item.editor = deps_.ribbon.Editor(item.name);
        if (item.editor == nullptr) continue;
        // The design value ("1000", "50") is the item's value from the start.
        if (!item.editor->text().isEmpty()) item.value = item.editor->text();
        const std::string_view keys = control::FindItem(item.name)->keys;
        KeyFilter::Install(item.editor,
                           kControlKeys + QString::fromLatin1(keys.data(), qsizetype(keys.size())));
        connect(item.editor, &QLineEdit::textChanged, this, item.curChange);
    }
}

void MeterControl::BindTo(ItemRouter& router) {
    using H = ItemHandler;
    const auto bind = [&](H handler, void (MeterControl::*click)()) {
        router.Bind(handler, [this, click] { (this->*click)(); });
    };
    bind(H::btnSetRelativeValueClick, &MeterControl::btnSetRelativeValueClick);
    bind(H::dxBarLargeButton3Click, &MeterControl::dxBarLargeButton3Click);
    bind(H::btnSartAutoSaveClick, &MeterControl::btnSartAutoSaveClick);
    bind(H::btnRange_ManulModelClick, &MeterControl::btnRange_ManulModelClick);
    bind(H::btnReadIndexClick, &MeterControl::btnReadIndexClick);
    bind(H::btnReadAllDataClick, &MeterControl::btnReadAllDataClick);
    bind(H::btnDeleteIndexClick, &MeterControl::btnDeleteIndexClick);
    bind(H::btnDelAllDataClick, &MeterControl::btnDelAllDataClick);
    bind(H::btnParameterClick, &MeterControl::btnParameterClick);
}

// --- edit items ---------------------------------------------------------------

void MeterControl::cxedtRelValueCurChange() {
    CurChange("cxedtRelValue");
}

void MeterControl::cxBarEditItem1CurChange() {
    CurChange("cxBarEditItem1");
}

void MeterControl::cxBarEditItem2CurChange() {
    CurChange("cxBarEditItem2");
}

void MeterControl::cxEdtReadIndexCurChange() {
    CurChange("cxEdtReadIndex");
}

void MeterControl::cxEdtDelIndexCurChange() {
    CurChange("cxEdtDelIndex");
}

// Shared by the five named handlers. Clearing an editor stores an empty text rather than nullopt;
// HasValue treats both as no value.
void MeterControl::CurChange(const char* name) {
    EditItem& item = Item(name);
    // The text being edited counts at once, without Enter.
    if (item.editor != nullptr) item.value = item.editor->text();
}

// Meant for the fixed names used in this class, so an unknown one throws, whereas FindItem answers
// null for names that come from outside.
MeterControl::EditItem& MeterControl::Item(const char* name) {
    for (EditItem& item : items_) {
        if (QLatin1String(item.name) == QLatin1String(name)) return item;
    }
    throw std::logic_error(std::string("no edit item ") + name);
}

const MeterControl::EditItem* MeterControl::FindItem(const QString& name) const {
    for (const EditItem& item : items_) {
        if (name == QLatin1String(item.name)) return &item;
    }
    return nullptr;
}

std::optional<QString> MeterControl::EditValue(const QString& name) const {
    const EditItem* item = FindItem(name);
    return item != nullptr ? item->value : std::nullopt;
}

bool MeterControl::HasValue(const char* name) const {
    const std::optional<QString> value = EditValue(QLatin1String(name));
    return value && !value->trimmed().isEmpty();
}

// --- commands with values ------------------------------------------------------

void MeterControl::btnSetRelativeValueClick() {
    if (!HasValue("cxedtRelValue")) {
        // The QString wrapper selects the overload: a bare const char* converts equally well to
        // QString and std::string, and the call would not compile.
        Inform(QString(kEnterValue));
        return;
    }
    const QString text = *EditValue("cxedtRelValue");
    // SingleFrom has already informed the user when it returns nothing. The test below sees the
    // value after rounding to float, where -99 is exact, so -99.000001 also becomes -99 and is not
    // sent.
    const std::optional<float> value = SingleFrom(text);
    // -99 stands for "no value": it is never sent.
    if (!value || *value == kNoRelativeValue) return;
    Write(RelativeValueFrame(*value));
}

void MeterControl::dxBarLargeButton3Click() {
    const std::optional<float> frequency = SingleFrom(EditValue("cxBarEditItem1").value_or(""));
    // Stopping at the first bad value shows one message instead of two, and the frame is built
    // only when both frequency and duty have converted.
    if (!frequency) return;
    const std::optional<float> duty = SingleFrom(EditValue("cxBarEditItem2").value_or(""));
    if (!duty) return;
    Write(PulseOutputFrame(*frequency, *duty));
}

std::optional<float> MeterControl::SingleFrom(const QString& text) {
    const std::optional<double> value =
        ParseDecimal(text.toStdString(), QString(locale_.decimalPoint()).toStdString());
    if (!value) {
        Inform(NotAFloatMessage(text.toStdString()));
        return std::nullopt;
    }
    // The size is checked before the cast because converting a double beyond the float range is
    // undefined. A 1 followed by 39 zeros fits a double but exceeds the float maximum of about
    // 3.4e38, so it is refused here.
    if (std::abs(*value) > std::numeric_limits<float>::max()) {
        Inform(NotASingleMessage(text));
        return std::nullopt;
    }
    return static_cast<float>(*value);
}

void MeterControl::SyncDateTime() {
    // A clock function, when set, replaces the system's local time.
    const CivilTime now = CivilTimeOf(clock_ ? clock_() : QDateTime::currentDateTime());
    const std::optional<uint32_t> packed = PackDateTime(now);
    if (!packed) {
        Inform(ClockYearMessage(now.year));
        return;
    }
    Write(SetClockFrame(*packed));
}

void MeterControl::btnSartAutoSaveClick() {
    const TPubShareInfo* settings = deps_.settings ? deps_.settings() : nullptr;
    if (settings == nullptr) return;
    // The interval goes out in seconds and the duration in minutes. The label below comes on at
    // once, without waiting for the meter, while btnReadAllDataClick goes by the status flag
    // instead.
    Write(AutoStoreFrame(settings->FInterVal_Second, settings->FDuration_Minute));
    deps_.lcd.lblSto.SetVisible(true);
}

// --- manual range ----------------------------------------------------------------

void MeterControl::btnRange_ManulModelClick() {
    if (!deps_.actived || !deps_.actived()) return;
    TSetRangeCodeFrm dialog(&deps_.window);
    Translate(dialog);
    QStringList ranges;
    for (const std::string& text : deps_.state.FRangeSL) ranges << QString::fromStdString(text);
    dialog.SetItems(ranges);
    dialog.SetItemIndex(deps_.state.FRange_Code - 1);
    if (platform::dialogs::AppDialogs().RunModal(dialog) != QDialog::Accepted) return;
    if (const std::optional<Frame> frame = RangeFrame(dialog.ItemIndex() + 1)) Write(*frame);
}

// --- the meter's memory ------------------------------------------------------------

void MeterControl::DoReadIndex(int32_t aValue) {
    // RecordNumberFrom lets 0 through, so a typed 0 ends here without a request.
    if (aValue == 0) return;
    if (const std::optional<Frame> frame = ReadRecordFrame(aValue)) Write(*frame);
}

QString MeterControl::CountText() const {
    return QString::fromStdString(deps_.ribbonModel.barEditDataCount.Text());
}

void MeterControl::PauseStream() {
    if (!deps_.state.FIsPause) deps_.commands.btnCurentDataClick();
}

// Checks in order that a count is known, something is typed, it is an integer, not negative and
// not above the count. The first failure informs the user and returns nullopt. With a count of
// 120, "120" is returned and "121" is refused.
std::optional<int32_t> MeterControl::RecordNumberFrom(const char* item) {
    if (CountText().isEmpty()) {
        Inform(QString(kQueryCountFirst));
        return std::nullopt;
    }
    if (!HasValue(item)) {
        Inform(QString(kEnterNumber));
        return std::nullopt;
    }
    const QString text = *EditValue(QLatin1String(item));
    const std::optional<int32_t> number = ParseInteger(text.toStdString());
    if (!number) {
        Inform(NotAnIntegerMessage(text.toStdString()));
        return std::nullopt;
    }
    // The key filter admits no minus sign, but text pasted from the edit's menu is not a key press
    // and can still bring one.
    if (*number < 0) {
        Inform(NotARecordNumberMessage(text));
        return std::nullopt;
    }
    if (*number > IntegerOrZero(CountText().toStdString())) {
        Inform(QString(kAboveCount));
        return std::nullopt;
    }
    return number;
}

void MeterControl::btnReadIndexClick() {
    PauseStream();
    if (const std::optional<int32_t> number = RecordNumberFrom("cxEdtReadIndex")) {
        DoReadIndex(*number);
    }
}

void MeterControl::btnReadAllDataClick() {
    PauseStream();
    // Frames already on their way (the last readings, a count) come first.
    QApplication::processEvents();
    if (deps_.state.StatusFlags[kFlagAutoStoring] == '1') {
        Inform(QString(kExitAutoStore));
        return;
    }
    if (CountText().isEmpty()) {
        Inform(QString(kQueryCountPlease));
        return;
    }
    const int32_t count = IntegerOrZero(CountText().toStdString());
    // An empty memory has nothing to read: no dialog, no request.
    if (count < 1 || SetProgressFrm != nullptr) return;

    SetProgressFrm = new TSetProgressFrm(*this, &deps_.window);
    // Whatever happens from here, the dialog goes and the panel is cleared.
    struct CleanUp {
        MeterControl& self;
        ~CleanUp() {
            delete self.SetProgressFrm;
            self.SetProgressFrm = nullptr;
            self.deps_.status.SetText(kReadIndexPanel, "");
        }
    } cleanUp{*this};

    TSetProgressFrm& dialog = *SetProgressFrm;
    Translate(dialog);
    deps_.state.FReadAllState = false;
    dialog.cxProgressBar1->setRange(1, count);
    dialog.cxProgressBar1->setValue(1);
    DoReadIndex(1);
    QApplication::processEvents();
    platform::dialogs::AppDialogs().RunModal(dialog);
}

bool MeterControl::ReadAllState() const {
    return deps_.state.FReadAllState;
}

void MeterControl::SetReadAllState(bool state) {
    deps_.state.FReadAllState = state;
}

void MeterControl::ShowReadIndex(int32_t index) {
    deps_.status.SetText(kReadIndexPanel, "Read Index:" + std::to_string(index));
}

// A missing actived function counts as a closed link.
bool MeterControl::LinkOpen() const {
    return deps_.actived && deps_.actived();
}

void MeterControl::btnDeleteIndexClick() {
    const std::optional<int32_t> number = RecordNumberFrom("cxEdtDelIndex");
    if (!number) return;
    // The wait and the count query follow even when no frame was built.
    if (const std::optional<Frame> frame = DeleteRecordFrame(*number)) Write(*frame);
    WaitThenQueryCount(kDeleteOneWaitMs);
}

void MeterControl::btnDelAllDataClick() {
    Write(DeleteAllFrame());
    WaitThenQueryCount(kDeleteAllWaitMs);
}

void MeterControl::WaitThenQueryCount(int milliseconds) {
    // Blocks on purpose: nothing received is handled before the count query.
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    deps_.commands.btnQueryDataCountClick();
}

// --- parameter dialog ------------------------------------------------------------------

void MeterControl::btnParameterClick() {
    TPubShareInfo* settings = deps_.settings ? deps_.settings() : nullptr;
    if (settings == nullptr) return;
    // The callback lets the dialog set the meter's clock without being accepted.
    TSetSetParameterFrm dialog([this] { SyncDateTime(); }, &deps_.window);
    Translate(dialog);
    dialog.chk1->setChecked(settings->FiSskipRepeat);
    // Setting a text runs the change handler: a hand-edited value out of the
    // limits shows as "10" or "60".
    dialog.edtInterVal->Editor()->setText(QString::number(settings->FInterVal_Second));
    dialog.edtDuration->Editor()->setText(QString::number(settings->FDuration_Minute));
    if (platform::dialogs::AppDialogs().RunModal(dialog) != QDialog::Accepted) return;

    // Reached only on acceptance; a cancelled dialog leaves the settings untouched.
    settings->FiSskipRepeat = dialog.chk1->isChecked();
    settings->FInterVal_Second = ParseInteger(dialog.edtInterVal->Editor()->text().toStdString())
                                     .value_or(kIntervalWhenNoNumber);
    settings->FDuration_Minute = ParseInteger(dialog.edtDuration->Editor()->text().toStdString())
                                     .value_or(kDurationWhenNoNumber);
    // Written at once as well as at exit, so a crash loses nothing chosen.
    try {
        // When saving fails, the user sees the reason and the new values stay in memory, where
        // btnSartAutoSaveClick picks them up.
        settings->SaveSettings();
    } catch (const platform::ini::IniWriteError& error) {
        Inform(std::string(error.what()));
    }
}

// --- helpers --------------------------------------------------------------------------

void MeterControl::Write(const std::vector<uint8_t>& frame) {
    // Without a write function the frame is dropped silently and callers carry on as usual. The
    // pointer passed below belongs to the caller's vector and is valid only while that vector
    // lives.
    if (!deps_.write) return;
    // Fire-and-forget: the meter's acknowledgement reaches the status bar.
    (void)deps_.write(frame.data(), static_cast<int32_t>(frame.size()));
}

void MeterControl::Inform(const QString& text) {
    platform::dialogs::AppDialogs().ShowInformation(&deps_.window, text);
}

void MeterControl::Inform(const std::string& text) {
    Inform(QString::fromStdString(text));
}

void MeterControl::Translate(QDialog& dialog) const {
    const i18n::TLangIniObj* translator = deps_.translator ? deps_.translator() : nullptr;
    // Without a translator the dialog keeps its own texts.
    if (translator != nullptr) {
        i18n::TranslateForm(&dialog, *translator);
    }
}

}  // namespace ohmwise::control::ui
