/*
 * Collects table and series changes as encoded entries in memory, appends them to one locked file,
 * and replays that file into the table and series after a run without a clean end. The signal
 * handlers encode into buffer_ and call Gathered, which starts the timer or flushes a full buffer;
 * Flush hands the bytes to WriteAll. size_ holds the length up to the last whole entry, so Fail
 * can cut a torn write back to it. Once stopped_ is set, nothing more is gathered. Restore or
 * Discard has to come before Attach, or the replayed rows would be recorded a second time.
 */
#include "records/RecordJournal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>

#include "platform/UserFolders.h"
#include "records/RecordTable.h"
#include "records/TrendSeries.h"

namespace ohmwise::records {
namespace {

using journal::EntryType;
using platform::ErrnoText;

// One read is 1 MiB. This does not limit an entry's size: ScanJournal keeps an unfinished tail and
// reads on behind it.
constexpr size_t kReadChunk = 1 << 20;
constexpr int kNo = ColumnOf(RecordField::No);
constexpr int kDateTime = ColumnOf(RecordField::DateTime);
constexpr int kRangMin = ColumnOf(RecordField::RangMin);
constexpr int kRangMax = ColumnOf(RecordField::RangMax);
// Index i here and in the pointer array of ValuesOf must mean the same field, since both pair up
// with texts[i] of an entry.
constexpr std::array<int, journal::kTextCount> kTextColumns = {
    ColumnOf(RecordField::mainValue), ColumnOf(RecordField::mainUnit),
    ColumnOf(RecordField::auxValue),  ColumnOf(RecordField::auxUnit),
    ColumnOf(RecordField::remark),
};

// The journal file `name` in the open folder, created owner-only, never
// through a symbolic link (whose target would be overwritten), locked
// against a second console. -1 with the reason in `why`.
int OpenLockedFile(int dirFd, const std::string& name, const std::string& path, std::string& why,
                   bool& held) {
    // With O_APPEND each write lands at the current end of the file, so after a truncation the
    // next entry follows the kept ones without a seek.
    const int fd = platform::OpenOwnFile(dirFd, name, path, O_RDWR | O_APPEND, why);
    if (fd < 0) return -1;
    // LOCK_NB makes a taken lock fail at once instead of blocking the console's start. The lock
    // lives as long as the open descriptor, so closing it, or the end of the process, frees the
    // journal.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is read here first, as the calls further down may change it. EWOULDBLOCK means
        // that someone else has the lock; any other error is a plain failure and leaves `held`
        // false.
        held = errno == EWOULDBLOCK;
        why = held ? "another console is using the journal " + path
                   : ErrnoText("cannot lock " + path);
        ::close(fd);
        return -1;
    }
    return fd;
}

// Moves a file that is not a journal out of the journal's way, to
// "NAME.damaged-YYYYMMDD-HHMMSS" (with "-2", "-3", ... when that is taken),
// so that whatever it holds is kept; the new name, or empty with the reason
// in `why`.
std::string KeepAside(int dirFd, const std::string& name, std::string& why) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = name + ".damaged-" + stamp;
    // Up to 999 names are tried, so a folder full of such files cannot keep the start looping.
    for (int number = 1; number < 1000; ++number) {
        const std::string aside = number == 1 ? base : base + "-" + std::to_string(number);
        // A link cannot replace a file that is there, unlike a rename.
        if (::linkat(dirFd, name.c_str(), dirFd, aside.c_str(), 0) == 0) {
            ::unlinkat(dirFd, name.c_str(), 0);
            return aside;
        }
        // A taken name is worth another number; any other error would just repeat with the next
        // one.
        if (errno != EEXIST) break;
    }
    why = ErrnoText("cannot keep aside " + name + ", which is not a journal");
    return {};
}

