#include "control/RemoteUse.h"

#include <array>

namespace ohmwise::control {

namespace {

using H = ItemHandler;

constexpr RemoteHold kNoCommands{
    "RemoteNoCommands",
    "The publisher of this meter does not accept commands (it was started without "
    "--accept-commands)."};
constexpr RemoteHold kReadAllUnfit{
    "RemoteReadAllUnfit",
    "Not with a meter on another machine: reading all records waits for the reply to each "
    "record, and there the replies to every console that watches the meter come here too."};

struct UseRow {
    ItemHandler handler;
    RemoteUse use;
    const RemoteHold* unfit = nullptr;  // why, for an unfit one
};

// A handler not listed counts as a command: held rather than sent to a
// publisher that would drop it.
constexpr auto kUses = std::to_array<UseRow>({
    {H::None, RemoteUse::Same},
    {H::actConnExecute, RemoteUse::Same},
    {H::actDisConnExecute, RemoteUse::Same},
    {H::btnHelpClick, RemoteUse::Same},
    {H::btnCloseClick, RemoteUse::Same},
    {H::btnAboutClick, RemoteUse::Same},
    // The console's own settings; its clock button is a command (CommandHold).
    {H::btnParameterClick, RemoteUse::Same},
    {H::btnContinDataClick, RemoteUse::Command},
    {H::btnCurentDataClick, RemoteUse::Command},
    {H::btnHoldClick, RemoteUse::Command},
    {H::btnHzViewClick, RemoteUse::Command},
    {H::btnPeakClick, RemoteUse::Command},
    {H::btnMaxMinClick, RemoteUse::Command},
    {H::FunctionButtonClick, RemoteUse::Command},
    {H::btnRange_AutoModelClick, RemoteUse::Command},
    {H::btnRange_ManulModelClick, RemoteUse::Command},
    {H::btnSetRelativeValueClick, RemoteUse::Command},
    {H::btnQuitRelativeModeClick, RemoteUse::Command},
    {H::btnSaveCurrentDataClick, RemoteUse::Command},
    {H::btnSartAutoSaveClick, RemoteUse::Command},
    {H::dxbtnCloseSaveClick, RemoteUse::Command},
    {H::btnQueryDataCountClick, RemoteUse::Command},
    {H::dxbtnMemoryClick, RemoteUse::Command},
    {H::dxBarLargeButton2Click, RemoteUse::Command},
    {H::dxBarLargeButton3Click, RemoteUse::Command},
    {H::btnReadIndexClick, RemoteUse::Command},
    {H::btnDeleteIndexClick, RemoteUse::Command},
    {H::btnDelAllDataClick, RemoteUse::Command},
    // Reading the whole memory asks for one record, waits for its reply and
    // only then asks for the next. A remote meter's replies reach every
    // console that watches it: the replies to another console's reads would
    // move this one on, and it cannot tell its own.
    {H::btnReadAllDataClick, RemoteUse::Unfit, &kReadAllUnfit},
});

const UseRow* RowOf(ItemHandler handler) {
    for (const UseRow& row : kUses) {
        if (row.handler == handler) return &row;
    }
    return nullptr;
}

}  // namespace

RemoteUse RemoteUseOf(ItemHandler handler) {
    const UseRow* row = RowOf(handler);
    return row ? row->use : RemoteUse::Command;
}

std::optional<RemoteHold> RemoteHoldOf(ItemHandler handler, bool publisherTakesCommands) {
    const UseRow* row = RowOf(handler);
    if (row && row->use == RemoteUse::Unfit) return *row->unfit;
    if (row && row->use == RemoteUse::Same) return std::nullopt;
    return CommandHold(publisherTakesCommands);
}

std::optional<RemoteHold> CommandHold(bool publisherTakesCommands) {
    if (publisherTakesCommands) return std::nullopt;
    return kNoCommands;
}

}  // namespace ohmwise::control
