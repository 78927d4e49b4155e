#pragma once
// The grids' column header: each column's caption, where "upper|lower"
// is drawn in two rows and neighbours with the same upper part share one
// upper cell. The captions belong to the header, not to the record model:
// the two grids title the same fields differently.

#include <QHeaderView>
#include <QString>
#include <vector>

#include "records/ui/TitleGroups.h"

namespace ohmwise::records::ui {

class TwoLevelHeader : public QHeaderView {
    Q_OBJECT

public:
    explicit TwoLevelHeader(QWidget* parent = nullptr);

    // The caption of the model column `logicalIndex`; an empty caption draws
    // an empty title.
    void SetCaption(int logicalIndex, const QString& caption);
    QString Caption(int logicalIndex) const;
    // No shared upper cell runs across the shown position `position`.
    void SetGroupBreak(int position);
    // Pixels at the left that another view covers (the fixed columns): a
    // shared title is centred over the part of its cell that can be seen.
    void SetCoveredLeft(int pixels);

    // Call after hiding or showing sections.
    void Regroup();

    // The group of the column `logicalIndex` among the shown columns.
    TitleGroup GroupOf(int logicalIndex) const;
    bool HasTwoLevels() const;

    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    void CaptionsChanged();
    int RowHeight() const;
    QRect GroupRect(const TitleGroup& group, const QRect& sectionRect) const;
    void DrawCell(QPainter* painter, const QRect& rect, const QRect& textRect, const QString& text,
                  int logicalIndex) const;

    std::vector<QString> captions_;   // by logical index
    std::vector<int> shownSections_;  // logical indices in shown order
    std::vector<int> groupOfPosition_;
    std::vector<TitleGroup> groups_;
    std::vector<int> breaks_;
    int coveredLeft_ = 0;
};

}  // namespace ohmwise::records::ui
