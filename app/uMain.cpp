#include "app/uMain.h"

#include <QApplication>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include "auxiliary/HelpManual.h"
#include "auxiliary/uAbout.h"
#include "auxiliary/uDebugInfo.h"
#include "control/ui/EditItems.h"
#include "control/ui/MainToolBar.h"
#include "control/ui/MeterMemory.h"
#include "control/ui/RibbonBar.h"
#include "control/ui/ValueCommands.h"
#include "display/LcdPages.h"
#include "display/LcdPanel.h"
#include "display/LimitMark.h"
#include "display/RepaintThrottle.h"
#include "display/StatusBar.h"
#include "platform/dialogs/Dialogs.h"
#include "records/ui/ChartPictures.h"
#include "records/ui/RecordFileCommands.h"
#include "records/ui/RecordGrid.h"
#include "records/ui/RecordGridArea.h"
#include "records/ui/StatisticsStrip.h"
#include "records/ui/TrendChartArea.h"
#include "transport/ui/frmDeviceSelect.h"

using namespace ohmwise;

TMainFrm::TMainFrm(app::Console& console, QWidget* parent)
    : QMainWindow(parent), console_(console) {
    setObjectName("MainFrm");
    BuildWidgets();
    console_.DeviceSelector1().SetSelectDialogRunner(transport::MakeSelectDialogRunner(this));
    Retranslate();
    BuildControls();
    BindItems();
    if (console_.Options().debug)
        DebugInfoFrm_ = auxiliary::TDebugInfoFrm::OpenOn(console_.Debug(), this);
    console_.OnNotice([this](const QString& text) {
        // Once the window is up, and never as it closes: then standard error
        // has said it alone.
        QTimer::singleShot(0, this, [this, text] {
            if (isVisible()) platform::dialogs::AppDialogs().ShowInformation(this, text);
        });
    });
}

// The console outlives the window: only what points back into the window
// is taken away.
TMainFrm::~TMainFrm() {
    console_.OnNotice({});
    console_.DeviceSelector1().SetSelectDialogRunner({});
    if (DebugInfoFrm_ != nullptr) console_.Debug() = {};
}

void TMainFrm::BuildWidgets() {
    auto* toolBar = new control::ui::MainToolBar(this);
    addToolBar(Qt::TopToolBarArea, toolBar);
    const auto route = [this](const QString& name) { router_.Route(name.toStdString()); };
    connect(toolBar, &control::ui::MainToolBar::ItemClicked, this, route);

    auto* central = new QWidget;
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    dxRibbon1_ = new control::ui::RibbonBar(central);
    connect(dxRibbon1_, &control::ui::RibbonBar::ItemClicked, this, route);
    column->addWidget(dxRibbon1_);
    column->addWidget(new display::StatusBar(console_.Status(), central));

    auto* split = new QSplitter(Qt::Horizontal, central);
    split->setObjectName("splitMain");
    auto* left = new QWidget(split);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    cxPageControl1_ = new display::LcdPages(console_.Lcd(), left);
    lblLimitMark_ = new display::LimitMark(&cxPageControl1_->Panel(), Texts(),
                                           [this] { return console_.PubShareInfo().FLimitSound; });
    leftColumn->addWidget(cxPageControl1_);
    auto& records = console_.DM().cdsRecords;
    pnlGrid_ = new records::ui::RecordGridArea(records, console_.Series2(), left);
    leftColumn->addWidget(pnlGrid_, 1);
    chartArea_ = new records::ui::TrendChartArea(console_.Series2(), split);
    chartArea_->BindFitToData(console_.PubShareInfo().FFitToData);
    // Shown or hidden as it was when the console last closed.
    pnlGrid_->SetStatisticsStrip(
        new records::ui::StatisticsStrip(console_.Statistics(), console_.Series2(),
                                         *chartArea_->cht2, Texts()),
        console_.PubShareInfo().FShowStatistics);
    pnlGrid_->BindColumnWidths(console_.PubShareInfo().FFullGridWidths,
                               console_.PubShareInfo().FBriefGridWidths);
    auto& commands = console_.Commands();
    new records::ui::RecordFileCommands({records, console_.Series2(), *pnlGrid_, *chartArea_,
                                         Texts(), [&commands] { commands.btnCurentDataClick(); },
                                         [&commands] { commands.btnContinDataClick(); }},
                                        this);
    new records::ui::ChartPictureCommands(*chartArea_, Texts(), this);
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
    pagesSubscription_ = console_.Ribbon().Changes().Subscribe([this] { ApplyPages(); });
    limitSubscription_ = console_.Lcd().Changes().Subscribe(
        [this] { lblLimitMark_->Show(console_.MainLimitState()); });
    dxRibbon1_->Bind(console_.Ribbon());
}

