#include "app/uMain.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/dialogs/Dialogs.h"

namespace {
constexpr int kStatusPanelWidth = 150;
constexpr int kFrameTimerMs = 10;
}  // namespace

TMainFrm::TMainFrm(QWidget* parent) : QMainWindow(parent) {
    setObjectName("MainFrm");
    FormCreate();
}

void TMainFrm::BuildStatusBar() {
    // The status bar sits at the top of the window, above everything else.
    StatusBar1 = new QFrame;
    StatusBar1->setObjectName("StatusBar1");
    auto* row = new QHBoxLayout(StatusBar1);
    row->setContentsMargins(2, 2, 2, 2);
    for (int i = 0; i < ohmwise::link::StatusPanels::kCount; ++i) {
        auto* panel = new QLabel;
        panel->setFixedWidth(kStatusPanelWidth);
        panel->setAlignment(Qt::AlignCenter);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        QFont font = panel->font();
        font.setBold(i < 2);
        panel->setFont(font);
        panel->setAccessibleName(i == 0 ? "Connection state" : i == 1 ? "Meter answer" : "Read progress");
        statusPanels_[static_cast<size_t>(i)] = panel;
        row->addWidget(panel);
    }
    row->addStretch();
    core_.StatusBar1.OnChanged = [this](int panel, const std::string& text) {
        statusPanels_.at(static_cast<size_t>(panel))->setText(QString::fromStdString(text));
    };
}

void TMainFrm::FormCreate() {
    BuildStatusBar();
    auto* central = new QWidget;
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(StatusBar1);
    column->addStretch();
    setCentralWidget(central);
    resize(1024, 720);

    core_.FIsDebug = false;
    const std::string programFolder = QCoreApplication::applicationDirPath().toStdString() + "/";
    pubShareInfo_ = std::make_unique<ohmwise::control::TPubShareInfo>(
        programFolder, [this](const std::string& message) {
            ohmwise::platform::dialogs::AppDialogs().ShowInformation(
                this, QString::fromStdString(message));
        });

    FLangIni = std::make_unique<ohmwise::i18n::TLangIniObj>(
        QString::fromStdString(programFolder) + "Language/ru_RU.ini");
    ohmwise::i18n::TranslateForm(this, *FLangIni);
    core_.Translate = [this](std::string_view key) {
        return Translate(QString::fromUtf8(key.data(), static_cast<int>(key.size()))).toStdString();
    };

    tmr1.setInterval(kFrameTimerMs);
    connect(&tmr1, &QTimer::timeout, this, &TMainFrm::tmr1Timer);
    core_.SetFrameTimerEnabled = [this](bool on) {
        if (on) {
            tmr1.start();
        } else {
            tmr1.stop();
        }
    };
}

TMainFrm::~TMainFrm() { FormDestroy(); }

void TMainFrm::FormDestroy() {
    // The settings reach their file when the settings object goes.
    pubShareInfo_.reset();
}

QString TMainFrm::Translate(const QString& key) const {
    return FLangIni ? FLangIni->GetTranslateStr("Text", key) : QString();
}

void TMainFrm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TMainFrm::FormShow() { setWindowTitle(QApplication::applicationName() + "  " + "    "); }

void TMainFrm::tmr1Timer() { core_.tmr1Timer(); }

QString TMainFrm::StatusText(int panel) const {
    return QString::fromStdString(core_.StatusBar1.Text(panel));
}
