// The ribbon's values, the clock, automatic storing, manual range, the
// meter's memory and the parameter dialog, driven through the real main
// window with the stand-in meter on the virtual bus: the frame the meter
// receives and what the person sees, for each operation.
#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QMetaProperty>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>

#include "auxiliary/uDebugInfo.h"
#include "control/ui/SetProgressFrm.h"
#include "control/ui/SetRangeCodeFrm.h"
#include "control/ui/uSetParameter.h"
#include "i18n/uLangIni.h"
#include "link/LinkFrame.h"
#include "chart/TrendChartView.h"
#include "chart/TrendLine.h"
#include "tests/app/ConsoleDialogs.h"
#include "tests/app/MeterControlFixture.h"

namespace ohmwise::app::testing {
namespace {

using namespace std::chrono_literals;
using control::ui::TSetProgressFrm;
using control::ui::TSetRangeCodeFrm;
using control::ui::TSetSetParameterFrm;

// These codes are the fifth byte of a frame, which is where FramesWithCode() looks. The tests use
// them to show that one particular command did or did not go out, whatever else the meter received
// in the meantime.
constexpr uint8_t kReadRecord = 0x0E;
constexpr uint8_t kDeleteRecord = 0x0F;
constexpr uint8_t kRelative = 0x04;
constexpr uint8_t kPulse = 0x14;
constexpr uint8_t kRange = 0x02;

// The layout shared by the frames here: AB CD, then a two-byte length, low byte first, that counts
// everything after itself, then the command code, its data and a two-byte sum. In this frame the
// length 4 covers 0A, 00 and the two sum bytes, and the sum runs from the length on: 04+00+0A+00 =
// 0E, sent as 0E 00.
const Bytes kPause = Hex("AB CD 04 00 0A 00 0E 00");
// Built the same way: 04+00+11+5A = 6F. Both deletion tests expect this frame straight after each
// delete, because the window asks for the new count by itself.
const Bytes kCountQuery = Hex("AB CD 04 00 11 5A 6F 00");
// The text comes from the Russian language file, which is what the fixture's `language` selects by
// default. A test that sets another language cannot wait for this string.
const QString kOkShown = "Выполнено (OK)";

QDateTime At(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// A script for the parameter dialog: sets the two edits as typed, then OK.
std::function<int(QDialog&)> ParameterScript(const QString& interval, const QString& duration) {
    // The texts are captured by copy because the script runs later, when the dialog opens, and the
    // referenced arguments may be gone by then. The cast to a reference throws if another dialog
    // comes up, so a wrong dialog cannot pass unnoticed. The returned Accepted takes the place of
    // a click on OK.
    return [=](QDialog& dialog) {
        auto& frm = dynamic_cast<TSetSetParameterFrm&>(dialog);
        frm.edtInterVal->Editor()->setText(interval);
        frm.edtDuration->Editor()->setText(duration);
        return int(QDialog::Accepted);
    };
}

// Each case performs one operation as a person would and compares the complete list of frames the
// meter received, so an extra frame fails the test just as a missing or a wrong one does.
TEST_F(MeterWindow, WorkedFramesOfTheValueCommandsReachTheMeter) {
    Start();
    Connect();
    values().SetClock([] { return At(2024, 3, 15, 13, 45, 30); });
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* frame;
    };
    // The actions capture the fixture by reference and run one after another on the same window,
    // so they share its state: the output case without typing relies on the two edits still
    // holding their initial values, and has to come before the case that types into them.
    const Case cases[] = {
        {"relative 1.5",
         [&] {
             // 1.5 travels as a 32-bit float, 3FC00000, low byte first: 00 00 C0 3F. With the 01
             // in front of it the sum is 08+04+01+C0+3F = 10C, sent as 0C 01.
             Type("tabRelative_ValueSet", "cxedtRelValue", "1.5");
             Click("tabRelative_ValueSet", "btnSetRelativeValue");
         },
         "AB CD 08 00 04 01 00 00 C0 3F 0C 01"},
        {"relative -2.5",
         [&] {
             // -2.5 is the float C0200000, so the data end in 20 C0, and the sum 08+04+01+20+C0 =
             // ED still fits in one byte, leaving the second sum byte 00.
             Type("tabRelative_ValueSet", "cxedtRelValue", "-2.5");
             Click("tabRelative_ValueSet", "btnSetRelativeValue");
         },
         "AB CD 08 00 04 01 00 00 20 C0 ED 00"},
        {"output with the initial values", [&] { Click("dxRibbon1Tab1", "dxBarLargeButton3"); },
         "AB CD 0B 00 14 00 00 7A 44 00 00 48 42 67 01"},
        {"output 1000/50 typed",
         [&] {
             // 1000 is the float 447A0000 and 50 is 42480000, sent in that order. The frame equals
             // the one of the case before, which shows that the edits start out with these same
             // two values.
             Type("dxRibbon1Tab1", "cxBarEditItem1", "1000");
             Type("dxRibbon1Tab1", "cxBarEditItem2", "50");
             Click("dxRibbon1Tab1", "dxBarLargeButton3");
         },
         "AB CD 0B 00 14 00 00 7A 44 00 00 48 42 67 01"},
        {"clock", [&] { window().SyncDateTime(); }, "AB CD 07 00 15 D8 BC D6 7A 00 03"},
        {"auto store 10 s / 60 min",
         [&] {
             // The script has to be queued before the click, because the dialog runs it while it
             // opens. The interval takes one byte (10 = 0A) and the duration two, low byte first
             // (60 = 3C 00). Opening and accepting the dialog adds no frame of its own, or the
             // comparison below would fail.
             dialogs.modalScripts.push_back(ParameterScript("10", "60"));
             ClickToolbar("btnParameter");
             Click("dxtabSave", "btnSartAutoSave");
         },
         "AB CD 06 00 0C 0A 3C 00 58 00"},
        {"auto store 240 s / 40000 min",
         [&] {
             // Both values are the largest the dialog keeps. 240 is F0 and 40000 is 9C40, sent as
             // 40 9C; the sum 06+0C+F0+40+9C = 1DE needs its second byte: DE 01.
             dialogs.modalScripts.push_back(ParameterScript("240", "40000"));
             ClickToolbar("btnParameter");
             Click("dxtabSave", "btnSartAutoSave");
         },
         "AB CD 06 00 0C F0 40 9C DE 01"},
    };
    for (const Case& c : cases) {
        // The pause is a command too and is answered with the same OK text. Its answer has to be
        // seen, the text cleared and its frame taken out of the recorder before the action runs;
        // otherwise the old OK would count as the action's answer and the pause frame as part of
        // its output.
        ClickToolbar("btnCurentData");
        ASSERT_TRUE(WaitUntil([&] { return window().StatusText(1) == kOkShown; })) << c.what;
        window().Status().SetText(1, "");
        TakeFrames();
        c.act();
        // No waiting is needed here: the frame has reached the recorder by the time the click
        // returns. Only the meter's answer, checked next, takes time to arrive.
        EXPECT_EQ(TakeFrames(), std::vector<Bytes>{Hex(c.frame)}) << c.what;
        // The meter took it: its "OK" shows in the status bar.
        EXPECT_TRUE(WaitUntil([&] { return window().StatusText(1) == kOkShown; })) << c.what;
    }
    // None of the valid values brought up a message, and the two auto store cases at the end of
    // the table have left "STO" on the LCD.
    EXPECT_TRUE(dialogs.informations.empty());
    EXPECT_TRUE(LcdVisible("lblSto"));
}

// Start() plugs a cable but does not connect the window, so there is no open link here. The LCD
// sign therefore follows the click itself and not a reading from the meter; nothing is sent, and
// no message complains about it.
TEST_F(MeterWindow, StartAutoSaveShowsStoAtOnceEvenWithoutACable) {
    Start();
    EXPECT_FALSE(LcdVisible("lblSto"));
    Click("dxtabSave", "btnSartAutoSave");
    EXPECT_TRUE(LcdVisible("lblSto"));
    EXPECT_TRUE(recorder_->Frames().empty());
    EXPECT_TRUE(dialogs.informations.empty());
}

TEST_F(MeterWindow, KeyFiltersSwallowEveryOtherKey) {
    Start();
    // Each edit has its own set of keys. The relative value takes digits, the point and the minus;
    // the two output edits take no minus, so "-12a.5e3" leaves "12.53"; the index edits take
    // digits alone, so "1.2-3b" leaves "123". The filter judges one key at a time and not the
    // whole number, which is why "1-2..3" stays and is refused later, when it is sent.
    const struct {
        const char* tab;
        const char* item;
        QString typed;
        QString shown;
    } cases[] = {
        {"tabRelative_ValueSet", "cxedtRelValue", "a-1.5x ", "-1.5"},
        {"tabRelative_ValueSet", "cxedtRelValue", "1-2..3", "1-2..3"},  // not stopped here
        {"dxRibbon1Tab1", "cxBarEditItem1", "-12a.5e3", "12.53"},
        {"dxRibbon1Tab1", "cxBarEditItem2", "5,0", "50"},
        {"dxtabReadDelete", "cxEdtReadIndex", "1.2-3b", "123"},
        {"dxtabReadDelete", "cxEdtDelIndex", " 0x7", "07"},
    };
    for (const auto& c : cases) {
        Type(c.tab, c.item, c.typed);
        EXPECT_EQ(Editor(c.item)->text(), c.shown) << c.item << " " << c.typed.toStdString();
        // CurChange: the typed text is the item's value at once.
        EXPECT_EQ(editItems().EditValue(c.item), c.shown) << c.item;
    }
    // A paste by key puts in only what the keys could have typed.
    QApplication::clipboard()->setText("abc");
    // The edit still holds "07" from the last case. None of the letters on the clipboard is a key
    // this edit accepts, so the paste must leave the text as it was.
    QTest::keyClick(Editor("cxEdtDelIndex"), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Editor("cxEdtDelIndex")->text(), "07");
}

// A key as X11 delivers it: its code and its text ("\t" for Tab, "\x7f" for
// Delete, "\x16" for Ctrl+V), to the widget that has the focus in `window`.
void PressAsX11(QWidget& window, Qt::Key key, const QString& text,
                Qt::KeyboardModifiers modifiers = {}) {
    // The window's own focus widget is asked for, because it is known even when the window is not
    // the active one on the screen. The assertion leaves only this helper, so a missing focus
    // fails the test but does not end it.
    QWidget* focused = window.focusWidget();
    ASSERT_NE(focused, nullptr) << "no focus for key " << key;
    // The text is handed over explicitly, so that a key filter that looks at the event's text
    // meets the control characters a real keyboard sends with Delete or Ctrl+V and has to let them
    // through.
    QTest::sendKeyEvent(QTest::Click, focused, key, text, modifiers);
}

TEST_F(MeterWindow, NavigationAndEditingKeysWorkInEveryRibbonEdit) {
    Start();
    for (const RibbonEdit& e : kRibbonEdits) {
        // Type() also gives the edit the focus, which the key presses below depend on, since they
        // go to whatever widget holds it.
        Type(e.tab, e.item, "123");
        QLineEdit* editor = Editor(e.item);
        ASSERT_EQ(window().focusWidget(), editor) << e.item;
        std::vector<QString> seen;
        // The text is noted after every key, including those that only move the cursor, so that a
        // key that is swallowed or that edits the wrong place shows at the step where it happens.
        const auto press = [&](Qt::Key key, const QString& text, Qt::KeyboardModifiers mods = {}) {
            PressAsX11(window(), key, text, mods);
            seen.push_back(editor->text());
        };
        press(Qt::Key_Home, "");
        press(Qt::Key_Delete, "\x7f");
        press(Qt::Key_End, "");
        press(Qt::Key_Left, "");
        press(Qt::Key_Backspace, "\b");
        press(Qt::Key_A, "\x01", Qt::ControlModifier);
        press(Qt::Key_X, "\x18", Qt::ControlModifier);
        press(Qt::Key_V, "\x16", Qt::ControlModifier);
        press(Qt::Key_V, "\x16", Qt::ControlModifier);
        press(Qt::Key_Z, "\x1a", Qt::ControlModifier);
        // Traced from "123": Home and Delete take the 1, End and Left put the cursor between 2 and
        // 3, and Backspace takes the 2. Ctrl+A and Ctrl+X empty the edit and put "3" on the
        // clipboard, two pastes give "3" and "33", and undo takes back the last paste.
        EXPECT_EQ(seen,
                  (std::vector<QString>{"123", "23", "23", "23", "3", "3", "", "3", "33", "3"}))
            << e.item;
        press(Qt::Key_A, "\x01", Qt::ControlModifier);
        press(Qt::Key_C, "\x03", Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), "3") << e.item;
        // CurChange saw every change the keys made.
        EXPECT_EQ(editItems().EditValue(e.item), "3") << e.item;

        // Tab leaves the edit, Backtab comes back to it.
        PressAsX11(window(), Qt::Key_Tab, "\t");
        EXPECT_NE(window().focusWidget(), editor) << e.item << ": Tab is trapped";
        PressAsX11(window(), Qt::Key_Backtab, "\t", Qt::ShiftModifier);
        EXPECT_EQ(window().focusWidget(), editor) << e.item << ": Backtab does not come back";
    }
}

TEST_F(MeterWindow, ThePersonFillsTheParameterDialogWithTheKeyboardAlone) {
    Start();
    Connect();
    std::vector<QString> path;  // the object names the focus passed
    bool reachedOk = false;
    dialogs.modalScripts.push_back([&](QDialog& dialog) {
        auto& frm = dynamic_cast<TSetSetParameterFrm&>(dialog);
        dialog.show();
        QLineEdit* interval = frm.edtInterVal->Editor();
        QLineEdit* duration = frm.edtDuration->Editor();
        interval->setFocus();
        // Set whole, since the dialog replaces a text outside 1 to 240 at once. What the keys
        // leave behind, "40", is within the range as well, so no default gets in between. The same
        // holds for 4000 and 400 below.
        interval->setText("240");
        PressAsX11(dialog, Qt::Key_Home, "");
        PressAsX11(dialog, Qt::Key_Delete, "\x7f");  // "40"
        PressAsX11(dialog, Qt::Key_Tab, "\t");
        EXPECT_EQ(dialog.focusWidget(), duration) << "Tab from the interval";
        PressAsX11(dialog, Qt::Key_Backtab, "\t", Qt::ShiftModifier);
        EXPECT_EQ(dialog.focusWidget(), interval) << "Backtab from the duration";
        PressAsX11(dialog, Qt::Key_Tab, "\t");
        // The duration already has the focus from the Tab above; the keys that follow go to it for
        // that reason alone. Left from the end puts the cursor before the last 0, which Delete
        // then removes.
        duration->setText("4000");
        PressAsX11(dialog, Qt::Key_End, "");
        PressAsX11(dialog, Qt::Key_Left, "");
        PressAsX11(dialog, Qt::Key_Delete, "\x7f");  // "400"
        // On from the duration to OK, then Space presses it.
        for (int tabs = 0; tabs < 10 && !reachedOk; ++tabs) {
            PressAsX11(dialog, Qt::Key_Tab, "\t");
            if (dialog.focusWidget() == interval) break;  // round the dialog without OK
            reachedOk = dialog.focusWidget() == frm.btn3;
        }
        if (reachedOk) PressAsX11(dialog, Qt::Key_Space, " ");
        // The result is Accepted only if Space really pressed OK; a dialog that nobody accepted
        // reports Rejected, and the new values would then not be taken.
        return dialog.result();
    });
    ClickToolbar("btnParameter");
    ASSERT_TRUE(reachedOk);
    TakeFrames();
    Click("dxtabSave", "btnSartAutoSave");
    // 40 is 28 and 400 is 0190, sent as 90 01; the sum is 06+0C+28+90+01 = CB. The frame thus
    // proves that the values edited by key reached the store command.
    EXPECT_EQ(TakeFrames(),
              std::vector<Bytes>{Hex("AB CD 06 00 0C 28 90 01 CB 00")});  // 40 s, 400 min
}

TEST_F(MeterWindow, BadValuesGiveAClearMessageAndSendNothing) {
    Start(12);
    Connect();
    // The index cases need a known total to be measured against: with 12 records counted, 13 is
    // the first number refused as too large. Without the count, every index would get the message
    // about querying it first.
    QueryCount("12");
    // The refusals differ in kind: an empty edit, a text that is no number, a number too large for
    // its type (fifty nines exceed a 32-bit float, 99999999999 a 32-bit integer) and an index past
    // the total. Three values are turned down without a word: -99 in either spelling as a relative
    // value, and 0 as the record to read.
    const struct {
        const char* tab;
        const char* item;
        QString typed;
        const char* button;
        QString message;  // empty: nothing shown
        uint8_t code;     // the command that must not go out
    } cases[] = {
        {"tabRelative_ValueSet", "cxedtRelValue", "", "btnSetRelativeValue",
         "Please enter a Value, press the Enter key to confirm!", kRelative},
        {"tabRelative_ValueSet", "cxedtRelValue", "1.2.3", "btnSetRelativeValue",
         "'1.2.3' is not a valid floating point value", kRelative},
        {"tabRelative_ValueSet", "cxedtRelValue", "1-2", "btnSetRelativeValue",
         "'1-2' is not a valid floating point value", kRelative},
        {"tabRelative_ValueSet", "cxedtRelValue", "-99", "btnSetRelativeValue", "", kRelative},
        {"tabRelative_ValueSet", "cxedtRelValue", "-99.0", "btnSetRelativeValue", "", kRelative},
        {"dxRibbon1Tab1", "cxBarEditItem1", "", "dxBarLargeButton3",
         "'' is not a valid floating point value", kPulse},
        {"dxRibbon1Tab1", "cxBarEditItem1", "1.2.3", "dxBarLargeButton3",
         "'1.2.3' is not a valid floating point value", kPulse},
        {"dxRibbon1Tab1", "cxBarEditItem1", QString(50, '9'), "dxBarLargeButton3",
         "'" + QString(50, '9') + "' is too large for the meter's numbers", kPulse},
        {"dxtabReadDelete", "cxEdtReadIndex", "", "btnReadIndex",
         "Please enter a number, press the Enter key to confirm!", kReadRecord},
        {"dxtabReadDelete", "cxEdtReadIndex", "99999999999", "btnReadIndex",
         "'99999999999' is not a valid integer value", kReadRecord},
        {"dxtabReadDelete", "cxEdtReadIndex", "13", "btnReadIndex",
         "Record the number can not be larger than the total record!", kReadRecord},
        {"dxtabReadDelete", "cxEdtReadIndex", "0", "btnReadIndex", "", kReadRecord},
        {"dxtabReadDelete", "cxEdtDelIndex", "", "btnDeleteIndex",
         "Please enter a number, press the Enter key to confirm!", kDeleteRecord},
        {"dxtabReadDelete", "cxEdtDelIndex", "99999999999", "btnDeleteIndex",
         "'99999999999' is not a valid integer value", kDeleteRecord},
        {"dxtabReadDelete", "cxEdtDelIndex", "13", "btnDeleteIndex",
         "Record the number can not be larger than the total record!", kDeleteRecord},
    };
    for (const auto& c : cases) {
        dialogs.informations.clear();
        Type(c.tab, c.item, c.typed);
        Click(c.tab, c.button);
        const std::vector<QString> expected =
            c.message.isEmpty() ? std::vector<QString>{} : std::vector<QString>{c.message};
        EXPECT_EQ(dialogs.informations, expected) << c.item << " '" << c.typed.toStdString() << "'";
        // Only the refused command is looked for, because other frames may go out: a click on
        // reading a record pauses the live stream first. The recorder is not emptied between
        // cases, so a frame sent by an earlier case would show here too.
        EXPECT_TRUE(FramesWithCode(c.code).empty())
            << c.item << " '" << c.typed.toStdString() << "'";
    }
    // A pasted sign gets through the context menu only; it is no record.
    dialogs.informations.clear();
    // setText() goes past the key filter, as a paste through the menu does. "-5" is a valid
    // integer, so it passes the check that stops 99999999999 and is caught by a later one, with a
    // message of its own.
    Editor("cxEdtReadIndex")->setText("-5");
    Click("dxtabReadDelete", "btnReadIndex");
    EXPECT_EQ(dialogs.informations, std::vector<QString>{"'-5' is not a valid record number"});
    EXPECT_TRUE(FramesWithCode(kReadRecord).empty());
}

// Where the decimal separator is a comma, the decimal edits take it by key
// beside ".", and both give the same number.
TEST_F(MeterWindow, OnACommaLocaleTheDecimalEditsTakeTheCommaAndThePoint) {
    // The locale has to change before Start(), so that the window is built under it. It belongs to
    // the whole process; the guard object puts it back when the test body ends, also when an
    // assertion leaves it early, so that later tests are not run with a comma.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct RestoreLocale {
        QLocale locale;
        ~RestoreLocale() { QLocale::setDefault(locale); }
    } restore{previous};
    Start();
    Connect();
    // A row either fills `relative` or the pair of `frequency` and `duty`. Both spellings of a
    // number must give the same bytes: 2.5 is the float 40200000 and 50.5 is 424A0000, with the
    // sum 0B+14+20+40+4A+42 = 10B. Two separators in one text, mixed or doubled, pass the keys and
    // are refused when the value is sent.
    const struct {
        const char* relative;  // null: the output with these two
        const char* frequency;
        const char* duty;
        const char* frame;  // null: nothing sent, the message shown
    } cases[] = {
        {"1,5", nullptr, nullptr, "AB CD 08 00 04 01 00 00 C0 3F 0C 01"},
        {"1.5", nullptr, nullptr, "AB CD 08 00 04 01 00 00 C0 3F 0C 01"},
        {"-0,25", nullptr, nullptr, "AB CD 08 00 04 01 00 00 80 BE 4B 01"},
        {"1,5.3", nullptr, nullptr, nullptr},
        {"1,,5", nullptr, nullptr, nullptr},
        {nullptr, "2,5", "50,5", "AB CD 0B 00 14 00 00 20 40 00 00 4A 42 0B 01"},
        {nullptr, "2.5", "50.5", "AB CD 0B 00 14 00 00 20 40 00 00 4A 42 0B 01"},
        {nullptr, "2,5", "50.5", "AB CD 0B 00 14 00 00 20 40 00 00 4A 42 0B 01"},
    };
    for (const auto& c : cases) {
        dialogs.informations.clear();
        TakeFrames();
        QString typed;
        if (c.relative != nullptr) {
            typed = c.relative;
            Type("tabRelative_ValueSet", "cxedtRelValue", typed);
            // The edit keeps the separator as it was typed; comma and point become the same only
            // when the text is turned into a number.
            EXPECT_EQ(Editor("cxedtRelValue")->text(), typed);
            Click("tabRelative_ValueSet", "btnSetRelativeValue");
        } else {
            typed = c.frequency;
            Type("dxRibbon1Tab1", "cxBarEditItem1", typed);
            Type("dxRibbon1Tab1", "cxBarEditItem2", c.duty);
            EXPECT_EQ(Editor("cxBarEditItem1")->text(), typed);
            EXPECT_EQ(Editor("cxBarEditItem2")->text(), c.duty);
            Click("dxRibbon1Tab1", "dxBarLargeButton3");
        }
        if (c.frame != nullptr) {
            // The live stream is not paused here, yet a single frame is expected: the recorder
            // holds what the meter receives, and the readings travel the other way.
            EXPECT_EQ(TakeFrames(), std::vector<Bytes>{Hex(c.frame)}) << typed.toStdString();
            EXPECT_TRUE(dialogs.informations.empty()) << typed.toStdString();
        } else {
            EXPECT_TRUE(TakeFrames().empty()) << typed.toStdString();
            EXPECT_EQ(dialogs.informations,
                      std::vector<QString>{"'" + typed + "' is not a valid floating point value"});
        }
    }
}

