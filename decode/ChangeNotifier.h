#pragma once
// Change notification of the display models. The version counter lets a view
// that repaints from a timer see whether anything changed; the optional
// callback fires once per update batch (one decoded frame), and costs one
// branch when nothing is connected.

#include <cstdint>
#include <functional>

namespace ohmwise::decode {

class ChangeNotifier {
public:
    uint64_t Version() const { return version_; }

    // Called after a change outside a batch, or once at the end of a batch
    // that changed something. Must not throw.
    std::function<void()> OnChanged;

    void Touch() {
        ++version_;
        if (depth_ == 0) Notify();
    }
    void BeginUpdate() {
        if (depth_++ == 0) versionAtBegin_ = version_;
    }
    void EndUpdate() {
        if (--depth_ == 0 && version_ != versionAtBegin_) Notify();
    }

private:
    void Notify() {
        if (OnChanged) OnChanged();
    }

    uint64_t version_ = 0;
    uint64_t versionAtBegin_ = 0;
    int depth_ = 0;
};

// Batches the changes of one scope into a single notification.
class UpdateBatch {
public:
    explicit UpdateBatch(ChangeNotifier& notifier) : notifier_(notifier) {
        notifier_.BeginUpdate();
    }
    ~UpdateBatch() { notifier_.EndUpdate(); }
    UpdateBatch(const UpdateBatch&) = delete;
    UpdateBatch& operator=(const UpdateBatch&) = delete;

private:
    ChangeNotifier& notifier_;
};

// Assigns and reports whether the value changed.
template <typename T, typename U>
bool AssignIfChanged(T& field, const U& value) {
    if (field == value) return false;
    field = value;
    return true;
}

}  // namespace ohmwise::decode
