/*
 * Reads records from a file and appends them to a table, with a chart point for numeric main
 * values. ImportRecordFile looks for a CSV header first; otherwise ImportRecords tells XML from
 * plain text. Text runs through a chain: BlockReader reads blocks and decodes UTF-16,
 * LineAssembler cuts them into numbered lines, and RowImporter converts a line and appends it. A
 * false return stops the chain, and the failure is then fetched from the stage that holds it.
 * MessageFor and FormatImportFailure turn a failure into a sentence for the user.
 */
#include "records/RecordImport.h"

#include <QFile>
#include <QStringDecoder>
#include <array>
#include <functional>
#include <utility>

#include "records/RecordCsv.h"
#include "records/RecordXmlImport.h"
#include "records/Utf8Text.h"

namespace ohmwise::records {
namespace {

// Big enough that reads cost nothing next to the parsing, small enough to
// come from the allocator's cached classes rather than a fresh mapping per
// import.
constexpr qint64 kBlockBytes = 64 * 1024;

enum class Encoding { Utf8OrLatin1, Utf8, Utf16LE, Utf16BE };

struct ByteOrderMark {
    std::string_view bytes;
    Encoding encoding;
};

// No mark is the start of another, so their order does not matter. The UTF-8 mark is merely
// removed; the UTF-16 ones also switch on decoding.
constexpr std::array<ByteOrderMark, 3> kMarks{{
    {"\xEF\xBB\xBF", Encoding::Utf8},
    {"\xFF\xFE", Encoding::Utf16LE},
    {"\xFE\xFF", Encoding::Utf16BE},
}};

// Splits decoded UTF-8 text into lines, across blocks, holding at most one
// line of kMaxLineBytes.
class LineAssembler {
public:
    // Gets each line with its number; returns false to stop.
    using Sink = std::function<bool(std::string_view line, int64_t number)>;

    explicit LineAssembler(Sink sink) : sink_(std::move(sink)) {}

    // False once the sink stopped or a line grew too long.
    bool Feed(std::string_view text);
    // The last line, when the file does not end in a line break.
    bool Finish();
    // Empty when the sink stopped the reading, which lets the caller tell the two reasons for
    // false apart.
    std::optional<ImportFailure> TooLong() const { return tooLong_; }

private:
    bool Deliver(std::string_view piece);

    Sink sink_;
    std::string pending_;
    int64_t number_ = 0;
    bool skipLineFeed_ = false;  // the last line ended in CR; an LF next is its pair
    std::optional<ImportFailure> tooLong_;
};

bool LineAssembler::Feed(std::string_view text) {
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A CR LF pair can be split between two blocks, so the flag outlives the call: a block
        // ending in "a" CR delivers "a", and the next one, LF "b", drops the LF and leaves "b"
        // pending.
        if (skipLineFeed_) {
            skipLineFeed_ = false;
            if (c == '\n') {
                start = i + 1;
                continue;
            }
        }
        if (c != '\n' && c != '\r') continue;
        if (!Deliver(text.substr(start, i - start))) return false;
        skipLineFeed_ = c == '\r';
        start = i + 1;
    }
    pending_.append(text.substr(start));
    // Checked here as well, so that a file without line breaks cannot fill the memory. The line is
    // not counted yet, hence number_ + 1.
    if (pending_.size() > kMaxLineBytes) {
        tooLong_ = ImportFailure{number_ + 1, ImportProblem::LineTooLong, std::nullopt, {}};
        return false;
    }
    return true;
}

bool LineAssembler::Deliver(std::string_view piece) {
    std::string_view line = piece;
    // A line that lies within one block is passed on as a view, without a copy.
    if (!pending_.empty()) {
        pending_.append(piece);
        line = pending_;
    }
    ++number_;
    if (line.size() > kMaxLineBytes) {
        tooLong_ = ImportFailure{number_, ImportProblem::LineTooLong, std::nullopt, {}};
        return false;
    }
    const bool more = sink_(line, number_);
    // Cleared after the sink has run, since the line may be a view of it; the sink must not keep
    // that view.
    pending_.clear();
    return more;
}

bool LineAssembler::Finish() {
    // Nothing pending means that the text was empty or ended in a line break, so no extra empty
    // line is delivered.
    if (pending_.empty()) return true;
    return Deliver({});
}

// Feeds a device's bytes to the assembler in blocks, decoding UTF-16.
class BlockReader {
public:
    BlockReader(QIODevice& device, LineAssembler& lines) : device_(device), lines_(lines) {}

