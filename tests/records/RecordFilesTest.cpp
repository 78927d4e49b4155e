// Writing the record table to files and reading text files back: the bytes
// of both layouts, the name rules, files that must survive a failed export,
// and every kind of bad input an import may meet.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <string>
#include <vector>

#include "records/RecordExport.h"
#include "records/RecordImport.h"

namespace ohmwise::records {
namespace {

using namespace std::string_literals;

// A fixed locale with English month names and a decimal point, so expected texts do not depend on
// the settings of the machine.
const QLocale kC = QLocale::c();

// Takes local wall time. The layouts show local time as well, so the expected texts hold in
// whatever zone the tests run.
RecordTime LocalStamp(QDate date, QTime time) {
    return RecordTime(std::chrono::milliseconds(QDateTime(date, time).toMSecsSinceEpoch()));
}

// Computed when used: another suite of this program changes the time zone.
RecordTime Stamp() {
    // The 250 milliseconds are there on purpose: the text layout drops them and the XML layout
    // must show them.
    return LocalStamp(QDate(2026, 12, 16), QTime(13, 45, 30, 250));
}

// Gives the text layout's exact bytes from memory, which the file tests also use as the reference
// for what ExportRecords should leave on disk.
std::string Text(const RecordTable& table) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(WriteTextLayout(table, buffer));
    return buffer.data().toStdString();
}

// Returns a marker for a file that cannot be opened, so that a missing file is not mistaken for an
// empty one in a comparison.
std::string ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "<missing>";
    return file.readAll().toStdString();
}

// Returns nothing because the ASSERT macros need a void function. They leave only this helper, and
// the calling test runs on with the failure recorded.
void WriteFile(const QString& path, const std::string& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())),
              static_cast<qint64>(bytes.size()));
}

constexpr const char* kHeader =
    "No\tDateTime\tRangMin\tRangMax\tmainValue\tmainUnit\tauxValue\tauxUnit\tremark\r\n";

// --- the text layout -----------------------------------------------------------------

TEST(TextLayout, AnEmptyTableGivesTheHeaderAlone) {
    RecordTable table(kC);
    EXPECT_EQ(Text(table), kHeader);
}

TEST(TextLayout, RowsOfEveryKindAsTheConsoleRecordsThem) {
    RecordTable table(kC);
    table.AppendRecord({.stamp = Stamp(),
                        .rangeMin = 0,
                        .rangeMax = 6,
                        .mainText = "1.234",
                        .mainUnit = "VDC"});  // live
    // The blanks around 2.5 are expected to be gone in the output, while the negative lower range
    // keeps its sign.
    table.AppendRecord({.stamp = Stamp(),
                        .rangeMin = -6,
                        .rangeMax = 6,
                        .mainText = " 2.5 ",
                        .mainUnit = "VAC",
                        .auxPresent = true,
                        .auxText = "50.00",
                        .auxUnit = "Hz"});  // live, aux
    table.AppendRecord({.stamp = Stamp(),
                        .rangeMin = 0,
                        .rangeMax = 60,
                        .mainText = "OL",
                        .mainUnit = "MΩ",
                        .remark = "*"});  // stored overload
    table.AppendRecord({.stamp = LocalStamp(QDate(2026, 12, 17), QTime(0, 0)),
                        .rangeMin = 0,
                        .rangeMax = 6,
                        .mainText = "-0.001",
                        .mainUnit = "°C",
                        .remark = "*"});
    // Times stop at the second, so 13:45:30.250 appears as 13:45:30. A row without an auxiliary
    // value or remark still has all its tabs, which keeps nine columns in every line.
    EXPECT_EQ(Text(table), std::string(kHeader) +
                               "1\t16 Dec 2026 13:45:30\t0\t6\t1.234\tVDC\t\t\t\r\n"
                               "2\t16 Dec 2026 13:45:30\t-6\t6\t2.5\tVAC\t50.00\tHz\t\r\n"
                               "3\t16 Dec 2026 13:45:30\t0\t60\tOL\tMΩ\t\t\t*\r\n"
                               // midnight keeps its time
                               "4\t17 Dec 2026 00:00:00\t0\t6\t-0.001\t°C\t\t\t*\r\n");
}

TEST(TextLayout, NullFieldsOfAnImportedRowAreEmptyValues) {
    RecordTable table(kC);
    RecordValues values;
    // AppendRow keeps the number it is given, so the single row is written as 9 and not as 1.
    values.No = 9;
    values.DateTime = Stamp();
    values.mainValue = "1";
    values.remark = "Load";
    // Both ranges, the unit and the auxiliary fields were never set. Each leaves an empty place
    // between tabs, so "Load" still lands in the ninth column.
    table.AppendRow(values);
    EXPECT_EQ(Text(table), std::string(kHeader) + "9\t16 Dec 2026 13:45:30\t\t\t1\t\t\t\tLoad\r\n");
}

// --- names and layouts ----------------------------------------------------------------

struct NameCase {
    // The name as picked, then the name the file is written under, then the layout that goes with
    // it.
    const char* chosen;
    const char* written;
    RecordFileLayout layout;
};

class ExportNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ExportNames, FollowTheExtensionRules) {
    const ExportTarget target = ChooseExportTarget(QString::fromUtf8(GetParam().chosen));
    EXPECT_EQ(target.fileName, QString::fromUtf8(GetParam().written));
    EXPECT_EQ(target.layout, GetParam().layout);
}

// Extensions match in any case and the name keeps its own spelling. An unknown or absent extension
// selects the text layout and gets .xls appended rather than swapped in, so a.tsv becomes
// a.tsv.xls.
INSTANTIATE_TEST_SUITE_P(
    Rules, ExportNames,
    ::testing::Values(NameCase{"/d/a.tsv", "/d/a.tsv.xls", RecordFileLayout::Text},
                      NameCase{"/d/a.csv", "/d/a.csv", RecordFileLayout::Csv},
                      NameCase{"/d/a.CSV", "/d/a.CSV", RecordFileLayout::Csv},
                      NameCase{"/d/a.XML", "/d/a.XML", RecordFileLayout::Xml},
                      NameCase{"/d/a.xMl", "/d/a.xMl", RecordFileLayout::Xml},
                      NameCase{"/d/a.Txt", "/d/a.Txt", RecordFileLayout::Text},
                      NameCase{"/d/a.xls", "/d/a.xls", RecordFileLayout::Text},
                      NameCase{"/d/a", "/d/a.xls", RecordFileLayout::Text},
                      // the point of a folder name is no extension
                      NameCase{"/d.xml/a", "/d.xml/a.xls", RecordFileLayout::Text}));

// --- the XML layout --------------------------------------------------------------------

TEST(XmlLayout, IsTheDataPacketAndEscapesEveryText) {
    RecordTable table(kC);
    // The value holds all five characters that XML reserves, so a single one left unescaped would
    // break the document or change the text read back.
    table.AppendRecord({.stamp = Stamp(),
                        .rangeMin = -6,
                        .rangeMax = 6,
                        .mainText = "<1&\"2'>",
                        .mainUnit = "kΩ"});
    // The byte 1 is not allowed in XML 1.0 even when escaped. It is expected back as the
    // replacement character U+FFFD, with the letters on both sides kept.
    table.AppendRecord({.stamp = Stamp(),
                        .rangeMin = 0,
                        .rangeMax = 6,
                        .mainText = "a\x01z",
                        .mainUnit = "V",
                        .auxPresent = true,
                        .auxText = "5",
                        .auxUnit = "Hz",
                        .remark = "*"});
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(WriteXmlLayout(table, buffer));
    const QByteArray bytes = buffer.data();
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" standalone=\"yes\"?>"))
        << bytes.left(60).toStdString();

    // An independent parser reads the bytes, so the checks concern the document's meaning and not
    // how the writer spaces or escapes it.
    QXmlStreamReader xml(bytes);
    std::vector<QXmlStreamAttributes> fields;
    std::vector<QXmlStreamAttributes> rows;
    QStringList elements;
    // Start elements are gathered in document order, and the attributes of FIELD and ROW are put
    // aside for the checks by index below.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        elements << xml.name().toString();
        if (xml.name() == u"FIELD") fields.push_back(xml.attributes());
        if (xml.name() == u"ROW") rows.push_back(xml.attributes());
        if (xml.name() == u"DATAPACKET") {
            EXPECT_EQ(xml.attributes().value("Version"), u"2.0");
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(elements.mid(0, 3), QStringList({"DATAPACKET", "METADATA", "FIELDS"}));
    // Positions 3 to 11 are the nine FIELD elements, so PARAMS and ROWDATA come at 12 and 13. A
    // field added to the table moves these numbers.
    EXPECT_EQ(elements.mid(12, 2), QStringList({"PARAMS", "ROWDATA"}));

    // Must be fatal: the loop below reads nine entries without looking at the size again.
    ASSERT_EQ(fields.size(), 9u);
    const char* const types[] = {"i4",     "dateTime", "i4",     "i4",    "string",
                                 "string", "string",   "string", "string"};
    for (int i = 0; i < 9; ++i) {
        const std::string_view name = RecordTable::FieldName(i);
        EXPECT_EQ(fields[i].value("attrname").toString().toStdString(), name);
        EXPECT_EQ(fields[i].value("fieldtype").toString(), QString::fromLatin1(types[i]));
        // Only the text columns, from index 4 on, declare a width. A missing attribute reads as an
        // empty string, which is what the first four are expected to give.
        EXPECT_EQ(fields[i].value("WIDTH").toString(), i >= 4 ? "20" : "") << name;
    }
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].value("No"), u"1");
    // The milliseconds follow the seconds without a separator: 30250 at the end means 30 seconds
    // and 250 milliseconds.
    EXPECT_EQ(rows[0].value("DateTime"), u"20261216T13:45:30250");
    EXPECT_EQ(rows[0].value("RangMin"), u"-6");
    EXPECT_EQ(rows[0].value("mainValue"), u"<1&\"2'>");
    EXPECT_EQ(rows[0].value("mainUnit"), u"kΩ");
    EXPECT_FALSE(rows[0].hasAttribute("auxValue"));  // null fields are left out
    EXPECT_FALSE(rows[0].hasAttribute("remark"));
    EXPECT_EQ(rows[1].value("mainValue"), u"a\uFFFDz");
    EXPECT_EQ(rows[1].value("auxUnit"), u"Hz");
    EXPECT_EQ(rows[1].value("remark"), u"*");
}

