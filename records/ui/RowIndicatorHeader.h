#pragma once
// The grids' row indicator column: a narrow header that marks the current
// row with a triangle instead of numbering the rows. It never asks the model
// for row titles, so a million rows cost it nothing per appended row.

#include <QHeaderView>

namespace ohmwise::records::ui {

class RowIndicatorHeader : public QHeaderView {
    Q_OBJECT

public:
    static constexpr int kWidth = 12;

    explicit RowIndicatorHeader(QWidget* parent = nullptr);

    QSize sizeHint() const override;

    // Repaints the rows the triangle left and reached, if it moved: a new
    // reading moves the rows under the indicator, not the indicator's cells.
    void FollowCurrentRow();

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    int CurrentRow() const;
    void UpdateRow(int row);

    int marked_ = -1;  // where the triangle was last asked to show
};

}  // namespace ohmwise::records::ui
