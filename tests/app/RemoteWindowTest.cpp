// The window reading a meter that another machine publishes, over a fake
// broker connection: "Conn" opens it, its readings show as a cable's do,
// the status bar names broker and meter, and the controls that cannot work
// with it are held with the reason, in both languages.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <memory>
#include <string>

#include "control/ui/RibbonBar.h"
#include "control/ui/uSetParameter.h"
#include "remote/RemoteInstall.h"
#include "sim/StandInMeter.h"
#include "sim/chips/VirtualCp2110.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/MeterControlFixture.h"
#include "tests/remote/FakeRemoteLink.h"
#include "tests/remote/MeterFrames.h"
#include "transport/ui/frmDeviceSelect.h"

namespace ohmwise::app::testing {
namespace {

using remote::testing::FakeRemoteLink;
using remote::testing::LiveFrames;

constexpr const char* kTopic = "lab/dmm1";

remote::AnnouncedMeter Meter(bool commands) {
    return {.topic = kTopic,
            .cable = "CP2110",
            .serial = "0001A2F3",
            .program = "ohmwise-log",
            .version = "1.0.0.0",
            .commands = commands,
            .online = true};
}

class RemoteWindow : public ::testing::Test {
protected:
    RemoteWindow() { QApplication::setApplicationName("Orvel DM"); }

    ConsoleWindow& Open(const char* language) {
        window_ = std::make_unique<ConsoleWindow>(OptionsWithSettings(settings_, language));
        window_->show();
        return *window_;
    }
    QAbstractButton* Button(const char* name) { return window_->findChild<QAbstractButton*>(name); }
    QString SourceShown() { return window_->findChild<QLabel*>("lblSource")->text(); }
    bool ClickConn() {
        Button("btnConn")->click();
        return window_->StatusText(0) == "Connected";
    }

