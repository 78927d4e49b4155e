// ohmwise-log as a process: headless, its output, its command line, bad
// input, and a cable pulled and plugged back while it logs.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <csignal>

#include "tests/logger/LoggerProcess.h"
#include "tests/support/WholeFile.h"

namespace ohmwise::logger::testing {
namespace {

QJsonObject Json(const QString& line) {
    return QJsonDocument::fromJson(line.toUtf8()).object();
}

// A file's text; empty where it cannot be read.
QString ReadText(const QString& path) {
    return QString::fromStdString(support::ReadFile(path.toStdString()));
}

TEST(LoggerProcess, RunsWithoutADisplayAndLoadsNoGuiLibrary) {
    LoggerProcess logger({"--demo", "--demo-period", "20", "--format", "jsonl"});
    ASSERT_TRUE(logger.WaitForLines(3)) << logger.Err().join('\n').toStdString();
    const QString maps = ReadText(QString("/proc/%1/maps").arg(logger.Pid()));
    EXPECT_TRUE(maps.contains("libQt6Core"));
    EXPECT_FALSE(maps.contains("libQt6Gui"));
    EXPECT_FALSE(maps.contains("libQt6Widgets"));
    // SIGTERM (and Ctrl+C) end it the normal way: everything flushed, whole lines.
    logger.Signal(SIGTERM);
    EXPECT_EQ(logger.Finish(), 0);
    const QStringList lines = logger.Out();
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(NumbersOf(lines), OneTo(lines.size()));
    for (const QString& line : lines) {
        const QJsonObject reading = Json(line);
        EXPECT_EQ(reading.value("function").toString(), "VDC") << line.toStdString();
        EXPECT_TRUE(reading.value("value").isDouble()) << line.toStdString();
        EXPECT_TRUE(reading.value("state").isNull()) << line.toStdString();
        EXPECT_TRUE(
            QDateTime::fromString(reading.value("time").toString(), Qt::ISODateWithMs).isValid());
    }
    // Standard error is no terminal: no progress line.
    EXPECT_EQ(logger.Err(), QStringList());
}

TEST(LoggerProcess, AProgressLineOnlyWhenStandardErrorIsATerminal) {
    QTemporaryDir folder;
    const QString file = folder.filePath("log.csv");
    // script(1) gives the logger a terminal.
    QProcess terminal;
    terminal.start(
        "script",
        {"-qec",
         QString("'%1' --demo --demo-period 10 --count 30 --output '%2'").arg(OHMWISE_LOG, file),
         "/dev/null"});
    ASSERT_TRUE(terminal.waitForFinished(30000));
    EXPECT_EQ(terminal.exitCode(), 0);
    EXPECT_TRUE(terminal.readAll().contains(", last "));
    // The file has the readings alone.
    const QStringList lines = ReadText(file).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 31);
    EXPECT_TRUE(lines.filter("readings, last").isEmpty());
}

// What a terminal shows of a run: standard error on it, standard output on
// it or sent on to a file.
TEST(LoggerProcess, TheProgressLineStaysOnOneLineAndOffTheReadingsTerminal) {
    const struct {
        const char* demo;
        const char* redirect;  // of standard output, inside the terminal
        int count;
        const char* says;  // the progress text the terminal shows; null: none
        int cables;
    } kCases[] = {
        // The readings on the terminal: no progress among them.
        {"--demo", "", 30, nullptr, 1},
        {"--demo", "> '%1'", 30, ", last ", 1},
        {"--demo", "> '%1'", 1, "[K1 reading, last ", 1},
        // Several cables: a sum of them.
        {"--demo=both --all", "> '%1'", 30, " from 2 cables", 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.demo) + " " + c.redirect + " " + std::to_string(c.count));
        QTemporaryDir folder;
        const QString file = folder.filePath("log.csv");
        QProcess terminal;
        const QString command =
            QString("'%1' %2 --demo-period 10 --count %3 ").arg(OHMWISE_LOG, c.demo).arg(c.count) +
            (c.redirect[0] ? QString(c.redirect).arg(file) : QString());
        terminal.start("script", {"-qec", command, "/dev/null"});
        ASSERT_TRUE(terminal.waitForFinished(30000));
        EXPECT_EQ(terminal.exitCode(), 0);
        const QByteArray shown = terminal.readAll();
        if (c.says == nullptr) {
            EXPECT_FALSE(shown.contains(", last ")) << shown.toStdString();
            EXPECT_EQ(shown.count('\n'), c.count + 1) << shown.toStdString();  // header and lines
            continue;
        }
        EXPECT_TRUE(shown.contains(c.says)) << shown.toStdString();
        EXPECT_FALSE(shown.contains("[K1 readings")) << shown.toStdString();
        // One line, rewritten in place, and gone once the run ended.
        EXPECT_FALSE(shown.contains('\n')) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith("\r\033[K")) << shown.toStdString();
        EXPECT_EQ(ReadText(file).count('\n'), c.count * c.cables + 1);
    }
}

