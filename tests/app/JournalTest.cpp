// The record journal of the real console: a console killed with SIGKILL while
// the demo meter streams leaves a journal; the next window asks once and
// puts back every row and chart point the journal had on disk, read here by
// a decoder of the file format of its own. A disk that runs full stops the
// journal; the next window tells a clean end from a crash all the same.
#include <gtest/gtest.h>
#include <signal.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/uMain.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/hid/ProcessBus.h"
#include "platform/hid/VirtualHidBus.h"
#include "records/JournalFolder.h"
#include "sim/StandInMeter.h"
#include "sim/chips/VirtualCp2110.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/VirtualMeterProcess.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/WholeFile.h"

namespace {

using namespace ohmwise;
using ohmwise::app::testing::ConsoleWindow;
using ohmwise::app::testing::ProcessFor;
using ohmwise::app::testing::WaitUntil;

// --- an independent reading of the journal file -----------------------------------

uint32_t BitwiseCrc32(const std::string& bytes) {
    // The reflected CRC-32 that zlib also computes, one bit at a time. The subtraction makes a
    // mask of all ones or all zeros from the lowest bit, so the polynomial is applied just when
    // that bit is set. "123456789" gives 0xCBF43926.
    uint32_t crc = 0xFFFFFFFF;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Lowest byte first: 34 12 (hex) reads as 0x1234. The uint8_t cast stops a negative char from
// spreading ones into the higher bytes. Size may be at most 8, and the caller makes sure the bytes
// exist.
uint64_t Le(const std::string& bytes, size_t at, size_t size) {
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) value |= uint64_t(uint8_t(bytes[at + i])) << (8 * i);
    return value;
}

// Copies the bit pattern instead of converting the integer's value, so points can be compared
// exactly.
double LeDouble(const std::string& bytes, size_t at) {
    const uint64_t bits = Le(bytes, at, 8);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Filled both from the file and from a window, in the same text form, so that the two can be
// compared with ==.
struct JournalContent {
    // Per row the nine fields as text, "<null>" for a null field; DateTime
    // in ms since the epoch.
    std::vector<std::vector<std::string>> rows;
    // The chart as the entries leave it: (x, y, label) in x order.
    std::vector<std::tuple<double, double, std::string>> points;
    // True when the last intact entry is of type 5.
    bool clean = false;
};

// After the 8-byte signature, an entry is a 2-byte payload size, a type byte, the payload and a
// 4-byte CRC over all before it. A 5-byte payload thus makes a 12-byte entry with its CRC at
// offset 8. A file that does not exist yet gives empty content, so tests can poll for it.
JournalContent ReadJournal(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), {});
    JournalContent content;
    if (file.compare(0, 8, "OHMJRNL1") != 0) return content;
    for (size_t at = 8; at + 7 <= file.size();) {
        const size_t size = Le(file, at, 2);
        // An entry cut short, by the kill or by reading while the console writes, ends the
        // reading; the entries before it count.
        if (at + 7 + size > file.size()) break;
        const std::string checked = file.substr(at, 3 + size);
        if (Le(file, at + 3 + size, 4) != BitwiseCrc32(checked)) break;
        const int type = uint8_t(file[at + 2]);
        const std::string payload = file.substr(at + 3, size);
        at += 7 + size;
        // Set anew by each entry, so one that follows a type 5 makes the journal unclean again.
        content.clean = type == 5;
        if (type == 1) {
            // Bit n tells that field n has a value: 0x0FF means that field 8 is null and the
            // others are present.
            const auto set = Le(payload, 0, 2);
            std::vector<std::string> fields;
            // The numbers have fixed places up to offset 22, present or not. The int32_t casts
            // keep the sign of the 4-byte ones.
            const int64_t numbers[4] = {int32_t(Le(payload, 2, 4)), int64_t(Le(payload, 6, 8)),
                                        int32_t(Le(payload, 14, 4)), int32_t(Le(payload, 18, 4))};
            for (int field = 0; field < 4; ++field)
                fields.push_back(std::to_string(numbers[field]));
            // Strings with a length byte in front; five of them bring the fields to the nine that
            // the loop below indexes.
            for (size_t pos = 22; pos < payload.size();) {
                const size_t length = uint8_t(payload[pos]);
                fields.push_back(payload.substr(pos + 1, length));
                pos += 1 + length;
            }
            for (int field = 0; field < 9; ++field) {
                if (!(set & (1u << field))) fields[field] = "<null>";
            }
            content.rows.push_back(fields);
        } else if (type == 2) {
            const double x = LeDouble(payload, 0);
            // Inserting before the first greater x keeps points of equal x in order of arrival: a
            // new 2 goes behind the 2s in 1, 2, 2, 3.
            auto after = std::find_if(content.points.begin(), content.points.end(),
                                      [x](const auto& point) { return std::get<0>(point) > x; });
            content.points.insert(after, {x, LeDouble(payload, 8), payload.substr(16)});
        } else if (type == 3) {
            // Clears the chart alone. No entry removes rows here, so rows disappear from the
            // result only when their entries are no longer read from the file.
            content.points.clear();
        }
    }
    return content;
}