    OwnBus bus_;
    std::shared_ptr<FakeRemoteLink> link_ = std::make_shared<FakeRemoteLink>();
    remote::RemoteInstall install_{link_};
    SettingsFileScope settings_;
    platform::dialogs::ScriptedDialogs dialogs_;
    std::unique_ptr<ConsoleWindow> window_;
};

TEST_F(RemoteWindow, ConnOpensTheOnlyRemoteMeterAndItsReadingsShowAsACablesDo) {
    link_->Announce(Meter(true));
    ConsoleWindow& window = Open("en_US");
    ASSERT_TRUE(ClickConn());
    EXPECT_TRUE(dialogs_.modalTitles.empty()) << "one meter anywhere opens directly";
    EXPECT_EQ(SourceShown(), "broker.lan:1883 lab/dmm1 (0001A2F3)");
    // "Conn" starts the meter's stream, as on a cable: a command to the publisher.
    ASSERT_FALSE(link_->Commands().empty());
    EXPECT_EQ(link_->Commands().front().second, link::BuildFrame({0x0A, 0x01}));

    const auto frames = LiveFrames(4);
    link_->SendFrames(kTopic, remote::testing::Joined(frames));
    auto& table = window.DM().cdsRecords;
    ASSERT_TRUE(WaitUntil([&] { return table.RowCount() == 4; }));
    const int main = records::ColumnOf(records::RecordField::mainValue);
    EXPECT_EQ(window.Lcd().lblMainValue.Caption(), table.Text(3, main).toStdString());

    link_->SetOnline(kTopic, false);
    ASSERT_TRUE(WaitUntil([&] { return window.StatusText(0) == "DisConnected"; }));
    EXPECT_TRUE(WaitUntil([&] { return SourceShown().isEmpty(); }));
    EXPECT_TRUE(dialogs_.informations.empty());
}

// Read ALL is held for any remote meter; the commands only when the
// publisher takes none. Closing lets them all go, with their own hints.
TEST_F(RemoteWindow, ControlsThatCannotWorkAreHeldWithTheReasonInBothLanguages) {
    const struct {
        const char* language;
        bool commands;
    } kCases[] = {{"en_US", true}, {"en_US", false}, {"ru_RU", true}, {"ru_RU", false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.language) + (c.commands ? " commands" : " no commands"));
        link_->Announce(Meter(c.commands));
        ConsoleWindow& window = Open(c.language);
        const QString readAllHint = Button("btnReadAllData")->toolTip();
        const QString holdHint = Button("btnHold")->toolTip();
        ASSERT_TRUE(ClickConn());
        ProcessFor(std::chrono::milliseconds(50));
        // A reading re-renders the function buttons from their model.
        link_->SendFrames(kTopic, LiveFrames(1).front());
        ASSERT_TRUE(WaitUntil([&] { return window.DM().cdsRecords.RowCount() == 1; }));

        const QString unfit = window.Translate("RemoteReadAllUnfit");
        const QString noCommands = window.Translate("RemoteNoCommands");
        ASSERT_FALSE(unfit.isEmpty());
        ASSERT_FALSE(noCommands.isEmpty());
        EXPECT_FALSE(Button("btnReadAllData")->isEnabled());
        EXPECT_EQ(Button("btnReadAllData")->toolTip(), unfit);
        for (const char* command :
             {"btnHold", "btnContinData", "DP3_btnVDC", "btnDelAllData", "dxBarLargeButton3"}) {
            SCOPED_TRACE(command);
            EXPECT_EQ(Button(command)->isEnabled(), c.commands);
            if (!c.commands) {
                EXPECT_EQ(Button(command)->toolTip(), noCommands);
            }
        }
        for (const char* same : {"btnConn", "btnDisConn", "btnParameter", "btnHelp"})
            EXPECT_TRUE(Button(same)->isEnabled()) << same;

        // The parameter dialog's clock button is a command too.
        bool clockEnabled = true;
        QString clockHint;
        dialogs_.modalScripts.push_back([&](QDialog& dialog) {
            auto& form = static_cast<control::ui::TSetSetParameterFrm&>(dialog);
            clockEnabled = form.SpeedButton1->isEnabled();
            clockHint = form.SpeedButton1->toolTip();
            return int(QDialog::Rejected);
        });
        Button("btnParameter")->click();
        EXPECT_EQ(clockEnabled, c.commands);
        if (!c.commands) {
            EXPECT_EQ(clockHint, noCommands);
        }

        Button("btnDisConn")->click();
        ASSERT_TRUE(WaitUntil([&] { return Button("btnReadAllData")->isEnabled(); }));
        EXPECT_EQ(Button("btnReadAllData")->toolTip(), readAllHint);
        EXPECT_TRUE(Button("btnHold")->isEnabled());
        EXPECT_EQ(Button("btnHold")->toolTip(), holdHint);
        window_.reset();
    }
}

// Beside a cable the meter is a third kind of the dialog; a cable is named
// by its serial.
TEST_F(RemoteWindow, ConnOffersTheMeterBesideACableAndTheStatusBarNamesEither) {
    sim::chips::VirtualCp2110::Options options;
    options.serialNumber = "00C0FFEE";
    sim::chips::VirtualCp2110 cable(std::make_shared<sim::StandInMeter>(), options);
    ASSERT_TRUE(cable.Plug(bus_.Bus()));
    link_->Announce(Meter(true));
    const struct {
        const char* language;
        const char* kind;
        int choose;  // 1 the cable, 2 the meter
        const char* shown;
    } kCases[] = {
        {"en_US", "Remote meters", 2, "broker.lan:1883 lab/dmm1 (0001A2F3)"},
        {"ru_RU", "Приборы по сети", 1, "Кабель 00C0FFEE"},
        {"en_US", "Remote meters", 1, "Cable 00C0FFEE"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.shown);
        Open(c.language);
        QStringList kinds;
        dialogs_.modalScripts.push_back([&](QDialog& dialog) {
            auto& form = static_cast<transport::TFormDeviceSelect&>(dialog);
            for (int i = 0; i < form.cbbModel->count(); ++i) kinds << form.cbbModel->itemText(i);
            form.cbbModel->setCurrentIndex(c.choose);
            form.btnOK->click();
            return dialog.result();
        });
        ASSERT_TRUE(ClickConn());
        EXPECT_EQ(kinds, (QStringList{"Brisk", "CP2110", QString::fromUtf8(c.kind)}));
        EXPECT_EQ(SourceShown(), QString::fromUtf8(c.shown));
        window_.reset();
    }
    cable.Unplug();
}

// On a 1024-pixel screen the name fits beside the other panels.
TEST_F(RemoteWindow, TheSourceFitsTheStatusBarOfASmallScreen) {
    link_->Announce(Meter(true));
    ConsoleWindow& window = Open("ru_RU");
    window.resize(1024, 700);
    ASSERT_TRUE(ClickConn());
    ProcessFor(std::chrono::milliseconds(50));
    auto* source = window.findChild<QLabel*>("lblSource");
    auto* state = window.findChild<QLabel*>("lblStreamState");
    ASSERT_TRUE(source->isVisible());
    EXPECT_EQ(source->text(), "broker.lan:1883 lab/dmm1 (0001A2F3)");
    const QRect shown(source->mapTo(&window, QPoint(0, 0)), source->size());
    EXPECT_LE(shown.right(), window.width());
    EXPECT_GE(source->width(), source->fontMetrics().horizontalAdvance(source->text()));
    EXPECT_LE(shown.right(), state->mapTo(&window, QPoint(0, 0)).x());
}

// A topic comes from the network: the status bar shows its characters, and
// markup in it stays text.
TEST_F(RemoteWindow, ATopicIsShownAsItIsNeverAsMarkup) {
    remote::AnnouncedMeter meter = Meter(true);
    meter.topic = "lab/<b>x</b>";
    link_->Announce(meter);
    ConsoleWindow& window = Open("en_US");
    ASSERT_TRUE(ClickConn());
    ProcessFor(std::chrono::milliseconds(50));
    auto* source = window.findChild<QLabel*>("lblSource");
    const QString shown = "broker.lan:1883 lab/<b>x</b> (0001A2F3)";
    EXPECT_EQ(source->text(), shown);
    // Drawn as markup, the tags would take no room.
    EXPECT_GE(source->sizeHint().width(), source->fontMetrics().horizontalAdvance(shown));
}

}  // namespace
}  // namespace ohmwise::app::testing