    std::optional<ImportFailure> Run();

private:
    bool FeedBlock(std::string_view bytes);

    QIODevice& device_;
    LineAssembler& lines_;
    // Lives as long as the reader because it carries a character cut by a block's end over to the
    // next block.
    std::optional<QStringDecoder> utf16_;
};

std::optional<ImportFailure> BlockReader::Run() {
    QByteArray block(kBlockBytes, Qt::Uninitialized);
    bool first = true;
    while (true) {
        const qint64 got = device_.read(block.data(), block.size());
        if (got < 0) {
            return ImportFailure{0, ImportProblem::Unreadable, std::nullopt, device_.errorString()};
        }
        if (got == 0) break;
        std::string_view bytes(block.constData(), static_cast<size_t>(got));
        if (first) {
            first = false;
            for (const ByteOrderMark& mark : kMarks) {
                if (!bytes.starts_with(mark.bytes)) continue;
                bytes.remove_prefix(mark.bytes.size());
                if (mark.encoding == Encoding::Utf16LE) utf16_.emplace(QStringConverter::Utf16LE);
                if (mark.encoding == Encoding::Utf16BE) utf16_.emplace(QStringConverter::Utf16BE);
                break;
            }
        }
        // Comes back empty when RowImporter refused a line; Outcome then supplies that failure.
        if (!FeedBlock(bytes)) return lines_.TooLong();
    }
    lines_.Finish();
    return lines_.TooLong();
}

bool BlockReader::FeedBlock(std::string_view bytes) {
    if (!utf16_) return lines_.Feed(bytes);
    const QString text =
        utf16_->decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    const QByteArray utf8 = text.toUtf8();
    // Recoded so that the assembler can look for single CR and LF bytes; in UTF-16 such a byte may
    // be half of another character.
    return lines_.Feed(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

// Appends each record line to the table and the series.
class RowImporter {
public:
    RowImporter(RecordTable& table, ImportedPoints& points)
        : table_(table), points_(points), converter_(table.Locale()) {}

    bool Line(std::string_view line, int64_t number) {
        // Declared outside the if because line may point into it until the end. The encoding is
        // decided line by line, on whole lines, since a block's end can cut a character: a lone
        // byte 0xB5 before "V" is not valid UTF-8, so that line is read as Latin-1, "µV".
        std::string latin1;
        if (!IsValidUtf8(line)) {
            latin1 = Latin1ToUtf8(line);
            line = latin1;
        }
        if (number == 1) {
            // The header's values are skipped whatever they hold; its
            // separators are those of the whole file.
            converter_.ReadHeader(line);
            return true;
        }
        // A fault ends the import at this line; rows appended before it stay counted in the
        // outcome.
        if (auto fault = converter_.Convert(line, converted_)) {
            failure_ = ImportFailure{number, ImportProblem::Line, std::move(fault), {}};
            return false;
        }
        table_.AppendRow(converted_.values);
        ++outcome_.rows;
        if (converted_.y) {
            // Relies on No being filled wherever Convert gives a y.
            points_.Add(*converted_.values.No, *converted_.y, converted_.label,
                        converted_.values.DateTime);
        }
        return true;
    }

    ImportOutcome Outcome(std::optional<ImportFailure> readFailure) {
        outcome_.failure = failure_ ? failure_ : std::move(readFailure);
        return outcome_;
    }

private:
    RecordTable& table_;
    ImportedPoints& points_;
    RecordLineConverter converter_;
    ConvertedLine converted_;
    ImportOutcome outcome_;
    std::optional<ImportFailure> failure_;
};

constexpr ImportMessage MessageForLine(LineProblem problem) {
    switch (problem) {
        case LineProblem::Empty:
            return {"ImportEmptyLine", "Line %1 holds no values."};
        case LineProblem::NotAnInteger:
            return {"ImportNotInteger", "Line %1: \"%2\" is not a whole number."};
        case LineProblem::IntegerOutOfRange:
            return {"ImportOutOfRange", "Line %1: \"%2\" is out of the range of whole numbers."};
        case LineProblem::MissingDateTime:
            return {"ImportNoDateTime", "Line %1 has no date and time."};
        case LineProblem::NotADateTime:
            return {"ImportBadDateTime", "Line %1: \"%2\" is not a date and time."};
        case LineProblem::DateTimeOutOfRange:
            return {"ImportDateOutOfRange",
                    "Line %1: \"%2\" is outside the years 1 to 9999 that the table holds."};
        case LineProblem::MissingMainValue:
            return {"ImportNoMainValue", "Line %1 has no main value."};
        case LineProblem::NoTab:
            return {"ImportNoTab",
                    "Line %1: \"%2\" has no tab, but the header line separates by tabs."};
    }
    return {"ImportEmptyLine", "Line %1 holds no values."};
}

}  // namespace

ImportOutcome ImportRecords(QIODevice& device, RecordTable& table, TrendSeries& series) {
    return ImportInto(table, series, [&](ImportedPoints& points) {
        // The text path takes its first line as the header, so this check has to leave the device
        // at its start.
        if (LooksLikeXml(device)) return ImportXmlPacket(device, table, points);
        RowImporter importer(table, points);
        LineAssembler lines(
            [&](std::string_view line, int64_t number) { return importer.Line(line, number); });
        BlockReader reader(device, lines);
        return importer.Outcome(reader.Run());
    });
}

ImportOutcome ImportRecords(const QString& fileName, RecordTable& table, TrendSeries& series) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ImportOutcome outcome;
        outcome.failure =
            ImportFailure{0, ImportProblem::Unreadable, std::nullopt, file.errorString()};
        return outcome;
    }
    return ImportRecords(file, table, series);
}

