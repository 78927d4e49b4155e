/*
 * Turns a column description into alignment flags for its cells and a field value into the cell's
 * text.
 */
#include "records/ui/GridColumns.h"

namespace ohmwise::records::ui {

Qt::Alignment CellAlignment(const GridColumn& column) {
    Qt::Alignment horizontal = column.alignment;
    // No flags means the field decides; an alignment set in the column wins.
    if (horizontal == Qt::Alignment()) {
        const bool number = column.field == RecordField::No ||
                            column.field == RecordField::RangMin ||
                            column.field == RecordField::RangMax;
        horizontal = number ? Qt::AlignRight : Qt::AlignLeft;
    }
    return horizontal | Qt::AlignVCenter;
}

QString CellText(const QVariant& value) {
    if (!value.isValid()) return {};
    if (value.typeId() == QMetaType::Int) return QString::number(value.toInt());
    return value.toString();
}

}  // namespace ohmwise::records::ui
