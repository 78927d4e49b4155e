// The cable choice dialog, worked through the application's dialog interface.
#include <QComboBox>
#include <QPushButton>
#include <gtest/gtest.h>

#include "platform/dialogs/Dialogs.h"
#include "remote/RemoteInstall.h"
#include "sim/StandInMeter.h"
#include "sim/chips/VirtualCp2110.h"
#include "tests/remote/FakeRemoteLink.h"
#include "tests/transport/TransportFixture.h"
#include "transport/CP2110.h"
#include "transport/RemoteDevices.h"
#include "transport/ui/frmDeviceSelect.h"

namespace ohmwise::transport::testing {
namespace {

using platform::dialogs::ScriptedDialogs;
using sim::chips::VirtualCp2110;

class DeviceSelectDialog : public ::testing::Test {
protected:
    DeviceSelectDialog() {
        selector.SetSelectDialogRunner(MakeSelectDialogRunner(nullptr));
        for (const char* path : {"vhid:cp-one", "vhid:cp-two"}) {
            VirtualCp2110::Options options;
            options.path = path;
            chips.push_back(std::make_unique<VirtualCp2110>(
                std::make_shared<sim::StandInMeter>(), options));
            chips.back()->Plug(scope.Bus());
        }
    }
    ~DeviceSelectDialog() override { selector.Close(); }

