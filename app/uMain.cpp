/*
 * Builds the console's main window and ties its widgets to the models that the console owns. A
 * click on the tool bar or the ribbon arrives as an item name, goes through the router to a
 * handler bound in BindItems, and is followed by a fresh look at the stream state. In the other
 * direction, subscriptions to the ribbon, LCD and status models update the pages, the limit mark
 * and the two status labels. The constructor's steps build on one another: widgets first, then
 * texts, then the commands that use the widgets, and the routing last. Place and splitter width
 * travel through the console's settings, read on opening and written on closing.
 */
#include "app/uMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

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
#include "records/ui/TranslatedText.h"
#include "records/ui/TrendChartArea.h"
#include "transport/ui/frmDeviceSelect.h"

using namespace ohmwise;

namespace {

// Used by PlaceWindow when no stored place can be applied, and cut there to what the primary
// screen has free.
constexpr QSize kDefaultSize(1280, 860);
constexpr int kChartLeastWidth = 400;
// Room for "broker.lan:1883 lab/dmm1 (0001A2F3)" beside the other panels
// on a 1024-pixel screen; a longer name is cut in its middle.
constexpr int kSourceWidth = 320;

// `rect` moved and, where it must, shrunk until it lies within `area`.
QRect FittedInto(QRect rect, const QRect& area) {
    // The size is cut first because std::clamp needs an upper bound that is not below the lower
    // one. With an area from 0 to 1023 and a rect 1280 wide, the bound would be 1023 - 1280 + 1 =
    // -256; cut to 1024 wide it becomes 0, and the rect lands at 0. The + 1 is there because
    // QRect::right() is left + width - 1.
    rect.setSize(rect.size().boundedTo(area.size()));
    rect.moveLeft(std::clamp(rect.left(), area.left(), area.right() - rect.width() + 1));
    rect.moveTop(std::clamp(rect.top(), area.top(), area.bottom() - rect.height() + 1));
    return rect;
}

}  // namespace

// BuildWidgets must run first, since the later steps dereference the widget pointers it sets.
// BuildControls must precede BindItems, which dereferences the value and memory commands.
TMainFrm::TMainFrm(app::Console& console, QWidget* parent)
    : QMainWindow(parent), console_(console) {
    setObjectName("MainFrm");
    BuildWidgets();
    PlaceWindow();
    // The runner is built with this window as its parent and with texts that read through it, so
    // the destructor has to take it out of the console again.
    console_.DeviceSelector1().SetSelectDialogRunner(
        transport::MakeSelectDialogRunner(this, Texts()));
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
    // The debug hooks are reset only if this window opened the debug window; otherwise it never
    // set them.
    if (DebugInfoFrm_ != nullptr) console_.Debug() = {};
}

