// The ribbon's values, the clock, automatic storing, manual range, the
// meter's memory and the parameter dialog, driven through the real main
// window with the stand-in meter on the virtual bus: the frame the meter
// receives and what the person sees, for each operation.
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QLayout>
#include <QMetaProperty>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QValueAxis>

#include "control/ui/SetProgressFrm.h"
#include "control/ui/SetRangeCodeFrm.h"
#include "control/ui/uSetParameter.h"
#include "i18n/uLangIni.h"
#include "link/LinkFrame.h"
#include "records/ui/TrendChartView.h"
#include "tests/app/MeterControlFixture.h"

namespace ohmwise::app::testing {
namespace {

using namespace std::chrono_literals;
using control::ui::TSetProgressFrm;
using control::ui::TSetRangeCodeFrm;
using control::ui::TSetSetParameterFrm;

constexpr uint8_t kReadRecord = 0x0E;
constexpr uint8_t kDeleteRecord = 0x0F;
constexpr uint8_t kRelative = 0x04;
constexpr uint8_t kPulse = 0x14;
constexpr uint8_t kRange = 0x02;

const Bytes kPause = Hex("AB CD 04 00 0A 00 0E 00");
const Bytes kCountQuery = Hex("AB CD 04 00 11 5A 6F 00");
const QString kOkShown = "Выполнено (OK)";

QDateTime At(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// A script for the parameter dialog: sets the two edits as typed, then OK.
std::function<int(QDialog&)> ParameterScript(const QString& interval, const QString& duration) {
    return [=](QDialog& dialog) {
        auto& frm = dynamic_cast<TSetSetParameterFrm&>(dialog);
        frm.edtInterVal->Editor()->setText(interval);
        frm.edtDuration->Editor()->setText(duration);
        return int(QDialog::Accepted);
    };
}

TEST_F(MeterWindow, WorkedFramesOfTheValueCommandsReachTheMeter) {
    Start();
    Connect();
    values().SetClock([] { return At(2024, 3, 15, 13, 45, 30); });
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* frame;
    };
    const Case cases[] = {
        {"relative 1.5",
         [&] {
             Type("tabRelative_ValueSet", "cxedtRelValue", "1.5");
             Click("tabRelative_ValueSet", "btnSetRelativeValue");
         },
         "AB CD 08 00 04 01 00 00 C0 3F 0C 01"},
        {"relative -2.5",
         [&] {
             Type("tabRelative_ValueSet", "cxedtRelValue", "-2.5");
             Click("tabRelative_ValueSet", "btnSetRelativeValue");
         },
         "AB CD 08 00 04 01 00 00 20 C0 ED 00"},
        {"output with the initial values", [&] { Click("dxRibbon1Tab1", "dxBarLargeButton3"); },
         "AB CD 0B 00 14 00 00 7A 44 00 00 48 42 67 01"},
        {"output 1000/50 typed",
         [&] {
             Type("dxRibbon1Tab1", "cxBarEditItem1", "1000");
             Type("dxRibbon1Tab1", "cxBarEditItem2", "50");
             Click("dxRibbon1Tab1", "dxBarLargeButton3");
         },
         "AB CD 0B 00 14 00 00 7A 44 00 00 48 42 67 01"},
        {"clock", [&] { window().SyncDateTime(); }, "AB CD 07 00 15 D8 BC D6 7A 00 03"},
        {"auto store 10 s / 60 min",
         [&] {
             dialogs.modalScripts.push_back(ParameterScript("10", "60"));
             ClickToolbar("btnParameter");
             Click("dxtabSave", "btnSartAutoSave");
         },
         "AB CD 06 00 0C 0A 3C 00 58 00"},
        {"auto store 240 s / 40000 min",
         [&] {
             dialogs.modalScripts.push_back(ParameterScript("240", "40000"));
             ClickToolbar("btnParameter");
             Click("dxtabSave", "btnSartAutoSave");
         },
         "AB CD 06 00 0C F0 40 9C DE 01"},
    };
    for (const Case& c : cases) {
        ClickToolbar("btnCurentData");
        ASSERT_TRUE(ProcessUntil([&] { return window().StatusText(1) == kOkShown; })) << c.what;
        window().Status().SetText(1, "");
        TakeFrames();
        c.act();
        EXPECT_EQ(TakeFrames(), std::vector<Bytes>{Hex(c.frame)}) << c.what;
        // The meter took it: its "OK" shows in the status bar.
        EXPECT_TRUE(ProcessUntil([&] { return window().StatusText(1) == kOkShown; })) << c.what;
    }
    EXPECT_TRUE(dialogs.informations.empty());
    EXPECT_TRUE(LcdVisible("lblSto"));
}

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
    // Paste by key is a character key too.
    QApplication::clipboard()->setText("abc");
    QTest::keyClick(Editor("cxEdtDelIndex"), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Editor("cxEdtDelIndex")->text(), "07");
}

TEST_F(MeterWindow, BadValuesGiveAClearMessageAndSendNothing) {
    Start(12);
    Connect();
    QueryCount("12");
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
        EXPECT_TRUE(FramesWithCode(c.code).empty())
            << c.item << " '" << c.typed.toStdString() << "'";
    }
    // A pasted sign gets through the context menu only; it is no record.
    dialogs.informations.clear();
    Editor("cxEdtReadIndex")->setText("-5");
    Click("dxtabReadDelete", "btnReadIndex");
    EXPECT_EQ(dialogs.informations, std::vector<QString>{"'-5' is not a valid record number"});
    EXPECT_TRUE(FramesWithCode(kReadRecord).empty());
}

