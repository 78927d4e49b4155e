#pragma once
// Writing the record table to a file, in one of two layouts.
//
// Text layout (read back by the import), UTF-8 without byte-order mark, every
// line ending in CR LF, values separated by one tab, an empty field as an
// empty value:
//   No<TAB>DateTime<TAB>RangMin<TAB>RangMax<TAB>mainValue<TAB>mainUnit<TAB>auxValue<TAB>auxUnit<TAB>remark
//   1<TAB>16/12/26 13:45:30<TAB>0<TAB>6<TAB>1.234<TAB>VDC<TAB><TAB><TAB>
// The date and time in the table's format (short date, time with seconds,
// always with its time, also at midnight).
//
// XML layout, the client dataset's data packet:
//   <?xml version="1.0" standalone="yes"?>
//   <DATAPACKET Version="2.0"><METADATA><FIELDS>
//     <FIELD attrname="No" fieldtype="i4"/> ... <FIELD attrname="DateTime" fieldtype="dateTime"/>
//     <FIELD attrname="mainValue" fieldtype="string" WIDTH="20"/> ...
//   </FIELDS><PARAMS/></METADATA><ROWDATA>
//     <ROW No="1" DateTime="20240315T13:45:30000" RangMin="0" .../>   (non-null fields only)
//   </ROWDATA></DATAPACKET>
//
// Both are written to a temporary file in the target's folder, which then
// replaces the target: a failed export leaves an existing file as it was.

#include <QIODevice>
#include <QString>
#include <cstdint>
#include <string>

#include "records/DateTimeText.h"
#include "records/RecordTable.h"

namespace ohmwise::records {

enum class RecordFileLayout { Text, Xml, Csv };

struct ExportTarget {
    QString fileName;
    RecordFileLayout layout;
};

// The extension rules: ".xml" in any letter case gives the XML layout,
// ".csv" the CSV layout (RecordCsv.h); ".txt" and ".xls" the text layout; any
// other name gets ".xls" appended and the text layout.
ExportTarget ChooseExportTarget(const QString& chosen);

// Builds the text layout's lines; remembers the last second's date-time text,
// since consecutive rows mostly share it.
class TextLayoutWriter {
public:
    explicit TextLayoutWriter(const RecordTable& table) : table_(table) {}
    static void AppendHeader(std::string& out);
    void AppendRow(qsizetype row, std::string& out);

private:
    void AppendDateTime(qsizetype row, std::string& out);

    const RecordTable& table_;
    LocalClock clock_;
    int64_t lastSecond_ = INT64_MIN;
    std::string lastText_;
};

// The whole table in one layout onto `device`; false when writing failed.
bool WriteTextLayout(const RecordTable& table, QIODevice& device);
bool WriteXmlLayout(const RecordTable& table, QIODevice& device);
bool WriteLayout(RecordFileLayout layout, const RecordTable& table, QIODevice& device);

struct ExportOutcome {
    ExportTarget target;
    bool written = false;
    QString error;  // the system's reason when not written
};

// `ExportRecords`: chooses the layout and name from `chosen`, writes the file
// whole or not at all.
ExportOutcome ExportRecords(const RecordTable& table, const QString& chosen);

}  // namespace ohmwise::records
