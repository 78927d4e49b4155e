#pragma once
// The meter's memory: read one record, read them all, delete one, delete
// them all (after a yes/no question). Only "Read ALL Data" is paced, by the
// progress dialog's timer and the stored-record decoder's `FReadAllState`;
// the other frames are written and not waited for.

#include <QPointer>
#include <chrono>
#include <cstdint>
#include <optional>

#include "control/ItemRouter.h"
#include "control/ui/ControlDeps.h"
#include "control/ui/SetProgressFrm.h"

namespace ohmwise::control::ui {

class MeterMemory : private ReadAllLoop {
public:
    explicit MeterMemory(ControlDeps deps);
    ~MeterMemory() override;

    // Binds the click handlers below to the items that run them.
    void BindTo(ItemRouter& router);

    void btnReadIndexClick();
    void btnReadAllDataClick();
    void btnDeleteIndexClick();
    void btnDelAllDataClick();
    void DoReadIndex(int32_t aValue) override;

    // The read-all dialog while it is open, else null.
    TSetProgressFrm* ProgressDialog() const { return SetProgressFrm; }

private:
    bool ReadAllState() const override;
    void SetReadAllState(bool state) override;
    void ShowReadIndex(int32_t index) override;
    bool LinkOpen() const override;

    QString CountText() const;
    // The record number typed into `item`; shows the message and gives
    // nullopt when there is none or it is above the count.
    std::optional<int32_t> RecordNumberFrom(const char* item);
    void PauseStream();
    void WaitThenQueryCount(std::chrono::milliseconds wait);

    ControlDeps deps_;
    QPointer<TSetProgressFrm> SetProgressFrm;
    bool readingAll_ = false;  // a read-all runs: further clicks start nothing
};

}  // namespace ohmwise::control::ui