// Null fields travel as clear bits in setFields, because their values are written as 0 or empty
// text and would otherwise look like real ones. With columns 0 and 2 filled, for example,
// setFields is 1 + 4 = 5.
journal::RowEntry RowOf(const RecordTable& table, qsizetype row) {
    journal::RowEntry entry;
    for (int column = 0; column < RecordTable::kFieldCount; ++column) {
        // The bit number is the column number, so renumbering columns changes the meaning of
        // journals already on disk.
        if (!table.IsNull(row, column))
            entry.setFields = static_cast<uint16_t>(entry.setFields | (1u << column));
    }
    entry.no = table.Integer(row, kNo).value_or(0);
    entry.rangMin = table.Integer(row, kRangMin).value_or(0);
    entry.rangMax = table.Integer(row, kRangMax).value_or(0);
    if (const auto stamp = table.DateTime(row))
        entry.dateTimeMs = stamp->time_since_epoch().count();
    for (size_t i = 0; i < kTextColumns.size(); ++i) {
        entry.texts[i] = table.Utf8(row, kTextColumns[i]).value_or(std::string_view());
    }
    return entry;
}

// The reverse of RowOf: a clear bit leaves the optional empty, which keeps a null apart from a
// stored 0 or empty text. The text values are views, so the result must be used while the entry
// and its storage still exist.
RecordValues ValuesOf(const journal::RowEntry& row) {
    const auto has = [&](int column) { return (row.setFields & (1u << column)) != 0; };
    RecordValues values;
    if (has(kNo)) values.No = row.no;
    if (has(kDateTime)) {
        values.DateTime = RecordTime(std::chrono::milliseconds(row.dateTimeMs));
    }
    if (has(kRangMin)) values.RangMin = row.rangMin;
    if (has(kRangMax)) values.RangMax = row.rangMax;
    std::array<std::optional<std::string_view>*, journal::kTextCount> texts = {
        &values.mainValue, &values.mainUnit, &values.auxValue, &values.auxUnit, &values.remark};
    for (size_t i = 0; i < texts.size(); ++i) {
        if (has(kTextColumns[i])) *texts[i] = row.texts[i];
    }
    return values;
}

// How far a file can shrink and still be a journal, of no rows: its header,
// or nothing when not even that was written.
off_t HeaderOrNothing(uint64_t size) {
    // A file shorter than the header goes to 0, because ftruncate to a greater length would pad it
    // with zero bytes instead of a header.
    return size < journal::kMagic.size() ? 0 : static_cast<off_t>(journal::kMagic.size());
}

}  // namespace

// Reads with pread, which leaves the file offset alone. The buffer holds the bytes not yet parsed,
// and validBytes grows entry by entry, so on return it is the offset at which a torn or corrupt
// tail begins.
JournalScan ScanJournal(int fd, const std::function<void(const journal::Entry&)>& visit) {
    JournalScan scan;
    struct stat info {};
    if (::fstat(fd, &info) != 0) return scan;
    const auto fileSize = static_cast<uint64_t>(info.st_size);
    std::string buffer(journal::kMagic.size(), '\0');
    if (::pread(fd, buffer.data(), buffer.size(), 0) != static_cast<ssize_t>(buffer.size()) ||
        buffer != journal::kMagic) {
        // A new, empty file ends here with 0 dropped bytes, while a file with foreign content
        // reports its whole size. OpenAt tells the two apart by this number.
        scan.droppedBytes = fileSize;
        return scan;
    }
    scan.headerOk = true;
    scan.validBytes = journal::kMagic.size();
    uint64_t readAt = scan.validBytes;
    size_t parsedTo = 0;
    buffer.clear();
    // A journal of just the header therefore counts as neither clean nor stopped; with 0 rows it
    // still asks for no restore.
    EntryType last = EntryType::Row;
    for (;;) {
        const journal::Parsed parsed =
            journal::ParseEntry(std::string_view(buffer).substr(parsedTo));
        if (parsed.status == journal::ParseStatus::Ok) {
            parsedTo += parsed.size;
            scan.validBytes += parsed.size;
            const EntryType type = parsed.entry.type;
            scan.rows += type == EntryType::Row;
            scan.points += type == EntryType::Point;
            last = type;
            if (visit) visit(parsed.entry);
            continue;
        }
        // A status that is neither Ok nor Corrupt means that the entry needs more bytes. Once the
        // file is read to its end that is a torn tail, and the scan is over.
        if (parsed.status == journal::ParseStatus::Corrupt || readAt >= fileSize) break;
        // Keep the unparsed tail (at most one entry) and read the next chunk.
        buffer.erase(0, parsedTo);
        // With 1048576 bytes in the buffer and 1048500 of them parsed, 76 bytes move to the front
        // and the next chunk is read in behind them.
        parsedTo = 0;
        const size_t kept = buffer.size();
        buffer.resize(kept + kReadChunk);
        const ssize_t got =
            ::pread(fd, buffer.data() + kept, kReadChunk, static_cast<off_t>(readAt));
        // A read error ends the scan like the end of the file. What was counted so far stands, and
        // the rest is reported as dropped.
        if (got <= 0) break;
        buffer.resize(kept + static_cast<size_t>(got));
        readAt += static_cast<uint64_t>(got);
    }
    scan.clean = last == EntryType::Clean;
    scan.stopped = last == EntryType::Stopped;
    scan.droppedBytes = fileSize - scan.validBytes;
    return scan;
}

