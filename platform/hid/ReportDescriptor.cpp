/*
 * Walks a HID report descriptor item by item and adds up how many data bits each report carries.
 * Run pulls items from NextItem: global items and the local Usage only change parser state, which
 * the next main item then uses. Input, Output and Feature items add their bits to the entry for
 * the open top-level collection, kind and report ID. Byte lengths are worked out after the last
 * item, because a later item can still enlarge an earlier report. Structural errors set a flag and
 * keep what was gathered so far.
 */
#include "platform/hid/ReportDescriptor.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <optional>

namespace ohmwise::platform::hid {
namespace {

enum ItemType : uint8_t { kMain = 0, kGlobal = 1, kLocal = 2 };

// Tags (prefix >> 4) by item type.
enum MainTag : uint8_t {
    kInput = 0x8,
    kOutput = 0x9,
    kCollection = 0xA,
    kFeature = 0xB,
    kEndCollection = 0xC
};
enum GlobalTag : uint8_t {
    kUsagePage = 0x0,
    kReportSize = 0x7,
    kReportId = 0x8,
    kReportCount = 0x9,
    kPush = 0xA,
    kPop = 0xB
};
enum LocalTag : uint8_t { kUsage = 0x0 };

constexpr uint8_t kLongItemPrefix = 0xFE;
// Bounds the memory that a run of Push items can claim. A Push at depth 64 is not stored and marks
// the descriptor malformed.
constexpr size_t kMaxPushDepth = 64;

// Push and Pop copy this struct whole, so a field added here is saved and restored with the
// others.
struct GlobalState {
    uint32_t usagePage = 0;
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint8_t reportId = 0;
};

struct Item {
    uint8_t tag;
    uint8_t type;
    uint32_t data;
};

class Parser {
public:
    explicit Parser(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    ReportDescriptorInfo Run();

private:
    // Next short item, skipping long ones; false at the end or when an item
    // runs past the end of the descriptor.
    bool NextItem(Item* item);
    void OnMain(const Item& item);
    void OnGlobal(const Item& item);
    void AddBits(ReportKind kind);
    void OpenTopLevel();

    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
    GlobalState global_;
    std::vector<GlobalState> stack_;
    uint32_t usage_ = 0;  // last local Usage, cleared after each main item
    bool haveUsage_ = false;
    // Open collections of every level. Only the steps 0 to 1 and 1 to 0 change collection_; nested
    // ones count towards their outermost collection.
    int depth_ = 0;
    uint16_t collection_ = kNoCollection;  // the open top-level collection
    ReportDescriptorInfo info_;
};

// pos_ moves only past items that fit completely. A break therefore leaves pos_ short of the end,
// which is how the code after the loop tells a truncated item from a normal finish.
bool Parser::NextItem(Item* item) {
    while (pos_ < bytes_.size()) {
        const uint8_t prefix = bytes_[pos_];
        if (prefix == kLongItemPrefix) {
            if (pos_ + 3 > bytes_.size()) break;
            const size_t dataSize = bytes_[pos_ + 1];
            if (pos_ + 3 + dataSize > bytes_.size()) break;
            pos_ += 3 + dataSize;
            continue;
        }
        static constexpr size_t kDataSizes[4] = {0, 1, 2, 4};
        // For example, the bytes 75 08 split into tag 7, type 1 and size code 1: a global Report
        // Size with data 8.
        const size_t size = kDataSizes[prefix & 0x3];
        if (pos_ + 1 + size > bytes_.size()) break;
        uint32_t data = 0;
        for (size_t i = 0; i < size; ++i) data |= uint32_t(bytes_[pos_ + 1 + i]) << (8 * i);
        pos_ += 1 + size;
        *item = {uint8_t(prefix >> 4), uint8_t((prefix >> 2) & 0x3), data};
        return true;
    }
    if (pos_ < bytes_.size()) info_.malformed = true;
    return false;
}

void Parser::AddBits(ReportKind kind) {
    // Widened before multiplying: the product of two 32-bit values, plus the 32-bit total added
    // below, still fits in 64 bits.
    const uint64_t add = uint64_t(global_.reportSize) * global_.reportCount;
    auto it = std::find_if(info_.reports.begin(), info_.reports.end(), [&](const ReportSize& r) {
        return r.collection == collection_ && r.kind == kind && r.id == global_.reportId;
    });
    if (it == info_.reports.end()) {
        // An entry is made even when the item adds 0 bits, so the report exists and gets length 1
        // (the ID byte) instead of 0.
        info_.reports.push_back({kind, global_.reportId, 0, collection_});
        it = info_.reports.end() - 1;
    }
    // Held at the 32-bit maximum, since a wrapped total would make a huge report look short.
    const uint64_t total = std::min<uint64_t>(it->bits + add, std::numeric_limits<uint32_t>::max());
    it->bits = uint32_t(total);
}

void Parser::OnMain(const Item& item) {
    switch (item.tag) {
        case kInput:
            AddBits(ReportKind::Input);
            break;
        case kOutput:
            AddBits(ReportKind::Output);
            break;
        case kFeature:
            AddBits(ReportKind::Feature);
            break;
        case kCollection:
            if (depth_ == 0) OpenTopLevel();
            ++depth_;
            break;
        case kEndCollection:
            // An unmatched End Collection leaves depth_ at 0. Going negative would keep the next
            // collection from being seen as top-level.
            if (depth_ == 0) {
                info_.malformed = true;
            } else if (--depth_ == 0) {
                collection_ = kNoCollection;
            }
            break;
        default:
            break;
    }
    // Local items last until the next main item, whatever its tag, so a Usage meant for an Input
    // cannot name a later collection.
    usage_ = 0;
    haveUsage_ = false;
}

void Parser::OpenTopLevel() {
    TopLevelCollection collection;
    // A 4-byte Usage carries its own page in the upper half.
    collection.usagePage = uint16_t(usage_ > 0xFFFF ? usage_ >> 16 : global_.usagePage);
    // The low half is the usage ID: 0xFF000001 gives page 0xFF00 and usage 0x0001. Without any
    // Usage item it is 0.
    collection.usage = uint16_t(usage_);
    // Valid indexes end at 0xFFFE, because 0xFFFF is kNoCollection itself.
    if (info_.collections.size() >= kNoCollection) {
        // Beyond any real device: its reports count for the whole descriptor only.
        info_.malformed = true;
        collection_ = kNoCollection;
        return;
    }
    if (info_.collections.empty()) {
        info_.usagePage = collection.usagePage;
        info_.usage = collection.usage;
    }
    collection_ = uint16_t(info_.collections.size());
    info_.collections.push_back(collection);
}

void Parser::OnGlobal(const Item& item) {
    switch (item.tag) {
        case kUsagePage:
            global_.usagePage = item.data;
            break;
        case kReportSize:
            global_.reportSize = item.data;
            break;
        case kReportCount:
            global_.reportCount = item.data;
            break;
        case kReportId:
            info_.numberedReports = true;
            if (item.data == 0 || item.data > 0xFF) info_.malformed = true;
            // An ID above 0xFF is flagged but still parsed under its low byte: 0x101 continues as
            // report 1.
            global_.reportId = uint8_t(item.data);
            break;
        case kPush:
            if (stack_.size() < kMaxPushDepth) {
                stack_.push_back(global_);
            } else {
                info_.malformed = true;
            }
            break;
        case kPop:
            // A Pop without a matching Push leaves the current global state as it is.
            if (stack_.empty()) {
                info_.malformed = true;
            } else {
                global_ = stack_.back();
                stack_.pop_back();
            }
            break;
        default:
            break;
    }
}

// Largest of `bits` in bytes plus the report ID byte; 0 when there is none.
uint16_t ByteLength(std::optional<uint64_t> bits) {
    // No value means there is no report of the kind, which differs from a report of 0 bits. 12
    // bits give 2 data bytes plus 1, so 3.
    if (!bits) return 0;
    const uint64_t bytes = (*bits + 7) / 8 + 1;
    return uint16_t(std::min<uint64_t>(bytes, std::numeric_limits<uint16_t>::max()));
}

// Each collection's lengths from its own reports only, in one pass.
void SetCollectionLengths(const std::vector<ReportSize>& reports,
                          std::vector<TopLevelCollection>* collections) {
    std::vector<std::array<std::optional<uint64_t>, 3>> longest(collections->size());
    for (const ReportSize& r : reports) {
        // Also drops kNoCollection entries, as there are never more than 0xFFFF collections.
        if (r.collection >= longest.size()) continue;
        auto& bits = longest[r.collection][size_t(r.kind)];
        // The largest and not the sum: an entry already holds the full total of one report ID in
        // this collection.
        bits = std::max<uint64_t>(bits.value_or(0), r.bits);
    }
    for (size_t i = 0; i < longest.size(); ++i) {
        TopLevelCollection& collection = (*collections)[i];
        collection.inputReportLength = ByteLength(longest[i][size_t(ReportKind::Input)]);
        collection.outputReportLength = ByteLength(longest[i][size_t(ReportKind::Output)]);
        collection.featureReportLength = ByteLength(longest[i][size_t(ReportKind::Feature)]);
    }
}

// Every collection, the bits of one report ID added up across them.
uint16_t DescriptorLength(const std::vector<ReportSize>& reports, ReportKind kind) {
    // If ID 1 has 64 bits in one collection and 32 in another, the descriptor length comes from 96
    // bits, 13 bytes, while the two collections give 9 and 5. The sums are 64-bit so that entries
    // held at the 32-bit maximum can still be added.
    std::map<uint8_t, uint64_t> bitsById;
    for (const ReportSize& r : reports) {
        if (r.kind == kind) bitsById[r.id] += r.bits;
    }
    std::optional<uint64_t> longest;
    for (const auto& [id, bits] : bitsById) longest = std::max(longest.value_or(0), bits);
    return ByteLength(longest);
}

ReportDescriptorInfo Parser::Run() {
    Item item{};
    while (NextItem(&item)) {
        switch (item.type) {
            case kMain:
                OnMain(item);
                break;
            case kGlobal:
                OnGlobal(item);
                break;
            case kLocal:
                // The first Usage after a main item wins: Usage 1, Usage 2, Collection opens a
                // collection with usage 1. The separate flag is needed because 0 is a possible
                // Usage value.
                if (item.tag == kUsage && !haveUsage_) {
                    usage_ = item.data;
                    haveUsage_ = true;
                }
                break;
            default:
                break;  // reserved type
        }
    }
    info_.inputReportLength = DescriptorLength(info_.reports, ReportKind::Input);
    info_.outputReportLength = DescriptorLength(info_.reports, ReportKind::Output);
    info_.featureReportLength = DescriptorLength(info_.reports, ReportKind::Feature);
    SetCollectionLengths(info_.reports, &info_.collections);
    return info_;
}

}  // namespace

ReportDescriptorInfo ParseReportDescriptor(std::span<const uint8_t> descriptor) {
    return Parser(descriptor).Run();
}

}  // namespace ohmwise::platform::hid