// A relative value of a million moves the live readings a million away from
// the trend chart's last ones: the chart takes the jump and the readings
// keep coming.
TEST_F(MeterWindow, ARelativeValueOfAMillionKeepsTheChartAndTheRecordsGoing) {
    Start();
    Connect();
    const auto rows = [this] { return window().DM().cdsRecords.RowCount(); };
    // A few readings have to be on the chart first, so that there is a line for the jump to depart
    // from.
    ASSERT_TRUE(WaitUntil([&] { return rows() >= 3; }));
    auto* chart = window().findChild<ohmwise::chart::TrendChartView*>("cht2");
    ASSERT_NE(chart, nullptr);
    Type("tabRelative_ValueSet", "cxedtRelValue", "1000000");
    Click("tabRelative_ValueSet", "btnSetRelativeValue");
    // Readings relative to a million lie near -1000000. The limit of -100000 is far below what the
    // chart showed before and is passed by a wide margin after the jump, so the exact scaling of
    // the axis does not matter.
    ASSERT_TRUE(WaitUntil([&] { return chart->LeftAxis()->Minimum() <= -1e5; }));
    // Counted only after the axis has moved, so the three rows waited for next are ones that
    // arrive after the jump.
    const auto before = rows();
    EXPECT_TRUE(WaitUntil([&] { return rows() >= before + 3; }));
}