JournalContent WindowContent(ConsoleWindow& window) {
    JournalContent content;
    const auto& table = window.DM().cdsRecords;
    for (qsizetype row = 0; row < table.RowCount(); ++row) {
        std::vector<std::string> fields;
        for (int column = 0; column < 9; ++column) {
            if (table.IsNull(row, column)) {
                fields.push_back("<null>");
            } else if (column == 1) {
                fields.push_back(
                    std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       table.DateTime(row)->time_since_epoch())
                                       .count()));
            } else if (auto number = table.Integer(row, column)) {
                fields.push_back(std::to_string(*number));
            } else {
                fields.emplace_back(*table.Utf8(row, column));
            }
        }
        content.rows.push_back(fields);
    }
    const auto& series = window.Series2();
    for (qsizetype i = 0; i < series.Count(); ++i) {
        content.points.emplace_back(series.Point(i).x, series.Point(i).y,
                                    std::string(series.Label(i)));
    }
    return content;
}

class ConsoleJournal : public ::testing::Test {
protected:
    ConsoleJournal() {
        QApplication::setApplicationName("Orvel DM");
        saved_ = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", state_.path().toUtf8());
        previous_ = platform::hid::InstallBus(bus_);
    }
    ~ConsoleJournal() override {
        platform::hid::InstallBus(previous_);
        qputenv("XDG_STATE_HOME", saved_);
    }

    // The console process on the demo meter, streaming, its journal under `stateHome`.
    static bool StartStreaming(QProcess& console, const QString& stateHome) {
        return StartConsole(console, stateHome, {"--demo", "--connect"});
    }
    static bool StartConsole(QProcess& console, const QString& stateHome,
                             const QStringList& arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_STATE_HOME", stateHome);
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        console.setProcessEnvironment(environment);
        console.start(OHMWISE_CONSOLE, arguments);
        return console.waitForStarted(30000);
    }

    // The journal of `cable` ("" for rows of no cable) under `stateHome`.
    std::string JournalPath(const std::string& cable = kDemoCable,
                            const std::string& stateHome = {}) const {
        const std::string home = stateHome.empty() ? state_.path().toStdString() : stateHome;
        return home + "/ohmwise/" + records::JournalFolder::FileName(cable);
    }
    // The cable of the demo meter, whose journal a streaming demo keeps.
    static constexpr const char* kDemoCable = "DEMO0001";

    QTemporaryDir state_;
    platform::dialogs::ScriptedDialogs dialogs_;
    std::shared_ptr<platform::hid::VirtualHidBus> bus_ =
        std::make_shared<platform::hid::VirtualHidBus>();

private:
    QByteArray saved_;
    std::shared_ptr<platform::hid::HidBus> previous_;
};

