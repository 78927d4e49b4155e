/*
 * Talks to hidraw nodes through non-blocking descriptors and does its waiting in poll(). Open
 * matches the path, locks the node and files a shared Node under its descriptor, which is the
 * handle; later calls borrow that Node, so Close can run beside them. A waiting Read also polls an
 * eventfd of its thread, which Close, CancelIo and the destructor signal. The first Subscribe
 * starts the udev monitor, whose events pass through directory_ and reach listeners by hub_.
 */
#include "platform/hid/HidrawBus.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/hid/BusProblems.h"
#include "platform/hid/ReportDescriptor.h"

namespace ohmwise::platform::hid {

// One open node. The descriptor is closed when the last call using it has
// returned, so its number cannot be reused under a running call.
struct HidrawBus::Node {
    Node(int fd, DeviceInfo info) : fd(fd), info(std::move(info)) {}
    // Closing the descriptor also gives up the flock taken in Open.
    ~Node() { ::close(fd); }

    const int fd;
    const DeviceInfo info;

    // Guards `closed` and `waiters`; `fd` and `info` are const and are read without it.
    std::mutex mutex;
    bool closed = false;
    std::vector<int> waiters;  // wake descriptors of the reads waiting now
};

namespace {

// The largest report hidraw moves (HID_MAX_BUFFER_SIZE), plus our ID byte.
constexpr size_t kMaxReport = 16384;

// Each thread waits for at most one read at a time, so one eventfd per
// thread is enough to wake it; Close and CancelIo signal the eventfds of the
// reads registered on the node.
class WakeFd {
public:
    // Non-blocking, so that Drain stops with an error on an empty counter instead of hanging.
    WakeFd() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~WakeFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }
    void Drain() const {
        uint64_t value;
        while (::read(fd_, &value, sizeof value) > 0) {
        }
    }

private:
    const int fd_;
};

// Adds one to the eventfd's counter, which keeps it readable until drained; several signals before
// the reader wakes merge into one wake-up.
void Signal(int fd) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
}

HidError OpenErrorFrom(int error) {
    switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return HidError::NotFound;
        case EACCES:
        case EPERM:
            return HidError::AccessDenied;
        case EBUSY:
            return HidError::Busy;
        default:
            return HidError::IoError;
    }
}

// read()/write() on a node whose device left fail with EIO or ENODEV.
HidError TransferErrorFrom(int error) {
    switch (error) {
        case EIO:
        case ENODEV:
        case EBADF:
            return HidError::Gone;
        case EINVAL:
            return HidError::InvalidArgument;
        default:
            return HidError::IoError;
    }
}

// For control requests EINVAL means the request is not supported, unlike in TransferErrorFrom,
// since the callers have already checked the buffer's size. EPIPE is how a USB stall shows, a
// device refusing the request.
HidError RequestErrorFrom(int error) {
    switch (error) {
        case ENODEV:
            return HidError::Gone;
        case ENOTTY:
        case EPIPE:
        case EINVAL:
        case EOPNOTSUPP:
            return HidError::NotSupported;
        default:
            return HidError::IoError;
    }
}

// The report descriptor as the node reports it; nullopt for a file that is
// not a hidraw node.
std::optional<std::vector<uint8_t>> ReadDescriptor(int fd) {
    int size = 0;
    if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0) return std::nullopt;
    hidraw_report_descriptor descriptor{};
    // The kernel wants the size filled in before the call; the clamp keeps the copy below inside
    // the fixed `value` array.
    descriptor.size = uint32_t(std::clamp(size, 0, HID_MAX_DESCRIPTOR_SIZE));
    if (::ioctl(fd, HIDIOCGRDESC, &descriptor) < 0) return std::nullopt;
    return std::vector<uint8_t>(descriptor.value, descriptor.value + descriptor.size);
}

std::string ReadIoctlText(int fd, unsigned long request) {
    std::array<char, 256> text{};
    if (::ioctl(fd, request, text.data()) < 0) return "";
    // Bounded by the array, in case the text fills all 256 bytes without a terminator.
    return std::string(text.data(), strnlen(text.data(), text.size()));
}

