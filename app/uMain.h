#pragma once
// The console's one window. It owns the GUI-free core (reading state, receive
// queue, dispatch) and renders what the core's models say.

#include <QMainWindow>
#include <QTimer>
#include <array>

#include "link/MainCore.h"

class QLabel;

class TMainFrm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainFrm(QWidget* parent = nullptr);

    ohmwise::link::MainCore& Core() { return core_; }
    QString StatusText(int panel) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void tmr1Timer();
    void BuildStatusBar();

    ohmwise::link::MainCore core_;
    QTimer tmr1;
    QWidget* StatusBar1 = nullptr;
    std::array<QLabel*, ohmwise::link::StatusPanels::kCount> statusPanels_{};
    bool shown_ = false;
};
