#include "app/uMain.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QSplitter>
#include <QVBoxLayout>

#include "control/ui/MainToolBar.h"
#include "control/ui/RibbonBar.h"
#include "display/LcdPages.h"
#include "display/LcdPanel.h"
#include "platform/dialogs/Dialogs.h"
#include "records/ui/RecordFileCommands.h"
#include "records/ui/RecordGrid.h"
#include "records/ui/RecordGridArea.h"
#include "records/ui/TrendChartArea.h"
#include "transport/CP2110.h"
#include "transport/frmDeviceSelect.h"

namespace {

using namespace ohmwise;

constexpr int kStatusPanelWidth = 150;
constexpr int kFrameTimerMs = 10;

// The first character between two letters of a date or time format: the
// separator the user's locale puts there.
std::string SeparatorIn(const QString& format, const char* fallback) {
    for (int i = 1; i + 1 < format.size(); ++i) {
        if (!format[i].isLetter() && format[i - 1].isLetter() && format[i] != ' ') {
            return QString(format[i]).toStdString();
        }
    }
    return fallback;
}

decode::NumberLocale NumberLocaleOf(const QLocale& locale) {
    decode::NumberLocale result;
    result.decimalSeparator = QString(locale.decimalPoint()).toStdString();
    result.timeSeparator = SeparatorIn(locale.timeFormat(QLocale::ShortFormat), ":");
    result.dateSeparator = SeparatorIn(locale.dateFormat(QLocale::ShortFormat), "/");
    return result;
}

}  // namespace

TMainFrm::TMainFrm(QWidget* parent)
    : QMainWindow(parent),
      DMFrm_(std::make_unique<records::TDMFrm>(QLocale::system())),
      series2_(QLocale::system()),
      commands_(
          core_, lcd_,
          [this](const uint8_t* data, int32_t length) { return DeviceSelector1_.Write(data, length); },
          [this] { return DeviceSelector1_.Actived(); }) {
    setObjectName("MainFrm");
    FormCreate();
    decoders_ = std::make_unique<decode::Decoders>(decode::DecoderDeps{
        .core = core_,
        .lcd = lcd_,
        .ribbon = ribbonModel_,
        .records = DMFrm_->cdsRecords,
        .trend = series2_,
        .skipRepeat = [this] { return pubShareInfo_ && pubShareInfo_->FiSskipRepeat; },
        .locale = NumberLocaleOf(QLocale::system()),
        .clock = {},
        .localTime = {},
    });
}