TEST_F(MeterWindow, TheClockIsSetOnlyForTheYearsItHolds) {
    Start();
    Connect();
    // The years run up to both edges of the range: 1999 and 2064 are just outside, 2063 is the
    // last one inside. The year has six bits in the frame, counted from 2000, so 63 is the largest
    // it can hold.
    const struct {
        QDateTime now;
        const char* frame;  // null: nothing sent, the message shown
    } cases[] = {
        {At(2024, 3, 15, 13, 45, 30), "AB CD 07 00 15 D8 BC D6 7A 00 03"},
        {At(2024, 1, 31, 23, 59, 59), nullptr},
        {At(2063, 12, 31, 23, 59, 59), nullptr},
        {At(1999, 12, 31, 23, 59, 59), nullptr},
        {At(2064, 1, 1, 0, 0, 0), nullptr},
    };
    for (const auto& c : cases) {
        dialogs.informations.clear();
        TakeFrames();
        values().SetClock([&] { return c.now; });
        window().SyncDateTime();
        const std::vector<Bytes> frames = TakeFrames();
        const int year = c.now.date().year();
        // The year alone decides which way a case goes. A row within the range that has no frame
        // given still has to send exactly one; its content is then checked through the packed
        // value below.
        if (year < 2000 || year > 2063) {
            EXPECT_TRUE(frames.empty()) << year;
            EXPECT_EQ(dialogs.informations,
                      std::vector<QString>{QString("The meter's clock cannot be set for the year "
                                                   "%1: it keeps the years 2000 to 2063.")
                                               .arg(year)});
            continue;
        }
        ASSERT_EQ(frames.size(), 1u) << year;
        if (c.frame != nullptr) {
            EXPECT_EQ(frames[0], Hex(c.frame));
        }
        // All six fields from the one reading of the clock.
        const uint32_t packed =
            frames[0][5] | frames[0][6] << 8 | frames[0][7] << 16 | uint32_t(frames[0][8]) << 24;
        const QDate date = c.now.date();
        const QTime time = c.now.time();
        // From the lowest bit up: year 6 bits, month 4, day 5, hour 5, minute 6, second 6, which
        // fills all 32. For 2024-03-15 13:45:30 this gives 7AD6BCD8, the bytes D8 BC D6 7A of the
        // first row.
        EXPECT_EQ(packed, uint32_t(date.year() - 2000) | uint32_t(date.month()) << 6 |
                              uint32_t(date.day()) << 10 | uint32_t(time.hour()) << 15 |
                              uint32_t(time.minute()) << 20 | uint32_t(time.second()) << 26);
        EXPECT_TRUE(dialogs.informations.empty());
    }
}

