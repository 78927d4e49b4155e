#pragma once
// Report lengths from a HID report descriptor, computed the way Windows'
// HidP_GetCaps reports them for one top-level collection: per kind, the
// largest report of that collection in bytes (bits rounded up) plus one byte
// for the report ID, also when the device uses no report IDs; 0 when the
// collection has no report of the kind. A hidraw node carries every
// collection of its device, so the lengths of the whole descriptor (the
// largest report of any collection) are given beside them.
//
// Item layout (HID 1.11, 6.2.2.2):
//   short item  prefix = tag << 4 | type << 2 | size code, then 0/1/2/4 data
//               bytes (size code 3 means 4), little-endian
//   long item   0xFE, data size, long tag, data (carries nothing we need)

#include <cstdint>
#include <span>
#include <vector>

namespace ohmwise::platform::hid {

enum class ReportKind : uint8_t { Input, Output, Feature };

inline constexpr uint16_t kNoCollection = 0xFFFF;

struct ReportSize {
    ReportKind kind;
    uint8_t id;     // 0 when the descriptor has no Report ID items
    uint32_t bits;  // data bits, report ID byte not included
    // Index into ReportDescriptorInfo::collections; kNoCollection for main
    // items outside every collection.
    uint16_t collection = kNoCollection;
};

// One top-level collection: what a Windows HID interface of the device has.
struct TopLevelCollection {
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    uint16_t inputReportLength = 0;
    uint16_t outputReportLength = 0;
    uint16_t featureReportLength = 0;
};

struct ReportDescriptorInfo {
    // The whole descriptor: a report ID used in several collections counts
    // with the items of all of them, as the kernel assembles it.
    uint16_t inputReportLength = 0;
    uint16_t outputReportLength = 0;
    uint16_t featureReportLength = 0;
    bool numberedReports = false;
    uint16_t usagePage = 0;  // of the first top-level collection
    uint16_t usage = 0;
    std::vector<TopLevelCollection> collections;  // in order
    // Per collection, kind and report ID, in order of first appearance.
    std::vector<ReportSize> reports;
    // The descriptor ended inside an item, or Pop/End Collection had nothing
    // to close. What came before still counts.
    bool malformed = false;
};

// Pure function over the bytes; any input is safe.
ReportDescriptorInfo ParseReportDescriptor(std::span<const uint8_t> descriptor);

}  // namespace ohmwise::platform::hid