// ohmwise-log | head -n 2: the reader had all it wanted.
TEST(LoggerProcess, AReaderThatGoesAwayEndsItQuietly) {
    for (const char* format : {"csv", "jsonl"}) {
        SCOPED_TRACE(format);
        QProcess shell;
        shell.start("bash", {"-c",
                             "\"$0\" --demo --demo-period 10 --format $1 | head -n 2 >/dev/null; "
                             "echo \"status ${PIPESTATUS[0]}\"",
                             OHMWISE_LOG, format});
        ASSERT_TRUE(shell.waitForFinished(30000));
        EXPECT_EQ(shell.readAllStandardOutput().trimmed(), "status 0");
        EXPECT_EQ(shell.readAllStandardError(), "");
    }
}

// The functions a dial position offers are those of its group on the
// ribbon; the demo meter's dial stands at V DC.
TEST(LoggerProcess, AFunctionTheDialDoesNotOfferIsRefusedBeforeLogging) {
    for (const char* cable : {"--demo=cp2110", "--demo=brisk"}) {
        for (const char* function : {"OHM", "DP7_btnADC", "mvdc", "PLUSE_O"}) {
            SCOPED_TRACE(std::string(cable) + " " + function);
            LoggerProcess logger({cable, "--demo-period", "10", "--function", function});
            EXPECT_EQ(logger.Finish(), 1);
            EXPECT_EQ(logger.Out(), QStringList());
            const QStringList err = logger.Err();
            ASSERT_EQ(err.size(), 1) << err.join('\n').toStdString();
            EXPECT_TRUE(err[0].startsWith("ohmwise-log: ")) << err[0].toStdString();
            EXPECT_TRUE(err[0].endsWith("offers VDC, VAC+DC")) << err[0].toStdString();
        }
    }
}

// The record table's CSV layout, its nine fields first, the logger's own after
// them; records end in CR LF.
TEST(LoggerProcess, AppendsCsvToAFileWithOneHeader) {
    QTemporaryDir folder;
    const QString file = folder.filePath("log.csv");
    for (int run = 0; run < 2; ++run) {
        LoggerProcess logger({"--demo", "--demo-period", "10", "--count", "4", "--output", file});
        ASSERT_EQ(logger.Finish(), 0) << logger.Err().join('\n').toStdString();
        EXPECT_EQ(logger.Out(), QStringList());
    }
    const QString text = ReadText(file);
    EXPECT_EQ(text.count("\r\n"), text.count('\n'));
    const QStringList lines = text.split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[0],
              "No,DateTime,RangMin,RangMax,mainValue,mainUnit,auxValue,auxUnit,remark,"
              "function,range,state,aux_state,cable");
    for (int i = 1; i < 9; ++i) {
        const QStringList fields = lines[i].split(',');
        ASSERT_EQ(fields.size(), 14) << lines[i].toStdString();
        EXPECT_EQ(fields[0].toInt(), (i - 1) % 4 + 1);
        EXPECT_TRUE(QDateTime::fromString(fields[1], Qt::ISODateWithMs).isValid())
            << lines[i].toStdString();
        EXPECT_EQ(fields[2], "-60");
        EXPECT_EQ(fields[3], "60");
        bool number = false;
        fields[4].toDouble(&number);
        EXPECT_TRUE(number) << lines[i].toStdString();
        EXPECT_EQ(fields[5], "VDC");
        EXPECT_EQ(fields.mid(6, 3), QStringList({"", "", ""})) << lines[i].toStdString();
        EXPECT_EQ(fields[9], "VDC");
        EXPECT_EQ(fields[13], "DEMO0001");  // the demo cable's serial
    }
}

