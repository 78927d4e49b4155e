#pragma once
// The debug information window: the receive path's raw queue, its frame
// assembly log, the acknowledgements, the codes of the last frame and the
// counters, as the core writes them through link::DebugView. Not translated.

#include <QWidget>
#include <array>
#include <functional>

#include "link/DebugView.h"

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace ohmwise::auxiliary {

class TDebugInfoFrm : public QWidget, public link::DebugView {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 701;
    static constexpr int kClientHeight = 451;
    static constexpr int kPanelCount = 3;
    // A log keeps at most this many lines, so a window left open for hours
    // of streaming does not grow without bound.
    static constexpr int kLogLineLimit = 10000;

    explicit TDebugInfoFrm(QWidget* parent = nullptr);
    // A window that `channel` writes to, shown. Closing it only hides it:
    // the next tick that finds bytes switches the output on again, into the
    // hidden window.
    static TDebugInfoFrm* OpenOn(link::DebugChannel& channel, QWidget* parent);

    // Called when the person closes the window; the owner clears its switch.
    std::function<void()> OnClosed;

    void mmo1SetLines(const std::vector<std::string>& lines) override;
    void mmo2Add(const std::string& line) override;
    void mmo3Add(const std::string& line) override;
    void mmo4SetLines(const std::vector<std::string>& lines) override;
    void mmo5Add(const std::string& line) override;
    void stat1SetPanel(int panel, const std::string& text) override;
    void stat2SetPanel(int panel, const std::string& text) override;

    void btn1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    void FormClose();
    QWidget* BuildStatusBar(const char* name, std::array<QLabel*, kPanelCount>& panels,
                            const std::array<const char*, kPanelCount>& texts);

    QPlainTextEdit* mmo1 = nullptr;
    QPlainTextEdit* mmo2 = nullptr;
    QPlainTextEdit* mmo3 = nullptr;
    QPlainTextEdit* mmo4 = nullptr;
    QPlainTextEdit* mmo5 = nullptr;
    QPushButton* btn1 = nullptr;
    std::array<QLabel*, kPanelCount> stat1{};
    std::array<QLabel*, kPanelCount> stat2{};
};

}  // namespace ohmwise::auxiliary
