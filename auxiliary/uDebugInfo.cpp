/*
 * Builds the debug window in code and turns the text the core pushes through link::DebugView into
 * five read-only logs and two rows of status panels. OpenOn creates the window, hands it to a
 * channel as its view and ties closing to the channel's FIsDebug switch; the constructor alone
 * gives an unconnected window. Strings arrive as UTF-8 and go straight into the widgets without a
 * queue or lock, so the DebugView methods must be called on the GUI thread. The SetLines methods
 * replace a log, while the Add methods append to it.
 */
#include "auxiliary/uDebugInfo.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ohmwise::auxiliary {
namespace {

constexpr int kPanelWidth = 150;
constexpr int kDesignedLeft = 705;
constexpr int kDesignedTop = 21;

// The scroll bars a memo shows permanently. Vertical also turns line wrapping on, see MakeMemo.
enum class Bars { Vertical, Horizontal, Both };

struct GroupLayout {
    const char* name;
    const char* caption;
    int width;
};

// The five groups side by side, left to right.
constexpr GroupLayout kRecive = {"grp_Recive_Data", "Recive Data", 96};
constexpr GroupLayout kLogA = {"grp_analyLogA", "grp_analyLogA", 173};
constexpr GroupLayout kLogB = {"grp_analyLogB", "grp_analyLogB", 131};
constexpr GroupLayout kLogC = {"grp_analyLogC", "grp_analyLogC", 144};
constexpr GroupLayout kLogD = {"grp_analyLogD", "grp_analyLogD", 144};

// Passes the size along, so a zero byte inside the text does not cut it short.
QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Puts line breaks only between lines; an empty vector gives an empty string, which empties the
// log it is set on.
QString JoinLines(const std::vector<std::string>& lines) {
    QStringList joined;
    joined.reserve(static_cast<qsizetype>(lines.size()));
    for (const auto& line : lines) joined << FromUtf8(line);
    return joined.join('\n');
}

// The column layout installs itself on the group because the group is its parent; MakeMemo relies
// on finding it there through group->layout().
QGroupBox* MakeGroup(const GroupLayout& layout, QWidget* parent) {
    auto* group = new QGroupBox(layout.caption, parent);
    group->setObjectName(layout.name);
    group->setFixedWidth(layout.width);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    return group;
}

// `designed` is the text the memo holds at first. The memo is added below whatever the group's
// column already contains.
QPlainTextEdit* MakeMemo(const char* name, const QString& designed, Bars bars, QGroupBox* group) {
    auto* memo = new QPlainTextEdit(designed, group);
    memo->setObjectName(name);
    memo->setReadOnly(true);
    // The limit counts paragraphs, not wrapped screen lines; past it the oldest ones are dropped
    // from the top.
    memo->setMaximumBlockCount(TDebugInfoFrm::kLogLineLimit);
    // A memo without a horizontal bar has to wrap, or the ends of long lines could not be reached.
    const bool wraps = bars == Bars::Vertical;
    memo->setLineWrapMode(wraps ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    memo->setVerticalScrollBarPolicy(bars == Bars::Horizontal ? Qt::ScrollBarAlwaysOff
                                                              : Qt::ScrollBarAlwaysOn);
    memo->setHorizontalScrollBarPolicy(bars == Bars::Vertical ? Qt::ScrollBarAlwaysOff
                                                              : Qt::ScrollBarAlwaysOn);
    group->layout()->addWidget(memo);
    return memo;
}

// A plain widget reaches assistive tools as a filler; this one is a window
// of its own, named by its caption.
QAccessibleInterface* DebugWindowAccessible(const QString& className, QObject* object) {
    // Qt asks the factory about other classes too; a null answer leaves those to its usual
    // handling.
    if (className != QLatin1String(TDebugInfoFrm::staticMetaObject.className())) return nullptr;
    auto* window = qobject_cast<QWidget*>(object);
    return window != nullptr ? new QAccessibleWidget(window, QAccessible::Window) : nullptr;
}

}  // namespace

// The close handler keeps a reference to `channel`, so the channel must outlive the window. It is
// set before show(), so even the first close clears the switch.
TDebugInfoFrm* TDebugInfoFrm::OpenOn(link::DebugChannel& channel, QWidget* parent) {
    auto* window = new TDebugInfoFrm(parent);
    window->OnClosed = [&channel] { channel.FIsDebug = false; };
    channel.view = window;
    window->show();
    return window;
}

TDebugInfoFrm::TDebugInfoFrm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    // A static local is initialised once per process, so further windows do not install the
    // factory again. The comma expression only supplies a value, as installFactory returns none.
    [[maybe_unused]] static const bool asWindow =
        (QAccessible::installFactory(DebugWindowAccessible), true);
    setObjectName("DebugInfoFrm");
    setWindowTitle("DebugInfomation");
    // Closing the main window ends the program even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* pnlmain = new QFrame(this);
    pnlmain->setObjectName("pnlmain");
    pnlmain->setFrameShape(QFrame::Panel);
    pnlmain->setFrameShadow(QFrame::Sunken);
    pnlmain->setAutoFillBackground(true);
    pnlmain->setPalette(QPalette(QColor(0xC0, 0xC0, 0xC0)));
    auto* row = new QHBoxLayout(pnlmain);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(1);

