/*
 * Describes hidraw nodes from what sysfs says about them and remembers the result by node name.
 * ReadHidrawIdentity goes from the node to its HID folder, takes the IDs from the uevent text, the
 * strings from the USB device or the HID uevent, and the lengths from the report descriptor.
 * HidrawDirectory keeps these descriptions in known_, since the sysfs files of an unplugged device
 * can no longer be read when its removal is reported. mutex_ guards known_, and sysfs is read
 * before it is taken so that slow file access does not hold up other callers.
 */
#include "platform/hid/Sysfs.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/hid/ReportDescriptor.h"

namespace ohmwise::platform::hid {
namespace fs = std::filesystem;
namespace {

// Reads to the end of the stream instead of asking for the file size, because sysfs attributes
// report a fixed size unrelated to their content.
std::optional<std::string> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An attribute file's text without its trailing newline.
std::string ReadAttribute(const fs::path& path) {
    // A missing attribute becomes an empty string; a USB device without a serial number, for
    // instance, has no such file.
    std::string text = ReadFile(path).value_or("");
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

std::optional<uint32_t> ParseHex(std::string_view text) {
    uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // The whole text has to be hexadecimal digits. "0x10" is refused because parsing stops at the
    // x, and so is a value over 32 bits.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

struct HidId {
    uint32_t bus;
    uint16_t vendor;
    uint16_t product;
};

// HID_ID's bus number of devices on USB (BUS_USB); a Bluetooth device
// behind a USB dongle has another, and the dongle's strings are not its own.
constexpr uint32_t kUsbBus = 0x0003;

// "0003:000010C4:0000EA80": bus, vendor, product in hexadecimal.
std::optional<HidId> ParseHidId(std::string_view text) {
    const size_t first = text.find(':');
    // The second search runs only if the first colon was found, since npos + 1 would wrap to 0 and
    // search from the start.
    const size_t second = first == text.npos ? text.npos : text.find(':', first + 1);
    if (second == text.npos) return std::nullopt;
    const auto bus = ParseHex(text.substr(0, first));
    const auto vendor = ParseHex(text.substr(first + 1, second - first - 1));
    const auto product = ParseHex(text.substr(second + 1));
    if (!bus || !vendor || !product) return std::nullopt;
    // The fields have eight digits but the IDs are 16-bit, so the low half is kept: 000010C4
    // becomes 0x10C4.
    return HidId{*bus, uint16_t(*vendor), uint16_t(*product)};
}

std::map<std::string, std::string, std::less<>> ReadUevent(const fs::path& folder) {
    return ParseUevent(ReadFile(folder / "uevent").value_or(""));
}

// The USB device that the HID device belongs to: the nearest ancestor whose
// uevent names it a usb_device. None for Bluetooth, I2C or virtual devices.
std::optional<fs::path> FindUsbDevice(const fs::path& hidFolder, const fs::path& sysRoot) {
    std::error_code ec;
    // Resolved so that it can equal one of the folders climbed through, which are canonical
    // already; a symlink in sysRoot would otherwise never match.
    const fs::path stop = fs::weakly_canonical(sysRoot, ec);
    // The root test is needed to end the loop, because the parent of "/" is "/" again.
    for (fs::path folder = hidFolder.parent_path();
         !folder.empty() && folder != folder.root_path() && folder != stop;
         folder = folder.parent_path()) {
        const auto uevent = ReadUevent(folder);
        auto it = uevent.find("DEVTYPE");
        // The climb passes the USB interface, whose type is usb_interface, and must stop at the
        // first usb_device, since the hubs above it carry that type too.
        if (it != uevent.end() && it->second == "usb_device") return folder;
    }
    return std::nullopt;
}

// The USB string at index 1: whichever of manufacturer, product and serial
// the device descriptor (iManufacturer at byte 14, iProduct 15, iSerial 16)
// puts there. sysfs does not expose other string indexes.
std::string IndexedString1(const fs::path& usbFolder, const DeviceInfo& info) {
    const std::string descriptor = ReadFile(usbFolder / "descriptors").value_or("");
    // A USB device descriptor has 18 bytes; with fewer, the index bytes cannot be relied on.
    if (descriptor.size() < 18) return "";
    // Same order as the descriptor bytes 14, 15 and 16, because i selects both. With bytes 0, 1, 2
    // there, the product string is returned.
    const std::string* byIndex[] = {&info.manufacturer, &info.product, &info.serialNumber};
    for (size_t i = 0; i < 3; ++i) {
        if (uint8_t(descriptor[14 + i]) == 1) return *byIndex[i];
    }
    return "";
}

void FillUsbStrings(const fs::path& usbFolder, DeviceInfo* info) {
    info->manufacturer = ReadAttribute(usbFolder / "manufacturer");
    info->product = ReadAttribute(usbFolder / "product");
    info->serialNumber = ReadAttribute(usbFolder / "serial");
    info->version = uint16_t(ParseHex(ReadAttribute(usbFolder / "bcdDevice")).value_or(0));
    // Has to come last, as it picks from the three strings stored above.
    info->indexedString1 = IndexedString1(usbFolder, *info);
}

// Also serves as the check for names that become part of a path: "hidraw12" gives 12, while
// "hidraw", "hidraw1x" and anything with a slash give nullopt.
std::optional<unsigned> NodeNumber(std::string_view name) {
    constexpr std::string_view kPrefix = "hidraw";
    if (!name.starts_with(kPrefix)) return std::nullopt;
    unsigned number = 0;
    const auto digits = name.substr(kPrefix.size());
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
        return std::nullopt;
    }
    return number;
}

// Compares numbers and not text, so hidraw2 comes before hidraw10.
void SortByNodeNumber(std::vector<std::string>* names) {
    std::sort(names->begin(), names->end(), [](const std::string& a, const std::string& b) {
        return NodeNumber(a).value_or(0) < NodeNumber(b).value_or(0);
    });
}

}  // namespace

std::map<std::string, std::string, std::less<>> ParseUevent(std::string_view text) {
    std::map<std::string, std::string, std::less<>> values;
    while (!text.empty()) {
        // The last line may lack a newline; find then returns npos and the minimum turns that into
        // the end of the text.
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const size_t eq = line.find('=');
        // Lines without "=" or with an empty key are skipped.
        if (eq == line.npos || eq == 0) continue;
        // Split at the first "=", so a value may contain more of them. If a key repeats, the last
        // value stays.
        values[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1));
    }
    return values;
}

std::optional<DeviceInfo> ReadHidrawIdentity(const SysfsRoots& roots, std::string_view name) {
    if (!NodeNumber(name)) return std::nullopt;
    std::error_code ec;
    // The entries under class are symlinks into the device tree. FindUsbDevice climbs by parent
    // folder, so it needs the real path; the symlinked one would lead up through class instead.
    const fs::path hidFolder =
        fs::canonical(fs::path(roots.sysRoot) / "class" / "hidraw" / name / "device", ec);
    // Reached when the node disappears between being listed and being read.
    if (ec) return std::nullopt;
    const auto uevent = ReadUevent(hidFolder);
    auto get = [&](std::string_view key) {
        auto it = uevent.find(key);
        return it == uevent.end() ? std::string() : it->second;
    };
    const auto ids = ParseHidId(get("HID_ID"));
    if (!ids) return std::nullopt;

    DeviceInfo info;
    info.path = roots.devRoot + "/" + std::string(name);
    info.vendorId = ids->vendor;
    info.productId = ids->product;
    info.physName = get("HID_PHYS");
    // A device on the USB bus with no usb_device ancestor falls through to the HID strings as
    // well.
    const auto usb = ids->bus == kUsbBus ? FindUsbDevice(hidFolder, roots.sysRoot) : std::nullopt;
    if (usb) {
        FillUsbStrings(*usb, &info);
    } else {
        info.product = get("HID_NAME");
        info.serialNumber = get("HID_UNIQ");
    }
    // Needs the version that FillUsbStrings may have set, so it comes after both branches.
    info.hardwareId = FormatHardwareId(info.vendorId, info.productId, info.version);

    // An unreadable descriptor does not reject the device: it parses as empty, giving lengths of 0
    // and no numbered reports.
    const std::string descriptor = ReadFile(hidFolder / "report_descriptor").value_or("");
    const auto caps = ParseReportDescriptor(
        std::span(reinterpret_cast<const uint8_t*>(descriptor.data()), descriptor.size()));
    info.inputReportLength = caps.inputReportLength;
    info.outputReportLength = caps.outputReportLength;
    info.featureReportLength = caps.featureReportLength;
    info.numberedReports = caps.numberedReports;
    return info;
}

std::vector<std::string> ListHidrawNames(const SysfsRoots& roots) {
    std::vector<std::string> names;
    std::error_code ec;
    // With ec given, a folder that cannot be opened yields the end iterator, and the list stays
    // empty.
    for (const auto& entry :
         fs::directory_iterator(fs::path(roots.sysRoot) / "class" / "hidraw", ec)) {
        std::string name = entry.path().filename().string();
        if (NodeNumber(name)) names.push_back(std::move(name));
    }
    SortByNodeNumber(&names);
    return names;
}

std::string HidrawDirectory::NodePath(std::string_view name) const {
    return roots_.devRoot + "/" + std::string(name);
}

// Adds and refreshes entries in known_ but drops none, so a node that has vanished since can still
// be reported by Removed or Rescan with its full description.
std::vector<DeviceInfo> HidrawDirectory::Enumerate() {
    std::vector<DeviceInfo> present;
    for (const std::string& name : ListHidrawNames(roots_)) {
        if (auto info = ReadHidrawIdentity(roots_, name)) present.push_back(std::move(*info));
    }
    std::lock_guard lock(mutex_);
    for (const DeviceInfo& info : present) {
        // The key is the bare node name, the same form Arrived and Removed use for their lookups.
        known_[fs::path(info.path).filename().string()] = info;
    }
    return present;
}

// When the node cannot be read, an entry already stored under this name is left alone.
std::optional<DeviceInfo> HidrawDirectory::Arrived(std::string_view name) {
    auto info = ReadHidrawIdentity(roots_, name);
    if (info) {
        std::lock_guard lock(mutex_);
        known_[std::string(name)] = *info;
    }
    return info;
}

DeviceInfo HidrawDirectory::Removed(std::string_view name) {
    std::lock_guard lock(mutex_);
    auto it = known_.find(name);
    if (it == known_.end()) {
        // A node that was never recorded is still reported, with its path as the one field filled
        // in.
        DeviceInfo bare;
        bare.path = NodePath(name);
        return bare;
    }
    // Moved out before the erase, which destroys the map entry.
    DeviceInfo info = std::move(it->second);
    known_.erase(it);
    return info;
}

// With hidraw0 and hidraw1 known, and hidraw1 and hidraw2 present, removed gets hidraw0 with its
// stored description and arrived gets hidraw2.
HidrawDirectory::Changes HidrawDirectory::Rescan() {
    std::map<std::string, DeviceInfo, std::less<>> present;
    for (const std::string& name : ListHidrawNames(roots_)) {
        if (auto info = ReadHidrawIdentity(roots_, name)) present[name] = std::move(*info);
    }
    Changes changes;
    std::lock_guard lock(mutex_);
    for (const auto& [name, info] : known_) {
        if (!present.contains(name)) changes.removed.push_back(info);
    }
    for (const auto& [name, info] : present) {
        if (!known_.contains(name)) changes.arrived.push_back(info);
    }
    // Replaced only after both loops, which still compare against the old contents.
    known_ = std::move(present);
    return changes;
}

// Joins the names from sysfs with those in the device folder, where either may lack some. The set
// removes duplicates and sorts as text, so hidraw10 comes before hidraw2. known_ is not used, so
// no lock is taken.
std::vector<std::string> HidrawDirectory::NodePaths() const {
    std::set<std::string> names;
    for (std::string& name : ListHidrawNames(roots_)) names.insert(std::move(name));
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(roots_.devRoot, ec)) {
        std::string name = entry.path().filename().string();
        if (NodeNumber(name)) names.insert(std::move(name));
    }
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back(NodePath(name));
    return paths;
}

// Tries all candidates for an exact match before the looser SamePath comparison, so that an
// earlier near match cannot win over a later exact one. The result is the candidate's spelling,
// not the requested one.
std::optional<std::string> MatchNodePath(std::string_view requested,
                                         const std::vector<std::string>& candidates) {
    for (const std::string& candidate : candidates) {
        if (candidate == requested) return candidate;
    }
    for (const std::string& candidate : candidates) {
        if (SamePath(candidate, requested)) return candidate;
    }
    return std::nullopt;
}

}  // namespace ohmwise::platform::hid