std::string RecordJournal::DefaultPath() {
    const auto base =
        platform::XdgBaseFolder(platform::XdgBase::State, platform::ProcessEnvironment,
                                platform::HomeFallback::PasswordDatabase);
    // OpenAt turns the empty path into the message that no home folder is known.
    if (!base) return {};
    return *base + "/ohmwise/records.journal";
}

// `why` is written on failure alone, but `held` on every call, so a caller need not preset it.
std::unique_ptr<RecordJournal> RecordJournal::Open(const std::string& path, std::string* why,
                                                   bool* held) {
    std::string reason;
    bool byAnother = false;
    auto journal = OpenAt(path, reason, byAnother);
    if (!journal && why) *why = reason;
    if (held) *held = !journal && byAnother;
    return journal;
}

std::unique_ptr<RecordJournal> RecordJournal::OpenAt(const std::string& path, std::string& why,
                                                     bool& held) {
    // Splits the path by hand: "/a/b" gives folder "/a" and name "b", "/b" gives "/" and "b", a
    // bare "b" gives "." and "b". A path that ends in a slash has no name and is refused.
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) {
        why = path.empty() ? "no home folder is known for the journal" : path + " is no file name";
        return nullptr;
    }
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    // KeepAside links and unlinks relative to this descriptor, so the file stays in the folder
    // that was opened even if the path comes to mean another one meanwhile.
    const int dirFd = platform::OpenOwnFolder(folder, why);
    if (dirFd < 0) return nullptr;
    int fd = OpenLockedFile(dirFd, name, path, why, held);
    JournalScan found = fd >= 0 ? ScanJournal(fd) : JournalScan{};
    // An empty file also lacks the header but has nothing to keep, so it skips this and gets its
    // header further down.
    if (fd >= 0 && !found.headerOk && found.droppedBytes > 0) {
        // Bytes that are no journal may be someone's data: kept, not overwritten.
        const std::string aside = KeepAside(dirFd, name, why);
        ::close(fd);
        // If the move fails, fd stays -1 and the function returns null with the reason from
        // KeepAside; the foreign file is left in its place.
        fd = -1;
        if (!aside.empty()) {
            const std::string asidePath = folder + "/" + aside;
            std::fprintf(stderr, "ohmwise: %s is not a record journal; kept it as %s\n",
                         path.c_str(), asidePath.c_str());
            fd = OpenLockedFile(dirFd, name, path, why, held);
            found = fd >= 0 ? ScanJournal(fd) : JournalScan{};
        }
    }
    ::close(dirFd);
    if (fd < 0) return nullptr;
    std::unique_ptr<RecordJournal> journal(new RecordJournal(fd, path));
    journal->found_ = found;
    // Truncate(0) is the one call that also writes a header, which makes the new file a journal.
    if (!journal->found_.headerOk) journal->Truncate(0);
    return journal;
}

std::unique_ptr<RecordJournal> RecordJournal::Start(
    const std::string& path, RecordTable& table, TrendSeries& series,
    const std::function<bool(const JournalScan& found)>& askRestore, std::string* why) {
    std::string reason;
    auto journal = Open(path, &reason);
    if (!journal) {
        std::fprintf(stderr, "ohmwise: %s; this console keeps no journal of its records\n",
                     reason.c_str());
        if (why) *why = reason;
        return nullptr;
    }
    // A clean journal, one without rows, a "no" and a missing askRestore all lead to Discard, so
    // the old run's entries never mix with this session's.
    if (journal->NeedsRestore() && askRestore && askRestore(journal->Found())) {
        journal->Restore(table, series);
    } else {
        journal->Discard();
    }
    journal->Attach(table, series);
    return journal;
}

