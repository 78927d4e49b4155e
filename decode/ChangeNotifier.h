#pragma once
// Change notification of the display models. The version counter lets a view
// that repaints from a timer see whether anything changed; the subscribers
// are called once per update batch (one decoded frame), which costs one
// branch when nobody listens.

#include <cstdint>
#include <functional>

#include "link/Notifier.h"

namespace ohmwise::decode {

class ChangeNotifier {
public:
    uint64_t Version() const { return version_; }

    // `listener` is called after a change outside a batch, or once at the
    // end of a batch that changed something, while the subscription lives.
    // Must not throw.
    [[nodiscard]] link::Subscription Subscribe(std::function<void()> listener) const {
        return changed_.Subscribe(std::move(listener));
    }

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
    void Notify() { changed_.Notify(); }

    link::Notifier<> changed_;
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
