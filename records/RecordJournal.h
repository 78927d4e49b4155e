#pragma once
// The crash-safe journal of the record table: every row appended to the
// table, and every point, clear and axis change of the trend series, is
// appended to a file as it happens, so that after a crash or a power cut the
// rows can be put back exactly as they were. A normal exit marks the file
// clean; "Clear All Record" empties it.
//
// Entries are collected in memory and written out at least once a second
// (and whenever 64 KiB have gathered); the timed write also syncs the file
// to disk. The file is locked while a console uses it: a second console gets
// no journal rather than a shared, interleaved one.
//
// A write that fails (a full disk) stops the journal for the rest of the
// run: the file keeps the whole entries written so far and ends with the
// stop mark, in room the file already had, so that a crash afterwards
// offers those rows as what was kept of the session; a clean close puts
// the clean mark in the stop mark's place.

#include <QObject>
#include <QTimer>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "records/JournalFormat.h"

namespace ohmwise::records {

class RecordTable;
class TrendSeries;
class TrendPointBatch;

// What a pass over a journal file found.
struct JournalScan {
    bool headerOk = false;
    bool clean = false;         // the last entry is the clean mark
    bool stopped = false;       // the last entry is the stop mark: later rows were not kept
    uint64_t validBytes = 0;    // the header and the entries that check out
    uint64_t droppedBytes = 0;  // a torn or corrupt tail
    uint64_t rows = 0;
    uint64_t points = 0;
};

// Reads the journal open on `fd` from its start, calling `visit` for each
// entry in order, and stops at the first entry that does not check out.
JournalScan ScanJournal(int fd, const std::function<void(const journal::Entry&)>& visit = {});

class RecordJournal : public QObject {
    Q_OBJECT

public:
    static constexpr int kFlushIntervalMs = 1000;
    static constexpr size_t kFlushBytes = 64 * 1024;

    // "$XDG_STATE_HOME/ohmwise/records.journal", or under
    // "~/.local/state" when the variable is unset or not absolute; when HOME
    // is unset or not absolute either, the home folder comes from the
    // password database (never /tmp).
    // Empty when no home folder is known.
    static std::string DefaultPath();

    // Opens (creating missing folders owner-only) and locks the journal at
    // `path`. Null with the reason in `why` when it cannot be used: another
    // console holds it, the path or its folder is a symbolic link (never
    // followed, so a link's target is never overwritten), or the folder
    // belongs to another user. A file there that is not a journal is kept
    // aside as "records.journal.damaged-YYYYMMDD-HHMMSS" (said on stderr)
    // and a new journal begins. `held` tells whether another console holding
    // it was the reason.
    static std::unique_ptr<RecordJournal> Open(const std::string& path, std::string* why,
                                               bool* held = nullptr);

    // The console's start: opens the journal at `path`; when the last run did
    // not end cleanly and left rows, asks `askRestore` with what the file
    // holds and puts them back into `table` and `series` on yes; then
    // records what the two receive. Null (reported once on stderr, and in
    // `why` when given) when there is no usable journal.
    static std::unique_ptr<RecordJournal> Start(
        const std::string& path, RecordTable& table, TrendSeries& series,
        const std::function<bool(const JournalScan& found)>& askRestore,
        std::string* why = nullptr);

    ~RecordJournal() override;
    RecordJournal(const RecordJournal&) = delete;
    RecordJournal& operator=(const RecordJournal&) = delete;

    // What Open found in the file.
    const JournalScan& Found() const { return found_; }
    // Rows left by a run that did not end cleanly.
    bool NeedsRestore() const { return !found_.clean && found_.rows > 0; }

    // Replays the valid entries into `table` and `series` and drops a torn
    // tail from the file; later entries follow the restored ones.
    void Restore(RecordTable& table, TrendSeries& series);
    // Forgets what the file holds.
    void Discard();
    // From now on records what `table` and `series` receive. Both must
    // outlive the journal or Detach.
    void Attach(RecordTable& table, TrendSeries& series);
    // Begins the file afresh with the rows, points and axis that `table`
    // and `series` hold now, so that a restore puts them back as they are,
    // and writes it to the disk; then attaches. False when the journal
    // stopped on the way (StopReason, and OnStop).
    bool Adopt(RecordTable& table, TrendSeries& series);
    void Detach();

    // Writes what has gathered; with `sync` also to the disk.
    void Flush(bool sync = true);
    // The normal exit: writes everything and the clean mark; a journal that
    // stopped gets the mark in its stop mark's place, or when even that
    // fails is emptied, so that no crash is claimed for the session.
    void MarkClean();

    // Called once, as the journal stops, with the reason.
    void OnStop(std::function<void(const std::string& why)> onStop) { onStop_ = std::move(onStop); }

    const std::string& Path() const { return path_; }
    // Whether a failed write has stopped the journal, and why.
    bool Stopped() const { return stopped_; }
    const std::string& StopReason() const { return stopReason_; }
    // Bytes waiting in memory.
    size_t Pending() const { return buffer_.size(); }

private:
    RecordJournal(int fd, std::string path);
    static std::unique_ptr<RecordJournal> OpenAt(const std::string& path, std::string& why,
                                                 bool& held);

    void OnRowsInserted(int first, int last);
    void OnTableReset();
    void OnPointInserted(qsizetype index);
    void OnPointsMerged(const TrendPointBatch& batch);
    void OnSeriesCleared();
    void OnAxisChanged();
    void Gathered();
    void Truncate(uint64_t size);
    bool WriteAll(const char* data, size_t size);
    bool PutMarkAt(uint64_t offset, journal::EntryType type);
    void Fail(const char* what);

    int fd_ = -1;
    std::string path_;
    JournalScan found_;
    std::string buffer_;
    QTimer flushTimer_;
    RecordTable* table_ = nullptr;
    TrendSeries* series_ = nullptr;
    std::vector<QMetaObject::Connection> connections_;
    journal::AxisEntry lastAxis_{};
    bool axisWritten_ = false;
    bool unsynced_ = false;
    // The file's size up to its last whole entry.
    uint64_t size_ = 0;
    bool stopped_ = false;
    std::string stopReason_;
    std::function<void(const std::string& why)> onStop_;
};

}  // namespace ohmwise::records