// Creation order matters here: the limit mark sits on the LCD panel, the statistics strip needs
// the chart, and the file commands take references to both the grid area and the chart area.
void TMainFrm::BuildWidgets() {
    auto* toolBar = new control::ui::MainToolBar(this);
    dxToolBar_ = toolBar;
    addToolBar(Qt::TopToolBarArea, toolBar);
    // A click may pause or start the stream, also through a dialog it opens.
    const auto route = [this](const QString& name) {
        // The router is consulted at click time, so this lambda can be connected now although the
        // handlers are bound only at the end of the constructor.
        router_.Route(name.toStdString());
        ShowStreamState();
    };
    connect(toolBar, &control::ui::MainToolBar::ItemClicked, this, route);

    auto* central = new QWidget;
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    dxRibbon1_ = new control::ui::RibbonBar(central);
    connect(dxRibbon1_, &control::ui::RibbonBar::ItemClicked, this, route);
    column->addWidget(dxRibbon1_);
    auto* statusRow = new QHBoxLayout;
    statusRow->setContentsMargins(0, 0, 2, 0);
    // With stretch 1 the status bar takes the spare width of the row, and the two labels beside it
    // keep to their own sizes.
    statusRow->addWidget(new display::StatusBar(console_.Status(), central), 1);
    lblSource_ = new QLabel(central);
    lblSource_->setObjectName("lblSource");
    lblSource_->setAccessibleName("Meter source");
    lblSource_->setMaximumWidth(kSourceWidth);
    // A topic comes from the network: shown as it is, never as markup.
    lblSource_->setTextFormat(Qt::PlainText);
    lblSource_->setAlignment(Qt::AlignCenter);
    lblSource_->setFrameShape(QFrame::Panel);
    lblSource_->setFrameShadow(QFrame::Sunken);
    // Stays hidden until ShowSource has a source text to put in it.
    lblSource_->hide();
    statusRow->addWidget(lblSource_);
    lblStreamState_ = new QLabel(central);
    lblStreamState_->setObjectName("lblStreamState");
    lblStreamState_->setMinimumWidth(display::StatusBar::kPanelWidth);
    lblStreamState_->setAlignment(Qt::AlignCenter);
    lblStreamState_->setFrameShape(QFrame::Panel);
    lblStreamState_->setFrameShadow(QFrame::Sunken);
    statusRow->addWidget(lblStreamState_);
    column->addLayout(statusRow);

    auto* split = new QSplitter(Qt::Horizontal, central);
    splitMain_ = split;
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
    // Beside the LCD's width its tool row alone would make the window wider
    // than a small screen: the row may shrink, the chart keeps room to draw.
    chartArea_->setMinimumWidth(kChartLeastWidth);
    chartArea_->BindFitToData(console_.PubShareInfo().FFitToData);
    // Shown or hidden as it was when the console last closed.
    pnlGrid_->SetStatisticsStrip(
        new records::ui::StatisticsStrip(console_.Statistics(), console_.Series2(),
                                         *chartArea_->cht2, Texts()),
        console_.PubShareInfo().FShowStatistics);
    pnlGrid_->BindColumnWidths(console_.PubShareInfo().FFullGridWidths,
                               console_.PubShareInfo().FBriefGridWidths);
    auto& commands = console_.Commands();
    // The last two callbacks stop and resume the live data around a file command. Both test for a
    // remote source at the moment they are called, so the answer follows the current connection.
    fileCommands_ = new records::ui::RecordFileCommands(
        {records, console_.Series2(), *pnlGrid_, *chartArea_, Texts(),
         // A meter on another machine streams for its logger and every
         // console that watches it: a file command here pauses nobody's.
         [this, &commands] {
             if (console_.RemoteSource()) return;
             commands.btnCurentDataClick();
             ShowStreamState();
         },
         [this, &commands] {
             if (console_.RemoteSource()) return;
             commands.btnContinDataClick();
             ShowStreamState();
         }},
        this);
    connect(fileCommands_, &records::ui::RecordFileCommands::RecordsSaved, this,
            [this] { console_.RecordsSaved(); });
    new records::ui::ChartPictureCommands(*chartArea_, Texts(), this);
    // The order gives the grid side index 0, which KeepWindowPlace and showEvent rely on when they
    // store and restore its width.
    split->addWidget(left);
    split->addWidget(chartArea_);
    // When the window grows, the extra width goes to the chart and the left side keeps its width.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    column->addWidget(split, 1);
    setCentralWidget(central);
    // Readings may come faster than a person can see: paint at most ~30 times a second.
    new display::RepaintThrottle(this);

    // Every decoded frame moves the models at most once; the LCD panel, the
    // status bar and the ribbon follow by themselves, the pages from here.
    pagesSubscription_ = console_.Ribbon().Changes().Subscribe([this] { ApplyPages(); });
    limitSubscription_ = console_.Lcd().Changes().Subscribe(
        [this] { lblLimitMark_->Show(console_.MainLimitState()); });
    // Opening, closing and the meter's answers come in the middle of a
    // command: the state is read once it is done.
    statusSubscription_ = console_.Status().Subscribe([this](int, const std::string&) {
        QMetaObject::invokeMethod(
            this, [this] { ShowStreamState(); }, Qt::QueuedConnection);
    });
    dxRibbon1_->Bind(console_.Ribbon());
}