void TMainFrm::BuildControls() {
    editItems_ = std::make_unique<control::ui::EditItems>(
        [this](const QString& name) { return dxRibbon1_->Editor(name); });
    const control::ui::ControlDeps deps{*this,
                                        *editItems_,
                                        console_.State(),
                                        console_.Status(),
                                        console_.Lcd(),
                                        console_.Ribbon(),
                                        console_.Commands(),
                                        [this] { return &console_.PubShareInfo(); },
                                        [this] { return console_.Language(); },
                                        [this](const uint8_t* data, int32_t length) {
                                            return console_.DeviceSelector1().Write(data, length);
                                        },
                                        [this] { return console_.DeviceSelector1().Actived(); },
                                        [this] {
                                            console_.ApplyLimits();
                                            lblLimitMark_->Show(console_.MainLimitState());
                                        }};
    valueCommands_ = std::make_unique<control::ui::ValueCommands>(deps);
    valueCommands_->SetLanguageSwitch({[this] { return console_.LanguageFiles(); },
                                       [this] { return console_.LanguageName(); },
                                       [this](const QString& name) {
                                           console_.UseLanguage(name);
                                           Retranslate();
                                       }});
    meterMemory_ = std::make_unique<control::ui::MeterMemory>(deps);
}

void TMainFrm::ApplyPages() {
    cxPageControl1_->SetActivePage(console_.Ribbon().cxPageControl1.ActivePage());
    pnlGrid_->SetActivePage(console_.Ribbon().cxPageControl2.ActivePage());
}

void TMainFrm::Retranslate() {
    // The LCD shows the meter's own symbols, which its model writes.
    if (const i18n::TLangIniObj* language = console_.Language())
        i18n::TranslateForm(this, *language, {&cxPageControl1_->Panel()});
    ApplyTexts();
}

void TMainFrm::ApplyTexts() {
    // Section "Text" is used as it comes: a missing key gives an empty title.
    for (auto* grid : {pnlGrid_->DBGridEh1, pnlGrid_->DBGridEh2}) {
        const QString key = grid->objectName() + ".Columns.%1";
        for (int i = 0; i < grid->ColumnCount(); ++i)
            grid->SetColumnTitle(i, Translate(key.arg(i)));
    }
    chartArea_->SetChartTitle(Translate("cht2.Title.Text"));
    chartArea_->SetPageFormat(Translate("cht2.ChartTool2.Format"));
    chartArea_->SetXAxisTexts(Translate("XAxisRecordNumber"), Translate("XAxisTimeOfDay"));
    chartArea_->SetValueTexts(Translate("ChartValueAxis"), Translate("ChartValueAxisNoUnit"));
    if (auto* strip = findChild<records::ui::StatisticsStrip*>()) strip->Retranslate();
}

void TMainFrm::BindItems() {
    using H = control::ItemHandler;
    router_.BindMembers(*this, {
                                   {H::actConnExecute, &TMainFrm::actConnExecute},
                                   {H::actDisConnExecute, &TMainFrm::actDisConnExecute},
                                   {H::btnHelpClick, &TMainFrm::btnHelpClick},
                                   {H::btnCloseClick, &TMainFrm::btnCloseClick},
                                   {H::btnAboutClick, &TMainFrm::btnAboutClick},
                               });
    console_.Commands().BindTo(router_);
    valueCommands_->BindTo(router_);
    meterMemory_->BindTo(router_);
}

void TMainFrm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shown_) return;
    shown_ = true;
    setWindowTitle(QApplication::applicationName() + "  " + "    ");
    dxRibbon1_->SetCurrentTab(0);
}

void TMainFrm::closeEvent(QCloseEvent* event) {
    if (const auto failure = console_.SaveSettingsAtExit())
        platform::dialogs::AppDialogs().ShowInformation(this, *failure);
    QMainWindow::closeEvent(event);
}

void TMainFrm::actConnExecute() {
    if (!console_.Connect()) {
        platform::dialogs::AppDialogs().ShowInformation(this, console_.ConnectFailureText());
    }
}

void TMainFrm::actDisConnExecute() {
    console_.Disconnect();
}

void TMainFrm::SyncDateTime() {
    valueCommands_->SyncDateTime();
}

void TMainFrm::DoReadIndex(int32_t aValue) {
    meterMemory_->DoReadIndex(aValue);
}

void TMainFrm::btnHelpClick() {
    auxiliary::OpenUserManual(
        this, QString::fromStdString(console_.PubShareInfo().FHelpFilePathName), Texts());
}

void TMainFrm::btnCloseClick() {
    close();
}

void TMainFrm::btnAboutClick() {
    auxiliary::TAboutFrm AboutFrm(this);
    platform::dialogs::AppDialogs().RunModal(AboutFrm);
}
