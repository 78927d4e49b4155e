// One ohmwise-log logging several cables: device processes on the
// virtual-bus socket into a file and a topic each at a real broker, one of
// them pulled and plugged back while the others log on; both demo cables;
// --no-wait with several; two cables of one serial.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <csignal>
#include <memory>

#include "tests/logger/LoggerProcess.h"
#include "tests/support/WholeFile.h"

namespace ohmwise::logger::testing {
namespace {

using support::TestBroker;
using support::TestSubscriber;

QJsonObject Json(const QString& line) {
    return QJsonDocument::fromJson(line.toUtf8()).object();
}

QStringList LinesOf(const QString& path) {
    return QString::fromStdString(support::ReadFile(path.toStdString()))
        .split('\n', Qt::SkipEmptyParts);
}

QDateTime TimeOf(const QString& line) {
    return QDateTime::fromString(Json(line).value("time").toString(), Qt::ISODateWithMs);
}

// The "cable" of each line that is not `name`; empty when all are.
QStringList OtherCables(const QStringList& lines, const QString& name) {
    QStringList others;
    for (const QString& line : lines) {
        const QString cable = Json(line).value("cable").toString();
        if (cable != name) others << cable;
    }
    return others;
}

// The longest pause between two readings of a cable: where it was away.
std::pair<QDateTime, QDateTime> LongestPause(const QStringList& lines) {
    std::pair<QDateTime, QDateTime> pause;
    qint64 longest = -1;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QDateTime before = TimeOf(lines[i - 1]);
        const QDateTime after = TimeOf(lines[i]);
        if (before.msecsTo(after) > longest) {
            longest = before.msecsTo(after);
            pause = {before, after};
        }
    }
    return pause;
}

TEST(MultiCableLogging, FourCablesEachIntoItsFileAndTopicWhileOneIsPulledAndPluggedBack) {
    TestBroker broker;
    ASSERT_TRUE(broker.Start());
    TestSubscriber subscriber(broker, "lab/#");
    ASSERT_TRUE(subscriber.Ready());
    QTemporaryDir folder;
    const QString socket = folder.filePath("bus.sock");
    LoggerProcess logger({"--all", "--virtual-bus", socket, "--mqtt", broker.Url("lab"), "--format",
                          "jsonl", "--output", folder.filePath("{serial}.jsonl")});
    ASSERT_TRUE(logger.WaitForErr("waiting for a cable")) << logger.Err().join('\n').toStdString();

    const QStringList serials{"BENCH0001", "BENCH0002", "BENCH0003", "BENCH0004"};
    std::vector<std::unique_ptr<VirtualMeter>> meters;
    for (int i = 0; i < serials.size(); ++i) {
        meters.push_back(std::make_unique<VirtualMeter>(socket, QString("vhid:bench-%1").arg(i + 1),
                                                        serials[i]));
        ASSERT_TRUE(meters.back()->NextLine().startsWith("plugged"));
    }
    const auto file = [&](int i) { return folder.filePath(serials[i] + ".jsonl"); };
    const auto allHave = [&](qsizetype lines, int except) {
        return WaitUntil([&] {
            for (int i = 0; i < serials.size(); ++i) {
                if (i != except && LinesOf(file(i)).size() < lines) return false;
            }
            return true;
        });
    };
    ASSERT_TRUE(allHave(5, -1)) << logger.Err().join('\n').toStdString();

    // The second cable away: the three others go on meanwhile.
    constexpr int kPulled = 1;
    ASSERT_TRUE(meters[kPulled]->Tell("unplug", "unplugged"));
    ASSERT_TRUE(logger.WaitForErr("VHID:BENCH-2 is gone; waiting"))
        << logger.Err().join('\n').toStdString();
    qsizetype most = 0;
    for (int i = 0; i < serials.size(); ++i) most = std::max(most, LinesOf(file(i)).size());
    ASSERT_TRUE(allHave(most + 15, kPulled)) << logger.Err().join('\n').toStdString();
    const qsizetype beforeReplug = LinesOf(file(kPulled)).size();
    ASSERT_TRUE(meters[kPulled]->Tell("plug", "plugged"));
    ASSERT_TRUE(logger.WaitForErr("VHID:BENCH-2 is back; logging goes on"));
    ASSERT_TRUE(WaitUntil([&] { return LinesOf(file(kPulled)).size() >= beforeReplug + 5; }));
    logger.Signal(SIGINT);
    ASSERT_EQ(logger.Finish(), 0) << logger.Err().join('\n').toStdString();

    const auto pause = LongestPause(LinesOf(file(kPulled)));
    ASSERT_GE(pause.first.msecsTo(pause.second), 1000);
    for (int i = 0; i < serials.size(); ++i) {
        SCOPED_TRACE(serials[i].toStdString());
        const QStringList lines = LinesOf(file(i));
        // Every reading once, numbered from 1 without a gap, the pulled
        // cable's numbering going on across its absence.
        EXPECT_TRUE(NumbersOf(lines) == OneTo(lines.size()));
        EXPECT_EQ(OtherCables(lines, serials[i]), QStringList());
        // The same readings in order at the cable's own topic, each once
        // (QoS 1 repeats none here: the broker stayed).
        const QString topic = "lab/" + serials[i];
        EXPECT_TRUE(subscriber.WaitForPayloads(topic, lines.size()));
        const auto deliveries = support::ReadDeliveries(subscriber.Payloads(topic), lines, 16);
        EXPECT_EQ(support::FirstDifference(deliveries.firstArrivals, lines), "");
        EXPECT_EQ(deliveries.repeats, 0);
        // Its own status topic and last will, from a connection of its own.
        ASSERT_TRUE(WaitUntil([&] {
            const QStringList status = subscriber.Payloads(topic + "/status");
            return !status.isEmpty() && status.last() == "offline";
        })) << subscriber.Payloads(topic + "/status").join(' ').toStdString();
        EXPECT_EQ(subscriber.Payloads(topic + "/status").value(0), "online");
        EXPECT_TRUE(broker.Log().contains("-" + serials[i] + " (")) << broker.Log().toStdString();
        if (i == kPulled) continue;
        // It kept logging while the pulled cable was away.
        qsizetype during = 0;
        for (const QString& line : lines) {
            const QDateTime time = TimeOf(line);
            during += time > pause.first && time < pause.second;
        }
        EXPECT_GE(during, 10);
    }
}

// Both demo cables, one of each chip, named by the serials the demo gives
// them; --count is each cable's.
TEST(MultiCableLogging, BothDemoCablesLogTheirCountEach) {
    const struct {
        QStringList arguments;
        const char* format;
    } kCases[] = {
        {{"--demo=both", "--all"}, "jsonl"},
        {{"--demo=both", "--device", "DEMO0001", "--device", "vhid:demo-brisk"}, "jsonl"},
        // One output for both: one CSV header, the cable in the last column.
        {{"--demo=both", "--all"}, "csv"},
    };
    constexpr int kCount = 7;
    for (const auto& c : kCases) {
        SCOPED_TRACE((c.arguments.join(' ') + " " + c.format).toStdString());
        LoggerProcess logger(c.arguments + QStringList{"--demo-period", "10", "--count",
                                                       QString::number(kCount), "--format",
                                                       c.format});
        ASSERT_EQ(logger.Finish(), 0) << logger.Err().join('\n').toStdString();
        EXPECT_EQ(logger.Err(), QStringList());
        QStringList lines = logger.Out();
        std::map<QString, std::vector<int64_t>> numbers;
        if (QString(c.format) == "csv") {
            ASSERT_FALSE(lines.isEmpty());
            EXPECT_TRUE(lines.takeFirst().endsWith(",aux_state,cable\r"));
            for (const QString& line : lines) {
                const QStringList fields = line.chopped(1).split(',');
                ASSERT_EQ(fields.size(), 14) << line.toStdString();
                numbers[fields[13]].push_back(fields[0].toLongLong());
            }
        } else {
            for (const QString& line : lines)
                numbers[Json(line).value("cable").toString()].push_back(
                    Json(line).value("number").toInteger());
        }
        // DEMO0001 is the CP2110 cable, DEMO0002 the Brisk one.
        EXPECT_EQ(numbers.size(), 2u);
        EXPECT_TRUE(numbers["DEMO0001"] == OneTo(kCount));
        EXPECT_TRUE(numbers["DEMO0002"] == OneTo(kCount));
    }
}

// --no-wait with several cables: the one pulled is given up while the other
// logs on; the run ends with status 3 once the last has gone.
TEST(MultiCableLogging, NoWaitGivesUpEachPulledCableAndEndsWithTheLast) {
    QTemporaryDir folder;
    const QString socket = folder.filePath("bus.sock");
    LoggerProcess logger({"--all", "--no-wait", "--virtual-bus", socket, "--format", "jsonl"});
    ASSERT_TRUE(logger.WaitForErr("waiting for a cable"));
    VirtualMeter first(socket, "vhid:first", "FIRST");
    ASSERT_TRUE(first.NextLine().startsWith("plugged"));
    VirtualMeter second(socket, "vhid:second", "SECOND");
    ASSERT_TRUE(second.NextLine().startsWith("plugged"));
    const auto linesOf = [&](const QString& name) {
        return logger.Out().size() - OtherCables(logger.Out(), name).size();
    };
    ASSERT_TRUE(WaitUntil([&] { return linesOf("FIRST") >= 3 && linesOf("SECOND") >= 3; }));
    ASSERT_TRUE(first.Tell("unplug", "unplugged"));
    ASSERT_TRUE(logger.WaitForErr("VHID:FIRST is gone"));
    const qsizetype secondBefore = linesOf("SECOND");
    ASSERT_TRUE(WaitUntil([&] { return linesOf("SECOND") >= secondBefore + 10; }))
        << logger.Err().join('\n').toStdString();
    EXPECT_FALSE(logger.Ended());
    // Given up: back again, it is not logged any more.
    ASSERT_TRUE(first.Tell("plug", "plugged"));
    const qsizetype firstBefore = linesOf("FIRST");
    ASSERT_TRUE(second.Tell("unplug", "unplugged"));
    EXPECT_EQ(logger.Finish(), 3) << logger.Err().join('\n').toStdString();
    EXPECT_EQ(linesOf("FIRST"), firstBefore);
    EXPECT_EQ(logger.Err().filter("is back").size(), 0) << logger.Err().join('\n').toStdString();
}

// Two cables of one serial: the one taken up later gets "-2", in its file
// name, its topic and its lines alike.
TEST(MultiCableLogging, TwoCablesOfOneSerialGetNamesOfTheirOwn) {
    QTemporaryDir folder;
    const QString socket = folder.filePath("bus.sock");
    LoggerProcess logger({"--all", "--virtual-bus", socket, "--format", "jsonl", "--output",
                          folder.filePath("{serial}.jsonl")});
    ASSERT_TRUE(logger.WaitForErr("waiting for a cable"));
    VirtualMeter first(socket, "vhid:first", "SAME");
    ASSERT_TRUE(first.NextLine().startsWith("plugged"));
    ASSERT_TRUE(WaitUntil([&] { return LinesOf(folder.filePath("SAME.jsonl")).size() >= 3; }));
    VirtualMeter second(socket, "vhid:second", "SAME");
    ASSERT_TRUE(second.NextLine().startsWith("plugged"));
    ASSERT_TRUE(WaitUntil([&] { return LinesOf(folder.filePath("SAME-2.jsonl")).size() >= 3; }))
        << logger.Err().join('\n').toStdString();
    logger.Signal(SIGTERM);
    ASSERT_EQ(logger.Finish(), 0) << logger.Err().join('\n').toStdString();
    for (const QString name : {"SAME", "SAME-2"}) {
        const QStringList lines = LinesOf(folder.filePath(name + ".jsonl"));
        EXPECT_EQ(OtherCables(lines, name), QStringList()) << name.toStdString();
        EXPECT_TRUE(NumbersOf(lines) == OneTo(lines.size())) << name.toStdString();
    }
}

}  // namespace
}  // namespace ohmwise::logger::testing