    VirtualBusScope scope;
    std::vector<std::unique_ptr<VirtualCp2110>> chips;
    TDeviceSelector selector;
    ScriptedDialogs dialogs;
};

TEST_F(DeviceSelectDialog, OfferingTwoCp2110CablesWithTheChipFixed) {
    QStringList listed;
    bool modelEnabled = true;
    int modelIndex = -1;
    dialogs.modalScripts.push_back([&](QDialog& dialog) {
        auto& form = static_cast<TFormDeviceSelect&>(dialog);
        modelEnabled = form.cbbModel->isEnabled();
        modelIndex = form.cbbModel->currentIndex();
        for (int i = 0; i < form.cbbDevs->count(); ++i) listed << form.cbbDevs->itemText(i);
        form.cbbDevs->setCurrentIndex(1);
        form.btnOK->click();
        return dialog.result();
    });
    ASSERT_TRUE(selector.Open());
    ASSERT_EQ(dialogs.modalTitles.size(), 1u);
    EXPECT_EQ(dialogs.modalTitles[0], "Device List");
    EXPECT_FALSE(modelEnabled);
    EXPECT_EQ(modelIndex, 1);
    EXPECT_EQ(listed, (QStringList{"VHID:CP-ONE", "VHID:CP-TWO"}));
    EXPECT_EQ(selector.ActiveDevice().DevicePath, "VHID:CP-TWO");
    EXPECT_EQ(chips[1]->Config().baudRate, 9600u);
}

TEST_F(DeviceSelectDialog, CancelOpensNothing) {
    dialogs.modalScripts.push_back([](QDialog& dialog) {
        static_cast<TFormDeviceSelect&>(dialog).btnCancel->click();
        return dialog.result();
    });
    EXPECT_FALSE(selector.Open());
    EXPECT_FALSE(selector.Actived());
    EXPECT_EQ(dialogs.modalTitles.size(), 1u);
}

TEST_F(DeviceSelectDialog, TheListIsReadAfreshOnEveryModelChange) {
    int countBefore = -1, countAfter = -1;
    dialogs.modalScripts.push_back([&](QDialog& dialog) {
        auto& form = static_cast<TFormDeviceSelect&>(dialog);
        countBefore = form.cbbDevs->count();
        // A cable plugged in while the dialog is open shows after switching
        // the model back and forth, but choosing it opens nothing.
        VirtualCp2110::Options options;
        options.path = "vhid:late";
        chips.push_back(std::make_unique<VirtualCp2110>(std::make_shared<sim::StandInMeter>(), options));
        chips.back()->Plug(scope.Bus());
        form.cbbModel->setCurrentIndex(0);
        form.cbbModel->setCurrentIndex(1);
        countAfter = form.cbbDevs->count();
        form.cbbDevs->setCurrentIndex(form.cbbDevs->findText("VHID:LATE"));
        form.btnOK->click();
        return dialog.result();
    });
    EXPECT_FALSE(selector.Open());
    EXPECT_EQ(countBefore, 2);
    EXPECT_EQ(countAfter, 3);
}

// The meters other machines publish, beside the two cables: a third kind
// under the language file's caption, each named by its topic and serial.
TEST_F(DeviceSelectDialog, RemoteMetersAreAThirdKindNamedByTopicAndSerial) {
    auto link = std::make_shared<remote::testing::FakeRemoteLink>("broker.lan:1883");
    remote::RemoteInstall install(link);
    link->Announce({.topic = "lab/dmm1", .cable = "CP2110", .serial = "0001A2F3", .online = true});
    link->Announce({.topic = "lab/Bench", .cable = "Brisk", .serial = "", .online = true});
    selector.SetSelectDialogRunner(MakeSelectDialogRunner(nullptr, [](const QString& key) {
        return key == "RemoteMeters" ? "Приборы по сети" : "";
    }));
    QStringList kinds;
    QStringList listed;
    bool modelEnabled = false;
    dialogs.modalScripts.push_back([&](QDialog& dialog) {
        auto& form = static_cast<TFormDeviceSelect&>(dialog);
        modelEnabled = form.cbbModel->isEnabled();
        for (int i = 0; i < form.cbbModel->count(); ++i) kinds << form.cbbModel->itemText(i);
        form.cbbModel->setCurrentIndex(2);
        for (int i = 0; i < form.cbbDevs->count(); ++i) listed << form.cbbDevs->itemText(i);
        form.cbbDevs->setCurrentIndex(form.cbbDevs->findText("lab/dmm1 (0001A2F3)"));
        form.btnOK->click();
        return dialog.result();
    });
    ASSERT_TRUE(selector.Open());
    EXPECT_TRUE(modelEnabled);
    EXPECT_EQ(kinds, (QStringList{"Brisk", "CP2110", "Приборы по сети"}));
    EXPECT_EQ(listed, (QStringList{"lab/Bench", "lab/dmm1 (0001A2F3)"}));
    EXPECT_TRUE(IsRemote(selector.ActiveDevice()));
    EXPECT_EQ(RemoteMeterOf(selector.ActiveDevice()).topic, "lab/dmm1");
    EXPECT_TRUE(link->Watched("lab/dmm1"));
}

// Without remote meters the dialog keeps its two chips.
TEST_F(DeviceSelectDialog, WithoutRemoteMetersOnlyTheChipsAreOffered) {
    int kinds = -1;
    dialogs.modalScripts.push_back([&](QDialog& dialog) {
        auto& form = static_cast<TFormDeviceSelect&>(dialog);
        kinds = form.cbbModel->count();
        form.btnCancel->click();
        return dialog.result();
    });
    EXPECT_FALSE(selector.Open());
    EXPECT_EQ(kinds, 2);
}

// A cable that another program holds is listed with the language file's
// mark; choosing it still names its path, and the selector says it is in use.
TEST_F(DeviceSelectDialog, ACableHeldElsewhereIsMarkedInTheList) {
    scope.Plug("vhid:held", 0x10C4, 0xEA80, /*exclusive=*/false, /*external=*/true);
    THIDDeviceInfo held;
    held.DevicePath = "VHID:HELD";
    DeviceLock otherProgram;
    ASSERT_EQ(otherProgram.Take(held), TLockResult::Held);
    selector.SetSelectDialogRunner(MakeSelectDialogRunner(nullptr, [](const QString& key) {
        return key == "CableInUseMark" ? QString(" (busy here)") : QString();
    }));
    QStringList listed;
    dialogs.modalScripts.push_back([&](QDialog& dialog) {
        auto& form = static_cast<TFormDeviceSelect&>(dialog);
        for (int i = 0; i < form.cbbDevs->count(); ++i) listed << form.cbbDevs->itemText(i);
        form.cbbDevs->setCurrentIndex(2);
        form.btnOK->click();
        return dialog.result();
    });
    EXPECT_FALSE(selector.Open());
    EXPECT_EQ(listed, (QStringList{"VHID:CP-ONE", "VHID:CP-TWO", "VHID:HELD (busy here)"}));
    EXPECT_EQ(selector.CableHeldElsewhere().DevicePath, "VHID:HELD");
}

}  // namespace
}  // namespace ohmwise::transport::testing