ImportOutcome ImportRecordFile(const QString& fileName, RecordTable& table, TrendSeries& series) {
    QFile file(fileName);
    // A file that opens but lacks the CSV header goes on to ImportRecords, which also sorts out
    // XML.
    if (file.open(QIODevice::ReadOnly) && StartsWithCsvHeader(file))
        return ImportCsv(file, table, series);
    // The text import opens the file itself, and says why when it cannot.
    return ImportRecords(fileName, table, series);
}

ImportMessage MessageFor(const ImportFailure& failure) {
    switch (failure.problem) {
        case ImportProblem::Unreadable:
            return {"ImportUnreadable", "The file cannot be read: %2"};
        case ImportProblem::LineTooLong:
            return {"ImportLineTooLong", "Line %1 is longer than %2 bytes."};
        case ImportProblem::NotDataPacket:
            return {"ImportNotDataPacket",
                    "This XML file is not a record table saved by the console."};
        case ImportProblem::BadXml:
            return {"ImportBadXml", "The XML data packet is damaged at line %1: %2"};
        case ImportProblem::BadXmlValue:
            return {"ImportBadXmlValue", "Row %1 of the XML data packet: \"%2\" cannot be read."};
        case ImportProblem::Line:
            break;
    }
    // A Line failure without a fault is described as an empty line.
    return MessageForLine(failure.fault ? failure.fault->problem : LineProblem::Empty);
}

QString FormatImportFailure(const ImportFailure& failure, const QString& pattern) {
    QString value = failure.detail;
    if (failure.problem == ImportProblem::LineTooLong) value = QString::number(kMaxLineBytes);
    if (failure.fault) value = QString::fromStdString(failure.fault->value);
    QString text = pattern;
    text.replace(QStringLiteral("%1"), QString::number(failure.line));
    // Put in last, because the value can be text from the file: a "%1" inside it would otherwise
    // be replaced by the line number.
    text.replace(QStringLiteral("%2"), value);
    return text;
}

QString DescribeImportFailure(const ImportFailure& failure) {
    return FormatImportFailure(failure, QString::fromUtf8(MessageFor(failure).english));
}

}  // namespace ohmwise::records