TEST_F(ConsoleJournal, AConsoleKilledMidStreamComesBackWithEveryFlushedRow) {
    QProcess console;
    ASSERT_TRUE(StartStreaming(console, state_.path()));
    // Killed while rows keep coming, after the journal has some on disk.
    const bool streamed = WaitUntil([&] { return ReadJournal(JournalPath()).rows.size() >= 12; },
                                    std::chrono::seconds(60));
    ::kill(static_cast<pid_t>(console.processId()), SIGKILL);
    ASSERT_TRUE(console.waitForFinished(30000));
    ASSERT_TRUE(streamed) << console.readAllStandardError().toStdString();
    EXPECT_EQ(console.exitStatus(), QProcess::CrashExit);

    const JournalContent flushed = ReadJournal(JournalPath());
    ASSERT_FALSE(flushed.clean);
    ASSERT_GE(flushed.rows.size(), 12u);
    ASSERT_FALSE(flushed.points.empty());
    for (const auto& row : flushed.rows) {
        EXPECT_EQ(row[0], std::to_string(&row - flushed.rows.data() + 1));  // No without a gap
        EXPECT_EQ(row[8], "<null>");  // live rows carry no remark
    }

    dialogs_.answers = {true};
    {
        ConsoleWindow window;
        window.show();
        ASSERT_EQ(dialogs_.questions.size(), 1u);
        EXPECT_TRUE(dialogs_.questions[0].contains(QString::number(flushed.rows.size())))
            << dialogs_.questions[0].toStdString();
        EXPECT_TRUE(dialogs_.questions[0].contains(kDemoCable))
            << dialogs_.questions[0].toStdString();
        const JournalContent restored = WindowContent(window);
        EXPECT_EQ(restored.rows, flushed.rows);
        EXPECT_EQ(restored.points, flushed.points);
        EXPECT_EQ(window.Series2().Page(), window.Series2().PageCount());
    }
    // That window closed normally: the next one asks nothing and starts empty.
    EXPECT_TRUE(ReadJournal(JournalPath()).clean);
    ConsoleWindow next;
    EXPECT_EQ(dialogs_.questions.size(), 1u);
    EXPECT_EQ(next.DM().cdsRecords.RowCount(), 0);
}

// Two consoles, each on a cable of its own that a device process serves over
// the console's virtual-bus socket: each keeps its rows in a journal named
// after its cable, numbered from 1 without a gap, and neither has to be told
// that it keeps no journal. Both killed, the next start offers the journal
// written last, naming its cable, and the start after it the other one.
TEST_F(ConsoleJournal, TwoConsolesOnTwoCablesKeepAJournalEach) {
    const std::vector<std::string> cables = {"CABLEA", "CABLEB"};
    std::vector<std::unique_ptr<QProcess>> consoles;
    std::vector<std::unique_ptr<support::VirtualMeterProcess>> meters;
    for (const std::string& cable : cables) {
        const QString socket = state_.filePath(QString::fromStdString(cable) + ".sock");
        consoles.push_back(std::make_unique<QProcess>());
        ASSERT_TRUE(
            StartConsole(*consoles.back(), state_.path(), {"--virtual-bus", socket, "--connect"}));
        meters.push_back(std::make_unique<support::VirtualMeterProcess>(
            socket, QString(), QString::fromStdString(cable)));
        ASSERT_TRUE(meters.back()->Plugged()) << cable;
    }
    const bool streamed = WaitUntil(
        [&] {
            return std::all_of(cables.begin(), cables.end(), [&](const std::string& cable) {
                return ReadJournal(JournalPath(cable)).rows.size() >= 8;
            });
        },
        std::chrono::seconds(60));
    std::string said;
    for (auto& console : consoles) {
        ::kill(static_cast<pid_t>(console->processId()), SIGKILL);
        ASSERT_TRUE(console->waitForFinished(30000));
        said += console->readAllStandardError().toStdString();
    }
    ASSERT_TRUE(streamed) << said;
    EXPECT_EQ(said.find("journal"), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(JournalPath(""))) << "rows went to no cable's journal";

    // Written last first; of two written at the same instant, the name first.
    std::map<std::string, JournalContent> left;
    std::vector<std::pair<std::filesystem::file_time_type, std::string>> order;
    for (const std::string& cable : cables) {
        left[cable] = ReadJournal(JournalPath(cable));
        const auto& rows = left[cable].rows;
        EXPECT_FALSE(left[cable].clean) << cable;
        for (size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i][0], std::to_string(i + 1));
        order.emplace_back(std::filesystem::last_write_time(JournalPath(cable)), cable);
    }
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    for (const auto& [written, cable] : order) {
        SCOPED_TRACE(cable);
        dialogs_.questions.clear();
        dialogs_.answers = {true};
        ConsoleWindow window;
        window.show();
        ASSERT_EQ(dialogs_.questions.size(), 1u);
        EXPECT_TRUE(dialogs_.questions[0].contains(QString::fromStdString(cable)))
            << dialogs_.questions[0].toStdString();
        EXPECT_EQ(WindowContent(window).rows, left[cable].rows);
    }
    dialogs_.questions.clear();
    ConsoleWindow last;
    EXPECT_TRUE(dialogs_.questions.empty()) << dialogs_.questions[0].toStdString();
}

