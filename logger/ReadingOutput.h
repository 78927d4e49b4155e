#pragma once
// Where the logger's lines go: standard output or a file opened for
// appending. Lines are buffered and written whole, at most a second after
// each line (and at the end), so a crash loses at most the last second, a
// killed run leaves no partial line, and a fast meter does not cost a write
// per reading.

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ohmwise::logger {

class ReadingOutput : public QObject {
public:
    // Null with the reason when the file cannot be opened for appending. A
    // FIFO without a reader is waited for until one comes or a quit signal
    // does (then null with `*quit` set and no reason). `lineEnd` ends each
    // line: CR LF for the CSV layout, LF for JSON lines.
    static std::unique_ptr<ReadingOutput> Open(const std::optional<std::string>& file,
                                               std::string lineEnd, std::string* error, bool* quit);
    ~ReadingOutput() override;

    // Whether it is standard output or a file that holds nothing yet: the
    // place for a header line.
    bool Empty() const { return empty_; }
    // False once a write failed (full disk, closed pipe); Failure() says why.
    bool WriteLine(const std::string& line);
    bool Flush();
    // "cannot write the readings to FILE: REASON"; empty while all went.
    const std::string& Failure() const { return failure_; }
    // Whether the failure is the reader of standard output gone
    // (ohmwise-log | head): it has all it wanted, which is no error.
    bool ReaderGone() const { return readerGone_; }
    // Whether the lines go to a terminal, where a progress line would mix in.
    bool Terminal() const;
    // Called once when a write on the timer, after the last line, failed:
    // no further line may come for a long time to find it.
    void OnFailure(std::function<void()> failed) { failed_ = std::move(failed); }

private:
    ReadingOutput(int fd, std::string name, bool regular, bool empty, std::string lineEnd);
    void Fail(int error);

    int fd_;
    std::string name_;  // empty: standard output, which is not ours to close
    bool regular_;      // a regular file: a write cut short can be taken back
    bool empty_;
    std::string pending_;  // whole lines not written yet
    std::string failure_;
    bool readerGone_ = false;
    std::string lineEnd_;
    std::function<void()> failed_;
    QTimer flushTimer_;
};

}  // namespace ohmwise::logger