void TMainFrm::BuildControls() {
    // Must exist before the dependencies below, which hold a reference to it. Editors are looked
    // up by name in the ribbon at the time of the call.
    editItems_ = std::make_unique<control::ui::EditItems>(
        [this](const QString& name) { return dxRibbon1_->Editor(name); });
    // Settings, language and connection are passed as functions, so that the commands see the
    // current value on each call and not the one from when the window was built.
    const control::ui::ControlDeps deps{
        *this,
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
            // The limits are applied first, so that the mark is drawn from the state they lead to.
            console_.ApplyLimits();
            lblLimitMark_->Show(console_.MainLimitState());
        },
        [this] {
            // Gives an empty text when no remote meter is the source or when no hold applies to
            // its command setting.
            const auto remote = console_.RemoteSource();
            return remote ? HoldText(control::CommandHold(remote->commands)) : QString();
        }};
    valueCommands_ = std::make_unique<control::ui::ValueCommands>(deps);
    valueCommands_->SetLanguageSwitch({[this] { return console_.LanguageFiles(); },
                                       [this] { return console_.LanguageName(); },
                                       [this](const QString& name) {
                                           // The console has to change its language first, because
                                           // Retranslate reads every text through it.
                                           console_.UseLanguage(name);
                                           Retranslate();
                                       }});
    meterMemory_ = std::make_unique<control::ui::MeterMemory>(deps);
}

// The ribbon model holds two separate active pages, one for the LCD side and one for the grid
// area; both are set on each change of the model.
void TMainFrm::ApplyPages() {
    cxPageControl1_->SetActivePage(console_.Ribbon().cxPageControl1.ActivePage());
    pnlGrid_->SetActivePage(console_.Ribbon().cxPageControl2.ActivePage());
}

// Without a loaded language the walk over the form is skipped, but the texts of ApplyTexts are
// still set.
void TMainFrm::Retranslate() {
    // The LCD shows the meter's own symbols, which its model writes.
    if (const i18n::TLangIniObj* language = console_.Language())
        i18n::TranslateForm(this, *language, {&cxPageControl1_->Panel()});
    ApplyTexts();
}

void TMainFrm::ApplyTexts() {
    // Section "Text" is used as it comes: a missing key gives an empty title.
    for (auto* grid : {pnlGrid_->DBGridEh1, pnlGrid_->DBGridEh2}) {
        // Titles are looked up by column index: a grid with the object name G asks for
        // G.Columns.0, then G.Columns.1, and so on.
        const QString key = grid->objectName() + ".Columns.%1";
        for (int i = 0; i < grid->ColumnCount(); ++i)
            grid->SetColumnTitle(i, Translate(key.arg(i)));
    }
    chartArea_->SetChartTitle(Translate("cht2.Title.Text"));
    chartArea_->SetPageFormat(Translate("cht2.ChartTool2.Format"));
    chartArea_->SetXAxisTexts(Translate("XAxisRecordNumber"), Translate("XAxisTimeOfDay"));
    chartArea_->SetValueTexts(Translate("ChartValueAxis"), Translate("ChartValueAxisNoUnit"));
    // The strip is not kept as a member, so it is found among the window's children.
    if (auto* strip = findChild<records::ui::StatisticsStrip*>()) strip->Retranslate();
    ShowStreamState();
    // The language walk has written the bars' own hints over the holds'.
    ShowSource(true);
}

// Without a cable nothing streams or waits: the connection panel says so.
void TMainFrm::ShowStreamState() {
    QString text;
    if (console_.DeviceSelector1().Actived())
        text = Translate(console_.State().FIsPause ? "StreamPaused" : "StreamRunning");
    lblStreamState_->setText(text);
    lblStreamState_->setAccessibleDescription(text);
    // Whoever reports a change of stream also refreshes the source this way. It costs little, as
    // ShowSource returns early when nothing has changed.
    ShowSource();
}

// An empty result means the control is not held. Otherwise the translation of the hold's key is
// used, or the hold's own text where the language has none, so that a held control still gives a
// reason.
QString TMainFrm::HoldText(const std::optional<control::RemoteHold>& hold) const {
    if (!hold) return {};
    const QString text = Translate(QString::fromUtf8(hold->key.data(), hold->key.size()));
    return text.isEmpty() ? QString::fromUtf8(hold->text.data(), hold->text.size()) : text;
}