TMainFrm::~TMainFrm() {
    FormDestroy();
    // The widgets render models that are members of this window; they must
    // go while those still exist, not in the base destructor after them.
    core_.StatusBar1.OnChanged = nullptr;
    lcd_.Changes().OnChanged = nullptr;
    ribbonModel_.Changes().OnChanged = nullptr;
    delete takeCentralWidget();
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

QWidget* TMainFrm::BuildStatusBar() {
    auto* bar = new QFrame;
    bar->setObjectName("StatusBar1");
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(2, 1, 2, 1);
    static const char* const kPanelNames[] = {"Connection state", "Meter answer", "Read progress"};
    for (int i = 0; i < link::StatusPanels::kCount; ++i) {
        auto* panel = new QLabel(bar);
        panel->setFixedWidth(kStatusPanelWidth);
        panel->setAlignment(Qt::AlignCenter);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        QFont font = panel->font();
        font.setBold(i < 2);
        panel->setFont(font);
        panel->setAccessibleName(kPanelNames[i]);
        statusPanels_[static_cast<size_t>(i)] = panel;
        row->addWidget(panel);
    }
    row->addStretch();
    core_.StatusBar1.OnChanged = [this](int panel, const std::string& text) {
        auto* label = statusPanels_.at(static_cast<size_t>(panel));
        label->setText(QString::fromStdString(text));
        label->setAccessibleDescription(label->text());
    };
    return bar;
}

void TMainFrm::BuildWidgets() {
    dxToolBar_ = new control::ui::MainToolBar(this);
    addToolBar(Qt::TopToolBarArea, dxToolBar_);
    connect(dxToolBar_, &control::ui::MainToolBar::ItemClicked, this, &TMainFrm::RouteItem);

    auto* central = new QWidget;
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    dxRibbon1_ = new control::ui::RibbonBar(central);
    connect(dxRibbon1_, &control::ui::RibbonBar::ItemClicked, this, &TMainFrm::RouteItem);
    column->addWidget(dxRibbon1_);

    StatusBar1 = BuildStatusBar();
    column->addWidget(StatusBar1);

    auto* split = new QSplitter(Qt::Horizontal, central);
    split->setObjectName("splitMain");
    auto* left = new QWidget(split);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    cxPageControl1_ = new display::LcdPages(lcd_, left);
    leftColumn->addWidget(cxPageControl1_);
    pnlGrid_ = new records::ui::RecordGridArea(DMFrm_->cdsRecords, series2_, left);
    leftColumn->addWidget(pnlGrid_, 1);
    chartArea_ = new records::ui::TrendChartArea(series2_, split);
    recordFiles_ = new records::ui::RecordFileCommands(
        {DMFrm_->cdsRecords, series2_, *pnlGrid_, *chartArea_,
         [this](const QString& key) { return Translate(key); },
         [this] { commands_.btnCurentDataClick(); }, [this] { commands_.btnContinDataClick(); }},
        this);
    split->addWidget(left);
    split->addWidget(chartArea_);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    column->addWidget(split, 1);
    setCentralWidget(central);
    resize(1280, 860);

    // Every decoded frame moves the models at most once; the widgets follow.
    lcd_.Changes().OnChanged = [this] { cxPageControl1_->Panel().Refresh(); };
    ribbonModel_.Changes().OnChanged = [this] { ApplyPages(); };
    dxRibbon1_->Bind(ribbonModel_);
}

void TMainFrm::ApplyPages() {
    cxPageControl1_->SetActivePage(ribbonModel_.cxPageControl1.ActivePage());
    pnlGrid_->SetActivePage(ribbonModel_.cxPageControl2.ActivePage());
}

void TMainFrm::WireSelector() {
    transport::TCP2110::Register();
    DeviceSelector1_.SetSelectDialogRunner(transport::MakeSelectDialogRunner(this));
    DeviceSelector1_.OnOpened = [this](QObject* sender) { CP21101Connect(sender); };
    DeviceSelector1_.OnClosed = [this](QObject* sender) { CP21101Disconnect(sender); };
    DeviceSelector1_.OnReadyRead = [this](const uint8_t* data, int32_t length) {
        DeviceSelector1ReadyRead(data, length);
    };
}

void TMainFrm::FormCreate() {
    BuildWidgets();
    WireSelector();
    core_.FIsDebug = false;

    const std::string programFolder = QCoreApplication::applicationDirPath().toStdString() + "/";
    pubShareInfo_ = std::make_unique<control::TPubShareInfo>(
        programFolder, [this](const std::string& message) {
            platform::dialogs::AppDialogs().ShowInformation(this, QString::fromStdString(message));
        });
    DeviceSelector1_.FBriskVID = pubShareInfo_->FBriskVID;
    DeviceSelector1_.FBriskPID = pubShareInfo_->FBriskPID;

    lcd_.ResetLcd();
    lcd_.Series1.SetGreenBand(0, 100);
    lcd_.Series1.SetRedBand(0, 0.5);
    cxPageControl1_->Panel().Refresh();

    series2_.SetLeftAxisLimits(-10, 10);
    series2_.SetLeftAxisAutomatic(false);

    FLangIni = std::make_unique<i18n::TLangIniObj>(QString::fromStdString(programFolder) +
                                                   "Language/ru_RU.ini");
    i18n::TranslateForm(this, *FLangIni);
    ApplyTextSection();
    core_.Translate = [this](std::string_view key) {
        return Translate(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()))).toStdString();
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

void TMainFrm::ApplyTextSection() {
    // Section "Text" is used as it comes: a missing key gives an empty title.
    for (auto* grid : {pnlGrid_->DBGridEh1, pnlGrid_->DBGridEh2}) {
        const QString key = grid->objectName() + ".Columns.%1";
        for (int i = 0; i < grid->ColumnCount(); ++i) grid->SetColumnTitle(i, Translate(key.arg(i)));
    }
    chartArea_->SetChartTitle(Translate("cht2.Title.Text"));
    chartArea_->SetPageFormat(Translate("cht2.ChartTool2.Format"));
}

void TMainFrm::FormDestroy() {
    // The settings reach their file when the settings object goes.
    pubShareInfo_.reset();
    DeviceSelector1_.Close();
    decoders_.reset();
}

void TMainFrm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TMainFrm::FormShow() {
    setWindowTitle(QApplication::applicationName() + "  " + "    ");
    dxRibbon1_->SetCurrentTab(0);
}

QString TMainFrm::Translate(const QString& key) const {
    return FLangIni ? FLangIni->GetTranslateStr("Text", key) : QString();
}

QString TMainFrm::StatusText(int panel) const {
    return QString::fromStdString(core_.StatusBar1.Text(panel));
}

void TMainFrm::tmr1Timer() { core_.tmr1Timer(); }

bool TMainFrm::OpenDevice() {
    if (!DeviceSelector1_.Open()) return false;
    (void)DeviceSelector1_.ActiveDevice();
    return true;
}

void TMainFrm::actConnExecute() {
    core_.FRecivecount = 0;
    core_.FAnalySisCount = 0;
    core_.FNo_AnalySisCount = 0;
    if (DeviceSelector1_.Actived()) return;
    if (!OpenDevice()) {
        platform::dialogs::AppDialogs().ShowInformation(this, Translate("Message1"));
        return;
    }
    commands_.btnContinDataClick();
    tmr1.start();
}

void TMainFrm::actDisConnExecute() {
    if (DeviceSelector1_.Actived()) DeviceSelector1_.Close();
    lcd_.ResetLcd();
}

void TMainFrm::CP21101Connect(QObject*) { core_.StatusBar1.SetText(0, "Connected"); }

void TMainFrm::CP21101Disconnect(QObject*) { core_.StatusBar1.SetText(0, "DisConnected"); }

void TMainFrm::DeviceSelector1ReadyRead(const uint8_t* Data, int32_t Length) {
    core_.CP21101ReceiveData(Data, Length);
}

void TMainFrm::RouteItem(const QString& name) {
    if (name == "btnConn") {
        actConnExecute();
    } else if (name == "btnDisConn") {
        actDisConnExecute();
    } else if (name == "btnClose") {
        close();
    } else {
        commands_.Execute(name.toStdString());
    }
}