RecordJournal::RecordJournal(int fd, std::string path) : fd_(fd), path_(std::move(path)) {
    struct stat info {};
    // Until Restore or Discard truncates the file this length includes a torn tail. Entries
    // appended before that would stand behind the tail, where a scan does not reach them.
    if (::fstat(fd_, &info) == 0) size_ = static_cast<uint64_t>(info.st_size);
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(kFlushIntervalMs);
    connect(&flushTimer_, &QTimer::timeout, this, [this] { Flush(true); });
}

// Writes what is pending but sets no clean mark. Rows of a journal destroyed without MarkClean are
// therefore offered for a restore at the next start.
RecordJournal::~RecordJournal() {
    Detach();
    if (fd_ < 0) return;
    Flush(true);
    ::close(fd_);
}

void RecordJournal::Restore(RecordTable& table, TrendSeries& series) {
    if (fd_ < 0) return;
    // One insertion for the grids, not one per row; points in runs, merged
    // as a run ends, which places them as inserting them one by one would.
    table.SuspendRefresh();
    TrendPointBatch points;
    const auto mergePoints = [&] {
        // std::exchange hands the batch over and leaves an empty one for the next run of points.
        if (!points.Empty()) series.MergePoints(std::exchange(points, {}));
    };
    const JournalScan scan = ScanJournal(fd_, [&](const journal::Entry& entry) {
        // A run has to be merged before the entry that ends it takes effect. For two points, a
        // clear and a third point, the first two go in and are cleared, and the third remains;
        // merged later, the first two would survive the clear.
        if (entry.type != EntryType::Point) mergePoints();
        switch (entry.type) {
            case EntryType::Row:
                table.AppendRow(ValuesOf(entry.row));
                break;
            case EntryType::Point:
                points.Add(entry.point.x, entry.point.y, entry.point.label);
                break;
            case EntryType::SeriesCleared:
                series.ClearSeries();
                break;
            case EntryType::Axis:
                series.SetLeftAxisLimits(entry.axis.minimum, entry.axis.maximum);
                series.SetLeftAxisAutomatic(entry.axis.automatic);
                break;
            case EntryType::Clean:
            case EntryType::Stopped:
                break;
        }
    });
    // A run at the very end of the file has no later entry to end it.
    mergePoints();
    table.ResumeRefresh();
    series.ShowPage(series.PageCount());
    // Whatever follows the last good entry would hide the entries after it;
    // and this session's rows, unlike the last one's, are kept again.
    Truncate(scan.validBytes - (scan.stopped ? journal::kMarkerSize : 0));
}

// The header stays, so the file remains a journal and new entries can follow at once.
void RecordJournal::Discard() {
    Truncate(journal::kMagic.size());
}

// Detaching first keeps a second Attach from connecting each signal twice and recording every row
// double.
void RecordJournal::Attach(RecordTable& table, TrendSeries& series) {
    Detach();
    table_ = &table;
    series_ = &series;
    connections_ = {
        connect(&table, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex&, int first, int last) { OnRowsInserted(first, last); }),
        connect(&table, &QAbstractItemModel::modelReset, this, &RecordJournal::OnTableReset),
        connect(&series, &TrendSeries::PointInserted, this, &RecordJournal::OnPointInserted),
        connect(&series, &TrendSeries::PointsMerged, this, &RecordJournal::OnPointsMerged),
        connect(&series, &TrendSeries::SeriesCleared, this, &RecordJournal::OnSeriesCleared),
        connect(&series, &TrendSeries::LeftAxisChanged, this, &RecordJournal::OnAxisChanged),
        connect(&series, &TrendSeries::LeftAxisAutomaticChanged, this,
                &RecordJournal::OnAxisChanged),
    };
    // Makes the axis be written even when it equals lastAxis_, as the file may have been emptied
    // since that was recorded.
    axisWritten_ = false;
    OnAxisChanged();
}

