// Report descriptors come from devices, which may send anything: the parser
// must return for every input, and its lengths must stay within what the
// descriptor could describe.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/hid/ReportDescriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ohmwise::platform::hid;
    const ReportDescriptorInfo info = ParseReportDescriptor(std::span(data, size));
    // Every Input/Output/Feature item is at least one byte, and each
    // (collection, kind, report ID) is listed once.
    if (info.reports.size() > size) std::abort();
    if (info.reports.size() > 3 * 256 * (info.collections.size() + 1)) std::abort();
    // A collection's reports are part of the whole descriptor's.
    for (const TopLevelCollection& c : info.collections) {
        if (c.inputReportLength > info.inputReportLength ||
            c.outputReportLength > info.outputReportLength ||
            c.featureReportLength > info.featureReportLength) {
            std::abort();
        }
    }
    const bool anyInput = info.inputReportLength != 0;
    bool listedInput = false;
    for (const ReportSize& report : info.reports) listedInput |= report.kind == ReportKind::Input;
    if (anyInput != listedInput) std::abort();
    return 0;
}
