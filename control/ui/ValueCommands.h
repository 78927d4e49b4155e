#pragma once
// The ribbon's commands that carry values: the relative value, the
// frequency/duty output, the clock, automatic storing, manual range and the
// parameter dialog (which also sets the clock).

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "control/ItemRouter.h"
#include "control/ui/ControlDeps.h"
#include "i18n/LanguageChoice.h"

namespace ohmwise::control::ui {

class TSetSetParameterFrm;

// What the parameter dialog's "Language" list offers, and what choosing
// another language does.
struct LanguageSwitch {
    std::function<std::vector<i18n::LanguageFile>()> files;
    std::function<QString()> current;  // the language in use
    // Puts the language into the settings' "Language", uses it from now on
    // and translates the open window with it.
    std::function<void(const QString& name)> use;
};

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
    // Unset, the dialog's "Language" list is empty and nothing is switched.
    void SetLanguageSwitch(LanguageSwitch languages) { languages_ = std::move(languages); }

private:
    // The text as a single-precision number; shows why and gives nullopt when
    // it is none.
    std::optional<float> SingleFrom(const QString& text);
    std::string LimitUnitFor(const TPubShareInfo& settings) const;
    void ShowLimits(const TPubShareInfo& settings, TSetSetParameterFrm& dialog) const;
    void TakeLimits(TPubShareInfo& settings, const TSetSetParameterFrm& dialog) const;

    ControlDeps deps_;
    LocalClock clock_;
    QLocale locale_;
    LanguageSwitch languages_;
};

}  // namespace ohmwise::control::ui