// Works detached, so the dump and the signals cannot both write the same row. Attach adds the axis
// entry at the end, and the closing Flush brings everything to the disk before the result is
// given.
bool RecordJournal::Adopt(RecordTable& table, TrendSeries& series) {
    Detach();
    Truncate(journal::kMagic.size());
    for (qsizetype row = 0; row < table.RowCount() && !stopped_; ++row) {
        journal::AppendRow(buffer_, RowOf(table, row));
        // Called for each row, so a large table goes out in pieces of about 64 KiB instead of
        // gathering whole in memory.
        Gathered();
    }
    // In the series' order, which replays to the same places.
    for (qsizetype i = 0; i < series.Count() && !stopped_; ++i) {
        const TrendPoint& point = series.Point(i);
        journal::AppendPoint(buffer_, point.x, point.y, series.Label(point));
        Gathered();
    }
    Attach(table, series);
    Flush(true);
    return !stopped_ && fd_ >= 0;
}

// Leaves buffer_ alone: what has gathered is still written by the next flush.
void RecordJournal::Detach() {
    for (const auto& connection : connections_) disconnect(connection);
    connections_.clear();
    table_ = nullptr;
    series_ = nullptr;
}

// Both ends count: first 3 and last 5 are three rows.
void RecordJournal::OnRowsInserted(int first, int last) {
    for (int row = first; row <= last; ++row) journal::AppendRow(buffer_, RowOf(*table_, row));
    Gathered();
}

void RecordJournal::OnTableReset() {
    // A reset that leaves rows in the table is not a clear, and the file stays as it is.
    if (table_->RowCount() != 0) return;
    // "Clear All Record": nothing before this point can come back.
    Truncate(journal::kMagic.size());
    // The truncation removed the axis entry too, so it is written again as the first entry of the
    // emptied journal.
    axisWritten_ = false;
    OnAxisChanged();
}

void RecordJournal::OnPointInserted(qsizetype index) {
    const TrendPoint& point = series_->Point(index);
    journal::AppendPoint(buffer_, point.x, point.y, series_->Label(point));
    Gathered();
}

// Sorted, they replay to the same places as in the order they came.
void RecordJournal::OnPointsMerged(const TrendPointBatch& batch) {
    for (qsizetype i = 0; i < batch.Count(); ++i) {
        const TrendPoint& point = batch.Point(i);
        journal::AppendPoint(buffer_, point.x, point.y, batch.Label(point));
        Gathered();
    }
}

// An entry and not a truncation, because the rows recorded before it remain valid.
void RecordJournal::OnSeriesCleared() {
    journal::AppendMarker(buffer_, EntryType::SeriesCleared);
    Gathered();
}

// Both axis signals end here and each entry carries the full axis state, so a second signal for
// the same state is dropped by the comparison.
void RecordJournal::OnAxisChanged() {
    const AxisLimits limits = series_->LeftAxisLimits();
    const journal::AxisEntry axis{limits.minimum, limits.maximum, series_->LeftAxisAutomatic()};
    if (axisWritten_ && axis.minimum == lastAxis_.minimum && axis.maximum == lastAxis_.maximum &&
        axis.automatic == lastAxis_.automatic) {
        return;
    }
    lastAxis_ = axis;
    axisWritten_ = true;
    journal::AppendAxis(buffer_, axis);
    Gathered();
}

void RecordJournal::Gathered() {
    // Without this a stopped journal would go on collecting entries in memory that no flush ever
    // takes out.
    if (fd_ < 0 || stopped_) {
        buffer_.clear();
        return;
    }
    // A running timer is not restarted. A steady stream of entries would otherwise push the write
    // back again and again.
    if (!flushTimer_.isActive()) flushTimer_.start();
    // A full buffer is written without a sync; the timer is still running and its flush brings
    // these bytes to the disk.
    if (buffer_.size() >= kFlushBytes) Flush(false);
}

