#include "app/uMain.h"

#include <QApplication>
#include <QLocale>
#include <QSplitter>
#include <QVBoxLayout>

#include "control/ui/MainToolBar.h"
#include "control/ui/MeterControl.h"
#include "control/ui/RibbonBar.h"
#include "display/LcdPages.h"
#include "display/LcdPanel.h"
#include "display/RepaintThrottle.h"
#include "display/StatusBar.h"
#include "platform/dialogs/Dialogs.h"
#include "records/ui/RecordFileCommands.h"
#include "records/ui/RecordGrid.h"
#include "records/ui/RecordGridArea.h"
#include "records/ui/TrendChartArea.h"
#include "transport/frmDeviceSelect.h"

namespace {

using namespace ohmwise;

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

TMainFrm::TMainFrm(QWidget* parent, app::WindowOptions options)
    : QMainWindow(parent),
      options_(std::move(options)),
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
    journal_ = records::RecordJournal::Start(
        records::RecordJournal::DefaultPath(), DMFrm_->cdsRecords, series2_, [this](uint64_t rows) {
            QString text = Translate("JournalRestore");
            if (text.isEmpty()) text = "The last session ended without closing. Restore its %1 records?";
            return platform::dialogs::AppDialogs().AskYesNo(this, text.arg(rows));
        });
}

TMainFrm::~TMainFrm() {
    FormDestroy();
    // The LCD panel, the status bar and the ribbon end their subscriptions by
    // themselves; the grids and the chart still read the record table and the
    // trend series (members of this window) while they are hidden and
    // destroyed, so they must go before those, not in the base destructor.
    delete takeCentralWidget();
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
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

    StatusBar1 = new display::StatusBar(core_.StatusBar1, central);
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
    // Readings may come faster than a person can see: paint at most ~30 times a second.
    new display::RepaintThrottle(this);

    // Every decoded frame moves the models at most once; the LCD panel, the
    // status bar and the ribbon follow by themselves, the pages from here.
    pagesSubscription_ = ribbonModel_.Changes().Subscribe([this] { ApplyPages(); });
    dxRibbon1_->Bind(ribbonModel_);
}

void TMainFrm::ApplyPages() {
    cxPageControl1_->SetActivePage(ribbonModel_.cxPageControl1.ActivePage());
    pnlGrid_->SetActivePage(ribbonModel_.cxPageControl2.ActivePage());
}

void TMainFrm::WireSelector() {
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
    core_.FIsDebug = options_.debug;

    folders_ = options_.folders.value_or(
        control::LocateAppFolders(QCoreApplication::applicationDirPath().toStdString() + "/"));
    pubShareInfo_ = std::make_unique<control::TPubShareInfo>(
        folders_, [this](const std::string& message) {
            platform::dialogs::AppDialogs().ShowInformation(this, QString::fromStdString(message));
        });
    DeviceSelector1_.FBriskVID = pubShareInfo_->FBriskVID;
    DeviceSelector1_.FBriskPID = pubShareInfo_->FBriskPID;

    lcd_.ResetLcd();
    lcd_.Series1.SetGreenBand(0, 100);
    lcd_.Series1.SetRedBand(0, 0.5);

    series2_.SetLeftAxisLimits(-10, 10);
    series2_.SetLeftAxisAutomatic(false);

    CreateLanguage();
    ApplyTextSection();
    core_.Translate = [this](std::string_view key) {
        return Translate(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()))).toStdString();
    };

    meterControl_ = std::make_unique<control::ui::MeterControl>(control::ui::MeterControlDeps{
        *this, *dxRibbon1_, core_, lcd_, ribbonModel_, commands_,
        [this] { return pubShareInfo_.get(); }, [this] { return FLangIni.get(); },
        [this](const uint8_t* data, int32_t length) { return DeviceSelector1_.Write(data, length); },
        [this] { return DeviceSelector1_.Actived(); }});

    tmr1.setInterval(kFrameTimerMs);
    connect(&tmr1, &QTimer::timeout, this, &TMainFrm::tmr1Timer);
    core_.SetFrameTimerEnabled = [this](bool on) { EnableFrameTimer(on); };
    if (core_.FIsDebug) CreateDebugInfo();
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
    FreeDebugInfo();
    // The settings reach their file when the settings object goes.
    pubShareInfo_.reset();
    DeviceSelector1_.Close();
    decoders_.reset();
    if (journal_) journal_->MarkClean();
    journal_.reset();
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

// An enabled frame timer ticks only while bytes wait in the receive queue: a
// tick of an empty queue does nothing, and a hundred idle wake-ups a second
// would cost more than the readings themselves.
void TMainFrm::EnableFrameTimer(bool on) {
    frameTimerEnabled_ = on;
    if (on && !core_.FReciveSL.Empty()) {
        tmr1.start();
    } else {
        tmr1.stop();
    }
}

void TMainFrm::tmr1Timer() {
    core_.tmr1Timer();
    if (core_.FReciveSL.Empty()) tmr1.stop();
}

void TMainFrm::SyncDateTime() { meterControl_->SyncDateTime(); }

void TMainFrm::DoReadIndex(int32_t aValue) { meterControl_->DoReadIndex(aValue); }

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
        platform::dialogs::AppDialogs().ShowInformation(this, ConnectFailureText());
        return;
    }
    commands_.btnContinDataClick();
    EnableFrameTimer(true);
}

void TMainFrm::actDisConnExecute() {
    if (DeviceSelector1_.Actived()) DeviceSelector1_.Close();
    lcd_.ResetLcd();
}

void TMainFrm::CP21101Connect(QObject*) { core_.StatusBar1.SetText(0, "Connected"); }

void TMainFrm::CP21101Disconnect(QObject*) { core_.StatusBar1.SetText(0, "DisConnected"); }

// An idle frame timer would take the chunk's frame one tick later, waking
// the main thread a second time for every reading: the first tick is
// posted instead, and runs in the same turn of the event loop, once the
// reader's hand-over has returned. The timer goes on only while bytes are
// left.
void TMainFrm::DeviceSelector1ReadyRead(const uint8_t* Data, int32_t Length) {
    core_.CP21101ReceiveData(Data, Length);
    if (!frameTimerEnabled_ || tmr1.isActive() || core_.FReciveSL.Empty() || firstTickPosted_)
        return;
    firstTickPosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            firstTickPosted_ = false;
            // A tick under way (a dialog of a handler runs its own event
            // loop) turned the timer off: the bytes wait for it.
            if (frameTimerEnabled_ && !tmr1.isActive() && !core_.FReciveSL.Empty()) tmr1Timer();
        },
        Qt::QueuedConnection);
}

void TMainFrm::RouteItem(const QString& name) {
    if (name == "btnConn") {
        actConnExecute();
    } else if (name == "btnDisConn") {
        actDisConnExecute();
    } else if (name == "btnClose") {
        btnCloseClick();
    } else if (name == "btnHelp") {
        btnHelpClick();
    } else if (name == "btnAbout") {
        btnAboutClick();
    } else if (!meterControl_->Execute(name)) {
        commands_.Execute(name.toStdString());
    }
}