TEST_F(MeterWindow, ManualRangeFourFromVdcRangeTwo) {
    Start();
    Connect();
    // Range 2 first, chosen as a person would.
    dialogs.modalScripts.push_back([](QDialog& dialog) {
        auto& frm = dynamic_cast<TSetRangeCodeFrm&>(dialog);
        // The list counts from 0 and the range codes from 1, so item 1 is range 2, and the fourth
        // radio button, clicked below, sends code 4.
        frm.SetItemIndex(1);
        frm.btn1->click();
        return dialog.result();
    });
    Click("tabRangeSetting", "btnRange_ManulModel");
    // The meter takes a moment to report the new range. The second dialog preselects its item from
    // this state, so opening it too early would show the former range.
    ASSERT_TRUE(WaitUntil([&] { return window().State().FRange_Code == 2; }));
    ASSERT_TRUE(WaitUntil([&] { return window().State().FMeasure_Code == 0x02; }));

    int offered = 0, preselected = -1;
    QString title, groupTitle;
    QSize size;
    dialogs.modalScripts.push_back([&](QDialog& dialog) {
        auto& frm = dynamic_cast<TSetRangeCodeFrm&>(dialog);
        offered = frm.ItemCount();
        preselected = frm.ItemIndex();
        title = frm.windowTitle();
        groupTitle = frm.rg1->title();
        size = frm.size();
        // This time the radio button itself is clicked instead of setting the index, which shows
        // that a person's choice reaches the command. The offered and preselected items have been
        // noted before, as the click changes the selection.
        frm.findChildren<QRadioButton*>().at(3)->click();
        frm.btn1->click();
        return dialog.result();
    });
    TakeFrames();
    Click("tabRangeSetting", "btnRange_ManulModel");
    EXPECT_EQ(TakeFrames(), std::vector<Bytes>{Hex("AB CD 04 00 02 04 0A 00")});
    EXPECT_EQ(offered, int(window().State().FRangeSL.size()));
    EXPECT_GE(offered, 4);
    EXPECT_EQ(preselected, 1);
    // The window's title is expected in English while the group's title follows the Russian
    // language file: not every caption of this dialog is translated.
    EXPECT_EQ(title, "Range Selecting...");
    EXPECT_EQ(groupTitle, "Выбор диапазона");
    EXPECT_EQ(size, QSize(401, 253));
    EXPECT_TRUE(WaitUntil([&] { return window().State().FRange_Code == 4; }));
}

TEST_F(MeterWindow, ManualRangeSendsNothingWithoutAChoiceOrACable) {
    Start();
    Click("tabRangeSetting", "btnRange_ManulModel");  // not connected
    EXPECT_TRUE(dialogs.modalTitles.empty());
    Connect();
    // A range code outside the list: nothing preselected, "Ok" disabled.
    window().State().FRange_Code = 0;
    bool okEnabled = true;
    int selected = 0;
    dialogs.modalScripts.push_back([&](QDialog& dialog) {
        auto& frm = dynamic_cast<TSetRangeCodeFrm&>(dialog);
        selected = frm.ItemIndex();
        okEnabled = frm.btn1->isEnabled();
        frm.btn1->click();  // does nothing while disabled
        return dialog.result();
    });
    // Cancel with an item selected.
    dialogs.modalScripts.push_back([](QDialog& dialog) {
        dynamic_cast<TSetRangeCodeFrm&>(dialog).SetItemIndex(2);
        dynamic_cast<TSetRangeCodeFrm&>(dialog).btn2->click();
        return dialog.result();
    });
    TakeFrames();
    Click("tabRangeSetting", "btnRange_ManulModel");
    window().State().FRange_Code = 99;
    Click("tabRangeSetting", "btnRange_ManulModel");
    EXPECT_EQ(selected, -1);
    EXPECT_FALSE(okEnabled);
    EXPECT_TRUE(FramesWithCode(kRange).empty());
    // Two dialogs, not three: the click before the connection opened none. This also shows that
    // both scripts really ran, without which the missing range frames would prove little.
    EXPECT_EQ(dialogs.modalTitles.size(), 2u);
}

