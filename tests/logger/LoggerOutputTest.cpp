// Where ohmwise-log writes, when that place is not a plain file with room: a
// FIFO nobody reads yet, a file a killed run left mid-line, a full disk,
// /dev/full; and runs longer than a timer's interval holds.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>

#include "tests/logger/LoggerProcess.h"
#include "tests/support/WholeFile.h"

namespace ohmwise::logger::testing {
namespace {

constexpr int kCsvFields = 14;

QString ReadText(const QString& path) {
    return QString::fromStdString(support::ReadFile(path.toStdString()));
}

// Every line of `text` whole: each ends in CR LF and holds the fields of a
// CSV row.
std::string TornLines(const QString& text) {
    if (!text.isEmpty() && !text.endsWith("\r\n")) return "no line end at the end";
    std::string torn;
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
        if (!line.endsWith('\r') || line.chopped(1).split(',').size() != kCsvFields)
            torn += line.toStdString() + "\n";
    }
    return torn;
}

TEST(LoggerOutput, AFifoWithoutAReaderEndsOnAQuitSignal) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        QTemporaryDir folder;
        const QString fifo = folder.filePath("fifo");
        ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
        LoggerProcess logger({"--demo", "--demo-period", "10", "--output", fifo});
        EXPECT_TRUE(logger.WaitForErr("waiting for a reader of " + fifo, std::chrono::seconds(5)))
            << logger.Err().join('\n').toStdString();
        logger.Signal(signal);
        EXPECT_EQ(logger.Finish(std::chrono::seconds(5)), 0)
            << logger.Err().join('\n').toStdString();
    }
}

TEST(LoggerOutput, AFifoTakesTheLinesOnceAReaderComes) {
    QTemporaryDir folder;
    const QString fifo = folder.filePath("fifo");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    LoggerProcess logger(
        {"--demo", "--demo-period", "10", "--count", "5", "--format", "jsonl", "--output", fifo});
    EXPECT_TRUE(logger.WaitForErr("waiting for a reader", std::chrono::seconds(5)));
    const int reader = ::open(fifo.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    QByteArray read;
    const auto readSome = [&] {
        char bytes[4096];
        for (ssize_t n; (n = ::read(reader, bytes, sizeof bytes)) > 0;) read.append(bytes, n);
        return read.count('\n') >= 5;
    };
    EXPECT_TRUE(WaitUntil(readSome, std::chrono::seconds(20)));
    ::close(reader);
    EXPECT_EQ(logger.Finish(), 0) << logger.Err().join('\n').toStdString();
    EXPECT_EQ(NumbersOf(QString::fromUtf8(read).split('\n', Qt::SkipEmptyParts)), OneTo(5));
}

// A run killed mid-line (or cut off by a full disk before the file was taken
// back) left a partial line: the next run starts on a line of its own.
TEST(LoggerOutput, ARunAfterAPartialLastLineStartsOnANewLine) {
    const struct {
        const char* format;
        const char* left;
    } kCases[] = {
        {"csv", "17,2027-01-02T15:08:39.438+01:00,-60,60,12."},
        {"jsonl", "{\"number\":17,\"time\":\"2027-01-02T15:08:"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.format);
        QTemporaryDir folder;
        const QString file = folder.filePath("log");
        ASSERT_TRUE(support::WriteFile(file.toStdString(), c.left));
        LoggerProcess logger({"--demo", "--demo-period", "10", "--count", "3", "--format", c.format,
                              "--output", file});
        ASSERT_EQ(logger.Finish(), 0) << logger.Err().join('\n').toStdString();
        const QStringList lines = ReadText(file).split('\n');
        ASSERT_EQ(lines.size(), 5) << ReadText(file).toStdString();
        const bool csv = QString(c.format) == "csv";
        EXPECT_EQ(lines[0], QString(c.left) + (csv ? "\r" : ""));
        if (!csv) {
            EXPECT_EQ(NumbersOf(lines.mid(1, 3)), OneTo(3));
        } else {
            for (const QString& line : lines.mid(1, 3))
                EXPECT_EQ(line.chopped(1).split(',').size(), kCsvFields) << line.toStdString();
        }
        EXPECT_EQ(lines[4], "");
    }
}

TEST(LoggerOutput, AKilledFastRunLeavesWholeLines) {
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        QTemporaryDir folder;
        const QString file = folder.filePath("log.csv");
        LoggerProcess logger({"--demo", "--demo-period", "1", "--output", file});
        ASSERT_TRUE(WaitUntil([&] { return QFile(file).size() > 20'000 + run * 3'000; }))
            << logger.Err().join('\n').toStdString();
        // Not at the moment the file grows: a kill inside the kernel's copy
        // of a write can cut it between two pages, which no program can
        // prevent (the next run starts on a line of its own). Between writes
        // the file ends where the program put its last line end.
        support::ProcessFor(std::chrono::milliseconds(40 + 17 * run));
        logger.Signal(SIGKILL);
        logger.Finish();
        EXPECT_EQ(TornLines(ReadText(file)), "");
    }
}

