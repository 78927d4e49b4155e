#pragma once
// Reading back the XML data packet that the export writes (RecordExport.h):
//   <DATAPACKET Version="2.0"><METADATA><FIELDS>
//     <FIELD attrname="No" .../> ... the nine fields of the table, in order
//   </FIELDS>...</METADATA><ROWDATA>
//     <ROW No="1" DateTime="20240315T13:45:30123" RangMin="0" .../>
//   </ROWDATA></DATAPACKET>
// A ROW holds the fields that were not null; DateTime is local time with its
// milliseconds as three digits after the seconds (the only layout that keeps
// them). Each ROW becomes one row with exactly those fields and the remark
// "Load"; a row whose main value is a number also becomes a chart point.

#include <QIODevice>

#include "records/ImportTypes.h"
#include "records/RecordTable.h"

namespace ohmwise::records {

// Whether the device's text begins with "<" (after a byte-order mark and
// blanks); reads nothing.
bool LooksLikeXml(QIODevice& device);

// Stops at the first row it cannot read; XML that is not the export's data
// packet adds nothing.
ImportOutcome ImportXmlPacket(QIODevice& device, RecordTable& table, ImportedPoints& points);

}  // namespace ohmwise::records
