#include "records/ui/CellDelegate.h"

#include <QPainter>
#include <QStyle>

#include "records/RecordTable.h"
#include "records/ui/GridColumns.h"

namespace ohmwise::records::ui {
namespace {

// A light red under dark text: a row outside the limits of its unit.
const QColor kOutOfLimitsColour(255, 205, 205);

}  // namespace

CellDelegate::CellDelegate(std::vector<Qt::Alignment> byField, QObject* parent)
    : QStyledItemDelegate(parent), byField_(std::move(byField)) {}

void CellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group =
        (option.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
    if (selected) {
        painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
    } else if (index.data(RecordTable::kOutOfLimitsRole).toBool()) {
        painter->fillRect(option.rect, kOutOfLimitsColour);
    }
    const QString text = CellText(index.data(Qt::DisplayRole));
    if (text.isEmpty()) return;
    const QRect box = option.rect.adjusted(kCellTextMargin, 0, -kCellTextMargin, 0);
    painter->setPen(
        option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(option.font);
    const Qt::Alignment alignment = AlignmentOf(index.column());
    const QStaticText& shaped = Shaped(text, option.font);
    const QSizeF size = shaped.size();
    if (size.width() > box.width()) {
        painter->drawText(box, alignment | Qt::TextSingleLine,
                          option.fontMetrics.elidedText(text, Qt::ElideRight, box.width()));
        return;
    }
    const QRectF room(box);
    double x = room.left();
    if (alignment & Qt::AlignRight) x = room.right() - size.width();
    if (alignment & Qt::AlignHCenter) x = room.left() + (room.width() - size.width()) / 2;
    const double y = room.top() + (room.height() - size.height()) / 2;
    painter->drawStaticText(QPointF(x, y), shaped);
}

// Each reading paints one new row, and laying its texts out is most of
// what painting a cell costs: a text is laid out once, then drawn from
// its glyphs, and checked for width without a second layout. Units,
// functions and dates repeat from row to row.
const QStaticText& CellDelegate::Shaped(const QString& text, const QFont& font) const {
    if (font != font_) {
        shaped_.clear();
        font_ = font;
    }
    const auto found = shaped_.constFind(text);
    if (found != shaped_.constEnd()) return *found;
    if (shaped_.size() >= kMaxShaped) shaped_.clear();
    QStaticText shaped(text);
    shaped.setTextFormat(Qt::PlainText);
    shaped.setPerformanceHint(QStaticText::AggressiveCaching);
    shaped.prepare(QTransform(), font);
    return *shaped_.insert(text, std::move(shaped));
}

Qt::Alignment CellDelegate::AlignmentOf(int column) const {
    const auto at = static_cast<size_t>(column);
    return at < byField_.size() ? byField_[at] : Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace ohmwise::records::ui
