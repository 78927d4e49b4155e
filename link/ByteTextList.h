#pragma once
// The receive queue `FReciveSL` and the frame under analysis `FAnalySL` are
// lists with one entry per byte, each entry the byte as two upper-case hex
// digits. Every entry the receive path ever holds is such a text, so the list
// keeps the byte values and produces the texts on demand: same entries, none
// of the per-byte string allocations.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace ohmwise::link {

// Raised by an entry access past the end, and by the dispatcher for frames it
// cannot read; the frame tick's guard turns it into a cleared queue.
class FrameError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ByteTextList {
public:
    int Count() const { return static_cast<int>(bytes_.size() - head_); }
    bool Empty() const { return Count() == 0; }

    // Entry i as a byte value; throws FrameError when i is outside the list.
    uint8_t Byte(int i) const;
    // Entry i as its two-digit text; throws FrameError when outside.
    std::string operator[](int i) const;

    void Append(uint8_t byte) { bytes_.push_back(byte); }
    void Append(std::span<const uint8_t> bytes);
    // Copies entries [first, first + count) of another list.
    void AssignFrom(const ByteTextList& other, int first, int count);
    // Deletes min(n, Count()) entries from the front.
    void DeleteFront(int n);
    void Clear();

    std::span<const uint8_t> Bytes() const {
        return {bytes_.data() + head_, bytes_.size() - head_};
    }
    // All entries as texts, in order (for views that list the queue).
    std::vector<std::string> Texts() const;
    // All entries joined into one text ("ABCD05...").
    std::string JoinedText() const;

private:
    std::vector<uint8_t> bytes_;
    size_t head_ = 0;  // deleted front entries not yet compacted away
};

}  // namespace ohmwise::link
