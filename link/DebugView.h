#pragma once
// The debug information window as the receive path writes to it, and the
// switch that says whether it is written at all. While no window is attached
// the receive path produces no debug output.

#include <string>
#include <vector>

namespace ohmwise::link {

class DebugView {
public:
    virtual ~DebugView() = default;
    virtual void mmo1SetLines(const std::vector<std::string>& lines) = 0;
    virtual void mmo2Add(const std::string& line) = 0;
    virtual void mmo3Add(const std::string& line) = 0;
    virtual void mmo4SetLines(const std::vector<std::string>& lines) = 0;
    virtual void mmo5Add(const std::string& line) = 0;
    virtual void stat1SetPanel(int panel, const std::string& text) = 0;
    virtual void stat2SetPanel(int panel, const std::string& text) = 0;
};

// Shared by the steps of the receive path. `FIsDebug` follows the window:
// each frame tick switches it on while a window is attached, closing the
// window switches it off until the next tick.
struct DebugChannel {
    DebugView* view = nullptr;
    bool FIsDebug = false;

    // The view to write to now, or null.
    DebugView* Active() const { return FIsDebug ? view : nullptr; }
};

}  // namespace ohmwise::link