// The identity of an open node: sysfs where it knows the node, otherwise
// what the node itself tells. The lengths always come from the node.
DeviceInfo IdentityOfOpenNode(const SysfsRoots& roots, const std::string& path, int fd,
                              std::span<const uint8_t> descriptor) {
    const std::string name = std::filesystem::path(path).filename().string();
    DeviceInfo info = ReadHidrawIdentity(roots, name).value_or(DeviceInfo{});
    // An empty path is the sign that sysfs gave no record, so it has to be tested before the path
    // is set below.
    if (info.path.empty()) {
        hidraw_devinfo raw{};
        if (::ioctl(fd, HIDIOCGRAWINFO, &raw) == 0) {
            info.vendorId = uint16_t(raw.vendor);
            info.productId = uint16_t(raw.product);
        }
        info.product = ReadIoctlText(fd, HIDIOCGRAWNAME(256));
        info.physName = ReadIoctlText(fd, HIDIOCGRAWPHYS(256));
        info.serialNumber = ReadIoctlText(fd, HIDIOCGRAWUNIQ(256));
        // The raw info has no release number, so 0 stands in: IDs 10C4 and EA80 give
        // "HID\VID_10C4&PID_EA80&REV_0000".
        info.hardwareId = FormatHardwareId(info.vendorId, info.productId, 0);
    }
    info.path = path;
    const auto caps = ParseReportDescriptor(descriptor);
    info.inputReportLength = caps.inputReportLength;
    info.outputReportLength = caps.outputReportLength;
    info.featureReportLength = caps.featureReportLength;
    info.numberedReports = caps.numberedReports;
    return info;
}

// Deadline arithmetic for poll(): the milliseconds left, at least 0.
int MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // A deadline already past would give a negative number, which poll() takes as "wait for ever",
    // hence the floor of 0. The cast cuts fractions, so 0.9 ms left counts as 0.
    return int(std::clamp<int64_t>(left.count(), 0, INT32_MAX));
}

}  // namespace

HidrawBus::HidrawBus(SysfsRoots roots) : HidrawBus(std::move(roots), &UdevMonitor::Start) {}

HidrawBus::HidrawBus(SysfsRoots roots, MonitorStarter startMonitor)
    : directory_(std::move(roots)), startMonitor_(std::move(startMonitor)) {}

HidrawBus::~HidrawBus() {
    {
        std::lock_guard lock(monitorMutex_);
        monitor_.reset();  // its thread uses directory_ and hub_
    }
    std::lock_guard lock(mutex_);
    // Reads still waiting hold their own reference to the Node: they wake, see `closed` and return
    // InvalidHandle, and the last one out closes the descriptor.
    for (auto& [fd, node] : nodes_) {
        std::lock_guard nodeLock(node->mutex);
        node->closed = true;
        for (int waiter : node->waiters) Signal(waiter);
    }
    nodes_.clear();
}

std::vector<DeviceInfo> HidrawBus::Enumerate() {
    return directory_.Enumerate();
}

