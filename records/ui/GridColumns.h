#pragma once
// The columns of the two record grids: which field, the title they show
// before the language file replaces it, width and alignment.

#include <QFont>
#include <QString>
#include <QVariant>
#include <Qt>
#include <array>
#include <span>

#include "records/RecordTable.h"

namespace ohmwise::records::ui {

struct GridColumn {
    RecordField field;
    const char* designTitle;
    int width;  // pixels; kFitContents for the grid's default
    // Qt::Alignment(); the field type's default (numbers right, texts left)
    Qt::Alignment alignment;
};

inline constexpr int kFitContents = 0;

inline constexpr std::array<GridColumn, 9> kFullGridColumns{{
    {RecordField::No, "No", 45, Qt::AlignLeft},
    {RecordField::DateTime, "DateTime", kFitContents, Qt::Alignment()},
    {RecordField::RangMin, "Range|Min", 45, Qt::Alignment()},
    {RecordField::RangMax, "Range|max", 45, Qt::Alignment()},
    {RecordField::mainValue, "Main|Value", 60, Qt::AlignRight},
    {RecordField::mainUnit, "Main|Unit", 60, Qt::AlignRight},
    {RecordField::auxValue, "Aux|Value", 60, Qt::AlignRight},
    {RecordField::auxUnit, "Aux|Unit", 60, Qt::AlignRight},
    {RecordField::remark, "remark", 60, Qt::AlignRight},
}};

inline constexpr std::array<GridColumn, 3> kReducedGridColumns{{
    {RecordField::No, "No", 45, Qt::AlignLeft},
    {RecordField::DateTime, "DateTime", kFitContents, Qt::Alignment()},
    {RecordField::remark, "remark", 60, Qt::AlignRight},
}};

// The room a cell keeps free on either side of its text.
inline constexpr int kCellTextMargin = 3;

// The grids' face, titles and cells alike: Tahoma 8 point, in which a
// seven-digit record number fits the 45 pixels of the "No" column.
QFont GridFont();

// The narrowest column in which `text` shows whole in `font`: the text, the
// margins and the grid line.
int CellWidthFor(const QString& text, const QFont& font);

// The horizontal alignment a column's cells use, vertically centred.
Qt::Alignment CellAlignment(const GridColumn& column);

// How a cell writes a field's value: integers in plain digits (a record
// number has no group separators), texts as they are, null as nothing.
QString CellText(const QVariant& value);

}  // namespace ohmwise::records::ui
