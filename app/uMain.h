#pragma once
// The console's one window. It owns the GUI-free core (reading state, receive
// queue, dispatch) and renders what the core's models say.

#include <QMainWindow>
#include <QTimer>
#include <array>
#include <memory>

#include "control/uVantorPubFunc.h"
#include "i18n/uLangIni.h"
#include "link/MainCore.h"

class QLabel;

class TMainFrm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainFrm(QWidget* parent = nullptr);
    ~TMainFrm() override;

    // Section "Text" of the language file; empty when the key is missing.
    QString Translate(const QString& key) const;

    ohmwise::link::MainCore& Core() { return core_; }
    QString StatusText(int panel) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void tmr1Timer();
    void BuildStatusBar();

    ohmwise::link::MainCore core_;
    std::unique_ptr<ohmwise::control::TPubShareInfo> pubShareInfo_;
    std::unique_ptr<ohmwise::i18n::TLangIniObj> FLangIni;
    QTimer tmr1;
    QWidget* StatusBar1 = nullptr;
    std::array<QLabel*, ohmwise::link::StatusPanels::kCount> statusPanels_{};
    bool shown_ = false;
};