    auto* recive = MakeGroup(kRecive, pnlmain);
    mmo1 = MakeMemo("mmo1", "mmo\n1", Bars::Vertical, recive);
    auto* logA = MakeGroup(kLogA, pnlmain);
    // Added before mmo2 is made, which puts the button above the log.
    btn1 = new QPushButton("Clear", logA);
    btn1->setObjectName("btn1");
    logA->layout()->addWidget(btn1);
    connect(btn1, &QPushButton::clicked, this, &TDebugInfoFrm::btn1Click);
    mmo2 = MakeMemo("mmo2", "mmo2", Bars::Both, logA);
    mmo3 = MakeMemo("mmo3", "mmo3", Bars::Horizontal, MakeGroup(kLogB, pnlmain));
    mmo4 = MakeMemo("mmo4", "mmo4", Bars::Vertical, MakeGroup(kLogC, pnlmain));
    mmo5 = MakeMemo("mmo5", "mmo5", Bars::Vertical, MakeGroup(kLogD, pnlmain));
    // Children are listed in the order they were created, so the MakeGroup calls above decide the
    // order from left to right.
    for (auto* group : pnlmain->findChildren<QGroupBox*>()) row->addWidget(group);
    // The fixed group widths add up to 688 of the 701 pixels; the stretch takes the rest, also
    // when the window is widened, and keeps the groups packed to the left.
    row->addStretch();
    // Only this panel has a stretch factor, so extra height goes to the logs and not to the status
    // bars.
    column->addWidget(pnlmain, 1);

    column->addWidget(
        BuildStatusBar("stat1", stat1, {"FReciveCount", "FAnalySisCount", "FNo_AnalySisCount"}));
    column->addWidget(BuildStatusBar("stat2", stat2, {"", "", ""}));
    resize(kClientWidth, kClientHeight);
    move(kDesignedLeft, kDesignedTop);
}

// Fills `panels` with the new labels, which stay owned by the bar, and names them by position,
// such as "stat1.Panels.0". `texts` is shown until a SetPanel call replaces it.
QWidget* TDebugInfoFrm::BuildStatusBar(const char* name, std::array<QLabel*, kPanelCount>& panels,
                                       const std::array<const char*, kPanelCount>& texts) {
    auto* bar = new QFrame(this);
    bar->setObjectName(name);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(1, 1, 1, 1);
    for (int i = 0; i < kPanelCount; ++i) {
        auto* panel = new QLabel(texts[static_cast<size_t>(i)], bar);
        panel->setObjectName(QString("%1.Panels.%2").arg(name).arg(i));
        panel->setFixedWidth(kPanelWidth);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panels[static_cast<size_t>(i)] = panel;
        row->addWidget(panel);
    }
    row->addStretch();
    return bar;
}

void TDebugInfoFrm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

// Qt keeps a window at the normal level unless asked otherwise, and
// changing the level of a shown window would hide it again; nothing to do.
void TDebugInfoFrm::FormShow() {}

void TDebugInfoFrm::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();  // hides the window; it stays and keeps receiving
}

// OnClosed is empty unless OpenOn or an owner has set it, and calling an empty std::function would
// throw.
void TDebugInfoFrm::FormClose() {
    if (OnClosed) OnClosed();
}

// Clears this one log; the other four keep their contents.
void TDebugInfoFrm::btn1Click() {
    mmo2->clear();
}

void TDebugInfoFrm::mmo1SetLines(const std::vector<std::string>& lines) {
    mmo1->setPlainText(JoinLines(lines));
}

// Appends below the existing text, so the initial "mmo2" stays the first line until the log is
// cleared or the line limit pushes it out. The same holds for mmo3 and mmo5, which have no clear
// button.
void TDebugInfoFrm::mmo2Add(const std::string& line) {
    mmo2->appendPlainText(FromUtf8(line));
}

void TDebugInfoFrm::mmo3Add(const std::string& line) {
    mmo3->appendPlainText(FromUtf8(line));
}

void TDebugInfoFrm::mmo4SetLines(const std::vector<std::string>& lines) {
    mmo4->setPlainText(JoinLines(lines));
}

void TDebugInfoFrm::mmo5Add(const std::string& line) {
    mmo5->appendPlainText(FromUtf8(line));
}

// `panel` counts from 0 to 2. at() throws std::out_of_range for anything else, including a
// negative number, which the cast turns into a huge index.
void TDebugInfoFrm::stat1SetPanel(int panel, const std::string& text) {
    stat1.at(static_cast<size_t>(panel))->setText(FromUtf8(text));
}

void TDebugInfoFrm::stat2SetPanel(int panel, const std::string& text) {
    stat2.at(static_cast<size_t>(panel))->setText(FromUtf8(text));
}

}  // namespace ohmwise::auxiliary
