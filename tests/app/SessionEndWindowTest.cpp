// The real window, offscreen, at the two moments a person may lose readings
// without noticing: closing with rows that no Save wrote, and a stream that
// stopped while nothing said so. Buttons are clicked and the questions and
// file dialogs answered by scripts, in the Russian session of the fixture.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <chrono>
#include <functional>

#include "tests/app/CableWindowFixture.h"
#include "tests/support/WholeFile.h"

namespace ohmwise::app::testing {
namespace {

using Button = QMessageBox::StandardButton;

// What the close question showed: its text and the captions of its buttons.
struct Question {
    QString text;
    QStringList buttons;
};

class SessionEnd : public CableWindow {
protected:
    void AppendRow(const char* value) {
        Table().AppendRecord({.stamp = std::chrono::system_clock::now(),
                              .rangeMin = 0,
                              .rangeMax = 6,
                              .mainText = value,
                              .mainUnit = "VDC"});
    }
    // The next question is answered with `answer`; what it showed goes to `seen`.
    void Answer(Button answer, Question* seen) {
        dialogs.modalScripts.push_back([answer, seen](QDialog& dialog) {
            auto& box = dynamic_cast<QMessageBox&>(dialog);
            seen->text = box.text();
            for (const Button button : {Button::Save, Button::Discard, Button::Cancel})
                seen->buttons << (box.button(button) ? box.button(button)->text() : "<none>");
            box.button(answer)->click();
            return box.result();
        });
    }
    QString Path(const QString& name) const { return dir_.filePath(name); }
    QString StreamState() {
        auto* label = window().findChild<QLabel*>("lblStreamState");
        return label == nullptr     ? "<no state in the status bar>"
               : label->isVisible() ? label->text()
                                    : "<hidden>";
    }
};

// Each answer in turn, on the same window shown again while it stays:
// a new row is recorded before each close, so each close has something to ask.
TEST_P(SessionEnd, CloseAsksAboutRowsNoSaveWroteAndCancelKeepsEverything) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.txt"));
    const struct {
        const char* what;
        Button answer;
        const char* file;  // the Save dialog's answer; none cancels it
        bool closes;
    } kCases[] = {
        {"Cancel", Button::Cancel, nullptr, false},
        {"Save, its file dialog cancelled", Button::Save, nullptr, false},
        {"Save to a name that cannot be written", Button::Save, "folder.txt", false},
        {"Save", Button::Save, "saved.txt", true},
        {"Discard", Button::Discard, nullptr, true},
    };
    const QStringList captions = {window().Translate("CloseSave"),
                                  window().Translate("CloseDiscard"),
                                  window().Translate("CloseCancel")};
    ASSERT_FALSE(window().Translate("CloseQuestion").isEmpty());
    ASSERT_FALSE(captions.contains(""));
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        window().show();
        AppendRow("1.000");
        const qsizetype rows = Table().RowCount();
        const std::string settings = settingsFile.Read();
        Question seen;
        Answer(c.answer, &seen);
        if (c.file != nullptr) dialogs.fileNames.push_back(Path(c.file));
        Click("btnClose");

        EXPECT_TRUE(dialogs.modalScripts.empty()) << "nothing was asked";
        EXPECT_EQ(seen.text, window().Translate("CloseQuestion"));
        EXPECT_EQ(seen.buttons, captions);
        EXPECT_EQ(window().isVisible(), !c.closes);
        EXPECT_EQ(Table().RowCount(), rows);
        if (!c.closes) {
            EXPECT_EQ(settingsFile.Read(), settings) << "the settings were saved for a close "
                                                        "that did not happen";
        } else {
            EXPECT_NE(settingsFile.Read(), "");
        }
    }
    EXPECT_TRUE(QString::fromStdString(support::ReadFile(Path("saved.txt").toStdString()))
                    .startsWith("No\tDateTime"));
}

// Nothing to lose, nothing to ask: the window closes at once.
TEST_P(SessionEnd, CloseAsksNothingWhenNoRowIsUnsaved) {
    const struct {
        const char* what;
        std::function<void()> before;
    } kCases[] = {
        {"an empty table", [] {}},
        {"\"Clear All Record\"",
         [this] {
             AppendRow("1.000");
             Click("spBtnClearGrid");
         }},
        {"a Save",
         [this] {
             AppendRow("2.000");
             dialogs.fileNames.push_back(Path("all.txt"));
             Click("sbBtnSave");
         }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        window().show();
        c.before();
        const size_t asked = dialogs.modalTitles.size();
        Click("btnClose");
        EXPECT_EQ(dialogs.modalTitles.size(), asked);
        EXPECT_FALSE(window().isVisible());
    }
}

// Each step leaves the stream running or stopped; the status bar says which.
TEST_P(SessionEnd, TheStatusBarSaysWhetherTheStreamRuns) {
    const char* const kRunning = "StreamRunning";
    const char* const kPaused = "StreamPaused";
    ASSERT_FALSE(window().Translate(kRunning).isEmpty());
    ASSERT_FALSE(window().Translate(kPaused).isEmpty());
    EXPECT_EQ(StreamState(), "") << "no cable open, nothing to say";
    const struct {
        const char* what;
        std::function<void()> step;
        const char* state;  // a key of the language file; none: nothing shown
    } kSteps[] = {
        {"Conn", [this] { window().actConnExecute(); }, kRunning},
        {"Pause Receive Data", [this] { Click("btnCurentData"); }, kPaused},
        {"Start Receive Data", [this] { Click("btnContinData"); }, kRunning},
        {"Save",
         [this] {
             dialogs.fileNames.push_back(Path("live.txt"));
             Click("sbBtnSave");
         },
         kRunning},
        {"Import",
         [this] {
             dialogs.fileNames.push_back(Path("live.txt"));
             Click("spBtnImport");
         },
         kPaused},
        {"Print View after a pause", [this] { Click("spBtnPrint"); }, kRunning},
        {"Read ALL Data", [this] { Click("btnReadAllData"); }, kPaused},
        {"Start Receive Data again", [this] { Click("btnContinData"); }, kRunning},
        {"DisConn", [this] { window().actDisConnExecute(); }, nullptr},
    };
    for (const auto& s : kSteps) {
        SCOPED_TRACE(s.what);
        s.step();
        const QString expected = s.state ? window().Translate(s.state) : QString();
        EXPECT_TRUE(WaitUntil([&] { return StreamState() == expected; }))
            << StreamState().toStdString() << " instead of " << expected.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cables, SessionEnd, ::testing::Values(Cable::Cp2110, Cable::Brisk),
                         CableName);

}  // namespace
}  // namespace ohmwise::app::testing
