// The real window on each demo cable: a reading that lies on a limit, and
// a language chosen while a reading is shown, as a person meets them.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "control/ui/uSetParameter.h"
#include "records/RecordStatistics.h"
#include "tests/app/MeterControlFixture.h"

namespace ohmwise::app::testing {
namespace {

using control::ui::TSetSetParameterFrm;
using records::LimitSide;

// One record in the meter's memory: 24.90 V AC+DC, two decimals, as the
// meter's float (24.899999...) that the LCD and the row show as "24.90".
sim::Reading OnTheLimit() {
    sim::Reading reading;
    reading.measureCode = 0x02;
    reading.rangeCode = 4;
    reading.main = {24.9f, 2, sim::ValueState::Number, 2};
    return reading;
}

class ShownReadingWindow : public MeterWindow, public ::testing::WithParamInterface<Cable> {
protected:
    void StartOnTheLimit() {
        cable = GetParam();
        preload = {OnTheLimit()};
        Start();
        ReadBackRecord(1, 1);
    }

    // "Parameter": the limits typed, OK.
    void SetLimits(const QString& low, const QString& high) {
        dialogs.modalScripts.push_back([=](QDialog& dialog) {
            auto& frm = dynamic_cast<TSetSetParameterFrm&>(dialog);
            for (auto [edit, text] : {std::pair{frm.edtLowLimit, low}, {frm.edtHighLimit, high}}) {
                edit->Editor()->clear();
                QTest::keyClicks(edit->Editor(), text);
            }
            frm.btn3->click();
            return dialog.result();
        });
        ClickToolbar("btnParameter");
        ASSERT_TRUE(dialogs.modalScripts.empty()) << "the dialog did not open";
    }

    // "Parameter": `language` from the list "Language", OK.
    void ChooseLanguage(const QString& language) {
        dialogs.modalScripts.push_back([=](QDialog& dialog) {
            auto& frm = dynamic_cast<TSetSetParameterFrm&>(dialog);
            const int index = frm.cbbLanguage->findText(language);
            EXPECT_GE(index, 0) << language.toStdString();
            frm.cbbLanguage->setCurrentIndex(index);
            frm.btn3->click();
            return dialog.result();
        });
        ClickToolbar("btnParameter");
        ASSERT_TRUE(dialogs.modalScripts.empty()) << "the dialog did not open";
    }

    QString LcdText(const char* element) {
        auto* label = window().findChild<QLabel*>(element);
        return label != nullptr ? label->text() : "<none>";
    }
    qsizetype LastRow() { return window().DM().cdsRecords.RowCount() - 1; }
    bool RowMarked(qsizetype row) {
        return window()
            .DM()
            .cdsRecords.index(int(row), 0)
            .data(records::RecordTable::kOutOfLimitsRole)
            .toBool();
    }
    int64_t CountedOutside() { return window().Statistics().Current().OutOfLimits(); }
};
INSTANTIATE_TEST_SUITE_P(Cables, ShownReadingWindow, ::testing::Values(Cable::Cp2110, Cable::Brisk),
                         CableName);

// A reading equal to a limit is inside it: the LCD's mark, the row's shade
// and the strip's count say the same of the reading shown as "24.90".
TEST_P(ShownReadingWindow, AReadingOnALimitIsInsideOnTheLcdInTheRowAndInTheCount) {
    StartOnTheLimit();
    const qsizetype row = LastRow();
    ASSERT_EQ(row, 0) << "the record read back alone";
    const QString shown = window().DM().cdsRecords.Text(row, 4);
    ASSERT_EQ(QString(shown).replace(',', '.'), "24.90");
    ASSERT_EQ(LcdText("lblMainValue"), shown);

    const struct {
        const char* low;
        const char* high;
        LimitSide side;
    } cases[] = {
        {"24.90", "", LimitSide::Inside},      {"", "24.90", LimitSide::Inside},
        {"24.90", "24.90", LimitSide::Inside}, {"24.91", "", LimitSide::Below},
        {"", "24.89", LimitSide::Above},       {"", "", LimitSide::Inside},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("low ") + c.low + ", high " + c.high);
        SetLimits(c.low, c.high);
        const bool outside = c.side != LimitSide::Inside;
        EXPECT_EQ(window().MainLimitState(), c.side);
        EXPECT_EQ(window().LimitMark()->isVisible(), outside) << "the LCD's mark";
        if (outside) {
            EXPECT_EQ(
                window().LimitMark()->text(),
                window().Translate(c.side == LimitSide::Above ? "LimitHighMark" : "LimitLowMark"));
        }
        EXPECT_EQ(RowMarked(row), outside) << "the row's shade";
        EXPECT_EQ(CountedOutside(), outside ? 1 : 0) << "the strip's count";
    }
}

// Another language chosen while an AC+DC reading is shown: the LCD still
// shows the reading's coupling, and every other element its state.
TEST_P(ShownReadingWindow, ALanguageChosenWhileAReadingIsShownKeepsTheLcdOnIt) {
    StartOnTheLimit();
    ASSERT_EQ(LcdText("lblMainUnitB"), "AC+DC");
    ASSERT_EQ(LcdText("lblMainUnitA"), "V");
    const QString value = LcdText("lblMainValue");
    for (const char* language : {"English", "Русский", "English"}) {
        SCOPED_TRACE(language);
        ChooseLanguage(language);
        EXPECT_EQ(LcdText("lblMainUnitB"), "AC+DC");
        EXPECT_EQ(LcdText("lblMainUnitA"), "V");
        EXPECT_EQ(LcdText("lblMainValue"), value);
        EXPECT_EQ(window().findChild<QLabel*>("lblMainUnitB")->isVisible(), true);
    }
}

// Qt's own buttons speak the session's language, and follow a language
// chosen live.
TEST_P(ShownReadingWindow, QtsOwnButtonsFollowTheLanguage) {
    cable = GetParam();
    Start();
    const auto buttons = [] {
        QMessageBox box(
            QMessageBox::Question, "", "",
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Save | QMessageBox::Cancel);
        QStringList texts;
        for (const auto which :
             {QMessageBox::Yes, QMessageBox::No, QMessageBox::Save, QMessageBox::Cancel})
            texts << box.button(which)->text().remove('&');
        return texts;
    };
    const QStringList russian{"Да", "Нет", "Сохранить", "Отмена"};
    const QStringList english{"Yes", "No", "Save", "Cancel"};
    EXPECT_EQ(buttons(), russian);
    ChooseLanguage("English");
    EXPECT_EQ(buttons(), english);
    ChooseLanguage("Русский");
    EXPECT_EQ(buttons(), russian);
}

}  // namespace
}  // namespace ohmwise::app::testing