// The question names the cable in the language of the window; a journal of
// no cable (rows imported before any "Conn") is offered without one.
TEST_F(ConsoleJournal, TheRestoreQuestionNamesTheCable) {
    const struct {
        const char* language;
        std::string cable;
        QString question;
    } kCases[] = {
        {"en_US", "SOCK0001",
         "The last session on the cable SOCK0001 ended without closing. Restore its records (3)?"},
        {"ru_RU", "SOCK0001",
         "Прошлый сеанс консоли с кабелем SOCK0001 завершился аварийно. Восстановить его записи "
         "(3)?"},
        {"en_US", "", "The last session ended without closing. Restore its records (3)?"},
        {"ru_RU", "", "Прошлый сеанс консоли завершился аварийно. Восстановить его записи (3)?"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.cable);
        {
            // What a crash leaves: three rows, no clean mark.
            records::RecordTable table(QLocale::c());
            records::TrendSeries series(QLocale::c());
            std::string why;
            auto journal = records::RecordJournal::Open(JournalPath(c.cable), &why);
            ASSERT_NE(journal, nullptr) << why;
            ASSERT_TRUE(journal->Adopt(table, series));
            for (int i = 0; i < 3; ++i) {
                table.AppendRecord({.stamp = std::chrono::system_clock::now(),
                                    .rangeMin = 0,
                                    .rangeMax = 6,
                                    .mainText = "1.000",
                                    .mainUnit = "VDC"});
            }
        }
        dialogs_.questions.clear();
        dialogs_.answers = {false};
        app::WindowOptions options;
        options.language = c.language;
        ConsoleWindow window(options);
        ASSERT_EQ(dialogs_.questions.size(), 1u);
        EXPECT_EQ(dialogs_.questions[0], c.question);
    }
}