TEST_F(MeterWindow, ReadingAndDeletingSingleRecords) {
    Start(12);
    Connect();
    // An empty count: the stream is paused first, then the message.
    TakeFrames();
    Type("dxtabReadDelete", "cxEdtReadIndex", "12");
    Click("dxtabReadDelete", "btnReadIndex");
    // The pause goes out even though the read itself is refused. With the stream paused, the later
    // clicks in this test send no further pause, which is why the frame lists below hold only the
    // commands and the count query.
    EXPECT_EQ(TakeFrames(), std::vector<Bytes>{kPause});
    EXPECT_EQ(dialogs.informations, std::vector<QString>{"Please Query Data Count First!"});
    Click("dxtabReadDelete", "btnDeleteIndex");
    EXPECT_EQ(dialogs.informations.back(), "Please Query Data Count First!");
    EXPECT_TRUE(TakeFrames().empty());

    QueryCount("12");
    dialogs.informations.clear();
    TakeFrames();
    // The stream stands still by now, so the only row that can be added is the record read back.
    // The old row count is also the index of that new row.
    const auto rows = window().DM().cdsRecords.RowCount();
    Click("dxtabReadDelete", "btnReadIndex");
    // The record number takes two bytes, low byte first: 12 is 0C 00, and the sum is 05+0E+0C =
    // 1F.
    EXPECT_EQ(TakeFrames(), std::vector<Bytes>{Hex("AB CD 05 00 0E 0C 00 1F 00")});
    ASSERT_TRUE(WaitUntil([&] { return window().DM().cdsRecords.RowCount() == rows + 1; }));
    auto& table = window().DM().cdsRecords;
    EXPECT_EQ(table.FieldByName(rows, "mainValue").toString(), "12");
    EXPECT_EQ(table.FieldByName(rows, "remark").toString(), "*");
    EXPECT_TRUE(window().ReadAllState());

    // Delete 0: sent as it is, then the count is asked for again.
    Type("dxtabReadDelete", "cxEdtDelIndex", "0");
    Click("dxtabReadDelete", "btnDeleteIndex");
    // Reading refuses 0 silently, deleting does not. The 0 removes nothing from the meter: after
    // it and the deletion of record 5 the count goes from 12 to 11, not to 10.
    EXPECT_EQ(TakeFrames(), (std::vector<Bytes>{Hex("AB CD 05 00 0F 00 00 14 00"), kCountQuery}));
    Type("dxtabReadDelete", "cxEdtDelIndex", "5");
    Click("dxtabReadDelete", "btnDeleteIndex");
    EXPECT_EQ(TakeFrames(), (std::vector<Bytes>{Hex("AB CD 05 00 0F 05 00 19 00"), kCountQuery}));
    EXPECT_TRUE(WaitUntil([&] { return Count() == "11"; }));
    // Deleting one record asks nothing.
    EXPECT_TRUE(dialogs.informations.empty());
    EXPECT_TRUE(dialogs.questions.empty());
}

// The meter-memory commands on either cable.
class MeterWindowOnEachCable : public MeterWindow, public ::testing::WithParamInterface<Cable> {};
// Every TEST_P of this fixture runs once for each cable, with CableName() giving the suffix of its
// name. Cable::None is left out, as Start() always plugs one of the two chips.
INSTANTIATE_TEST_SUITE_P(Cables, MeterWindowOnEachCable,
                         ::testing::Values(Cable::Cp2110, Cable::Brisk), CableName);

// "Delete All Data Of Device" would lose every stored reading with one
// click: it asks first, No by default, and sends nothing on No.
TEST_P(MeterWindowOnEachCable, DeleteAllAsksFirstAndSendsNothingOnNo) {
    // To be set before Start(), which reads it when it builds and plugs the chip.
    cable = GetParam();
    Start(12);
    Connect();
    QueryCount("12");
    using Answer = platform::dialogs::Dialogs::Answer;
    const QString question = "Удалить все записи, сохранённые в приборе?";  // ru_RU.ini
    TakeFrames();
    // The answer is queued before the click, since the question is asked and answered within it.
    // The message list stays separate from the question list, so both can be checked on their own.
    dialogs.answers = {false};
    Click("dxtabReadDelete", "btnDelAllData");
    EXPECT_EQ(dialogs.questions, std::vector<QString>{question});
    EXPECT_EQ(dialogs.questionDefaults, std::vector<Answer>{Answer::No});
    EXPECT_TRUE(TakeFrames().empty());
    // The meter still holds every record.
    QueryCount("12");

    // Yes: the meter's word, then the count.
    TakeFrames();
    dialogs.answers = {true};
    Click("dxtabReadDelete", "btnDelAllData");
    EXPECT_EQ(dialogs.questions, (std::vector<QString>{question, question}));
    // The two data bytes A5 5A are part of the command; the sum 05+10+A5+5A = 114 is sent as 14
    // 01. The count query follows without a click, and its answer brings the field to 0.
    EXPECT_EQ(TakeFrames(), (std::vector<Bytes>{Hex("AB CD 05 00 10 A5 5A 14 01"), kCountQuery}));
    EXPECT_TRUE(WaitUntil([&] { return Count() == "0"; }));
    EXPECT_TRUE(dialogs.informations.empty());
}

// What assistive tools read of the debug window, and of the labels that
// show values: the "State Of Device" texts once the meter has answered, the
// chart's page number and cursor readout.
TEST_F(MeterWindow, AssistiveToolsReadTheDebugWindowAndTheValuesTheLabelsShow) {
    // Start() copies this into the window's options, so it has no effect once the window exists.
    debugWindow = true;
    Start();
    Connect();
    auxiliary::TDebugInfoFrm* debug = window().DebugInfoFrm();
    ASSERT_NE(debug, nullptr);
    QAccessibleInterface* debugWindowSeen = QAccessible::queryAccessibleInterface(debug);
    ASSERT_NE(debugWindowSeen, nullptr);
    EXPECT_EQ(debugWindowSeen->role(), QAccessible::Window);
    EXPECT_EQ(debugWindowSeen->text(QAccessible::Name), "DebugInfomation");

    Click("dxTabState", "dxbtnMemory");
    Click("dxTabState", "dxBarLargeButton2");
    const struct {
        const char* label;
        QString name;
        QString value;
    } labels[] = {
        {"dxlblState", "Memory state", "Free"},
        {"lblModel", "Model", "Model: VT-6000"},
        {"lblID", "Identity", "ID: 1001"},
    };
    ASSERT_TRUE(WaitUntil([&] {
        return !ribbon().StaticText("dxlblState")->text().isEmpty() &&
               !ribbon().StaticText("lblID")->text().isEmpty();
    }));
    // The description is compared with the fixed text and with the label itself: the first catches
    // a wrong value, the second a description that was not renewed when the label changed. The
    // accessible name stays apart from the value, so a reader hears what the figure means.
    for (const auto& l : labels) {
        QLabel* label = ribbon().StaticText(l.label);
        QAccessibleInterface* seen = QAccessible::queryAccessibleInterface(label);
        ASSERT_NE(seen, nullptr) << l.label;
        EXPECT_EQ(seen->text(QAccessible::Name), l.name) << l.label;
        const QString value = seen->text(QAccessible::Description);
        EXPECT_EQ(value, l.value) << l.label;
        EXPECT_EQ(value, label->text()) << l.label;
    }

    // The chart's page number and, once the mouse is over a point, its
    // readout; paused first, so that the chart holds still.
    ClickToolbar("btnCurentData");
    ProcessFor(300ms);
    auto* chart = window().findChild<chart::TrendChartView*>("cht2");
    ASSERT_NE(chart, nullptr);
    const records::TrendPoint& first = window().Series2().Point(0);
    // The point's data coordinates are turned into chart pixels through the line's own mapping, so
    // the test does not depend on the axis limits or the size of the window.
    const QPointF inChart = chart->Line()->MapToPosition(QPointF(first.x, first.y));
    const QPoint over = inChart.toPoint();
    // The first move stops 20 pixels below the point, so that the second one is a real movement
    // onto it wherever the pointer was before.
    QTest::mouseMove(chart, over + QPoint(0, 20));
    QTest::mouseMove(chart, over);
    auto* readout = window().findChild<QLabel*>("lbl1");
    auto* page = window().findChild<QLabel*>("ChartTool2Text");
    ASSERT_NE(readout, nullptr);
    ASSERT_NE(page, nullptr);
    // The readout counts from 1, so Point(0) is index 1. The space after the number keeps
    // "index:10" and the like from matching.
    ASSERT_TRUE(WaitUntil([&] { return readout->text().startsWith("index:1 "); }))
        << readout->text().toStdString();
    for (QLabel* label : {readout, page}) {
        QAccessibleInterface* seen = QAccessible::queryAccessibleInterface(label);
        EXPECT_EQ(seen->text(QAccessible::Description), label->text())
            << label->accessibleName().toStdString();
        EXPECT_FALSE(label->text().isEmpty()) << label->accessibleName().toStdString();
    }
}