TEST(LoggerProcess, EveryKeepsAtMostOneReadingPerInterval) {
    LoggerProcess logger(
        {"--demo", "--demo-period", "10", "--every", "0.2", "--count", "4", "--format", "jsonl"});
    ASSERT_EQ(logger.Finish(), 0);
    const QStringList lines = logger.Out();
    ASSERT_EQ(lines.size(), 4);
    for (int i = 1; i < 4; ++i) {
        const auto previous =
            QDateTime::fromString(Json(lines[i - 1]).value("time").toString(), Qt::ISODateWithMs);
        const auto next =
            QDateTime::fromString(Json(lines[i]).value("time").toString(), Qt::ISODateWithMs);
        EXPECT_GE(previous.msecsTo(next), 200);
    }
}

TEST(LoggerProcess, MeterCommandsBeforeLoggingUseTheConsolesFrames) {
    // The demo meter's dial stands at V DC, which also offers VAC+DC.
    LoggerProcess logger({"--demo", "--demo-period", "10", "--function", "vac+dc", "--range", "3",
                          "--clock", "--count", "30", "--format", "jsonl"});
    ASSERT_EQ(logger.Finish(), 0) << logger.Err().join('\n').toStdString();
    const QStringList lines = logger.Out();
    ASSERT_EQ(lines.size(), 30);
    // The commands go before the stream starts: every reading has them.
    for (const QString& line : lines) {
        EXPECT_EQ(Json(line).value("function").toString(), "VAC+DC") << line.toStdString();
        EXPECT_EQ(Json(line).value("range").toInt(), 3) << line.toStdString();
    }
}

TEST(LoggerProcess, HoldOnLogsTheHeldValueOnly) {
    LoggerProcess logger(
        {"--demo", "--demo-period", "10", "--hold", "on", "--count", "10", "--format", "jsonl"});
    ASSERT_EQ(logger.Finish(), 0) << logger.Err().join('\n').toStdString();
    const QStringList lines = logger.Out();
    ASSERT_EQ(lines.size(), 10);
    for (const QString& line : lines)
        EXPECT_EQ(Json(line).value("value"), Json(lines[0]).value("value")) << line.toStdString();
}

TEST(LoggerProcess, SkipRepeatLeavesOutTheHeldValueUntilTheDurationEnds) {
    // A held display repeats one value: with --skip-repeat it is logged once.
    LoggerProcess logger({"--demo", "--demo-period", "10", "--hold", "on", "--skip-repeat",
                          "--duration", "1.5", "--format", "jsonl"});
    ASSERT_EQ(logger.Finish(), 0) << logger.Err().join('\n').toStdString();
    EXPECT_EQ(logger.Out().size(), 1) << logger.Out().join('\n').toStdString();
}