// Rows imported before any "Conn" go to the journal of no cable, and "Conn"
// leaves them there while no Save has written them: the cable's rows follow
// them. Once a Save has, the next "Conn" gives the cable its own journal,
// which starts with every row the table holds, and the journal of no cable
// claims no crash.
TEST_F(ConsoleJournal, ImportedRowsKeepTheirJournalUntilASaveHasWrittenThem) {
    sim::chips::VirtualCp2110 chip(std::make_shared<sim::StandInMeter>());  // serial 0001
    ASSERT_TRUE(chip.Plug(*bus_));
    QTemporaryDir files;
    QFile in(files.filePath("in.txt"));
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    in.write(
        "header\tline\r\n"
        "1\t16/12/2026 13:45:30\t0\t6\t7.5\tVDC\t\t\t*\r\n"
        "2\t16/12/2026 13:45:31\t0\t6\t7.6\tVDC\t\t\t*\r\n");
    in.close();
    ConsoleWindow window;
    window.show();
    auto& table = window.DM().cdsRecords;
    table.SetLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    const auto click = [&](const char* name) {
        auto* button = window.findChild<QAbstractButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        button->click();
    };
    dialogs_.fileNames.push_back(files.filePath("in.txt"));
    click("spBtnImport");
    ASSERT_EQ(table.RowCount(), 2);
    EXPECT_TRUE(WaitUntil([&] { return ReadJournal(JournalPath("")).rows.size() == 2; }));

    click("btnConn");
    ASSERT_EQ(window.StatusText(0), "Connected");
    EXPECT_TRUE(WaitUntil([&] { return ReadJournal(JournalPath("")).rows.size() >= 5; }))
        << "the cable's rows did not follow the imported ones";
    EXPECT_FALSE(std::filesystem::exists(JournalPath("0001")));

    click("btnDisConn");
    dialogs_.fileNames.push_back(files.filePath("saved.txt"));
    click("sbBtnSave");
    ASSERT_FALSE(window.HasUnsavedRecords());
    const qsizetype saved = table.RowCount();
    click("btnConn");
    ASSERT_EQ(window.StatusText(0), "Connected");
    ASSERT_TRUE(WaitUntil(
        [&] { return ReadJournal(JournalPath("0001")).rows.size() >= size_t(saved) + 3; }));
    const JournalContent cables = ReadJournal(JournalPath("0001"));
    const JournalContent shown = WindowContent(window);
    ASSERT_LE(cables.rows.size(), shown.rows.size());
    EXPECT_TRUE(std::equal(cables.rows.begin(), cables.rows.end(), shown.rows.begin()));
    EXPECT_EQ(cables.rows[0][8], "Load");  // the imported rows first
    EXPECT_TRUE(ReadJournal(JournalPath("")).clean);
}

// A quit signal asks nothing, also with rows no Save wrote: the console
// ends at once, and the next window offers those rows back.
TEST_F(ConsoleJournal, AQuitSignalAsksNothingAndTheNextStartOffersTheRows) {
    QProcess console;
    ASSERT_TRUE(StartStreaming(console, state_.path()));
    const bool streamed = WaitUntil([&] { return ReadJournal(JournalPath()).rows.size() >= 12; },
                                    std::chrono::seconds(60));
    ::kill(static_cast<pid_t>(console.processId()), SIGTERM);
    const bool ended = console.waitForFinished(30000);
    if (!ended) console.kill();
    ASSERT_TRUE(streamed) << console.readAllStandardError().toStdString();
    ASSERT_TRUE(ended) << "the console waits for an answer after SIGTERM";
    EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(console.exitCode(), 0);

    const JournalContent kept = ReadJournal(JournalPath());
    EXPECT_FALSE(kept.clean);
    dialogs_.answers = {true};
    ConsoleWindow window;
    window.show();
    ASSERT_EQ(dialogs_.questions.size(), 1u) << "the rows were not offered";
    EXPECT_TRUE(dialogs_.questions[0].contains(QString::number(kept.rows.size())))
        << dialogs_.questions[0].toStdString();
    EXPECT_EQ(WindowContent(window).rows, kept.rows);
}

