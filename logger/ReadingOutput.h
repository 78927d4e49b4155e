#pragma once
// Where the logger's lines go: standard output or a file opened for
// appending. Lines are buffered and flushed at least once a second (and at
// the end), so a crash loses at most the last second and a fast meter does
// not cost a write per reading.

#include <QObject>
#include <QTimer>
#include <cstdio>
#include <optional>
#include <string>

namespace ohmwise::logger {

class ReadingOutput : public QObject {
public:
    // Null with the reason when the file cannot be opened for appending.
    static std::unique_ptr<ReadingOutput> Open(const std::optional<std::string>& file,
                                               std::string* error);
    ~ReadingOutput() override;

    // Whether it is standard output or a file that holds nothing yet: the
    // place for a header line.
    bool Empty() const { return empty_; }
    // False once a write or a flush failed (full disk, closed pipe).
    bool WriteLine(const std::string& line);
    bool Flush();

private:
    ReadingOutput(std::FILE* file, bool owned, bool empty);

    std::FILE* file_;
    bool owned_;
    bool empty_;
    bool failed_ = false;
    QTimer flushTimer_;
};

}  // namespace ohmwise::logger
