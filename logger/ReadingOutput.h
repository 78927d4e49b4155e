#pragma once
// Where the logger's lines go: standard output or a file opened for
// appending. Lines are buffered and written whole, at most a second after
// each line (and at the end), so a crash loses at most the last second, a
// killed run leaves no partial line, and a fast meter does not cost a write
// per reading.
//
// Several cables may write to one output, each from its own thread: every
// call takes the output's lock. The output keeps no timer of its own: the
// writer whose line starts a wait flushes within kFlushWithin, from its own
// thread's timer, so no other thread is woken for it.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ohmwise::logger {

class ReadingOutput {
public:
    // How soon after its first waiting line a writer calls Flush.
    static constexpr std::chrono::milliseconds kFlushWithin{500};

    // Null with the reason when the file cannot be opened for appending. A
    // FIFO without a reader is waited for until one comes or a quit signal
    // does (then null with `*quit` set and no reason). `lineEnd` ends each
    // line: CR LF for the CSV layout, LF for JSON lines.
    static std::unique_ptr<ReadingOutput> Open(const std::optional<std::string>& file,
                                               std::string lineEnd, std::string* error, bool* quit);
    ~ReadingOutput();
    ReadingOutput(const ReadingOutput&) = delete;
    ReadingOutput& operator=(const ReadingOutput&) = delete;

    // The line that goes before the first line when the output is standard
    // output or a file that holds nothing yet (the CSV header): once, also
    // with several writers.
    void SetHeader(std::string header);
    // False once a write failed (full disk, closed pipe); Failure() says why.
    // `*startsWait` tells whether this line is the first one waiting: then
    // the caller flushes within kFlushWithin.
    bool WriteLine(const std::string& line, bool* startsWait = nullptr);
    bool Flush();
    // "cannot write the readings to FILE: REASON"; empty while all went.
    std::string Failure() const;
    // Whether the failure is the reader of standard output gone
    // (ohmwise-log | head): it has all it wanted, which is no error.
    bool ReaderGone() const;
    // Whether the lines go to a terminal, where a progress line would mix in.
    bool Terminal() const;

private:
    ReadingOutput(int fd, std::string name, bool regular, bool empty, std::string lineEnd);
    void Fail(int error);
    bool FlushLocked();

    mutable std::mutex mutex_;
    const int fd_;
    const std::string name_;  // empty: standard output, which is not ours to close
    const bool regular_;      // a regular file: a write cut short can be taken back
    bool empty_;
    std::string header_;
    std::string pending_;  // whole lines not written yet
    bool lineWaiting_ = false;
    std::string failure_;
    bool readerGone_ = false;
    const std::string lineEnd_;
};

}  // namespace ohmwise::logger