// The command setting has three states: no value for a local source, and true or false for a
// remote meter that does or does not take commands.
void TMainFrm::ShowSource(bool again) {
    const QString source = console_.SourceText();
    const auto remote = console_.RemoteSource();
    const std::optional<bool> commands =
        remote ? std::optional<bool>(remote->commands) : std::nullopt;
    // Both values are compared, since the same source may change whether it takes commands. A
    // forced call goes on even when they are equal.
    if (!again && source == shownSource_ && commands == shownCommands_) return;
    shownSource_ = source;
    shownCommands_ = commands;

    // The width left for the text inside the frame, with 8 pixels spare. With a frame one pixel
    // wide this is 320 - 2 - 8 = 310.
    const int room = kSourceWidth - 2 * lblSource_->frameWidth() - 8;
    lblSource_->setText(lblSource_->fontMetrics().elidedText(source, Qt::ElideMiddle, room));
    // The paragraph tag makes Qt treat the tip as rich text, which wraps long lines. The name is
    // therefore escaped, so that characters such as < appear as typed. The tip holds the full
    // name, which the label may have cut.
    lblSource_->setToolTip(source.isEmpty() ? QString() : "<p>" + source.toHtmlEscaped() + "</p>");
    lblSource_->setAccessibleDescription(source);
    lblSource_->setVisible(!source.isEmpty());

    // Every item is passed on, also with an empty reason, so that holds set for a remote meter are
    // replaced once the source is local again.
    for (const control::ItemLayout* item : control::AllItems()) {
        const QString why =
            commands ? HoldText(control::RemoteHoldOf(item->handler, *commands)) : QString();
        const QString name = control::ui::ToQString(item->name);
        dxToolBar_->SetHold(name, why);
        dxRibbon1_->SetHold(name, why);
    }
}

