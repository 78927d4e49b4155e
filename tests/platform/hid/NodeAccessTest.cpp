// Which known cables' nodes the console may not open: the fact behind the
// device access help.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/hid/BridgeIds.h"
#include "platform/hid/NodeAccess.h"
#include "tests/platform/hid/FakeSysfs.h"

namespace ohmwise::platform::hid {
namespace {

using testing_support::FakeSysfs;
using testing_support::WithoutFileOverride;
namespace fs = std::filesystem;

const UsbIds kKnown[] = {{kCp2110VendorId, kCp2110ProductId},
                         {kDefaultBriskVendorId, kDefaultBriskProductId}};

class NodeAccess : public FakeSysfs {
protected:
    void Lock(int n) { ::chmod((root_ / "dev" / ("hidraw" + std::to_string(n))).c_str(), 0); }
};

TEST_F(NodeAccess, ListsOnlyKnownCablesWhoseNodeCannotBeOpened) {
    AddUsbHidraw(0, "0003:000010C4:0000EA80");  // CP2110, readable
    AddUsbHidraw(1, "0003:00001209:00007A01");  // Brisk, locked
    AddUsbHidraw(2, "0003:0000046D:0000C52B");  // a mouse receiver, locked
    AddUsbHidraw(3, "0003:000010C4:0000EA80");  // CP2110, locked
    Lock(1);
    Lock(2);
    Lock(3);
    const WithoutFileOverride asADesktopUser;
    const auto denied = DeniedNodes(roots_, kKnown);
    EXPECT_EQ(denied,
              (std::vector<std::string>{roots_.devRoot + "/hidraw1", roots_.devRoot + "/hidraw3"}));
}

TEST_F(NodeAccess, AMissingNodeIsNotAPermissionProblem) {
    AddUsbHidraw(0, "0003:000010C4:0000EA80");
    fs::remove(root_ / "dev" / "hidraw0");  // udev has not made it yet
    EXPECT_TRUE(DeniedNodes(roots_, kKnown).empty());
}

}  // namespace
}  // namespace ohmwise::platform::hid