int HidrawBus::Open(std::string_view path, OpenMode mode, HidError* error) {
    auto fail = [&](HidError why) {
        if (error) *error = why;
        return -1;
    };
    // Yields the node's path as the system spells it, because the caller's may differ in case and
    // the file system's names do not bend.
    const auto node = MatchNodePath(path, directory_.NodePaths());
    if (!node) return fail(HidError::NotFound);
    const int fd = ::open(node->c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(OpenErrorFrom(errno));
    // Shared locks coexist and an exclusive one tolerates no other. A flock belongs to the open
    // file description, so two opens within this process conflict just as those of two processes
    // do.
    const int lock = mode == OpenMode::Exclusive ? LOCK_EX : LOCK_SH;
    if (::flock(fd, lock | LOCK_NB) < 0) {
        // errno is read before close(), which may overwrite it.
        const HidError why = errno == EWOULDBLOCK ? HidError::Busy : HidError::IoError;
        ::close(fd);
        return fail(why);
    }
    const auto descriptor = ReadDescriptor(fd);
    if (!descriptor) {
        ::close(fd);
        return fail(HidError::NotSupported);
    }
    // From here on the Node owns the descriptor, so no path below closes it by hand.
    auto state =
        std::make_shared<Node>(fd, IdentityOfOpenNode(directory_.roots(), *node, fd, *descriptor));
    std::lock_guard guard(mutex_);
    // Cannot replace a live entry: a Node in the map keeps its descriptor open, and the kernel
    // does not hand out a number in use.
    nodes_[fd] = std::move(state);
    if (error) *error = HidError::None;
    return fd;
}

DeviceLockKey HidrawBus::LockKey(std::string_view path) {
    const auto node = MatchNodePath(path, directory_.NodePaths());
    if (!node) return {};
    return {DeviceLockKey::Reach::Node, *node};
}

// The returned reference keeps the descriptor open for the length of a call, even when Close
// removes the entry in the meantime.
std::shared_ptr<HidrawBus::Node> HidrawBus::Find(int handle) const {
    std::lock_guard lock(mutex_);
    auto it = nodes_.find(handle);
    return it == nodes_.end() ? nullptr : it->second;
}

HidError HidrawBus::Close(int handle) {
    std::shared_ptr<Node> node;
    {
        std::lock_guard lock(mutex_);
        auto it = nodes_.find(handle);
        if (it == nodes_.end()) return HidError::InvalidHandle;
        node = std::move(it->second);
        // New calls fail from here on, while running ones keep the Node. The descriptor and its
        // flock go when the last of them returns, which may be after Close has.
        nodes_.erase(it);
    }
    std::lock_guard lock(node->mutex);
    node->closed = true;
    for (int waiter : node->waiters) Signal(waiter);
    return HidError::None;
}

HidError HidrawBus::GetInfo(int handle, DeviceInfo* info) {
    auto node = Find(handle);
    if (!node) return HidError::InvalidHandle;
    if (!info) return HidError::InvalidArgument;
    *info = node->info;
    return HidError::None;
}

IoResult HidrawBus::Read(int handle, std::span<uint8_t> report, std::chrono::milliseconds timeout) {
    auto node = Find(handle);
    if (!node) return IoResult::Fail(HidError::InvalidHandle);
    if (report.empty()) return IoResult::Fail(HidError::InvalidArgument);
    thread_local WakeFd wake;
    if (wake.fd() < 0) return IoResult::Fail(HidError::IoError);
    {
        // Checking `closed` and registering under one lock leaves no gap: either Close finds this
        // waiter and signals it, or this read sees that the node is closed.
        std::lock_guard lock(node->mutex);
        if (node->closed) return IoResult::Fail(HidError::InvalidHandle);
        node->waiters.push_back(wake.fd());
    }
    // Fixed once, so that retries in the loop do not extend the wait. A negative time-out counts
    // as 0, which still polls once and takes a queued report.
    const auto deadline =
        std::chrono::steady_clock::now() + std::max(timeout, std::chrono::milliseconds(0));
    IoResult result = IoResult::Fail(HidError::TimedOut);
    for (;;) {
        pollfd fds[2] = {{node->fd, POLLIN, 0}, {wake.fd(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, MillisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) {
            result = IoResult::Fail(HidError::IoError);
            break;
        }
        if (ready == 0) break;  // timed out
        // Looked at before the node, so a cancel wins over a report that arrived with it; that
        // report stays queued for the next read.
        if (fds[1].revents) {
            std::lock_guard lock(node->mutex);
            result = IoResult::Fail(node->closed ? HidError::InvalidHandle : HidError::Cancelled);
            break;
        }
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            result = IoResult::Fail(HidError::Gone);
            break;
        }
        // Unnumbered devices deliver data only; put the ID byte 0 in front.
        std::array<uint8_t, kMaxReport + 1> buffer;
        const size_t offset = node->info.numberedReports ? 0 : 1;
        buffer[0] = 0;
        const ssize_t got = ::read(node->fd, buffer.data() + offset, kMaxReport);
        // Another reader of this handle may have taken the report between poll() and read(); wait
        // again until the same deadline.
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (got < 0) {
            result = IoResult::Fail(TransferErrorFrom(errno));
            break;
        }
        // An unnumbered report of 8 bytes lands at buffer[1], so 8 + 1 = 9 bytes are on offer. A
        // caller with room for 5 gets the ID byte and four data bytes, and the rest is lost.
        const size_t count = std::min(report.size(), size_t(got) + offset);
        std::copy_n(buffer.begin(), count, report.begin());
        result = IoResult::Done(count);
        break;
    }
    {
        std::lock_guard lock(node->mutex);
        // Must come before the drain: once unregistered, nobody can signal this eventfd. The other
        // way round, a late signal would stay in it and end this thread's next read, perhaps on
        // another handle.
        std::erase(node->waiters, wake.fd());
    }
    wake.Drain();  // a signal that raced with the end of the read
    return result;
}

// Does not register as a waiter, so neither CancelIo nor Close ends it early; it runs until the
// report is sent, an error comes or the time is up.
IoResult HidrawBus::Write(int handle, std::span<const uint8_t> report,
                          std::chrono::milliseconds timeout) {
    auto node = Find(handle);
    if (!node) return IoResult::Fail(HidError::InvalidHandle);
    if (report.empty() || report.size() > kMaxReport) {
        return IoResult::Fail(HidError::InvalidArgument);
    }
    // The node is non-blocking: wait for room with the caller's time-out
    // rather than the kernel's, and retry a write the node turned away.
    const auto deadline =
        std::chrono::steady_clock::now() + std::max(timeout, std::chrono::milliseconds(0));
    for (;;) {
        pollfd fds{node->fd, POLLOUT, 0};
        const int ready = ::poll(&fds, 1, MillisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return IoResult::Fail(HidError::IoError);
        if (ready == 0) return IoResult::Fail(HidError::TimedOut);
        if (fds.revents & (POLLERR | POLLHUP | POLLNVAL)) return IoResult::Fail(HidError::Gone);
        // The buffer goes out as it is, because hidraw expects the ID byte first on writes, 0 for
        // unnumbered devices; only reads need the shift.
        const ssize_t sent = ::write(node->fd, report.data(), report.size());
        if (sent >= 0) return IoResult::Done(size_t(sent));
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return IoResult::Fail(TransferErrorFrom(errno));
        // Needed when the node reports room but still refuses the write: poll() would return at
        // once each time and the loop would run on past the deadline.
        if (MillisecondsLeft(deadline) == 0) return IoResult::Fail(HidError::TimedOut);
    }
}

namespace {

// One hidraw control-path ioctl; byte 0 of the buffer is the report ID.
IoResult ControlRequest(int fd, unsigned long request, uint8_t* buffer) {
    const int result = ::ioctl(fd, request, buffer);
    if (result < 0) return IoResult::Fail(RequestErrorFrom(errno));
    // On success the ioctl returns the number of bytes moved.
    return IoResult::Done(size_t(result));
}

}  // namespace

IoResult HidrawBus::GetFeature(int handle, std::span<uint8_t> report) {
    auto node = Find(handle);
    if (!node) return IoResult::Fail(HidError::InvalidHandle);
    if (report.empty() || report.size() > kMaxReport) {
        return IoResult::Fail(HidError::InvalidArgument);
    }
    // The macro packs the buffer's length into the request number, which is how the kernel learns
    // it.
    return ControlRequest(node->fd, HIDIOCGFEATURE(report.size()), report.data());
}

IoResult HidrawBus::SetFeature(int handle, std::span<const uint8_t> report) {
    auto node = Find(handle);
    if (!node) return IoResult::Fail(HidError::InvalidHandle);
    if (report.empty() || report.size() > kMaxReport) {
        return IoResult::Fail(HidError::InvalidArgument);
    }
    std::vector<uint8_t> copy(report.begin(), report.end());  // the ioctl takes it read-write
    return ControlRequest(node->fd, HIDIOCSFEATURE(copy.size()), copy.data());
}

IoResult HidrawBus::GetInputReport(int handle, std::span<uint8_t> report) {
    auto node = Find(handle);
    if (!node) return IoResult::Fail(HidError::InvalidHandle);
    if (report.empty() || report.size() > kMaxReport) {
        return IoResult::Fail(HidError::InvalidArgument);
    }
    return ControlRequest(node->fd, HIDIOCGINPUT(report.size()), report.data());
}

IoResult HidrawBus::SetOutputReport(int handle, std::span<const uint8_t> report) {
    auto node = Find(handle);
    if (!node) return IoResult::Fail(HidError::InvalidHandle);
    if (report.empty() || report.size() > kMaxReport) {
        return IoResult::Fail(HidError::InvalidArgument);
    }
    std::vector<uint8_t> copy(report.begin(), report.end());
    return ControlRequest(node->fd, HIDIOCSOUTPUT(copy.size()), copy.data());
}

HidError HidrawBus::CancelIo(int handle) {
    auto node = Find(handle);
    if (!node) return HidError::InvalidHandle;
    std::lock_guard lock(node->mutex);
    // `closed` stays false, so the woken reads report Cancelled and not InvalidHandle. With no
    // read waiting this does nothing, and no later read is affected.
    for (int waiter : node->waiters) Signal(waiter);
    return HidError::None;
}

Subscription HidrawBus::Subscribe(DeviceListener listener) {
    // Registered before the monitor starts, so the listener misses none of its first events. The
    // subscription is returned even if the monitor fails to start.
    Subscription subscription = hub_.Subscribe(std::move(listener));
    StartMonitor();
    return subscription;
}

void HidrawBus::StartMonitor() {
    std::lock_guard lock(monitorMutex_);
    // A failure is remembered and not retried, so later subscribers do not cause the problem to be
    // reported again.
    if (monitor_ || !monitorError_.empty()) return;
    directory_.Enumerate();  // removals of the devices present now carry their IDs
    monitor_ = startMonitor_(
        [this](UdevMonitor::Action action, std::string_view name) { OnUevent(action, name); },
        &monitorError_);
    if (!monitor_) {
        // The text must not stay empty, since the check at the top takes an empty one to mean that
        // no start has failed.
        if (monitorError_.empty()) monitorError_ = "the monitor did not start";
        // Without notices an unplug is noticed only by the reads that fail.
        ReportProblem("no hot-plug notices for hidraw devices: " + monitorError_);
    }
}

// Runs through the monitor's callback. Lost means that events were dropped, so the directory is
// compared afresh; an Add for which the directory yields no record is passed over without a
// notice.
void HidrawBus::OnUevent(UdevMonitor::Action action, std::string_view name) {
    if (action == UdevMonitor::Action::Lost) {
        Rescan();
        return;
    }
    if (action == UdevMonitor::Action::Add) {
        if (auto info = directory_.Arrived(name)) hub_.Post(DeviceEvent::Arrived, std::move(*info));
    } else {
        hub_.Post(DeviceEvent::Removed, directory_.Removed(name));
    }
}

void HidrawBus::Rescan() {
    // Events were dropped: tell what changed since the last look, as notices.
    const HidrawDirectory::Changes changes = directory_.Rescan();
    // Removals go first, so a path that shows up in both lists is reported as gone and then back,
    // leaving listeners with the device present.
    for (const DeviceInfo& info : changes.removed) hub_.Post(DeviceEvent::Removed, info);
    for (const DeviceInfo& info : changes.arrived) hub_.Post(DeviceEvent::Arrived, info);
}

// Empty both while the monitor runs and before the first Subscribe has tried to start it.
std::string HidrawBus::MonitorError() const {
    std::lock_guard lock(monitorMutex_);
    return monitorError_;
}

}  // namespace ohmwise::platform::hid