TEST(LoggerProcess, ListsTheCablesAndAnswersHelpAndVersion) {
    LoggerProcess list({"--demo=brisk", "--list"});
    EXPECT_EQ(list.Finish(), 0);
    EXPECT_EQ(list.Out(), QStringList{"Brisk\tVHID:DEMO-BRISK\tDEMO0002"});
    LoggerProcess none({"--list"});
    EXPECT_EQ(none.Finish(), 0);  // no cable is no error for a list
    LoggerProcess help({"--help"});
    EXPECT_EQ(help.Finish(), 0);
    EXPECT_TRUE(help.Out().join('\n').contains("--mqtt mqtt://HOST[:PORT]/TOPIC"));
    LoggerProcess version({"--version"});
    EXPECT_EQ(version.Finish(), 0);
    EXPECT_EQ(version.Out(), QStringList{"ohmwise-log 1.0.0.0"});
}

// Bad input: the status, one line on standard error, nothing written.
TEST(LoggerProcess, BadInputEndsWithOneLineAndWritesNothing) {
    QTemporaryDir folder;
    const QString output = folder.filePath("never.csv");
    const struct {
        QStringList arguments;
        int status;
    } kCases[] = {
        {{"--no-such-option"}, 2},
        {{"--count", "ten"}, 2},
        {{"--count", "0"}, 2},
        {{"--count"}, 2},
        {{"--duration", "-1"}, 2},
        {{"--every", "soon"}, 2},
        {{"--format", "xml"}, 2},
        {{"--range", "9"}, 2},
        {{"--function", "XYZ"}, 2},
        {{"--function", "ADC"}, 2},  // two functions of that name
        {{"--hold", "maybe"}, 2},
        {{"--demo=both"}, 2},
        {{"--mqtt", "http://localhost/t"}, 2},
        {{"--mqtt", "mqtt://localhost:99999/t"}, 2},
        {{"--mqtt", "mqtt://localhost/t/#"}, 2},
        {{"--mqtt-password", "secret"}, 2},
        // Refused without the secret repeated, before anything is opened.
        {{"--demo", "--output", output, "--mqtt", "mqtt://user:S3CRET@localhost/t"}, 2},
        {{"--output", output, "--mqtt", "mqtt://user:S3CRET@localhost:1883/t"}, 2},
        {{"--demo", "--output", output, "--mqtt", "mqtt://user:S3/CRET@localhost/t"}, 2},
        {{"--mqtt-user", "me"}, 2},
        {{"--demo", "--output", output, "--device", "NOPE"}, 1},
        {{"--demo", "--output", output, "--device", "/dev/null"}, 1},
        {{"--output", output}, 1},  // no cable plugged in
        {{"--demo", "--output", folder.filePath("missing/folder/log.csv")}, 1},
        {{"--demo", "--output", folder.path()}, 1},
        {{"--demo", "--output", output, "--mqtt", "mqtt://localhost/t", "--mqtt-user", "me",
          "--mqtt-password-file", folder.filePath("no-such-file")},
         1},
    };
    for (const auto& bad : kCases) {
        SCOPED_TRACE(bad.arguments.join(' ').toStdString());
        LoggerProcess logger(bad.arguments);
        EXPECT_EQ(logger.Finish(), bad.status);
        EXPECT_EQ(logger.Out(), QStringList());
        const QStringList err = logger.Err();
        ASSERT_EQ(err.size(), 1) << err.join('\n').toStdString();
        EXPECT_TRUE(err[0].startsWith("ohmwise-log: ")) << err[0].toStdString();
        EXPECT_FALSE(err[0].contains("S3")) << err[0].toStdString();
        EXPECT_FALSE(QFile::exists(output));
    }
}

