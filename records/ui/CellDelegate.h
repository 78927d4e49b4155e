#pragma once
// Draws a cell's text in its column's alignment, on the selection colour when
// its row is selected. The stock delegate lays every cell out through the
// style and asks the model for every role, several times slower, and writes
// numbers with group separators ("1,000"), which a record number does not have.

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QString>
#include <QStyledItemDelegate>
#include <vector>

namespace ohmwise::records::ui {

class CellDelegate : public QStyledItemDelegate {
public:
    // `byField`: the alignment of each record table column.
    CellDelegate(std::vector<Qt::Alignment> byField, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    const QStaticText& Shaped(const QString& text, const QFont& font) const;
    Qt::Alignment AlignmentOf(int column) const;

    static constexpr qsizetype kMaxShaped = 4096;
    mutable QHash<QString, QStaticText> shaped_;
    mutable QFont font_;
    std::vector<Qt::Alignment> byField_;
};

}  // namespace ohmwise::records::ui