TEST_F(MeterWindow, OnACommaLocaleTheRelativeValueTakesTheComma) {
    Start();
    Connect();
    values().SetLocale(QLocale(QLocale::German));
    Editor("cxedtRelValue")->setText("1,5");  // pasted: the keys offer only "."
    TakeFrames();
    Click("tabRelative_ValueSet", "btnSetRelativeValue");
    EXPECT_EQ(TakeFrames(), std::vector<Bytes>{Hex("AB CD 08 00 04 01 00 00 C0 3F 0C 01")});
    Type("tabRelative_ValueSet", "cxedtRelValue", "1.5");
    Click("tabRelative_ValueSet", "btnSetRelativeValue");
    EXPECT_TRUE(TakeFrames().empty());
    EXPECT_EQ(dialogs.informations,
              std::vector<QString>{"'1.5' is not a valid floating point value"});
}

// A relative value of a million moves the live readings a million away from
// the trend chart's last ones: the chart takes the jump and the readings
// keep coming.
TEST_F(MeterWindow, ARelativeValueOfAMillionKeepsTheChartAndTheRecordsGoing) {
    Start();
    Connect();
    const auto rows = [this] { return window().DM().cdsRecords.RowCount(); };
    ASSERT_TRUE(ProcessUntil([&] { return rows() >= 3; }));
    auto* chart = window().findChild<ohmwise::records::ui::TrendChartView*>("cht2");
    ASSERT_NE(chart, nullptr);
    Type("tabRelative_ValueSet", "cxedtRelValue", "1000000");
    Click("tabRelative_ValueSet", "btnSetRelativeValue");
    ASSERT_TRUE(ProcessUntil([&] { return chart->LeftAxis()->min() <= -1e5; }));
    const auto before = rows();
    EXPECT_TRUE(ProcessUntil([&] { return rows() >= before + 3; }));
}

TEST_F(MeterWindow, TheClockIsSetOnlyForTheYearsItHolds) {
    Start();
    Connect();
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
        frm.SetItemIndex(1);
        frm.btn1->click();
        return dialog.result();
    });
    Click("tabRangeSetting", "btnRange_ManulModel");
    ASSERT_TRUE(ProcessUntil([&] { return window().State().FRange_Code == 2; }));
    ASSERT_TRUE(ProcessUntil([&] { return window().State().FMeasure_Code == 0x02; }));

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
    EXPECT_EQ(title, "Range Selecting...");
    EXPECT_EQ(groupTitle, "Выбор диапазона");
    EXPECT_EQ(size, QSize(401, 253));
    EXPECT_TRUE(ProcessUntil([&] { return window().State().FRange_Code == 4; }));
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
    EXPECT_EQ(dialogs.modalTitles.size(), 2u);
}

