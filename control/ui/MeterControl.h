#pragma once
// The main window's handlers for what the person types and the dialogs:
// the five numeric edit items of the ribbon with their key filters and
// CurChange rule, the commands that carry values (relative value, output,
// clock, automatic storing), manual range, the meter's memory (count, read
// one, read all, delete one, delete all) and the parameter dialog.
//
// Like every command, the frames are written and not waited for; only
// "Read ALL Data" is paced, by the progress dialog's timer and the stored-
// record decoder's `FReadAllState`.

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "control/ItemRouter.h"
#include "control/MeterCommands.h"
#include "control/ui/SetProgressFrm.h"
#include "decode/LcdModel.h"
#include "decode/ReadingState.h"
#include "decode/RibbonModel.h"
#include "decode/StatusPanels.h"

class QLineEdit;
class QWidget;

namespace ohmwise::control {
class TPubShareInfo;
}
namespace ohmwise::i18n {
class TLangIniObj;
}

namespace ohmwise::control::ui {

class RibbonBar;

struct MeterControlDeps {
    QWidget& window;  // parent of the messages and dialogs
    RibbonBar& ribbon;
    decode::ReadingState& state;
    decode::StatusPanels& status;
    decode::LcdModel& lcd;
    decode::RibbonModel& ribbonModel;
    MeterCommands& commands;  // "Pause Receive Data", "Query Data Count"
    std::function<TPubShareInfo*()> settings;
    std::function<const i18n::TLangIniObj*()> translator;
    MeterCommands::WriteFunction write;
    MeterCommands::ActivedFunction actived;
};

class MeterControl : public QObject, private ReadAllLoop {
    Q_OBJECT
public:
    // The PC's local date and time, read once per clock command.
    using LocalClock = std::function<QDateTime()>;

    explicit MeterControl(MeterControlDeps deps);
    ~MeterControl() override;

    // Binds the click handlers below to the items that run them.
    void BindTo(ItemRouter& router);

    // --- the numeric edit items (CurChange: the value follows every change
    // of the text; KeyPress: the key filters) ---------------------------------
    void cxedtRelValueCurChange();
    void cxBarEditItem1CurChange();
    void cxBarEditItem2CurChange();
    void cxEdtReadIndexCurChange();
    void cxEdtDelIndexCurChange();
    // The value of an edit item; nullopt while it holds none.
    std::optional<QString> EditValue(const QString& item) const;

    // --- click handlers -------------------------------------------------------
    void btnSetRelativeValueClick();
    void dxBarLargeButton3Click();
    void SyncDateTime();
    void btnSartAutoSaveClick();
    void btnRange_ManulModelClick();
    void btnReadIndexClick();
    void btnReadAllDataClick();
    void btnDeleteIndexClick();
    void btnDelAllDataClick();
    void btnParameterClick();
    void DoReadIndex(int32_t aValue) override;

    // For tests and tools: the clock `SyncDateTime` reads (unset: the PC's),
    // the locale whose decimal separator the relative value takes.
    void SetClock(LocalClock clock) { clock_ = std::move(clock); }
    void SetLocale(const QLocale& locale) { locale_ = locale; }
    // The read-all dialog while it is open, else null.
    TSetProgressFrm* ProgressDialog() const { return SetProgressFrm; }

private:
    struct EditItem {
        const char* name;
        void (MeterControl::*curChange)();
        QLineEdit* editor = nullptr;
        std::optional<QString> value;
    };

    void BindEditItems();
    EditItem& Item(const char* name);
    const EditItem* FindItem(const QString& name) const;
    void CurChange(const char* name);
    bool HasValue(const char* name) const;

    bool ReadAllState() const override;
    void SetReadAllState(bool state) override;
    void ShowReadIndex(int32_t index) override;
    bool LinkOpen() const override;

    void Write(const std::vector<uint8_t>& frame);
    void Inform(const QString& text);
    void Inform(const std::string& text);
    QString CountText() const;
    // The record number typed into `item`; shows the message and gives
    // nullopt when there is none or it is above the count.
    std::optional<int32_t> RecordNumberFrom(const char* item);
    void PauseStream();
    void Translate(QDialog& dialog) const;
    void WaitThenQueryCount(int milliseconds);
    // The text as a single-precision number; shows why and gives nullopt when
    // it is none.
    std::optional<float> SingleFrom(const QString& text);

    MeterControlDeps deps_;
    std::array<EditItem, 5> items_;
    LocalClock clock_;
    QLocale locale_;
    QPointer<TSetProgressFrm> SetProgressFrm;
};

}  // namespace ohmwise::control::ui
