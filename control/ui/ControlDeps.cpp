/*
 * Small helpers over the callbacks in ControlDeps, each of which may be unset: no writer means
 * nothing is sent, no link check means closed, and no settings source means null. The translator
 * is fetched anew on each call rather than kept, so a changed language applies at once.
 */
#include "control/ui/ControlDeps.h"

#include <QDialog>

#include "i18n/uLangIni.h"
#include "platform/dialogs/Dialogs.h"

namespace ohmwise::control::ui {

void WriteFrame(const ControlDeps& deps, const std::vector<uint8_t>& frame) {
    if (!deps.write) return;
    (void)deps.write(frame.data(), static_cast<int32_t>(frame.size()));
}

void Inform(const ControlDeps& deps, const QString& text) {
    platform::dialogs::AppDialogs().ShowInformation(&deps.window, text);
}

void Inform(const ControlDeps& deps, const std::string& text) {
    Inform(deps, QString::fromStdString(text));
}

// An empty translation counts as missing, so the caller gets its fallback whether the language or
// just the one text is absent.
QString TextOf(const ControlDeps& deps, const char* key, const char* fallback) {
    const i18n::TLangIniObj* translator = deps.translator ? deps.translator() : nullptr;
    const QString text =
        translator != nullptr ? translator->GetTranslateStr("Text", key) : QString();
    return text.isEmpty() ? QString(fallback) : text;
}

void TranslateDialog(const ControlDeps& deps, QDialog& dialog) {
    const i18n::TLangIniObj* translator = deps.translator ? deps.translator() : nullptr;
    if (translator != nullptr) i18n::TranslateForm(&dialog, *translator);
}

bool LinkOpen(const ControlDeps& deps) {
    return deps.actived && deps.actived();
}

TPubShareInfo* Settings(const ControlDeps& deps) {
    return deps.settings ? deps.settings() : nullptr;
}

}  // namespace ohmwise::control::ui