// A stored place counts only if its centre lies on a screen. With a single screen 1920 wide, a
// window stored at left 1900 and 1280 wide has its centre near 2539, so the default size is used.
void TMainFrm::PlaceWindow() {
    const auto& kept = console_.PubShareInfo().FWindowPlace;
    QScreen* screen = nullptr;
    QRect place;
    if (kept) {
        place = QRect(kept->left, kept->top, kept->width, kept->height);
        screen = QGuiApplication::screenAt(place.center());
    }
    if (screen == nullptr) {
        // The window manager places a window that has no place of its own.
        const QScreen* primary = QGuiApplication::primaryScreen();
        // Each dimension is cut by itself: with 1366 x 728 available the window becomes 1280 x
        // 728.
        resize(primary ? kDefaultSize.boundedTo(primary->availableGeometry().size())
                       : kDefaultSize);
        return;
    }
    // The normal geometry is set before the maximized state, so that the window has a place to
    // return to when it is restored.
    setGeometry(FittedInto(place, screen->availableGeometry()));
    if (kept->maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

// geometry() leaves out the title bar and borders, so they are added before fitting and taken off
// afterwards. With a title bar of 30 pixels, contents at top 0 would put the frame at -30; the fit
// moves the frame to 0 and the contents to 30. Maximized, full-screen and minimized windows are
// left to the window manager.
void TMainFrm::FitFrameOnScreen() {
    const QScreen* on = screen();
    if (on == nullptr || windowHandle() == nullptr || isMaximized() || isFullScreen() ||
        isMinimized())
        return;
    const QMargins frame = windowHandle()->frameMargins();
    const QRect fitted =
        FittedInto(geometry().marginsAdded(frame), on->availableGeometry()).marginsRemoved(frame);
    if (fitted != geometry()) setGeometry(fitted);
}

void TMainFrm::KeepWindowPlace() {
    auto& settings = console_.PubShareInfo();
    const bool maximized = isMaximized();
    // A maximized or full-screen window stores the geometry it would return to, not the one that
    // fills the screen. If that is empty, the place already in the settings stays.
    const QRect normal = maximized || isFullScreen() ? normalGeometry() : geometry();
    if (!normal.isEmpty()) {
        settings.FWindowPlace = control::WindowPlace{normal.x(), normal.y(), normal.width(),
                                                     normal.height(), maximized};
    }
    settings.FTableWidth = splitMain_->sizes().value(0);
}

// Watches the native window, on which showEvent installs this filter, for its first exposure. The
// flag makes the fit happen once, so a window the user moves later is left where it is. The timer
// lets the expose event finish first, and the event itself is passed on.
bool TMainFrm::eventFilter(QObject* watched, QEvent* event) {
    if (!framed_ && watched == windowHandle() && event->type() == QEvent::Expose &&
        windowHandle()->isExposed()) {
        framed_ = true;
        QTimer::singleShot(0, this, [this] { FitFrameOnScreen(); });
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainFrm::BindItems() {
    using H = control::ItemHandler;
    // These five are the handlers the window answers itself; the three command objects below add
    // their own to the same router.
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

// The part after the guard runs on the first show only, so showing the window again keeps the
// user's tab and splitter position. It waits until here because the native window exists by now.
void TMainFrm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shown_) return;
    shown_ = true;
    setWindowTitle(QApplication::applicationName() + "  " + "    ");
    dxRibbon1_->SetCurrentTab(0);
    windowHandle()->installEventFilter(this);
    // The splitter has its width now; the chart's side takes the rest.
    if (const auto width = console_.PubShareInfo().FTableWidth) {
        // With a splitter 1280 wide, a handle of 5 and a stored width of 700, the chart gets 575.
        // If the stored width leaves nothing over, as 1100 would in a splitter of 1024, it is
        // ignored and the layout's own division stays.
        const int rest = splitMain_->width() - splitMain_->handleWidth() - *width;
        if (rest > 0) splitMain_->setSizes({*width, rest});
    }
}

// The flag is tested twice: before the question, so that a quit signal asks nothing, and after it,
// because the signal can arrive while the question's event loop runs. In both cases
// CloseOnQuitSignal has already stored the place, so the rest is skipped.
void TMainFrm::closeEvent(QCloseEvent* event) {
    const bool mayClose = quitting_ || MayClose();
    // A quit signal that came during the question has closed the window.
    if (quitting_) return QMainWindow::closeEvent(event);
    if (!mayClose) return event->ignore();
    // Has to come before the save, which would otherwise write the previous place. A failed save
    // is reported but does not stop the close.
    KeepWindowPlace();
    if (const auto failure = console_.SaveSettingsAtExit())
        platform::dialogs::AppDialogs().ShowInformation(this, *failure);
    QMainWindow::closeEvent(event);
}

void TMainFrm::CloseOnQuitSignal() {
    // Set before close(), whose closeEvent would otherwise ask about unsaved records. The place is
    // also stored before the console is told to quit, as closeEvent no longer does it on this
    // path.
    quitting_ = true;
    KeepWindowPlace();
    console_.QuitOnSignal();
    close();
}

// Without unsaved records there is no question. Otherwise Discard allows the close, Save allows it
// only if the save succeeded, and everything else keeps the window open.
bool TMainFrm::MayClose() {
    if (!console_.HasUnsavedRecords()) return true;
    QMessageBox box(
        QMessageBox::Question, QApplication::applicationName(),
        records::ui::TranslatedText(Texts(), "CloseQuestion", "Save the records before closing?"),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setObjectName("CloseQuestion");
    const std::pair<QMessageBox::StandardButton, const char*> captions[] = {
        {QMessageBox::Save, "CloseSave"},
        {QMessageBox::Discard, "CloseDiscard"},
        {QMessageBox::Cancel, "CloseCancel"},
    };
    // Without a text of the file a button keeps Qt's own.
    for (const auto& [button, key] : captions) {
        if (const QString text = Translate(key); !text.isEmpty()) box.button(button)->setText(text);
    }
    box.setDefaultButton(QMessageBox::Save);
    platform::dialogs::AppDialogs().RunModal(box);
    switch (box.standardButton(box.clickedButton())) {
        case QMessageBox::Discard:
            return true;
        case QMessageBox::Save:
            fileCommands_->sbBtnSaveClick();
            // Asked again because the save command returns no result: records that are still
            // unsaved, for example after a cancelled file dialog, keep the window open.
            return !console_.HasUnsavedRecords();
        // Covers Cancel and also a box that ended without a clicked button, so that no answer
        // never loses records.
        default:
            return false;
    }
}

void TMainFrm::actConnExecute() {
    // The failure text is fetched only after Connect has returned false, and describes that
    // attempt.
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
    // The dialog lives on the stack, so it is gone as soon as RunModal returns and nothing may
    // keep a pointer to it.
    auxiliary::TAboutFrm AboutFrm(this);
    platform::dialogs::AppDialogs().RunModal(AboutFrm);
}