// "Clear All Record" empties the journal of a running console: what a crash
// after it leaves holds only the rows recorded since. The rows here come
// before any "Conn": the journal of no cable keeps them.
TEST_F(ConsoleJournal, ClearAllRecordEmptiesTheJournal) {
    const std::string journal = JournalPath("");
    ConsoleWindow window;
    window.show();
    auto& table = window.DM().cdsRecords;
    table.AppendRecord({.stamp = std::chrono::system_clock::now(),
                        .rangeMin = 0,
                        .rangeMax = 6,
                        .mainText = "1.000",
                        .mainUnit = "VDC"});
    ASSERT_TRUE(
        WaitUntil([&] { return ReadJournal(journal).rows.size() == 1; }, std::chrono::seconds(10)));
    auto* clear = window.findChild<QAbstractButton*>("spBtnClearGrid");
    ASSERT_NE(clear, nullptr);
    clear->click();
    EXPECT_TRUE(ReadJournal(journal).rows.empty());
    table.AppendRecord({.stamp = std::chrono::system_clock::now(),
                        .rangeMin = 0,
                        .rangeMax = 6,
                        .mainText = "2.000",
                        .mainUnit = "VDC"});
    ASSERT_TRUE(
        WaitUntil([&] { return ReadJournal(journal).rows.size() == 1; }, std::chrono::seconds(10)));
    const JournalContent content = ReadJournal(journal);
    EXPECT_EQ(content.rows[0][0], "1");
    EXPECT_EQ(content.rows[0][4], "2.000");
    EXPECT_FALSE(content.clean);
}

// The demo meter streams onto a disk that runs full: the console says so
// and goes on. After a quit signal, which nobody answered for the rows no
// Save wrote, and after a crash alike, the next window offers the rows the
// journal kept and says that the rest of the session was not kept. (A clean
// close on a full disk: AJournalStoppedByAFullDiskIsShownInTheWindowOnce.)
TEST_F(ConsoleJournal, AfterAFullDiskTheNextWindowOffersWhatTheJournalKept) {
    const struct {
        int signal;
        bool asks;
    } kEnds[] = {{SIGTERM, true}, {SIGKILL, true}};
    const QByteArray stateHome = qgetenv("XDG_STATE_HOME");
    for (const auto& end : kEnds) {
        SCOPED_TRACE(::strsignal(end.signal));
        support::SmallFileSystem disk(256 * 1024);
        if (!disk.Mounted()) GTEST_SKIP() << disk.Why() << "; a full disk needs a tmpfs of its own";
        const std::string path = JournalPath(kDemoCable, disk.Folder());
        QProcess console;
        ASSERT_TRUE(StartStreaming(console, QString::fromStdString(disk.Folder())));
        const bool streamed =
            WaitUntil([&] { return ReadJournal(path).rows.size() >= 3; }, std::chrono::seconds(60));
        ASSERT_TRUE(disk.Fill());
        std::string said;
        const bool stopped = WaitUntil(
            [&] {
                said += console.readAllStandardError().toStdString();
                return said.find("it is no longer kept") != std::string::npos;
            },
            std::chrono::seconds(60));
        ::kill(static_cast<pid_t>(console.processId()), end.signal);
        ASSERT_TRUE(console.waitForFinished(30000));
        ASSERT_TRUE(streamed && stopped) << said;
        EXPECT_NE(said.find("cannot write the journal " + path + " (No space left on device)"),
                  std::string::npos)
            << said;
        const size_t kept = ReadJournal(path).rows.size();
        disk.Empty();

        qputenv("XDG_STATE_HOME", QByteArray::fromStdString(disk.Folder()));
        dialogs_.questions.clear();
        dialogs_.answers = {false};
        {
            ConsoleWindow window;
            window.show();
        }
        qputenv("XDG_STATE_HOME", stateHome);
        if (!end.asks) {
            EXPECT_TRUE(dialogs_.questions.empty()) << dialogs_.questions[0].toStdString();
            continue;
        }
        ASSERT_EQ(dialogs_.questions.size(), 1u);
        const QString question = dialogs_.questions[0];
        EXPECT_TRUE(question.contains(QString::number(kept))) << question.toStdString();
        EXPECT_TRUE(question.contains("the rest were not kept")) << question.toStdString();
        EXPECT_TRUE(question.contains(kDemoCable)) << question.toStdString();
    }
}

