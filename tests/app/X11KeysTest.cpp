// The numeric edits under a real X server, with keys pressed through XTest
// (xdotool): the platform makes the key events, texts included, as it does
// for a person at the keyboard. Tab carries "\t" and Delete "\x7f" there, so
// a key filter that looks at the text alone traps the focus and eats the
// Delete; events made by hand in the offscreen platform can miss that.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <string_view>

#include "control/ui/uSetParameter.h"
#include "tests/app/MeterControlFixture.h"
#include "tests/app/XdoKeys.h"

namespace ohmwise::app::testing {
namespace {

using control::ui::TSetSetParameterFrm;

using X11Keys = MeterWindow;

TEST_F(X11Keys, TheRibbonEditsTakeEditingKeysAndLetTabThrough) {
    Start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    for (const RibbonEdit& e : kRibbonEdits) {
        SCOPED_TRACE(e.item);
        ShowTabOf(e.tab);
        QLineEdit* editor = Editor(e.item);
        ASSERT_NE(editor, nullptr);
        editor->clear();
        editor->setFocus();
        TypeKeys(window(), "1234");
        ASSERT_TRUE(WaitUntil([&] { return editor->text() == "1234"; }))
            << editor->text().toStdString();

        PressKeys(window(), {"Home", "Delete", "End", "BackSpace"});
        EXPECT_TRUE(WaitUntil([&] { return editor->text() == "23"; }))
            << "Delete and BackSpace: " << editor->text().toStdString();
        EXPECT_EQ(editItems().EditValue(e.item), editor->text());

        PressKeys(window(), {"Tab"});
        EXPECT_TRUE(WaitUntil([&] { return window().focusWidget() != editor; }))
            << "Tab is trapped in the edit";
        PressKeys(window(), {"shift+Tab"});
        EXPECT_TRUE(WaitUntil([&] { return window().focusWidget() == editor; }))
            << "shift+Tab does not come back";
    }
}

TEST_F(X11Keys, TabWalksTheParameterDialogToOk) {
    Start();
    Connect();
    bool accepted = false;
    dialogs.modalScripts.push_back([&](QDialog& dialog) {
        auto& frm = dynamic_cast<TSetSetParameterFrm&>(dialog);
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QLineEdit* interval = frm.edtInterVal->Editor();
        QLineEdit* duration = frm.edtDuration->Editor();
        interval->setFocus();
        interval->setText("240");
        PressKeys(dialog, {"Home", "Delete"});
        EXPECT_TRUE(WaitUntil([&] { return interval->text() == "40"; }))
            << interval->text().toStdString();
        PressKeys(dialog, {"Tab"});
        EXPECT_TRUE(WaitUntil([&] { return dialog.focusWidget() == duration; }))
            << "Tab from the interval";
        duration->setText("4000");
        PressKeys(dialog, {"End", "BackSpace"});
        EXPECT_TRUE(WaitUntil([&] { return duration->text() == "400"; }));
        // On from the duration to OK, then Space presses it.
        for (int tabs = 0; tabs < 10 && dialog.focusWidget() != frm.btn3; ++tabs) {
            PressKeys(dialog, {"Tab"});
            ProcessFor(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(dialog.focusWidget(), frm.btn3) << "Tab never reached OK";
        if (dialog.focusWidget() == frm.btn3) {
            PressKeys(dialog, {"space"});
            accepted = WaitUntil([&] { return dialog.result() == QDialog::Accepted; });
        }
        return dialog.result();
    });
    ClickToolbar("btnParameter");
    ASSERT_TRUE(accepted);
    TakeFrames();
    Click("dxtabSave", "btnSartAutoSave");
    EXPECT_EQ(TakeFrames(),
              std::vector<Bytes>{Hex("AB CD 06 00 0C 28 90 01 CB 00")});  // 40 s, 400 min
}

// The window's keys in each language, and after a language chosen live in
// the parameter dialog: pressed on the X server, they do what the buttons do.
struct KeysSession {
    const char* language;  // the session's language file
    const char* chosen;    // the language then chosen in "Parameter", or null
};

class X11WindowKeys : public MeterWindow, public ::testing::WithParamInterface<KeysSession> {};
INSTANTIATE_TEST_SUITE_P(
    Sessions, X11WindowKeys,
    ::testing::Values(KeysSession{"ru_RU", nullptr}, KeysSession{"en_US", nullptr},
                      KeysSession{"ru_RU", "English"}, KeysSession{"en_US", "Русский"}),
    [](const auto& info) {
        return std::string(info.param.language) + (info.param.chosen ? "ThenChosenLive" : "");
    });

TEST_P(X11WindowKeys, ShortcutsWorkWhateverTheCaptions) {
    language = GetParam().language;
    Start();
    Connect();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    if (const char* chosen = GetParam().chosen) {
        dialogs.modalScripts.push_back([chosen](QDialog& dialog) {
            auto& frm = dynamic_cast<TSetSetParameterFrm&>(dialog);
            frm.cbbLanguage->setCurrentIndex(frm.cbbLanguage->findText(chosen));
            frm.btn3->click();
            return dialog.result();
        });
        ClickToolbar("btnParameter");
        ASSERT_TRUE(dialogs.modalScripts.empty());
    }
    ASSERT_TRUE(meter_->Streaming());
    const struct {
        const char* key;
        const char* what;
        std::function<bool()> done;
    } cases[] = {
        {"shift+F5", "pauses the stream", [&] { return !meter_->Streaming(); }},
        {"F5", "starts the stream", [&] { return meter_->Streaming(); }},
        {"F1", "looks for the manual", [&] { return dialogs.informations.size() == 1; }},
        {"ctrl+q", "closes the window", [&] { return !window().isVisible(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        if (std::string_view(c.key) == "ctrl+q") {
            // The streamed rows were never saved: the close asks first.
            dialogs.modalScripts.push_back([](QDialog& dialog) {
                auto& box = dynamic_cast<QMessageBox&>(dialog);
                EXPECT_EQ(box.objectName(), "CloseQuestion");
                box.button(QMessageBox::Discard)->click();
                return dialog.result();
            });
        }
        PressKeys(window(), {c.key});
        EXPECT_TRUE(WaitUntil(c.done)) << c.key << " " << c.what;
    }
    EXPECT_TRUE(dialogs.modalScripts.empty()) << "ctrl+q asked nothing";
}

}  // namespace
}  // namespace ohmwise::app::testing
