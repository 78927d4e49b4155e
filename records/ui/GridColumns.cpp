/*
 * Holds the rules for font, width, alignment and text that grid cells follow; the printer takes
 * its cell texts from here too.
 */
#include "records/ui/GridColumns.h"

#include <QFontMetricsF>
#include <cmath>

#include "platform/fonts/AppFonts.h"

namespace ohmwise::records::ui {

QFont GridFont() {
    platform::fonts::EnsureAppFonts();
    QFont font(QString::fromLatin1(platform::fonts::kTahomaFamily), 8);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

int CellWidthFor(const QString& text, const QFont& font) {
    // Rounds up so that no fraction of a pixel is cut off: an advance of 30.2 gives 31 + 2 * 3 + 1
    // = 38.
    const double advance = QFontMetricsF(font).horizontalAdvance(text);
    return static_cast<int>(std::ceil(advance)) + 2 * kCellTextMargin + 1;
}

Qt::Alignment CellAlignment(const GridColumn& column) {
    Qt::Alignment horizontal = column.alignment;
    if (horizontal == Qt::Alignment()) {
        // Reached only by columns without an alignment of their own; in the header's tables these
        // are RangMin, RangMax and DateTime.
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