// The real question box: Enter presses the default button.
TEST(YesNoQuestion, EnterTakesTheDefaultAnswer) {
    using Answer = platform::dialogs::Dialogs::Answer;
    // Both defaults are tried, since with one alone a box whose Enter key is tied to a fixed
    // button would pass as well.
    for (const Answer byDefault : {Answer::Yes, Answer::No}) {
        QString shown;
        // AskYesNo() does not return until the box is closed, so the key press has to be arranged
        // before the call. The timer fires inside the box's own event loop, when the box is the
        // active modal widget.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shown = box->text();
            QTest::keyClick(box, Qt::Key_Return);
        });
        platform::dialogs::QtDialogs real;
        const bool yes = real.AskYesNo(nullptr, "Delete?", byDefault);
        EXPECT_EQ(shown, "Delete?");
        EXPECT_EQ(yes, byDefault == Answer::Yes);
    }
}

// Reads `count` records through the dialog and checks, at every step, that
// no request goes out before the reply to the previous one has been taken.
class ReadAll : public MeterWindow {
protected:
    void ReadEverything(int count) {
        Start(size_t(count));
        Connect();
        QueryCount(QString::number(count));
        // Paused first, so that no live reading still on its way joins the rows.
        ClickToolbar("btnCurentData");
        ProcessFor(300ms);
        // The table already holds live readings from the connection. Everything below is counted
        // from this row on.
        const auto before = window().DM().cdsRecords.RowCount();
        bool overlapped = false;
        int shownAtLast = 0;
        QString panelAtLast;
        bool timerStopped = false;
        dialogs.modalScripts.push_back([&](QDialog& dialog) {
            auto& frm = dynamic_cast<TSetProgressFrm&>(dialog);
            EXPECT_EQ(frm.size(), QSize(514, 43));
            EXPECT_TRUE(frm.windowFlags() & Qt::FramelessWindowHint);
            EXPECT_EQ(frm.cxProgressBar1->minimum(), 1);
            EXPECT_EQ(frm.cxProgressBar1->maximum(), count);
            // The limit grows with the work: 200 records get 200/5 + 20 = 60 seconds. Waiting for
            // the timer as well as for the rows makes sure that the read-all has ended by itself
            // before "btn2" is clicked.
            const bool done = WaitUntil(
                [&] {
                    const auto answered = window().DM().cdsRecords.RowCount() - before;
                    const auto asked = qsizetype(FramesWithCode(kReadRecord).size());
                    // One request may be under way at a time. With 3 records answered, 4 requests
                    // are right, and a fifth means that one went out before the reply to the
                    // fourth was taken.
                    if (asked > answered + 1) overlapped = true;
                    return answered == count && !frm.tmr1.isActive();
                },
                std::chrono::seconds(count / 5 + 20));
            EXPECT_TRUE(done);
            shownAtLast = frm.cxProgressBar1->value();
            panelAtLast = window().StatusText(2);
            timerStopped = !frm.tmr1.isActive();
            frm.btn2->click();
            return dialog.result();
        });
        // Emptied so that the requests counted in the script start at zero and the comparison
        // after the dialog sees nothing but the read-all. As the stream is already paused, no
        // pause frame is expected either.
        TakeFrames();
        Click("dxtabReadDelete", "btnReadAllData");
        EXPECT_FALSE(overlapped);
        EXPECT_EQ(shownAtLast, count);
        EXPECT_EQ(panelAtLast, "Read Index:" + QString::number(count));
        EXPECT_TRUE(timerStopped);
        // Closing the dialog clears the panel and lets go of the dialog; a later read-all
        // therefore starts from a clean state.
        EXPECT_EQ(window().StatusText(2), "");
        EXPECT_EQ(memory().ProgressDialog(), nullptr);

        // Records 1..count in order, each once, and nothing else.
        std::vector<Bytes> expected;
        for (int n = 1; n <= count; ++n) {
            // BuildFrame() is given the code and its data and adds the rest. The record number is
            // split low byte first, so 200 becomes C8 00 and 300 would become 2C 01.
            expected.push_back(link::BuildFrame({kReadRecord, uint8_t(n & 0xFF), uint8_t(n >> 8)}));
        }
        EXPECT_EQ(TakeFrames(), expected);
        // The grid holds them in order, each marked as read back.
        auto& table = window().DM().cdsRecords;
        ASSERT_EQ(table.RowCount(), before + count);
        for (int n = 1; n <= count; ++n) {
            // Record n stands n - 1 rows after the first new one and has the main value n, so a
            // swapped, doubled or missing record shows at its own row.
            EXPECT_EQ(table.FieldByName(before + n - 1, "mainValue").toString(),
                      QString::number(n));
            EXPECT_EQ(table.FieldByName(before + n - 1, "remark").toString(), "*");
        }
        // The table and the chart's series grow together: records read back are drawn just like
        // live readings, one point for each row.
        EXPECT_EQ(window().Series2().Count(), table.RowCount());
        EXPECT_TRUE(dialogs.informations.empty());
    }
};

TEST_F(ReadAll, AFewHundredRecordsFillTheGridInOrder) {
    ReadEverything(200);
}

TEST_F(ReadAll, ThreeRecordsStepThroughTheStatusPanel) {
    Start(3);
    Connect();
    QueryCount("3");
    std::vector<QString> panels;
    dialogs.modalScripts.push_back([&](QDialog& dialog) {
        auto& frm = dynamic_cast<TSetProgressFrm&>(dialog);
        WaitUntil([&] {
            const QString panel = window().StatusText(2);
            // The wait polls many times between two steps, so a text is noted only when it differs
            // from the last one. The list then shows the order of the texts and not how long each
            // stayed.
            if (panels.empty() || panels.back() != panel) panels.push_back(panel);
            return !frm.tmr1.isActive();
        });
        return int(QDialog::Accepted);
    });
    Click("dxtabReadDelete", "btnReadAllData");
    // The first request leaves the panel empty; the text appears from the second record on. Three
    // requests go out all the same, as the next check shows.
    EXPECT_EQ(panels, (std::vector<QString>{"", "Read Index:2", "Read Index:3"}));
    EXPECT_EQ(FramesWithCode(kReadRecord).size(), 3u);
}

// A click on "Read ALL Data" while a second one already waits in the queue
// (a double click on a busy window): the meter sees one read-all.
TEST_P(MeterWindowOnEachCable, AReadAllThatRunsIgnoresFurtherClicks) {
    constexpr int kStored = 5;
    cable = GetParam();
    Start(kStored);
    Connect();
    QueryCount(QString::number(kStored));
    // Each read-all that starts runs to its end.
    const auto readToTheEnd = [&](QDialog& dialog) {
        auto& frm = dynamic_cast<TSetProgressFrm&>(dialog);
        EXPECT_TRUE(WaitUntil([&] { return !frm.tmr1.isActive(); }));
        return int(QDialog::Accepted);
    };
    // Two scripts are queued though one is expected to run. If a second read-all did start, it
    // would run to its end as well and show up as a second dialog and as ten requests instead of
    // five.
    dialogs.modalScripts = {readToTheEnd, readToTheEnd};
    ShowTabOf("dxtabReadDelete");
    QAbstractButton* button = ribbon().Button("btnReadAllData");
    ASSERT_NE(button, nullptr);
    const QPointF inside = QRectF(button->rect()).center();
    const QPointF global = button->mapToGlobal(inside);
    // These two events only wait in the queue, which owns them from here on. The mouseClick()
    // below is delivered directly and comes first; the queued click arrives when the running
    // read-all lets events through.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // An event carries the buttons held after it: the left one after the press, none after the
        // release.
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QCoreApplication::postEvent(
            button, new QMouseEvent(type, inside, global, Qt::LeftButton, held, {}));
    }
    QTest::mouseClick(button, Qt::LeftButton, {}, inside.toPoint());
    // Gives a queued click that was merely put off, and not dropped, the time to start its own
    // read-all before the counts are taken.
    ProcessFor(500ms);
    EXPECT_EQ(dialogs.modalTitles.size(), 1u);
    EXPECT_EQ(FramesWithCode(kReadRecord).size(), size_t(kStored));
    const auto& table = window().DM().cdsRecords;
    // The stream was not paused by the test, so live readings share the table. Only the rows
    // marked "*" come from the meter's memory, and the total row count would say nothing.
    int readBack = 0;
    for (qsizetype row = 0; row < table.RowCount(); ++row) {
        if (table.FieldByName(row, "remark").toString() == "*") ++readBack;
    }
    EXPECT_EQ(readBack, kStored);
}