// --- writing files ------------------------------------------------------------------

class ExportFiles : public ::testing::Test {
protected:
    ExportFiles() {
        // A text row here takes at least 41 bytes, so 2000 of them exceed 80000 bytes. That is
        // well past the 4096-byte limit used below, which makes the export fail partway through
        // its data.
        for (int i = 0; i < 2000; ++i)
            table_.AppendRecord({.stamp = Stamp(),
                                 .rangeMin = 0,
                                 .rangeMax = 6,
                                 .mainText = "1.234",
                                 .mainUnit = "VDC"});
    }
    QString Path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    // Hidden entries are listed too, so a temporary file left behind shows up even if its name
    // starts with a point.
    QStringList Entries() const {
        return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    QTemporaryDir dir_;
    RecordTable table_{kC};
};

TEST_F(ExportFiles, ReplacesAnOldFileWhole) {
    WriteFile(Path("r.txt"), "old");
    const ExportOutcome outcome = ExportRecords(table_, Path("r.txt"));
    EXPECT_TRUE(outcome.written) << outcome.error.toStdString();
    // Compares the whole content, so neither a remainder of the old text nor a cut-off new one
    // would pass.
    EXPECT_EQ(ReadAll(Path("r.txt")), Text(table_));
    EXPECT_EQ(Entries(), QStringList({"r.txt"}));
}

TEST_F(ExportFiles, AFileSizeLimitLeavesTheOldFileAndNoTemporaryFile) {
    for (const char* name : {"r.txt", "r.xml"}) {
        WriteFile(Path(name), "old");
        // A full disk, as the writer sees it: writes fail with EFBIG.
        rlimit saved{};
        // The limit applies to the whole process, so the present values are saved first in order
        // to be put back after the export.
        getrlimit(RLIMIT_FSIZE, &saved);
        // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
        // write return an error that the exporter has to handle.
        const auto previous = signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Only the soft limit is lowered. With the hard limit untouched, even a process without
        // privileges may raise it again.
        small.rlim_cur = 4096;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const ExportOutcome outcome = ExportRecords(table_, Path(name));
        // Restored before the checks, so that neither the next pass's files nor the test program's
        // own output runs into the limit.
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, previous);
        EXPECT_FALSE(outcome.written) << name;
        EXPECT_FALSE(outcome.error.isEmpty()) << name;
        EXPECT_EQ(ReadAll(Path(name)), "old") << name;
    }
    // Only the two old files may be left in the folder, which shows that both failed exports
    // cleaned up after themselves.
    EXPECT_EQ(Entries(), QStringList({"r.txt", "r.xml"}));
}

