#pragma once
// What the ribbon's value commands (`ValueCommands`) and the meter's memory
// (`MeterMemory`) share: the objects they work on and the few steps both
// take (write a frame, show a message, translate a dialog).
//
// Like every command, the frames are written and not waited for: the
// meter's acknowledgement reaches the status bar.

#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "control/MeterCommands.h"
#include "control/ui/EditItemValues.h"
#include "decode/LcdModel.h"
#include "decode/ReadingState.h"
#include "decode/RibbonModel.h"
#include "decode/StatusPanels.h"

class QDialog;
class QWidget;

namespace ohmwise::control {
class TPubShareInfo;
}
namespace ohmwise::i18n {
class TLangIniObj;
}

namespace ohmwise::control::ui {

struct ControlDeps {
    QWidget& window;  // parent of the messages and dialogs
    const EditItemValues& edits;
    decode::ReadingState& state;
    decode::StatusPanels& status;
    decode::LcdModel& lcd;
    decode::RibbonModel& ribbonModel;
    MeterCommands& commands;  // "Pause Receive Data", "Query Data Count"
    std::function<TPubShareInfo*()> settings;
    std::function<const i18n::TLangIniObj*()> translator;
    MeterCommands::WriteFunction write;
    MeterCommands::ActivedFunction actived;
    // After the parameter dialog stored new settings; unset, nothing.
    std::function<void()> settingsChanged = {};
    // Why the meter takes no commands from here now (a remote meter whose
    // publisher takes none); empty or unset: it does.
    std::function<QString()> commandsHeld = {};
};

// Writes `frame` to the meter when there is a writer; fire-and-forget.
void WriteFrame(const ControlDeps& deps, const std::vector<uint8_t>& frame);
// Shows `text` in an information message over the window.
void Inform(const ControlDeps& deps, const QString& text);
void Inform(const ControlDeps& deps, const std::string& text);
// The text of `key` in the language file's section "Text"; `fallback`
// when there is no language or no such text.
QString TextOf(const ControlDeps& deps, const char* key, const char* fallback);
// Translates `dialog` with the console's language, when there is one.
void TranslateDialog(const ControlDeps& deps, QDialog& dialog);
// Whether a cable is open.
bool LinkOpen(const ControlDeps& deps);
// The settings; null when there are none.
TPubShareInfo* Settings(const ControlDeps& deps);

}  // namespace ohmwise::control::ui
