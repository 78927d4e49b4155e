#pragma once
// The ribbon's commands that carry values: the relative value, the
// frequency/duty output, the clock, automatic storing, manual range and the
// parameter dialog (which also sets the clock).

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <functional>
#include <optional>

#include "control/ItemRouter.h"
#include "control/ui/ControlDeps.h"

namespace ohmwise::control::ui {

class ValueCommands {
public:
    // The PC's local date and time, read once per clock command.
    using LocalClock = std::function<QDateTime()>;

    explicit ValueCommands(ControlDeps deps);

    // Binds the click handlers below to the items that run them.
    void BindTo(ItemRouter& router);

    void btnSetRelativeValueClick();
    void dxBarLargeButton3Click();
    void SyncDateTime();
    void btnSartAutoSaveClick();
    void btnRange_ManulModelClick();
    void btnParameterClick();

    // For tests and tools: the clock `SyncDateTime` reads (unset: the PC's),
    // the locale whose decimal separator the values take beside ".".
    void SetClock(LocalClock clock) { clock_ = std::move(clock); }
    void SetLocale(const QLocale& locale) { locale_ = locale; }

private:
    // The text as a single-precision number; shows why and gives nullopt when
    // it is none.
    std::optional<float> SingleFrom(const QString& text);

    ControlDeps deps_;
    LocalClock clock_;
    QLocale locale_;
};

}  // namespace ohmwise::control::ui
