/*
 * Runs the selector against a virtual bus, with fake backends from its factory and a scripted
 * answer in place of the dialog. The plugged cables decide what Open does: a single free one is
 * opened directly, while several lead to a choice that the dialog runner records before returning
 * the prepared path or nothing. A test therefore sets the answer before it calls Open, then looks
 * at the recorded choices, the count of opens and the active device. Paths are plugged in lower
 * case but answered and compared in upper case.
 */
#include "transport/uDeviceSelector.h"

#include <gtest/gtest.h>

#include "tests/transport/TransportFixture.h"

namespace ohmwise::transport::testing {
namespace {

// Fake backends for both chips, put in through the selector's factory: they
// list the virtual bus's cables with their IDs and "open" without touching
// them.
class Selector : public ::testing::Test {
protected:
    Selector() {
        // The choice is copied, so a test can still inspect it after Open has returned. An empty
        // answer stands for a cancelled dialog.
        selector.SetSelectDialogRunner([this](TDeviceSelector&, const TDeviceChoice& choice) {
            dialogs.push_back(choice);
            return answer;
        });
        selector.OnOpened = [this](QObject*) { ++opened; };
    }

    struct TaggedBackend : FakeBackend {
        TaggedBackend(uint16_t vid, uint16_t pid, TDeviceModel model) : FakeBackend(vid, pid), model_(model) {
            silent = true;
            readPause = std::chrono::milliseconds(1);
        }
        std::vector<THIDDeviceInfo> GetDevices() override {
            // The base listing finds cables by the backend's IDs. The model is stamped on
            // afterwards, so that one fake class can serve both chips and the selector can tell
            // their records apart.
            auto list = TDevice::GetDevices();
            for (auto& info : list) info.Model = model_;
            return list;
        }
        TDeviceModel model_;
    };

    void PlugBrisk(const std::string& path) { scope.Plug(path, kDefaultBriskVID, kDefaultBriskPID); }
    void PlugCp2110(const std::string& path) { scope.Plug(path, 0x10C4, 0xEA80); }