TEST_F(MeterWindow, ReadingAndDeletingSingleRecords) {
    Start(12);
    Connect();
    // An empty count: the stream is paused first, then the message.
    TakeFrames();
    Type("dxtabReadDelete", "cxEdtReadIndex", "12");
    Click("dxtabReadDelete", "btnReadIndex");
    EXPECT_EQ(TakeFrames(), std::vector<Bytes>{kPause});
    EXPECT_EQ(dialogs.informations, std::vector<QString>{"Please Query Data Count First!"});
    Click("dxtabReadDelete", "btnDeleteIndex");
    EXPECT_EQ(dialogs.informations.back(), "Please Query Data Count First!");
    EXPECT_TRUE(TakeFrames().empty());

    QueryCount("12");
    dialogs.informations.clear();
    TakeFrames();
    const auto rows = window().DM().cdsRecords.RowCount();
    Click("dxtabReadDelete", "btnReadIndex");
    EXPECT_EQ(TakeFrames(), std::vector<Bytes>{Hex("AB CD 05 00 0E 0C 00 1F 00")});
    ASSERT_TRUE(ProcessUntil([&] { return window().DM().cdsRecords.RowCount() == rows + 1; }));
    auto& table = window().DM().cdsRecords;
    EXPECT_EQ(table.FieldByName(rows, "mainValue").toString(), "12");
    EXPECT_EQ(table.FieldByName(rows, "remark").toString(), "*");
    EXPECT_TRUE(window().ReadAllState());

    // Delete 0: sent as it is, then the count is asked for again.
    Type("dxtabReadDelete", "cxEdtDelIndex", "0");
    Click("dxtabReadDelete", "btnDeleteIndex");
    EXPECT_EQ(TakeFrames(), (std::vector<Bytes>{Hex("AB CD 05 00 0F 00 00 14 00"), kCountQuery}));
    Type("dxtabReadDelete", "cxEdtDelIndex", "5");
    Click("dxtabReadDelete", "btnDeleteIndex");
    EXPECT_EQ(TakeFrames(), (std::vector<Bytes>{Hex("AB CD 05 00 0F 05 00 19 00"), kCountQuery}));
    EXPECT_TRUE(ProcessUntil([&] { return Count() == "11"; }));

    // Delete all: the meter's word, no question, then the count.
    Click("dxtabReadDelete", "btnDelAllData");
    EXPECT_EQ(TakeFrames(), (std::vector<Bytes>{Hex("AB CD 05 00 10 A5 5A 14 01"), kCountQuery}));
    EXPECT_TRUE(ProcessUntil([&] { return Count() == "0"; }));
    EXPECT_TRUE(dialogs.informations.empty());
    EXPECT_TRUE(dialogs.questions.empty());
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
            const bool done = ProcessUntil(
                [&] {
                    const auto answered = window().DM().cdsRecords.RowCount() - before;
                    const auto asked = qsizetype(FramesWithCode(kReadRecord).size());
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
        TakeFrames();
        Click("dxtabReadDelete", "btnReadAllData");
        EXPECT_FALSE(overlapped);
        EXPECT_EQ(shownAtLast, count);
        EXPECT_EQ(panelAtLast, "Read Index:" + QString::number(count));
        EXPECT_TRUE(timerStopped);
        EXPECT_EQ(window().StatusText(2), "");
        EXPECT_EQ(memory().ProgressDialog(), nullptr);

        // Records 1..count in order, each once, and nothing else.
        std::vector<Bytes> expected;
        for (int n = 1; n <= count; ++n) {
            expected.push_back(link::BuildFrame({kReadRecord, uint8_t(n & 0xFF), uint8_t(n >> 8)}));
        }
        EXPECT_EQ(TakeFrames(), expected);
        // The grid holds them in order, each marked as read back.
        auto& table = window().DM().cdsRecords;
        ASSERT_EQ(table.RowCount(), before + count);
        for (int n = 1; n <= count; ++n) {
            EXPECT_EQ(table.FieldByName(before + n - 1, "mainValue").toString(),
                      QString::number(n));
            EXPECT_EQ(table.FieldByName(before + n - 1, "remark").toString(), "*");
        }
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
        ProcessUntil([&] {
            const QString panel = window().StatusText(2);
            if (panels.empty() || panels.back() != panel) panels.push_back(panel);
            return !frm.tmr1.isActive();
        });
        return int(QDialog::Accepted);
    });
    Click("dxtabReadDelete", "btnReadAllData");
    EXPECT_EQ(panels, (std::vector<QString>{"", "Read Index:2", "Read Index:3"}));
    EXPECT_EQ(FramesWithCode(kReadRecord).size(), 3u);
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
    ASSERT_TRUE(ProcessUntil([&] { return window().State().StatusFlags[1] == '1'; }));
    dialogs.informations.clear();
    Click("dxtabReadDelete", "btnReadAllData");
    EXPECT_EQ(dialogs.informations, std::vector<QString>{"First Exit Auto Store Mode,Please!"});
    EXPECT_TRUE(dialogs.modalTitles.empty());

    // "Close Auto Save" clears the flag at once; then it proceeds. (The
    // stream is paused first, so no reading still on its way sets it again.)
    ClickToolbar("btnCurentData");
    ProcessFor(300ms);
    ASSERT_EQ(window().State().StatusFlags[1], '1');
    Click("dxtabSave", "dxbtnCloseSave");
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
        EXPECT_TRUE(ProcessUntil([&] { return frm.cxProgressBar1->value() >= 5; }));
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
        EXPECT_TRUE(ProcessUntil([&] { return frm.cxProgressBar1->value() >= 3; }));
        cable_->Unplug();
        EXPECT_TRUE(ProcessUntil([&] { return window().StatusText(0) == "DisConnected"; }));
        EXPECT_TRUE(ProcessUntil([&] { return !frm.tmr1.isActive(); }, 1s));
        stopped = !frm.tmr1.isActive();
        frm.btn1->click();
        return dialog.result();
    });
    Click("dxtabReadDelete", "btnReadAllData");
    EXPECT_TRUE(stopped);
    EXPECT_EQ(memory().ProgressDialog(), nullptr);

    ASSERT_TRUE(cable_->Plug(*bus_));
    const auto rows = window().DM().cdsRecords.RowCount();
    window().actConnExecute();
    EXPECT_EQ(window().StatusText(0), "Connected");
    EXPECT_TRUE(ProcessUntil([&] { return window().DM().cdsRecords.RowCount() > rows; }));
}