TEST_F(MeterWindow, ReadAllIsRefusedWhileStoringOrWithoutACount) {
    Start(3);
    Connect();
    Click("dxtabReadDelete", "btnReadAllData");
    EXPECT_EQ(dialogs.informations, std::vector<QString>{"First Query Data Count,Please!"});
    QueryCount("3");

    // With the meter storing, its readings carry flag 1 and "STO" shows.
    ClickToolbar("btnContinData");
    Click("dxtabSave", "btnSartAutoSave");
    ASSERT_TRUE(WaitUntil([&] { return window().State().StatusFlags[1] == '1'; }));
    dialogs.informations.clear();
    Click("dxtabReadDelete", "btnReadAllData");
    EXPECT_EQ(dialogs.informations, std::vector<QString>{"First Exit Auto Store Mode,Please!"});
    EXPECT_TRUE(dialogs.modalTitles.empty());

    // "Close Auto Save" clears the flag at once; then it proceeds. (The
    // stream is paused first, so no reading still on its way sets it again.)
    ClickToolbar("btnCurentData");
    ProcessFor(300ms);
    // The flag outlives the pause, which shows that the state keeps the last reading's flags and
    // that only the click on "dxbtnCloseSave" clears it here.
    ASSERT_EQ(window().State().StatusFlags[1], '1');
    Click("dxtabSave", "dxbtnCloseSave");
    // The script leaves at once, without waiting for any record. That a read request is found
    // afterwards shows that the first one goes out without any action in the dialog.
    dialogs.modalScripts.push_back([](QDialog&) { return int(QDialog::Rejected); });
    Click("dxtabReadDelete", "btnReadAllData");
    EXPECT_EQ(dialogs.modalTitles.size(), 1u);
    EXPECT_FALSE(FramesWithCode(kReadRecord).empty());
}

TEST_F(MeterWindow, ReadAllWithAnEmptyMemoryOpensNothing) {
    Start(0);
    Connect();
    QueryCount("0");
    TakeFrames();
    Click("dxtabReadDelete", "btnReadAllData");
    EXPECT_TRUE(dialogs.modalTitles.empty());
    EXPECT_TRUE(dialogs.informations.empty());
    // A count of 0 is a known count, so there is no message asking for it, unlike when no count
    // was queried. The running stream is still paused, and this is the only frame.
    EXPECT_EQ(TakeFrames(), std::vector<Bytes>{kPause});
}

TEST_F(MeterWindow, AMeterThatStopsAnsweringLeavesTheDialogWhereItStands) {
    Start(50);
    Connect();
    QueryCount("50");
    int standing = 0, later = 0;
    size_t askedWhenMuted = 0, askedLater = 0;
    dialogs.modalScripts.push_back([&](QDialog& dialog) {
        auto& frm = dynamic_cast<TSetProgressFrm&>(dialog);
        EXPECT_TRUE(WaitUntil([&] { return frm.cxProgressBar1->value() >= 5; }));
        // The recorder sits behind the muted link, so requests are still heard and counted while
        // the answers vanish. Without that, the counts below could not tell a silent meter from a
        // window that stopped asking.
        link_->mute = true;
        ProcessFor(300ms);  // what was on its way has arrived
        standing = frm.cxProgressBar1->value();
        askedWhenMuted = FramesWithCode(kReadRecord).size();
        ProcessFor(600ms);
        later = frm.cxProgressBar1->value();
        askedLater = FramesWithCode(kReadRecord).size();
        frm.btn1->click();  // Cancel
        return dialog.result();
    });
    Click("dxtabReadDelete", "btnReadAllData");
    // Each step waits for the reply to the one before, so without replies both the bar and the
    // number of requests stand still: the window neither skips the record nor asks for it again.
    // The dialog stays open until the person cancels.
    EXPECT_EQ(standing, later);
    EXPECT_EQ(askedWhenMuted, askedLater);
    EXPECT_LT(standing, 50);
    // Nothing is asked for once the dialog has gone, answers or not.
    link_->mute = false;
    const size_t asked = FramesWithCode(kReadRecord).size();
    ProcessFor(400ms);
    EXPECT_EQ(FramesWithCode(kReadRecord).size(), asked);
    EXPECT_EQ(window().StatusText(2), "");
}

TEST_F(MeterWindow, PullingTheCableDuringReadAllThenConnectingAgain) {
    Start(50);
    Connect();
    QueryCount("50");
    bool stopped = false;
    dialogs.modalScripts.push_back([&](QDialog& dialog) {
        auto& frm = dynamic_cast<TSetProgressFrm&>(dialog);
        EXPECT_TRUE(WaitUntil([&] { return frm.cxProgressBar1->value() >= 3; }));
        cable_->Unplug();
        EXPECT_TRUE(WaitUntil([&] { return window().StatusText(0) == "DisConnected"; }));
        // Unlike a silent meter, a lost cable is noticed: the status changes and the dialog's
        // timer must stop by itself within a second, before anyone clicks Cancel.
        EXPECT_TRUE(WaitUntil([&] { return !frm.tmr1.isActive(); }, 1s));
        stopped = !frm.tmr1.isActive();
        frm.btn1->click();
        return dialog.result();
    });
    Click("dxtabReadDelete", "btnReadAllData");
    EXPECT_TRUE(stopped);
    EXPECT_EQ(memory().ProgressDialog(), nullptr);

    ASSERT_TRUE(cable_->Plug(*bus_));
    // Taken before the new connection, so the rows waited for are live readings that came after
    // the cable was plugged again. An abandoned read-all must not stand in the way of that.
    const auto rows = window().DM().cdsRecords.RowCount();
    window().actConnExecute();
    EXPECT_EQ(window().StatusText(0), "Connected");
    EXPECT_TRUE(WaitUntil([&] { return window().DM().cdsRecords.RowCount() > rows; }));
}

TEST_F(MeterWindow, ParameterDialogRoundTripAndTheFileWrittenAtOk) {
    // Has to be written before Start(), because the window reads its settings when it is built.
    // Both numbers lie above the limits of 240 and 40000.
    settingsFile.Write("[sys]\r\nInterVal_Second=500\r\nDuration_Minute=70000\r\n");
    Start();
    Connect();
    QString interval, duration, title;
    QSize size;
    QSize fitting;
    bool openAfterSync = false;
    values().SetClock([] { return At(2024, 3, 15, 13, 45, 30); });
    // Cancel: the hand-edited values stay, in memory and in the file.
    dialogs.modalScripts.push_back([&](QDialog& dialog) {
        auto& frm = dynamic_cast<TSetSetParameterFrm&>(dialog);
        interval = frm.edtInterVal->Editor()->text();
        duration = frm.edtDuration->Editor()->text();
        title = frm.windowTitle();
        size = frm.size();
        fitting = frm.layout()->minimumSize();
        TakeFrames();
        frm.SpeedButton1->click();
        // Taken inside the script, with the dialog still open: the button sets the clock at once
        // and does not wait for OK, and the Cancel that follows does not undo it.
        openAfterSync = TakeFrames() == std::vector<Bytes>{Hex("AB CD 07 00 15 D8 BC D6 7A 00 03")};
        frm.btn1->click();
        return dialog.result();
    });
    ClickToolbar("btnParameter");
    // The same stored values are handled in two ways. The edits of the dialog turn a number
    // outside the limits into the default, 10 and 60, while the store command below clamps 500 to
    // 240 and 70000 to 40000.
    EXPECT_EQ(interval, "10");
    EXPECT_EQ(duration, "60");
    EXPECT_EQ(title, "Setting Parameter...");
    // The design's width; the height grown by the limits below the options.
    EXPECT_EQ(size.width(), 385);
    EXPECT_GT(size.height(), 337);
    EXPECT_GE(size.height(), fitting.height());
    EXPECT_TRUE(openAfterSync);
    EXPECT_EQ(settingsFile.Read(), "[sys]\r\nInterVal_Second=500\r\nDuration_Minute=70000\r\n");
    // Start Auto Save clamps what the file holds.
    TakeFrames();
    Click("dxtabSave", "btnSartAutoSave");
    EXPECT_EQ(TakeFrames(), std::vector<Bytes>{Hex("AB CD 06 00 0C F0 40 9C DE 01")});

    // OK: the shown values are taken, and the file has them at once.
    dialogs.modalScripts.push_back([](QDialog& dialog) {
        auto& frm = dynamic_cast<TSetSetParameterFrm&>(dialog);
        frm.chk1->setChecked(true);
        frm.btn3->click();
        return dialog.result();
    });
    ClickToolbar("btnParameter");
    // The edits were not touched, so OK stores the defaults they show in place of 500 and 70000,
    // and the ticked box becomes ISskipRepeat=1. The file is read while the window is still open,
    // so it does not depend on the settings written at closing.
    EXPECT_EQ(settingsFile.Read(),
              "[sys]\r\nInterVal_Second=10\r\nDuration_Minute=60\r\nISskipRepeat=1\r\n"
              "BriskVID=1209\r\nBriskPID=7A01\r\n");
    TakeFrames();
    Click("dxtabSave", "btnSartAutoSave");
    EXPECT_EQ(TakeFrames(), std::vector<Bytes>{Hex("AB CD 06 00 0C 0A 3C 00 58 00")});
    EXPECT_TRUE(dialogs.informations.empty());
}

