#pragma once
// Report lengths from a HID report descriptor, computed the way Windows'
// HidP_GetCaps reports them: per kind, the largest report in bytes (bits
// rounded up) plus one byte for the report ID, also when the device uses no
// report IDs; 0 when the device has no report of the kind.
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

struct ReportSize {
    ReportKind kind;
    uint8_t id;     // 0 when the descriptor has no Report ID items
    uint32_t bits;  // data bits, report ID byte not included
};

struct ReportDescriptorInfo {
    uint16_t inputReportLength = 0;
    uint16_t outputReportLength = 0;
    uint16_t featureReportLength = 0;
    bool numberedReports = false;
    uint16_t usagePage = 0;  // of the first top-level collection
    uint16_t usage = 0;
    std::vector<ReportSize> reports;  // in order of first appearance
    // The descriptor ended inside an item, or Pop/End Collection had nothing
    // to close. What came before still counts.
    bool malformed = false;
};

// Pure function over the bytes; any input is safe.
ReportDescriptorInfo ParseReportDescriptor(std::span<const uint8_t> descriptor);

}  // namespace ohmwise::platform::hid