TEST_F(MeterWindow, ParameterDialogRoundTripAndTheFileWrittenAtOk) {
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
        openAfterSync = TakeFrames() == std::vector<Bytes>{Hex("AB CD 07 00 15 D8 BC D6 7A 00 03")};
        frm.btn1->click();
        return dialog.result();
    });
    ClickToolbar("btnParameter");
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
    EXPECT_EQ(settingsFile.Read(),
              "[sys]\r\nInterVal_Second=10\r\nDuration_Minute=60\r\nISskipRepeat=1\r\n"
              "BriskVID=1209\r\nBriskPID=7A01\r\nLanguage=ru_RU\r\n");
    TakeFrames();
    Click("dxtabSave", "btnSartAutoSave");
    EXPECT_EQ(TakeFrames(), std::vector<Bytes>{Hex("AB CD 06 00 0C 0A 3C 00 58 00")});
    EXPECT_TRUE(dialogs.informations.empty());
}

// The edits of the parameter dialog as a person types into them.
TEST(ParameterDialog, OutOfRangeTextTurnsIntoTheDefaultAtOnce) {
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
    struct NoLoop : control::ui::ReadAllLoop {
        bool ReadAllState() const override { return false; }
        void SetReadAllState(bool) override {}
        void DoReadIndex(int32_t) override {}
        void ShowReadIndex(int32_t) override {}
        bool LinkOpen() const override { return false; }
    } loop;
    TSetSetParameterFrm parameter({});
    TSetRangeCodeFrm range;
    range.SetItems({"VDC Range 1: -6 to 6"});
    TSetProgressFrm progress(loop);
    for (QDialog* dialog : std::initializer_list<QDialog*>{&parameter, &range, &progress}) {
        QStringList missing;
        for (QObject* component : i18n::CollectComponents(dialog)) {
            const QString name = component->objectName();
            if (name.isEmpty() || name.startsWith("qt_")) continue;
            const QMetaObject* meta = component->metaObject();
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
    if (folder.isEmpty()) GTEST_SKIP() << "OHMWISE_SHOT_DIR not set";
    Start(40);
    Connect();
    QueryCount("40");
    window().resize(1280, 860);
    const auto shoot = [&](QDialog& dialog, const QString& name, auto&& ready) {
        dialog.show();
        ProcessUntil([&] { return dialog.isVisible() && ready(); });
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
        return shoot(dialog, "SetProgressFrm", [&] { return frm.cxProgressBar1->value() >= 15; });
    });
    Click("dxtabReadDelete", "btnReadAllData");
    EXPECT_EQ(dialogs.modalTitles.size(), 3u);
}

}  // namespace
}  // namespace ohmwise::app::testing