// The edits of the parameter dialog as a person types into them.
TEST(ParameterDialog, OutOfRangeTextTurnsIntoTheDefaultAtOnce) {
    // With "300" the texts 3 and 30 are in range, while 300 exceeds 240 and turns into 10. "40001"
    // likewise falls back to 60 at its last digit. In "x1" the letter is swallowed and the default
    // stays selected, so the 1 replaces it.
    const struct {
        bool interval;
        QString typed;
        std::vector<QString> seen;  // the text after each key
    } cases[] = {
        {true, "300", {"3", "30", "10"}},
        {true, "240", {"2", "24", "240"}},
        {true, "0", {"10"}},
        {true, "2a4", {"2", "2", "24"}},
        {false, "0", {"60"}},
        {false, "40001", {"4", "40", "400", "4000", "60"}},
        {false, "x1", {"60", "1"}},
    };
    for (const auto& c : cases) {
        TSetSetParameterFrm frm({});
        QLineEdit* edit = (c.interval ? frm.edtInterVal : frm.edtDuration)->Editor();
        edit->clear();  // empty: out of range, so it becomes the default
        EXPECT_EQ(edit->text(), c.interval ? "10" : "60");
        // Clearing has already brought the default back. Selecting it lets the first key replace
        // it; otherwise the digits would be added to "10" or "60".
        edit->selectAll();
        std::vector<QString> seen;
        for (const QChar key : c.typed) {
            QTest::keyClicks(edit, QString(key));
            seen.push_back(edit->text());
        }
        EXPECT_EQ(seen, c.seen) << (c.interval ? "interval " : "duration ")
                                << c.typed.toStdString();
    }
}

// Every component of the three dialogs that shows a caption has its text in
// its section of the language file.
TEST(DialogTexts, TheLanguageFileCoversEveryCaptionedComponent) {
    const i18n::TLangIniObj translator(QCoreApplication::applicationDirPath() +
                                       "/Language/ru_RU.ini");
    ConsoleDialogs forms;
    TSetSetParameterFrm& parameter = forms.parameter;
    TSetRangeCodeFrm& range = forms.range;
    TSetProgressFrm& progress = forms.progress;
    // The range dialog gets its options from outside, so it is given one here to be checked in the
    // state a person sees it in.
    range.SetItems({"VDC Range 1: -6 to 6"});
    for (QDialog* dialog : forms.All()) {
        QStringList missing;
        for (QObject* component : i18n::CollectComponents(dialog)) {
            const QString name = component->objectName();
            // The language file finds a text by the component's name, so one without a name cannot
            // have an entry. Names that start with "qt_" belong to parts Qt creates inside its own
            // widgets.
            if (name.isEmpty() || name.startsWith("qt_")) continue;
            const QMetaObject* meta = component->metaObject();
            // A component may carry its caption as `text` (buttons, labels) or as `title` (group
            // boxes); `text` is taken when both exist. The properties are looked up by name, so
            // the check covers every widget class without listing them.
            const int caption = meta->indexOfProperty("text") >= 0 ? meta->indexOfProperty("text")
                                                                   : meta->indexOfProperty("title");
            const int hint = meta->indexOfProperty("toolTip");
            // A caption the walk cannot write (a progress bar's) is not one.
            const QString text = caption >= 0 && meta->property(caption).isWritable()
                                     ? meta->property(caption).read(component).toString()
                                     : QString();
            const QString tip =
                hint >= 0 ? meta->property(hint).read(component).toString() : QString();
            if (text.isEmpty() && tip.isEmpty()) continue;
            if (translator.GetTranslateStr(dialog->objectName(), name).isEmpty()) missing << name;
        }
        EXPECT_TRUE(missing.isEmpty())
            << dialog->objectName().toStdString() << ": " << missing.join(", ").toStdString();
        // Comes after the check, so that the loop above judges the captions the dialogs are built
        // with. The comparisons at the end then see the translated ones.
        i18n::TranslateForm(dialog, translator);
    }
    EXPECT_EQ(parameter.chk1->text(), "Пропускать повторяющиеся показания");
    // The edits take the hint, never a caption over the number.
    EXPECT_EQ(parameter.edtInterVal->toolTip(), "От 1 до 240 секунд");
    EXPECT_EQ(parameter.edtInterVal->Editor()->text(), "10");
    EXPECT_EQ(range.btn2->text(), "Отмена");
    EXPECT_EQ(progress.btn1->text(), "Отмена");
}

}  // namespace
}  // namespace ohmwise::app::testing

namespace ohmwise::app::testing {
namespace {

// Not a check but a tool: with OHMWISE_SHOT_DIR set (and a real display,
// e.g. under xvfb-run with QT_QPA_PLATFORM=xcb) it opens each new dialog
// through the window's own buttons and saves the screen as PNG files.
TEST_F(MeterWindow, DialogScreenshots) {
    const QString folder = qEnvironmentVariable("OHMWISE_SHOT_DIR");
    // The skip leaves the test here, so an ordinary run neither starts a meter nor opens a dialog.
    if (folder.isEmpty()) GTEST_SKIP() << "OHMWISE_SHOT_DIR not set";
    Start(40);
    Connect();
    QueryCount("40");
    window().resize(1280, 860);
    // `ready` tells when the dialog shows what the picture is meant to show. The result of the
    // wait is not used, so a picture is saved even if that moment does not come. Returning
    // Rejected makes each dialog end like a Cancel, so no range is set and no parameters are
    // stored.
    const auto shoot = [&](QDialog& dialog, const QString& name, auto&& ready) {
        dialog.show();
        WaitUntil([&] { return dialog.isVisible() && ready(); });
        // Time for the dialog to be painted after it becomes visible; the whole screen is grabbed,
        // with the main window behind it.
        ProcessFor(300ms);
        QGuiApplication::primaryScreen()->grabWindow(0).save(folder + "/" + name + ".png");
        dialog.hide();
        return int(QDialog::Rejected);
    };
    dialogs.modalScripts.push_back(
        [&](QDialog& dialog) { return shoot(dialog, "SetRangeCodeFrm", [] { return true; }); });
    Click("tabRangeSetting", "btnRange_ManulModel");
    dialogs.modalScripts.push_back(
        [&](QDialog& dialog) { return shoot(dialog, "SetSetParameterFrm", [] { return true; }); });
    ClickToolbar("btnParameter");
    dialogs.modalScripts.push_back([&](QDialog& dialog) {
        auto& frm = dynamic_cast<TSetProgressFrm&>(dialog);
        // Waits for 15 of the 40 records, so that the picture shows a bar that is partly filled
        // and not one that has just begun.
        return shoot(dialog, "SetProgressFrm", [&] { return frm.cxProgressBar1->value() >= 15; });
    });
    Click("dxtabReadDelete", "btnReadAllData");
    EXPECT_EQ(dialogs.modalTitles.size(), 3u);
}

}  // namespace
}  // namespace ohmwise::app::testing