// A disk of its own that fills up: a tmpfs of 64 KiB in a mount namespace.
TEST(LoggerOutput, AFullDiskIsNamedAndLeavesWholeLines) {
    QTemporaryDir folder;
    const QString disk = folder.filePath("disk");
    ASSERT_TRUE(QDir().mkpath(disk));
    const QString kept = folder.filePath("kept.csv");
    QProcess probe;
    probe.start("unshare", {"--map-root-user", "--mount", "true"});
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
        GTEST_SKIP() << "no mount namespace for this user";
    QProcess run;
    run.start("unshare", {"--map-root-user", "--mount", "sh", "-c",
                          "mount -t tmpfs -o size=64k tmpfs \"$1\" || exit 99; "
                          "\"$2\" --demo --demo-period 1 --output \"$1/log.csv\"; status=$?; "
                          "cp \"$1/log.csv\" \"$3\"; exit $status",
                          "sh", disk, OHMWISE_LOG, kept});
    ASSERT_TRUE(run.waitForFinished(30000));
    const QString err = QString::fromUtf8(run.readAllStandardError());
    ASSERT_NE(run.exitCode(), 99) << err.toStdString();
    EXPECT_EQ(run.exitCode(), 1) << err.toStdString();
    EXPECT_EQ(err.toStdString(), "ohmwise-log: cannot write the readings to " + disk.toStdString() +
                                     "/log.csv: No space left on device\n");
    const QString text = ReadText(kept);
    EXPECT_GT(text.size(), 16'000);
    EXPECT_EQ(TornLines(text), "");
}

// A write error that the next reading would only find 20 s later is found
// by the flush that follows each line within a second.
TEST(LoggerOutput, AFullDeviceIsFoundWithoutAFurtherReading) {
    const struct {
        bool asOutput;  // --output /dev/full, else standard output
        const char* says;
    } kCases[] = {
        {true, "ohmwise-log: cannot write the readings to /dev/full: No space left on device"},
        {false,
         "ohmwise-log: cannot write the readings to standard output: No space left on device"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.says);
        QProcess logger;
        QStringList arguments{"--demo", "--demo-period", "60000"};
        if (c.asOutput) {
            arguments << "--output"
                      << "/dev/full";
        } else {
            logger.setStandardOutputFile("/dev/full");
        }
        logger.start(OHMWISE_LOG, arguments);
        const bool ended = logger.waitForFinished(5000);
        if (!ended) {
            logger.kill();
            logger.waitForFinished();
        }
        EXPECT_TRUE(ended);
        EXPECT_EQ(logger.exitCode(), 1);
        EXPECT_EQ(logger.readAllStandardError().toStdString(), std::string(c.says) + "\n");
    }
}

// Beyond 2^31 ms (24.8 days) a timer's interval wraps; a count beyond 2^31
// is still a count.
TEST(LoggerOutput, LongDurationsAndLargeCountsLogOn) {
    const QStringList kLimits[] = {
        {"--duration", "4294968.296"},  // 2^32 ms and a second
        {"--duration", "2592000"},      // 30 days
        {"--count", "3000000000"},
    };
    for (const QStringList& limit : kLimits) {
        SCOPED_TRACE(limit.join(' ').toStdString());
        LoggerProcess logger(QStringList{"--demo", "--demo-period", "5", "--format", "jsonl"} +
                             limit);
        // A few seconds of readings, longer than the wrapped duration.
        EXPECT_TRUE(logger.WaitForLines(500)) << logger.Err().join('\n').toStdString();
        EXPECT_FALSE(logger.Ended());
        logger.Signal(SIGTERM);
        EXPECT_EQ(logger.Finish(), 0);
        EXPECT_EQ(logger.Err(), QStringList());
    }
}

}  // namespace
}  // namespace ohmwise::logger::testing
