/*
 * Stores the entries as plain bytes in one vector, with head_ marking where the live ones begin.
 * Deleting from the front mostly just moves head_, and every read has to count from it.
 */
#include "link/ByteTextList.h"

#include "link/HexText.h"

namespace ohmwise::link {

uint8_t ByteTextList::Byte(int i) const {
    if (i < 0 || i >= Count()) {
        throw FrameError("entry " + std::to_string(i) + " of " + std::to_string(Count()));
    }
    return bytes_[head_ + static_cast<size_t>(i)];
}

std::string ByteTextList::operator[](int i) const { return ByteText(Byte(i)); }

void ByteTextList::Append(std::span<const uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void ByteTextList::AssignFrom(const ByteTextList& other, int first, int count) {
    // The range is not checked here: first + count must not exceed other.Count(), and `other` must
    // be a different list, since assign() may not read from its own vector.
    const auto src = other.Bytes().subspan(static_cast<size_t>(first), static_cast<size_t>(count));
    bytes_.assign(src.begin(), src.end());
    head_ = 0;
}

void ByteTextList::DeleteFront(int n) {
    if (n <= 0) return;
    // With 1000 bytes stored, deleting 512 moves the remaining 488 down; with 2000 stored, that
    // waits until head_ reaches 1000.
    head_ += static_cast<size_t>(std::min(n, Count()));
    if (head_ == bytes_.size()) {
        Clear();
    } else if (head_ >= 512 && head_ * 2 >= bytes_.size()) {
        // Compact only once the dead prefix dominates, so deleting from the
        // front stays amortised O(1) per entry.
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<ptrdiff_t>(head_));
        head_ = 0;
    }
}

void ByteTextList::Clear() {
    bytes_.clear();
    head_ = 0;
}

std::vector<std::string> ByteTextList::Texts() const {
    std::vector<std::string> texts;
    texts.reserve(static_cast<size_t>(Count()));
    for (uint8_t b : Bytes()) texts.push_back(ByteText(b));
    return texts;
}

std::string ByteTextList::JoinedText() const {
    std::string text;
    text.reserve(static_cast<size_t>(Count()) * 2);
    for (uint8_t b : Bytes()) text += ByteText(b);
    return text;
}

}  // namespace ohmwise::link