// Another console holding the journal a row would go to is no trouble: the
// window takes the next one of the name and says nothing, and the other
// console's journal keeps what it had.
TEST_F(ConsoleJournal, AJournalHeldByAnotherConsoleIsLeftToItWithoutANotice) {
    std::string why;
    const auto other = records::RecordJournal::Open(JournalPath(""), &why);
    ASSERT_NE(other, nullptr) << why;
    const std::string before = support::ReadFile(JournalPath(""));
    ConsoleWindow window;
    window.show();
    window.DM().cdsRecords.AppendRecord({.stamp = std::chrono::system_clock::now(),
                                         .rangeMin = 0,
                                         .rangeMax = 6,
                                         .mainText = "1.000",
                                         .mainUnit = "VDC"});
    const std::string next =
        state_.path().toStdString() + "/ohmwise/" + records::JournalFolder::FileName("", 2);
    EXPECT_TRUE(WaitUntil([&] { return ReadJournal(next).rows.size() == 1; }));
    ProcessFor(std::chrono::milliseconds(300));
    EXPECT_TRUE(dialogs_.informations.empty()) << dialogs_.informations[0].toStdString();
    EXPECT_EQ(support::ReadFile(JournalPath("")), before);
}

// A journal that cannot be kept is said in the window, once: its folder is
// a link (here), or a full disk stops it while the session goes on (below).
TEST_F(ConsoleJournal, AJournalFolderThatIsALinkIsShownInTheWindowOnce) {
    const QString elsewhere = state_.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, state_.filePath("ohmwise")));
    ConsoleWindow window;
    window.show();
    ASSERT_TRUE(WaitUntil([&] { return !dialogs_.informations.empty(); }));
    window.DM().cdsRecords.AppendRecord({.stamp = std::chrono::system_clock::now(),
                                         .rangeMin = 0,
                                         .rangeMax = 6,
                                         .mainText = "1.000",
                                         .mainUnit = "VDC"});
    ProcessFor(std::chrono::milliseconds(300));
    ASSERT_EQ(dialogs_.informations.size(), 1u);
    EXPECT_TRUE(dialogs_.informations[0].contains("symbolic link"))
        << dialogs_.informations[0].toStdString();
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

TEST_F(ConsoleJournal, AJournalStoppedByAFullDiskIsShownInTheWindowOnce) {
    support::SmallFileSystem disk(256 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Why() << "; a full disk needs a tmpfs of its own";
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString(disk.Folder()));
    {
        ConsoleWindow window;
        window.show();
        ProcessFor(std::chrono::milliseconds(100));
        EXPECT_TRUE(dialogs_.informations.empty());
        ASSERT_TRUE(disk.Fill());
        auto& table = window.DM().cdsRecords;
        const auto record = [&table](int rows) {
            for (int i = 0; i < rows; ++i) {
                table.AppendRecord({.stamp = std::chrono::system_clock::now(),
                                    .rangeMin = 0,
                                    .rangeMax = 6,
                                    .mainText = std::to_string(i) + ".000",
                                    .mainUnit = "VDC"});
            }
        };
        record(2000);
        ASSERT_TRUE(WaitUntil([&] { return !dialogs_.informations.empty(); }));
        // Rows go on into the table: nothing more is said about the journal.
        record(2000);
        ProcessFor(std::chrono::milliseconds(1500));
        ASSERT_EQ(dialogs_.informations.size(), 1u);
        EXPECT_TRUE(dialogs_.informations[0].contains("No space left on device"))
            << dialogs_.informations[0].toStdString();
    }
    // That window closed normally, on the full disk.
    ConsoleWindow next;
    EXPECT_TRUE(dialogs_.questions.empty()) << dialogs_.questions[0].toStdString();
    qputenv("XDG_STATE_HOME", state_.path().toUtf8());
}

}  // namespace
