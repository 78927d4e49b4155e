#pragma once
// The console's own three dialogs, built without a window, for tests that
// walk their components: the parameter dialog, the range choice and the
// read-all progress (on a loop that reads nothing).

#include <array>

#include "control/ui/SetProgressFrm.h"
#include "control/ui/SetRangeCodeFrm.h"
#include "control/ui/uSetParameter.h"

namespace ohmwise::app::testing {

struct ConsoleDialogs {
    struct NoLoop : control::ui::ReadAllLoop {
        bool ReadAllState() const override { return false; }
        void SetReadAllState(bool) override {}
        void DoReadIndex(int32_t) override {}
        void ShowReadIndex(int32_t) override {}
        bool LinkOpen() const override { return false; }
    } loop;
    control::ui::TSetSetParameterFrm parameter{{}};
    control::ui::TSetRangeCodeFrm range;
    control::ui::TSetProgressFrm progress{loop};

    std::array<QDialog*, 3> All() { return {&parameter, &range, &progress}; }
};

}  // namespace ohmwise::app::testing