    // Declared before the selector and so destroyed after it: the backends go while the bus still
    // exists.
    VirtualBusScope scope;
    TDeviceSelector selector{nullptr, [](TDeviceModel model, uint16_t vid, uint16_t pid) {
                                 return std::unique_ptr<TDevice>(
                                     std::make_unique<TaggedBackend>(vid, pid, model));
                             }};
    std::vector<TDeviceChoice> dialogs;
    std::optional<std::string> answer;
    int opened = 0;
};

TEST_F(Selector, SingleCableOpensWithoutADialog) {
    PlugBrisk("vhid:brisk");
    ASSERT_TRUE(selector.Open());
    EXPECT_TRUE(dialogs.empty());
    EXPECT_TRUE(selector.Actived());
    EXPECT_EQ(selector.ActiveDevice().DevicePath, "VHID:BRISK");
    EXPECT_EQ(selector.ActiveDevice().Model, TDeviceModel::DMBrisk);
    EXPECT_EQ(opened, 1);
}

TEST_F(Selector, ChoiceBetweenChipsAsksWithBriskPreselected) {
    PlugBrisk("vhid:brisk");
    PlugCp2110("vhid:cp");
    // Differs from the preselected chip, so the test also shows that the answer wins over the
    // preselection.
    answer = "VHID:CP";
    ASSERT_TRUE(selector.Open());
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(dialogs[0].ModelEnabled);
    EXPECT_EQ(dialogs[0].ModelIndex, 0);
    EXPECT_EQ(selector.ActiveDevice().Model, TDeviceModel::DMCP2110);
}

// With cables of one chip only, the user still picks a cable but cannot change the chip. Index 1
// is the CP2110, as index 0 is the Brisk in the test above.
TEST_F(Selector, TwoCp2110CablesAskWithTheChipFixed) {
    PlugCp2110("vhid:cp1");
    PlugCp2110("vhid:cp2");
    answer = "VHID:CP2";
    ASSERT_TRUE(selector.Open());
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_FALSE(dialogs[0].ModelEnabled);
    EXPECT_EQ(dialogs[0].ModelIndex, 1);
    EXPECT_EQ(selector.ActiveDevice().DevicePath, "VHID:CP2");
}

TEST_F(Selector, NothingChosenOpensNothing) {
    const struct {
        const char* name;
        int cables;
        std::optional<std::string> answer;
    } cases[] = {
        {"no cable", 0, std::nullopt},
        {"cancel", 2, std::nullopt},
        {"a path that was not listed before the dialog", 2, std::string("VHID:LATE")},
    };
    for (const auto& c : cases) {
        // A fresh bus for each case, so the two cables of one case do not add to the next.
        VirtualBusScope local;
        // Two cables of the same chip, vhid:cp0 and vhid:cp1, are enough to make the selector ask;
        // with a count of 0 nothing is plugged.
        for (int i = 0; i < c.cables; ++i) local.Plug("vhid:cp" + std::to_string(i), 0x10C4, 0xEA80);
        answer = c.answer;
        EXPECT_FALSE(selector.Open()) << c.name;
        EXPECT_FALSE(selector.Actived()) << c.name;
        EXPECT_EQ(opened, 0) << c.name;
    }
}

// A cable that another program holds is not opened, and the selector names
// it: also a CP2110 that the listing leaves out, because the other
// program's exclusive open keeps the listing's probe out. A choice cancelled
// is no cable in use.
TEST_F(Selector, ACableHeldElsewhereIsNamedAndLeftClosed) {
    const struct {
        const char* name;
        bool exclusive;     // the other program holds the interface exclusively too
        bool secondCable;   // a free cable beside it: the dialog asks
        const char* named;  // what CableHeldElsewhere names
    } kCases[] = {
        {"listed", false, false, "VHID:HELD"},
        {"kept out of the listing", true, false, "VHID:HELD"},
        {"choice cancelled", false, true, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        VirtualBusScope local;
        local.Plug("vhid:held", 0x10C4, 0xEA80, c.exclusive, /*external=*/true);
        if (c.secondCable) local.Plug("vhid:free", 0x10C4, 0xEA80);
        DeviceLock otherProgram;
        THIDDeviceInfo held;
        held.DevicePath = "VHID:HELD";
        // The lock goes by the device path, in the upper-case form the selector uses. Held means
        // that this object now owns it, which makes it the other program for the rest of the case.
        ASSERT_EQ(otherProgram.Take(held), TLockResult::Held);
        // Only the exclusive case also opens the interface on the bus; -1 marks that there is no
        // handle to give back below.
        const int otherHandle = c.exclusive ? local.Bus().Open("vhid:held") : -1;
        // Matters only in the third case, where two cables lead to a dialog. With a single cable
        // the selector meets the lock without asking.
        answer = std::nullopt;
        EXPECT_FALSE(selector.Open());
        EXPECT_EQ(selector.CableHeldElsewhere().DevicePath, c.named);
        EXPECT_EQ(opened, 0);
        // Both the handle and the lock must be given back before the second Open, which is
        // expected to succeed on the same cable.
        if (otherHandle >= 0) local.Bus().Close(otherHandle);
        otherProgram.Release();
        answer = "VHID:HELD";
        EXPECT_TRUE(selector.Open());
        // A successful Open clears the name left by the failed one, so a message about a cable in
        // use cannot outlive its cause.
        EXPECT_FALSE(selector.CableHeldElsewhere().NamesDevice());
        selector.Close();
        // The count belongs to the fixture and survives the loop, while each case starts by
        // expecting 0.
        opened = 0;
    }
}

TEST_F(Selector, BlankPathOrUnknownModelOpensNothing) {
    THIDDeviceInfo blank;
    blank.DevicePath = "   ";
    EXPECT_FALSE(selector.Open(blank));
    THIDDeviceInfo visa;
    // The path is filled in here, so the refusal comes from the model and not from the blank-path
    // check.
    visa.DevicePath = "VHID:X";
    visa.Model = TDeviceModel::DMVISA;
    EXPECT_FALSE(selector.Open(visa));
    // Without an open device, Write reports failure and Query returns 0, even when given null
    // pointers.
    EXPECT_FALSE(selector.Write(reinterpret_cast<const uint8_t*>("x"), 1));
    EXPECT_EQ(selector.Query(nullptr, 0, nullptr), 0u);
}

TEST_F(Selector, ReconnectAfterUnplugReplacesTheClosedBackend) {
    auto cable = scope.Plug("vhid:cp", 0x10C4, 0xEA80);
    int closed = 0;
    selector.OnClosed = [&](QObject*) { ++closed; };
    ASSERT_TRUE(selector.Open());
    // Unplugged: the backend closes itself; the selector keeps it, inactive.
    cable->Unplug();
    ASSERT_TRUE(WaitUntil([&] { return closed == 1; }));
    EXPECT_FALSE(selector.Actived());
    // A non-null backend does not mean a connected cable; Actived tells the two apart.
    EXPECT_NE(selector.Device(), nullptr);
    EXPECT_FALSE(selector.Open());  // nothing to connect to

    PlugCp2110("vhid:cp");
    ASSERT_TRUE(selector.Open());
    EXPECT_TRUE(selector.Actived());
    EXPECT_EQ(opened, 2);
    selector.Close();
    EXPECT_EQ(selector.Device(), nullptr);
    // One close came from the unplug and one from Close. Replacing the dead backend during the
    // second Open added none.
    EXPECT_EQ(closed, 2);
}

}  // namespace
}  // namespace ohmwise::transport::testing