TEST_F(ExportFiles, ANameThatIsAFolderOrAFolderWithoutWritesFails) {
    // The folder's name already ends in .txt, so the name rules leave it as it is and the export
    // really aims at the folder.
    ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.txt"));
    EXPECT_FALSE(ExportRecords(table_, Path("folder.txt")).written);
    EXPECT_TRUE(QFileInfo(Path("folder.txt")).isDir());
    // /proc takes no new files, not even from root.
    EXPECT_FALSE(ExportRecords(table_, "/proc/ohmwise-records.txt").written);
    if (geteuid() != 0) {
        WriteFile(Path("locked/r.txt"), "");  // fails harmlessly when the folder is missing
        ASSERT_TRUE(QDir(dir_.path()).mkdir("locked"));
        WriteFile(Path("locked/r.txt"), "old");
        QFile::setPermissions(Path("locked"), QFile::ReadOwner | QFile::ExeOwner);
        EXPECT_FALSE(ExportRecords(table_, Path("locked/r.txt")).written);
        EXPECT_EQ(ReadAll(Path("locked/r.txt")), "old");
        QFile::setPermissions(Path("locked"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

// --- reading text back ---------------------------------------------------------------

class ImportTest : public ::testing::Test {
protected:
    // Feeds bytes to the importer as a device. Rows and points go into the fixture's table and
    // series, so several calls in one test add up unless the test clears them.
    ImportOutcome Import(const std::string& bytes) {
        // The size is passed explicitly because some inputs, such as UTF-16 text, contain zero
        // bytes that would otherwise end the data early.
        QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        return ImportRecords(buffer, table_, series_);
    }
    QString Field(qsizetype row, RecordField field) const {
        return table_.Text(row, ColumnOf(field));
    }

    RecordTable table_{kC};
    TrendSeries series_{kC};
};

// Neither row constant ends in a line break, so each test chooses its own. This row has a numeric
// value and null auxiliary fields; kRow2 fills every field and has a value that is no number.
const std::string kRow1 = "1\t16 Dec 2026 13:45:30\t0\t6\t1.234\tVDC\t\t\t";
const std::string kRow2 = "2\t16 Dec 2026 13:45:31\t-6\t6\tOL\tMΩ\t50.00\tHz\t*";

// Encodes the text as UTF-16 with its byte order mark. The letter h, U+0068, becomes the bytes 68
// 00 in little-endian order and 00 68 in big-endian order.
std::string Utf16(const std::string& utf8, bool bigEndian) {
    const QString text = QString::fromStdString(utf8);
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const char hi = static_cast<char>(u >> 8);
        const char lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}

// The files' header lines hold a tab: their rows are tab-separated.
TEST_F(ImportTest, EveryEncodingAndLineEndGivesTheSameRows) {
    const std::vector<std::pair<const char*, std::string>> files = {
        {"CRLF", "h\th\r\n" + kRow1 + "\r\n" + kRow2 + "\r\n"},
        {"LF", "h\th\n" + kRow1 + "\n" + kRow2 + "\n"},
        {"CR", "h\th\r" + kRow1 + "\r" + kRow2 + "\r"},
        {"no final break", "h\th\r\n" + kRow1 + "\r\n" + kRow2},
        {"UTF-8 mark", "\xEF\xBB\xBFh\th\r\n" + kRow1 + "\r\n" + kRow2 + "\r\n"},
        {"UTF-16LE", Utf16("h\th\r\n" + kRow1 + "\r\n" + kRow2 + "\r\n", false)},
        {"UTF-16BE", Utf16("h\th\r\n" + kRow1 + "\r\n" + kRow2 + "\r\n", true)},
        {"UTF-16LE no final break", Utf16("h\th\r\n" + kRow1 + "\r\n" + kRow2, false)},
    };
    for (const auto& [name, bytes] : files) {
        // Both are emptied before each file, since the fixture's table and series would otherwise
        // carry over the rows and points of the one before.
        table_.Clear();
        series_.ClearSeries();
        const ImportOutcome outcome = Import(bytes);
        ASSERT_FALSE(outcome.failure)
            << name << ": " << DescribeImportFailure(*outcome.failure).toStdString();
        ASSERT_EQ(table_.RowCount(), 2) << name;
        EXPECT_EQ(Field(0, RecordField::mainValue), "1.234") << name;
        // Two tabs with nothing between them give a null field, not an empty text.
        EXPECT_TRUE(table_.IsNull(0, ColumnOf(RecordField::auxValue))) << name;
        EXPECT_EQ(Field(1, RecordField::mainUnit), "MΩ") << name;
        EXPECT_EQ(Field(1, RecordField::auxValue), "50.00") << name;
        // The file has "*" here. The text import marks its rows with "Load" whatever the column
        // says.
        EXPECT_EQ(Field(1, RecordField::remark), "Load") << name;
        EXPECT_EQ(outcome.points, 1) << name;  // "OL" has no point
    }
}

TEST_F(ImportTest, BytesThatAreNotUtf8AreReadAsLatin1) {
    // A lone B5 byte cannot begin a UTF-8 character, whereas in Latin-1 it is the micro sign. The
    // line also ends after six fields, so trailing columns may be absent.
    const ImportOutcome outcome = Import("h\th\r\n1\t16 Dec 2026 13:45:30\t0\t6\t1\t\xB5V\r\n");
    ASSERT_FALSE(outcome.failure);
    EXPECT_EQ(Field(0, RecordField::mainUnit), "µV");
}

TEST_F(ImportTest, PointsGoInNumberOrderWithTheirLabelsAndLargeValuesFreeTheAxis) {
    table_.AppendRecord(
        {.stamp = Stamp(), .rangeMin = 0, .rangeMax = 6, .mainText = "1", .mainUnit = "V"});
    // A point at 5 exists already. The imported numbers 3 and 9 must land on either side of it, so
    // appending at the end would not pass.
    series_.AddTrendPoint(5, 1, "x", false);
    const ImportOutcome outcome = Import(
        "h\th\n"
        "3\t16 Dec 2026 13:45:30\t0\t6\t6\tV\n"
        "9\t16 Dec 2026 13:45:31\t0\t6\t-6\tV\n");
    ASSERT_FALSE(outcome.failure);
    // One row was in the table before and two were imported: the import adds to the table and does
    // not replace it.
    EXPECT_EQ(table_.RowCount(), 3);
    ASSERT_EQ(series_.Count(), 3);
    EXPECT_EQ(series_.Point(0).x, 3);
    EXPECT_EQ(series_.Point(1).x, 5);
    EXPECT_EQ(series_.Point(2).x, 9);
    EXPECT_EQ(series_.Label(0), "13:45:30\r\n2026-12-16");
    EXPECT_FALSE(series_.LeftAxisAutomatic());  // 6 and -6 stay inside
    EXPECT_EQ(series_.LeftAxisLimits(), TrendSeries::kStartLimits);
    // A second import into the same series. Its 7.5 lies outside the starting limits, where 6 and
    // -6 did not, so the axis becomes automatic.
    ASSERT_FALSE(Import("h\th\n4\t16 Dec 2026 13:45:30\t0\t6\t7.5\tV\n").failure);
    EXPECT_TRUE(series_.LeftAxisAutomatic());
}

TEST_F(ImportTest, TheGridsHearOfTheRowsOnceAlsoWhenTheImportStops) {
    QSignalSpy inserted(&table_, &QAbstractItemModel::rowsInserted);
    const ImportOutcome outcome =
        Import("h\th\n" + kRow1 + "\n" + kRow1 + "\n" + kRow1 + "\nbad\n" + kRow1);
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(table_.RowCount(), 3);
    EXPECT_EQ(inserted.count(), 1);
    // rowCount is the model's count as views see it and RowCount the table's own. They must agree
    // after an import that stopped early.
    EXPECT_EQ(table_.rowCount(), 3);
}

struct BadFile {
    const char* name;
    std::string bytes;
    // Counted from 1 with the header line included; rowsBefore is the number of rows that must
    // survive the failure.
    int64_t line;
    ImportProblem problem;
    qsizetype rowsBefore;
};

// Fixed bytes that look random. Since 7919 is odd, it shares no factor with 256, so each run of
// 256 steps produces every byte value once, including zero and both line break characters, and a
// failure can be repeated exactly.
std::string Blob() {
    std::string blob;
    for (int i = 0; i < 5000; ++i) blob.push_back(static_cast<char>((i * 7919) % 256));
    return blob;
}

// ImportTest is a plain fixture, so the parameter comes in through the separate interface class.
class BadFiles : public ImportTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadFiles, StopAtTheLineAndKeepTheRowsBefore) {
    const ImportOutcome outcome = Import(GetParam().bytes);
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->line, GetParam().line);
    EXPECT_EQ(outcome.failure->problem, GetParam().problem);
    EXPECT_EQ(table_.RowCount(), GetParam().rowsBefore);
    // The message for the user must name the line as well, not only the structure.
    const QString text = DescribeImportFailure(*outcome.failure);
    EXPECT_TRUE(text.contains(QString::number(GetParam().line))) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadFiles,
    ::testing::Values(
        BadFile{"Blob", "h\th\n" + kRow1 + "\n" + Blob(), 3, ImportProblem::Line, 1},
        BadFile{"MegabyteLine", "h\th\n" + kRow1 + "\n" + std::string(1 << 20, 'x') + "\n", 3,
                ImportProblem::LineTooLong, 1},
        BadFile{"MegabyteWithoutBreak", "h\th\n" + std::string(1 << 20, '7'), 2,
                ImportProblem::LineTooLong, 0},
        BadFile{"BlankLineInside", "h\th\n" + kRow1 + "\n\n" + kRow1 + "\n", 3, ImportProblem::Line,
                1},
        BadFile{"February31", "h\th\n" + kRow1 + "\n2\t31 Feb 2026 10:00:00\t0\t6\t1\tV\n", 3,
                ImportProblem::Line, 1},
        BadFile{"OutOfRange",
                "h\th\n" + kRow1 + "\n99999999999\t16 Dec 2026 13:45:30\t0\t6\t1\tV\n", 3,
                ImportProblem::Line, 1},
        BadFile{"Utf16WithoutMark", Utf16("h\th\n" + kRow1 + "\n", false).substr(2), 2,
                ImportProblem::Line, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the XML data packet back ----------------------------------------------------------

const std::string kXmlFields =
    "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
    "<FIELD attrname=\"No\"/><FIELD attrname=\"DateTime\"/><FIELD attrname=\"RangMin\"/>"
    "<FIELD attrname=\"RangMax\"/><FIELD attrname=\"mainValue\"/><FIELD attrname=\"mainUnit\"/>"
    "<FIELD attrname=\"auxValue\"/><FIELD attrname=\"auxUnit\"/><FIELD attrname=\"remark\"/>"
    "</FIELDS><PARAMS/></METADATA><ROWDATA>";
// Closes what kXmlFields leaves open, so ROW elements go between the two. Neither constant
// contains a line break, which matters for the line numbers expected of bad packets.
const std::string kXmlEnd = "</ROWDATA></DATAPACKET>";

TEST_F(ImportTest, XmlRowsComeBackWithTheirFieldsAndTimes) {
    // Three forms of time: 30045 is 30 seconds and 45 milliseconds, the second row has no
    // milliseconds, and the third has only a date and is read as midnight.
    const ImportOutcome outcome = Import(
        kXmlFields +
        "<ROW No=\"7\" DateTime=\"20261216T13:45:30045\" RangMin=\"-6\" RangMax=\"6\" "
        "mainValue=\"-7.5\" mainUnit=\"VDC\" remark=\"*\"/>"
        "<ROW No=\"8\" DateTime=\"20261216T13:45:31\" mainValue=\"OL\"/>"
        "<ROW No=\"9\" DateTime=\"20261217\" mainValue=\"2\" auxValue=\"50\" auxUnit=\"Hz\"/>" +
        kXmlEnd);
    ASSERT_FALSE(outcome.failure) << DescribeImportFailure(*outcome.failure).toStdString();
    ASSERT_EQ(table_.RowCount(), 3);
    const auto ms = [&](qsizetype row) { return table_.DateTime(row)->time_since_epoch().count(); };
    EXPECT_EQ(ms(0), QDateTime(QDate(2026, 12, 16), QTime(13, 45, 30, 45)).toMSecsSinceEpoch());
    EXPECT_EQ(ms(1), QDateTime(QDate(2026, 12, 16), QTime(13, 45, 31)).toMSecsSinceEpoch());
    EXPECT_EQ(ms(2), QDateTime(QDate(2026, 12, 17), QTime(0, 0)).toMSecsSinceEpoch());
    EXPECT_EQ(Field(0, RecordField::RangMin), "-6");
    EXPECT_EQ(Field(0, RecordField::remark), "Load");
    EXPECT_TRUE(table_.IsNull(0, ColumnOf(RecordField::auxValue)));
    // An attribute the row does not have becomes a null field.
    EXPECT_TRUE(table_.IsNull(1, ColumnOf(RecordField::RangMin)));
    EXPECT_EQ(Field(2, RecordField::auxUnit), "Hz");
    ASSERT_EQ(series_.Count(), 2);  // "OL" has no point
    EXPECT_EQ(series_.Label(0), "13:45:30\r\n2026-12-16");
    // The second point belongs to row number 9, because number 8 with "OL" was passed over.
    EXPECT_EQ(series_.Point(1).x, 9);
    EXPECT_TRUE(series_.LeftAxisAutomatic());  // -7.5
}

TEST_F(ImportTest, AnXmlFileInUtf16IsReadToo) {
    // The XML declaration names no encoding, so the byte order mark is what tells the reader how
    // to decode the text.
    const ImportOutcome outcome = Import(
        Utf16(kXmlFields + "<ROW No=\"1\" DateTime=\"20261216T13:45:30000\"/>" + kXmlEnd, false));
    ASSERT_FALSE(outcome.failure) << DescribeImportFailure(*outcome.failure).toStdString();
    EXPECT_EQ(table_.RowCount(), 1);
}

struct BadPacket {
    const char* name;
    std::string bytes;
    ImportProblem problem;
    // What this counts depends on the problem. For BadXmlValue it is the number of the ROW: the
    // packets are one line of text, yet a bad second row expects 2. For BadXml it is the line in
    // the text, 1 for the packet cut short and 2 after a leading break. NotDataPacket has no
    // position and gives 0.
    int64_t line;
    qsizetype rowsBefore;
};

class BadPackets : public ImportTest, public ::testing::WithParamInterface<BadPacket> {};

TEST_P(BadPackets, AreRefusedWithTheirReason) {
    const ImportOutcome outcome = Import(GetParam().bytes);
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->problem, GetParam().problem);
    EXPECT_EQ(outcome.failure->line, GetParam().line);
    EXPECT_EQ(table_.RowCount(), GetParam().rowsBefore);
    // Every accepted row here has a numeric value and so exactly one point. Equal counts show that
    // a refused row leaves no point behind without its row.
    EXPECT_EQ(series_.Count(), GetParam().rowsBefore);
}

// The value 1 is numeric so that this row yields a point, which the count of the series relies on.
const std::string kGoodRow = "<ROW No=\"1\" DateTime=\"20261216T13:45:30000\" mainValue=\"1\"/>";

// Blanks before the first tag do not stop the input from being taken as XML, so an HTML root is
// refused as the wrong document. Blanks before an XML declaration are an error in XML itself. A
// packet must describe the expected fields before its rows; otherwise none of its rows is read.
INSTANTIATE_TEST_SUITE_P(
    Xml, BadPackets,
    ::testing::Values(
        BadPacket{"OtherRootAfterBlanks", "\r\n  <html><body/></html>",
                  ImportProblem::NotDataPacket, 0, 0},
        BadPacket{"OtherFields",
                  "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"Name\"/></FIELDS></METADATA>"
                  "<ROWDATA><ROW Name=\"x\"/></ROWDATA></DATAPACKET>",
                  ImportProblem::NotDataPacket, 0, 0},
        BadPacket{"RowsWithoutFields", "<DATAPACKET><ROWDATA>" + kGoodRow + kXmlEnd,
                  ImportProblem::NotDataPacket, 0, 0},
        BadPacket{"NotANumber", kXmlFields + kGoodRow + "<ROW No=\"x\"/>" + kXmlEnd,
                  ImportProblem::BadXmlValue, 2, 1},
        BadPacket{
            "February31",
            kXmlFields + kGoodRow + "<ROW No=\"2\" DateTime=\"20260231T10:00:00000\"/>" + kXmlEnd,
            ImportProblem::BadXmlValue, 2, 1},
        BadPacket{"BlanksBeforeTheDeclaration", "\n " + kXmlFields + kGoodRow + kXmlEnd,
                  ImportProblem::BadXml, 2, 0},
        BadPacket{"CutShort", kXmlFields + kGoodRow + "<ROW No=\"2\" Da", ImportProblem::BadXml, 1,
                  1}),
    [](const auto& info) { return std::string(info.param.name); });

// Dates far from today, among them both sides of where the system clock's
// nanoseconds end (21 Sep 1677, 11 Apr 2262) and the first and last days the
// table holds: each comes back as itself, in the table, the chart label and
// the export, never wrapped into another date.
struct FarDate {
    const char* name;
    QDate date;
    QTime time;
    // GoogleTest finds this function by the argument's type and uses it to print the parameter;
    // without it a failure would show only raw bytes.
    friend void PrintTo(const FarDate& far, std::ostream* out) {
        *out << far.date.toString(Qt::ISODate).toStdString() << ' '
             << far.time.toString(Qt::ISODate).toStdString();
    }
};

class FarDates : public ImportTest, public ::testing::WithParamInterface<FarDate> {};

TEST_P(FarDates, ComeBackAsThemselves) {
    const QDateTime moment(GetParam().date, GetParam().time);
    // The input text is formed with the table's own format, so the test stays valid if that format
    // changes.
    const std::string text = kC.toString(moment, table_.DateTimeFormat()).toStdString();
    const ImportOutcome outcome = Import("h\th\n1\t" + text + "\t0\t6\t1.5\tV\n");
    ASSERT_FALSE(outcome.failure) << DescribeImportFailure(*outcome.failure).toStdString();
    ASSERT_EQ(table_.RowCount(), 1);
    EXPECT_EQ(table_.DateTime(0)->time_since_epoch().count(), moment.toMSecsSinceEpoch());
    EXPECT_EQ(Field(0, RecordField::DateTime).toStdString(), text);
    EXPECT_EQ(series_.Label(0), moment.toString("HH:mm:ss\r\nyyyy-MM-dd").toStdString());
    // The date is looked for between its tabs, so only a complete field counts and not a part of a
    // longer text.
    EXPECT_NE(Text(table_).find("\t" + text + "\t"), std::string::npos) << Text(table_);
}

// The outermost dates stay a day inside the limits. Those limits are in UTC while the dates are
// local, so midnight on the very first day could fall before year 1 in a zone east of Greenwich.
INSTANTIATE_TEST_SUITE_P(
    Dates, FarDates,
    ::testing::Values(FarDate{"Year1", QDate(1, 1, 2), QTime(0, 0, 0)},
                      FarDate{"Year1600", QDate(1600, 1, 1), QTime(0, 0, 0)},
                      FarDate{"BeforeNanosecondsBegin", QDate(1677, 9, 20), QTime(12, 0, 0)},
                      FarDate{"AfterNanosecondsBegin", QDate(1677, 9, 22), QTime(12, 0, 0)},
                      FarDate{"BeforeNanosecondsEnd", QDate(2262, 4, 10), QTime(12, 0, 0)},
                      FarDate{"AfterNanosecondsEnd", QDate(2262, 4, 12), QTime(12, 0, 0)},
                      FarDate{"Year4052", QDate(4052, 12, 16), QTime(13, 45, 30)},
                      FarDate{"Year9999", QDate(9999, 12, 30), QTime(23, 59, 59)}),
    [](const auto& info) { return std::string(info.param.name); });

// A date the table cannot hold (a year before 1; Qt reads "-0044") stops the
// import at its line, named in the message, and never becomes another date.
TEST_F(ImportTest, ADateBeforeTheYearOneStopsAtItsLine) {
    const ImportOutcome outcome =
        Import("h\th\n" + kRow1 + "\n2\t1 Jan -0044 10:00:00\t0\t6\t1\tV\n" + kRow2 + "\n");
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->line, 3);
    EXPECT_EQ(outcome.failure->problem, ImportProblem::Line);
    // Needed before the next line reads through it. For a line problem, the fault says which rule
    // the line broke.
    ASSERT_TRUE(outcome.failure->fault);
    EXPECT_EQ(outcome.failure->fault->problem, LineProblem::DateTimeOutOfRange);
    // Only the row before the bad line is kept; kRow2 after it is valid but is not read.
    EXPECT_EQ(table_.RowCount(), 1);
    EXPECT_EQ(DescribeImportFailure(*outcome.failure).toStdString(),
              "Line 3: \"1 Jan -0044 10:00:00\" is outside the years 1 to 9999 that the table "
              "holds.");
}

TEST_F(ImportTest, TenMillionShortLinesStopAtTheFirstWithoutReadingOn) {
    QTemporaryDir dir;
    const QString path = dir.filePath("many.txt");
    {
        // The inner block closes the file before the import opens it by name, so all buffered
        // bytes are on disk by then.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Two bytes a line and a million lines a block: ten blocks make a file of 20 MB.
        const QByteArray block = QByteArray("1\n").repeated(1'000'000);
        for (int i = 0; i < 10; ++i) ASSERT_EQ(file.write(block), block.size());
    }
    const ImportOutcome outcome = ImportRecords(path, table_, series_);
    ASSERT_TRUE(outcome.failure);
    // The first line is taken as the header, so the second is the first to be read as a row, and
    // it ends after its number.
    EXPECT_EQ(outcome.failure->line, 2);
    EXPECT_EQ(outcome.failure->fault->problem, LineProblem::MissingDateTime);
    EXPECT_EQ(table_.RowCount(), 0);
}

TEST_F(ImportTest, AMissingFileIsUnreadable) {
    const ImportOutcome outcome = ImportRecords("/nonexistent/records.txt", table_, series_);
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->problem, ImportProblem::Unreadable);
    // The detail must say something about why the file could not be read, as there is no line to
    // point to.
    EXPECT_FALSE(outcome.failure->detail.isEmpty());
}

// --- export, then import, in the locales users have ---------------------------------------

class RoundTrip : public ::testing::TestWithParam<QLocale> {};

TEST_P(RoundTrip, GivesBackEveryFieldToTheSecond) {
    const QLocale locale = GetParam();
    RecordTable table(locale);
    const QString decimal = locale.decimalPoint();
    // Written with the locale's separator, for example "1,234" in German, as the table would hold
    // it.
    const std::string value = ("1" + decimal + "234").toStdString();
    table.AppendRecord(
        {.stamp = Stamp(), .rangeMin = 0, .rangeMax = 6, .mainText = value, .mainUnit = "VDC"});
    table.AppendRecord({.stamp = Stamp() + std::chrono::seconds(1),
                        .rangeMin = -60,
                        .rangeMax = 60,
                        .mainText = "-" + value,
                        .mainUnit = "mVAC",
                        .auxPresent = true,
                        .auxText = "50" + decimal.toStdString() + "00",
                        .auxUnit = "Hz"});
    // Midnight in winter and, in the next row, the last second of a day in summer: a zone offset
    // applied wrongly would move either one to another day.
    table.AppendRecord({.stamp = LocalStamp(QDate(2026, 1, 2), QTime(0, 0)),
                        .rangeMin = 0,
                        .rangeMax = 600,
                        .mainText = "OL",
                        .mainUnit = "MΩ",
                        .remark = "*"});
    table.AppendRecord({.stamp = LocalStamp(QDate(2025, 6, 30), QTime(23, 59, 59)),
                        .rangeMin = 0,
                        .rangeMax = 6,
                        .mainText = "-.----",
                        .mainUnit = "°C",
                        .remark = "*"});
    RecordValues imported;
    // Repeats the number of the first row, so the round trip also covers two rows with the same
    // No.
    imported.No = 1;
    imported.DateTime = LocalStamp(QDate(2024, 3, 15), QTime(13, 5, 9));
    imported.mainValue = "7";
    imported.auxValue = "*";
    imported.remark = "Load";
    table.AppendRow(imported);

    QTemporaryDir dir;
    const QString path = dir.filePath("round.txt");
    ASSERT_TRUE(ExportRecords(table, path).written);
    // Read back with the locale it was written in, so that separators and month names match.
    RecordTable back(locale);
    TrendSeries series(locale);
    const ImportOutcome outcome = ImportRecords(path, back, series);
    ASSERT_FALSE(outcome.failure) << DescribeImportFailure(*outcome.failure).toStdString() << "\n"
                                  << ReadAll(path);
    ASSERT_EQ(back.RowCount(), table.RowCount());
    for (qsizetype row = 0; row < table.RowCount(); ++row) {
        for (int column = 0; column < RecordTable::kFieldCount; ++column) {
            if (column == ColumnOf(RecordField::remark)) continue;  // always "Load"
            EXPECT_EQ(back.IsNull(row, column), table.IsNull(row, column)) << row << "," << column;
            EXPECT_EQ(back.Text(row, column), table.Text(row, column)) << row << "," << column;
        }
        // The stamps carry 250 milliseconds that the text file does not keep, so both sides are
        // rounded down to the second before comparing.
        const auto seconds = [](RecordTime t) {
            return std::chrono::floor<std::chrono::seconds>(t.time_since_epoch());
        };
        EXPECT_EQ(seconds(*back.DateTime(row)), seconds(*table.DateTime(row))) << row;
        EXPECT_EQ(back.Text(row, ColumnOf(RecordField::remark)), "Load");
    }
    // The values 1.234, -1.234 and 7 are numbers. The last counts although its row number is
    // already taken.
    EXPECT_EQ(outcome.points, 3);  // the two state texts have none
}

INSTANTIATE_TEST_SUITE_P(Locales, RoundTrip,
                         ::testing::Values(QLocale::c(),
                                           QLocale(QLocale::English, QLocale::UnitedStates),
                                           QLocale(QLocale::German, QLocale::Germany),
                                           QLocale(QLocale::Russian, QLocale::Russia)),
                         [](const auto& info) {
                             // Names such as de_DE contain only letters and an underscore, which
                             // GoogleTest accepts as part of a test's name.
                             const QString name = info.param.name();
                             return name == "C" ? std::string("C") : name.toStdString();
                         });

}  // namespace
}  // namespace ohmwise::records