void RecordJournal::Flush(bool sync) {
    if (fd_ < 0 || stopped_) return;
    if (!buffer_.empty()) {
        if (!WriteAll(buffer_.data(), buffer_.size())) return Fail("cannot write");
        // Advances after the whole buffer is written, so when WriteAll fails halfway size_ still
        // points to the end of the last good entry.
        size_ += buffer_.size();
        buffer_.clear();
        unsynced_ = true;
    }
    // Runs with an empty buffer too, since an earlier flush may have written bytes without syncing
    // them.
    if (sync && unsynced_) {
        unsynced_ = false;
        if (::fdatasync(fd_) != 0) return Fail("cannot sync");
    }
}

// The flush may itself stop the journal, and then the second half applies as well. size_ does not
// count the stop mark: with size_ at 5000 that mark begins at 5000, and the clean mark overwrites
// it there.
void RecordJournal::MarkClean() {
    if (fd_ < 0) return;
    if (!stopped_) {
        journal::AppendMarker(buffer_, EntryType::Clean);
        Flush(true);
        if (!stopped_) return;
    }
    // Shrinking needs no room: a journal without rows claims no crash.
    if (!PutMarkAt(size_, EntryType::Clean)) [[maybe_unused]]
        const int emptied = ::ftruncate(fd_, HeaderOrNothing(size_));
}

void RecordJournal::Truncate(uint64_t size) {
    // Pending entries belong to the state that is being dropped; written later they would reappear
    // behind the cut.
    buffer_.clear();
    if (fd_ < 0) return;
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return Fail("cannot truncate");
    size_ = size;
    // A stopped journal only ever holds less ("Clear All Record").
    if (stopped_) return;
    if (size == 0) {
        if (!WriteAll(journal::kMagic.data(), journal::kMagic.size())) return Fail("cannot write");
        size_ = journal::kMagic.size();
    }
    // The new length has to reach the disk as well, so the timer is started even if no entry
    // follows.
    unsynced_ = true;
    if (!flushTimer_.isActive()) flushTimer_.start();
}

// write may take fewer bytes than asked: of 100 bytes 60 may go out, and the loop then sends the
// other 40. An interrupted call is repeated; a result of 0 counts as failure, so the loop cannot
// spin.
bool RecordJournal::WriteAll(const char* data, size_t size) {
    while (size > 0) {
        const ssize_t wrote = ::write(fd_, data, size);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        data += wrote;
        size -= static_cast<size_t>(wrote);
    }
    return true;
}

// A mark right after the whole entries, in place of whatever follows them:
// with O_APPEND it would land behind that, where no reader finds it.
bool RecordJournal::PutMarkAt(uint64_t offset, EntryType type) {
    // Without a whole header no scan would get as far as the mark.
    if (offset < journal::kMagic.size()) return false;
    std::string mark;
    journal::AppendMarker(mark, type);
    // On Linux pwrite ignores its offset on an O_APPEND descriptor, so the flag comes off for this
    // one write. It is put back whether or not the write succeeds, because WriteAll relies on it.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_APPEND) != 0) return false;
    const auto at = static_cast<off_t>(offset);
    const bool put =
        ::pwrite(fd_, mark.data(), mark.size(), at) == static_cast<ssize_t>(mark.size()) &&
        ::ftruncate(fd_, at + static_cast<off_t>(mark.size())) == 0 && ::fdatasync(fd_) == 0;
    ::fcntl(fd_, F_SETFL, flags);
    return put;
}

void RecordJournal::Fail(const char* what) {
    if (stopped_) return;
    // Built before anything else is called, while errno still belongs to the operation that
    // failed.
    const std::string why =
        std::string(what) + " the journal " + path_ + " (" + std::strerror(errno) + ")";
    stopReason_ = why;
    // Recording goes on in the table; only the safety net is gone.
    std::fprintf(stderr, "ohmwise: %s; it is no longer kept\n", why.c_str());
    flushTimer_.stop();
    buffer_.clear();
    // Set before onStop_ runs, so a callback that flushes or adds entries finds the journal
    // already stopped and cannot get back in here.
    stopped_ = true;
    // The torn write's bytes go first, and with them the room they took.
    // Without the mark a crash would offer the rows as the whole session.
    // The file stays locked and open for the clean mark of a normal close.
    if (::ftruncate(fd_, static_cast<off_t>(size_)) == 0) PutMarkAt(size_, EntryType::Stopped);
    if (onStop_) onStop_(why);
}

}  // namespace ohmwise::records
