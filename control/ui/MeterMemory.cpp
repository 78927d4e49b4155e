#include "control/ui/MeterMemory.h"

#include <QApplication>
#include <QProgressBar>
#include <chrono>
#include <thread>

#include "control/NumberText.h"
#include "control/ParameterFrames.h"
#include "decode/StatusFlags.h"
#include "platform/dialogs/Dialogs.h"

namespace ohmwise::control::ui {
namespace {

// The third panel of the status bar.
constexpr int kReadIndexPanel = 2;
// After a delete the meter needs a moment before it counts again.
constexpr std::chrono::milliseconds kDeleteOneWait{100};
constexpr std::chrono::milliseconds kDeleteAllWait{200};

// The messages, fixed English texts.
constexpr const char* kQueryCountFirst = "Please Query Data Count First!";
constexpr const char* kEnterNumber = "Please enter a number, press the Enter key to confirm!";
constexpr const char* kAboveCount = "Record the number can not be larger than the total record!";
constexpr const char* kExitAutoStore = "First Exit Auto Store Mode,Please!";
constexpr const char* kQueryCountPlease = "First Query Data Count,Please!";
// The question before the meter's memory is emptied: its key in the
// language file, and the text without one.
constexpr const char* kDeleteAllQuestionKey = "DeleteAllQuestion";
constexpr const char* kDeleteAllQuestion = "Delete every record stored in the meter?";

QString NotARecordNumberMessage(const QString& text) {
    return QString("'%1' is not a valid record number").arg(text);
}

}  // namespace

MeterMemory::MeterMemory(ControlDeps deps) : deps_(std::move(deps)) {}

MeterMemory::~MeterMemory() {
    delete SetProgressFrm;
}

void MeterMemory::BindTo(ItemRouter& router) {
    using H = ItemHandler;
    router.BindMembers(*this, {{H::btnReadIndexClick, &MeterMemory::btnReadIndexClick},
                               {H::btnReadAllDataClick, &MeterMemory::btnReadAllDataClick},
                               {H::btnDeleteIndexClick, &MeterMemory::btnDeleteIndexClick},
                               {H::btnDelAllDataClick, &MeterMemory::btnDelAllDataClick}});
}

void MeterMemory::DoReadIndex(int32_t aValue) {
    if (aValue == 0) return;
    if (const std::optional<Frame> frame = ReadRecordFrame(aValue)) WriteFrame(deps_, *frame);
}

QString MeterMemory::CountText() const {
    return QString::fromStdString(deps_.ribbonModel.barEditDataCount.Text());
}

void MeterMemory::PauseStream() {
    if (!deps_.state.FIsPause) deps_.commands.btnCurentDataClick();
}

std::optional<int32_t> MeterMemory::RecordNumberFrom(const char* item) {
    if (CountText().isEmpty()) {
        Inform(deps_, QString(kQueryCountFirst));
        return std::nullopt;
    }
    if (!deps_.edits.HasValue(item)) {
        Inform(deps_, QString(kEnterNumber));
        return std::nullopt;
    }
    const QString text = *deps_.edits.EditValue(item);
    const std::optional<int32_t> number = ParseInteger(text.toStdString());
    if (!number) {
        Inform(deps_, NotAnIntegerMessage(text.toStdString()));
        return std::nullopt;
    }
    if (*number < 0) {
        Inform(deps_, NotARecordNumberMessage(text));
        return std::nullopt;
    }
    if (*number > IntegerOrZero(CountText().toStdString())) {
        Inform(deps_, QString(kAboveCount));
        return std::nullopt;
    }
    return number;
}

void MeterMemory::btnReadIndexClick() {
    PauseStream();
    if (const std::optional<int32_t> number = RecordNumberFrom("cxEdtReadIndex")) {
        DoReadIndex(*number);
    }
}

void MeterMemory::btnReadAllDataClick() {
    // A click that was already queued reaches here again through the
    // processEvents below or the dialog's own loop: it starts nothing.
    if (readingAll_) return;
    readingAll_ = true;
    struct Running {
        bool& flag;
        ~Running() { flag = false; }
    } running{readingAll_};

    PauseStream();
    // Frames already on their way (the last readings, a count) come first.
    QApplication::processEvents();
    if (decode::IsSet(deps_.state.StatusFlags, decode::StatusFlag::AutoStoring)) {
        Inform(deps_, QString(kExitAutoStore));
        return;
    }
    if (CountText().isEmpty()) {
        Inform(deps_, QString(kQueryCountPlease));
        return;
    }
    const int32_t count = IntegerOrZero(CountText().toStdString());
    // An empty memory has nothing to read: no dialog, no request.
    if (count < 1) return;

    SetProgressFrm = new TSetProgressFrm(*this, &deps_.window);
    // Whatever happens from here, the dialog goes and the panel is cleared.
    struct CleanUp {
        MeterMemory& self;
        ~CleanUp() {
            delete self.SetProgressFrm;
            self.SetProgressFrm = nullptr;
            self.deps_.status.SetText(kReadIndexPanel, "");
        }
    } cleanUp{*this};

    TSetProgressFrm& dialog = *SetProgressFrm;
    TranslateDialog(deps_, dialog);
    deps_.state.FReadAllState = false;
    dialog.cxProgressBar1->setRange(1, count);
    dialog.cxProgressBar1->setValue(1);
    DoReadIndex(1);
    QApplication::processEvents();
    platform::dialogs::AppDialogs().RunModal(dialog);
}

bool MeterMemory::ReadAllState() const {
    return deps_.state.FReadAllState;
}

void MeterMemory::SetReadAllState(bool state) {
    deps_.state.FReadAllState = state;
}

void MeterMemory::ShowReadIndex(int32_t index) {
    deps_.status.SetText(kReadIndexPanel, "Read Index:" + std::to_string(index));
}

bool MeterMemory::LinkOpen() const {
    return ui::LinkOpen(deps_);
}

void MeterMemory::btnDeleteIndexClick() {
    const std::optional<int32_t> number = RecordNumberFrom("cxEdtDelIndex");
    if (!number) return;
    if (const std::optional<Frame> frame = DeleteRecordFrame(*number)) WriteFrame(deps_, *frame);
    WaitThenQueryCount(kDeleteOneWait);
}

void MeterMemory::btnDelAllDataClick() {
    // One click would lose every stored reading: asked first, No by default.
    using Answer = platform::dialogs::Dialogs::Answer;
    if (!platform::dialogs::AppDialogs().AskYesNo(
            &deps_.window, TextOf(deps_, kDeleteAllQuestionKey, kDeleteAllQuestion), Answer::No)) {
        return;
    }
    WriteFrame(deps_, DeleteAllFrame());
    WaitThenQueryCount(kDeleteAllWait);
}

void MeterMemory::WaitThenQueryCount(std::chrono::milliseconds wait) {
    // Blocks on purpose: nothing received is handled before the count query.
    std::this_thread::sleep_for(wait);
    deps_.commands.btnQueryDataCountClick();
}

}  // namespace ohmwise::control::ui
