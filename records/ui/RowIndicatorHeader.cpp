/*
 * Draws a narrow vertical header whose cells are blank except for a triangle on the selection
 * model's current row. Painting reads the current row afresh each time, while a remembered row
 * tells FollowCurrentRow which cell still carries the old triangle.
 */
#include "records/ui/RowIndicatorHeader.h"

#include <QItemSelectionModel>
#include <QPainter>
#include <QPolygon>
#include <QStyleOptionHeader>
#include <algorithm>

namespace ohmwise::records::ui {

RowIndicatorHeader::RowIndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {
    setSectionResizeMode(QHeaderView::Fixed);
    setSectionsClickable(true);
    setHighlightSections(false);
}

QSize RowIndicatorHeader::sizeHint() const {
    // A constant width spares the base class's measuring of section titles.
    return QSize(kWidth, defaultSectionSize());
}

int RowIndicatorHeader::CurrentRow() const {
    const QItemSelectionModel* selection = selectionModel();
    // An invalid current index has row -1, so "no selection model" and "no current row" look the
    // same to callers.
    return selection != nullptr ? selection->currentIndex().row() : -1;
}

void RowIndicatorHeader::FollowCurrentRow() {
    const int current = CurrentRow();
    // If the mark goes from row 4 to row 6, just those two cells are repainted; an unchanged row
    // costs nothing.
    if (current == marked_) return;
    UpdateRow(marked_);
    UpdateRow(current);
    marked_ = current;
}

void RowIndicatorHeader::UpdateRow(int row) {
    // Covers -1 for no row, and a remembered row that no longer exists because the model shrank.
    if (row < 0 || row >= count()) return;
    viewport()->update(0, sectionViewportPosition(row), viewport()->width(), sectionSize(row));
}

void RowIndicatorHeader::paintSection(QPainter* painter, const QRect& rect,
                                      int logicalIndex) const {
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logicalIndex;
    option.orientation = Qt::Vertical;
    // CE_HeaderSection draws the cell without its label, so no title text is needed.
    style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
    if (logicalIndex != CurrentRow()) return;
    // A right-pointing triangle centred in the cell.
    const int half = std::max(2, std::min(rect.width(), rect.height()) / 4);
    // In a cell 12 wide and 20 high, half is 12 / 4 = 3: the left edge lies 1 pixel left of the
    // centre, the tip 3 pixels right, and the height spans 3 pixels each way. The minimum of 2
    // keeps the mark visible in tiny cells.
    const QPoint centre = rect.center();
    const QPolygon triangle({QPoint(centre.x() - half / 2, centre.y() - half),
                             QPoint(centre.x() - half / 2, centre.y() + half),
                             QPoint(centre.x() + half, centre.y())});
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(palette().color(QPalette::WindowText));
    painter->drawPolygon(triangle);
    painter->restore();
}

}  // namespace ohmwise::records::ui