TEST(LoggerProcess, GoesOnAfterTheCableIsPulledAndPluggedBack) {
    QTemporaryDir folder;
    const QString socket = folder.filePath("bus.sock");
    LoggerProcess logger({"--virtual-bus", socket, "--format", "jsonl"});
    ASSERT_TRUE(logger.WaitForErr("waiting for a cable"));
    VirtualMeter meter(socket);
    ASSERT_TRUE(meter.NextLine().startsWith("plugged"));
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        ASSERT_TRUE(logger.WaitForLines(logger.Out().size() + 5))
            << logger.Err().join('\n').toStdString();
        ASSERT_TRUE(meter.Tell("unplug", "unplugged"));
        ASSERT_TRUE(logger.WaitForErrLines("gone; waiting", cycle + 1));
        const qsizetype beforeReplug = logger.Out().size();
        ASSERT_TRUE(meter.Tell("plug", "plugged"));
        ASSERT_TRUE(logger.WaitForErrLines("is back", cycle + 1));
        ASSERT_TRUE(logger.WaitForLines(beforeReplug + 5)) << logger.Err().join('\n').toStdString();
    }
    logger.Signal(SIGINT);
    EXPECT_EQ(logger.Finish(), 0);
    // Numbering goes on across both replugs without a gap or a repeat.
    EXPECT_EQ(NumbersOf(logger.Out()), OneTo(logger.Out().size()));
    EXPECT_EQ(logger.Err().filter("is back; logging goes on").size(), 2)
        << logger.Err().join('\n').toStdString();
}

TEST(LoggerProcess, NoWaitEndsWithStatusThreeWhenTheCableIsPulled) {
    QTemporaryDir folder;
    const QString socket = folder.filePath("bus.sock");
    QTemporaryDir outputFolder;
    const QString output = outputFolder.filePath("log.jsonl");
    LoggerProcess logger(
        {"--virtual-bus", socket, "--no-wait", "--format", "jsonl", "--output", output});
    ASSERT_TRUE(logger.WaitForErr("waiting for a cable"));
    VirtualMeter meter(socket);
    ASSERT_TRUE(meter.NextLine().startsWith("plugged"));
    ASSERT_TRUE(WaitUntil([&] { return ReadText(output).count('\n') >= 3; }));
    ASSERT_TRUE(meter.Tell("unplug", "unplugged"));
    EXPECT_EQ(logger.Finish(), 3);
    EXPECT_TRUE(logger.Err().join('\n').contains("is gone"))
        << logger.Err().join('\n').toStdString();
    // What it logged before is in the file, whole lines.
    const QStringList lines = ReadText(output).split('\n', Qt::SkipEmptyParts);
    EXPECT_GE(lines.size(), 3);
    EXPECT_EQ(NumbersOf(lines), OneTo(lines.size()));
}

// One cable plugged into two loggers' buses, as one physical cable is seen
// by two programs: the second is told it is in use and ends.
TEST(LoggerProcess, ACableAnotherProgramReadsIsInUse) {
    QTemporaryDir folder;
    const QString firstSocket = folder.filePath("first.sock");
    LoggerProcess first({"--virtual-bus", firstSocket, "--format", "jsonl"});
    ASSERT_TRUE(first.WaitForErr("waiting for a cable"));
    VirtualMeter firstMeter(firstSocket);
    ASSERT_TRUE(firstMeter.NextLine().startsWith("plugged"));
    ASSERT_TRUE(first.WaitForLines(3)) << first.Err().join('\n').toStdString();

    const QString secondSocket = folder.filePath("second.sock");
    LoggerProcess second({"--virtual-bus", secondSocket, "--format", "jsonl"});
    ASSERT_TRUE(second.WaitForErr("waiting for a cable"));
    VirtualMeter secondMeter(secondSocket);
    ASSERT_TRUE(secondMeter.NextLine().startsWith("plugged"));
    EXPECT_EQ(second.Finish(), 1);
    EXPECT_EQ(second.Out(), QStringList());
    EXPECT_TRUE(second.Err().contains(
        "ohmwise-log: the cable VHID:SOCKET-CP2110 is in use by another program"))
        << second.Err().join('\n').toStdString();

    first.Signal(SIGTERM);
    EXPECT_EQ(first.Finish(), 0);
    EXPECT_EQ(NumbersOf(first.Out()), OneTo(first.Out().size()));
}

}  // namespace
}  // namespace ohmwise::logger::testing
