/*
 * Paints a column header by sorting the captions into groups of neighbouring columns and letting
 * each section draw its own slice of the group's shared cell. Captions are stored by logical
 * index, while groups count positions among the shown sections; Regroup builds the lists that link
 * the two. Painting and GroupOf only read those lists, so a change of captions, breaks, order or
 * visibility has to go through Regroup before the next paint. Section count and moves are wired to
 * it in the constructor; hiding is not.
 */
#include "records/ui/TwoLevelHeader.h"

#include <QPainter>
#include <QStyleOptionHeader>
#include <algorithm>

#include "records/ui/GridColumns.h"

namespace ohmwise::records::ui {
namespace {

// Added once to the font height for a whole row, not once above and once below the text.
constexpr int kTextPadding = 6;

}  // namespace

TwoLevelHeader::TwoLevelHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setFont(GridFont());
    // A header created on its own ignores clicks until this is set; QTableView does it only for
    // the headers it builds itself.
    setSectionsClickable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignCenter);
    setSectionResizeMode(QHeaderView::Interactive);
    // Hidden, moved and added sections change which neighbours share a cell.
    connect(this, &QHeaderView::sectionCountChanged, this, &TwoLevelHeader::Regroup);
    connect(this, &QHeaderView::sectionMoved, this, &TwoLevelHeader::Regroup);
    // A shared upper cell is centred over all its columns: resizing one moves
    // the text over its neighbours too.
    connect(this, &QHeaderView::sectionResized, viewport(), qOverload<>(&QWidget::update));
}

// Captions may arrive in any order: setting index 3 first grows the list to four entries and
// leaves 0 to 2 empty. Negative indices are ignored.
void TwoLevelHeader::SetCaption(int logicalIndex, const QString& caption) {
    if (logicalIndex < 0) return;
    if (static_cast<size_t>(logicalIndex) >= captions_.size()) {
        captions_.resize(static_cast<size_t>(logicalIndex) + 1);
    }
    captions_[static_cast<size_t>(logicalIndex)] = caption;
    CaptionsChanged();
}

// Columns that never got a caption read as empty, which Regroup relies on when the model has more
// columns than there are captions.
QString TwoLevelHeader::Caption(int logicalIndex) const {
    if (logicalIndex < 0 || static_cast<size_t>(logicalIndex) >= captions_.size()) return {};
    return captions_[static_cast<size_t>(logicalIndex)];
}

void TwoLevelHeader::SetGroupBreak(int position) {
    // Replaces the earlier break, so one position at a time is in force.
    breaks_ = {position};
    Regroup();
}

void TwoLevelHeader::SetCoveredLeft(int pixels) {
    if (pixels == coveredLeft_) return;
    coveredLeft_ = pixels;
    viewport()->update();
}

void TwoLevelHeader::CaptionsChanged() {
    const bool hadTwoLevels = HasTwoLevels();
    Regroup();
    if (hadTwoLevels != HasTwoLevels()) {
        updateGeometry();
        // The table lays out its viewport below the header's new height.
        emit geometriesChanged();
    }
}

// Rebuilds everything from scratch in visual order. With logical sections 0 to 3 and 1 hidden, the
// shown list is {0, 2, 3}, so a group with first 1 and count 2 covers logical sections 2 and 3.
void TwoLevelHeader::Regroup() {
    shownSections_.clear();
    for (int visual = 0; visual < count(); ++visual) {
        const int logical = logicalIndex(visual);
        if (!isSectionHidden(logical)) shownSections_.push_back(logical);
    }
    std::vector<QString> shownCaptions;
    shownCaptions.reserve(shownSections_.size());
    for (int logical : shownSections_) shownCaptions.push_back(Caption(logical));
    groups_ = GroupTitles(shownCaptions, breaks_);
    groupOfPosition_.assign(shownSections_.size(), 0);
    for (size_t g = 0; g < groups_.size(); ++g) {
        for (int i = 0; i < groups_[g].count; ++i) {
            groupOfPosition_[static_cast<size_t>(groups_[g].first + i)] = static_cast<int>(g);
        }
    }
    viewport()->update();
}

TitleGroup TwoLevelHeader::GroupOf(int logicalIndex) const {
    const auto shown = std::find(shownSections_.begin(), shownSections_.end(), logicalIndex);
    if (shown == shownSections_.end()) return {};
    const auto position = static_cast<size_t>(shown - shownSections_.begin());
    return groups_[static_cast<size_t>(groupOfPosition_[position])];
}

bool TwoLevelHeader::HasTwoLevels() const {
    // Looks at hidden columns' captions too, so hiding the last two-level column does not shrink
    // the header.
    return std::any_of(captions_.begin(), captions_.end(),
                       [](const QString& caption) { return caption.contains(u'|'); });
}

int TwoLevelHeader::RowHeight() const {
    return fontMetrics().height() + kTextPadding;
}

QSize TwoLevelHeader::sizeHint() const {
    QSize hint = QHeaderView::sizeHint();
    // With a font height of 14 a row takes 20 pixels, and two levels take 40.
    hint.setHeight(RowHeight() * (HasTwoLevels() ? 2 : 1));
    return hint;
}

// The shared upper cell spans the group's shown columns, wherever the
// section being painted lies in it.
QRect TwoLevelHeader::GroupRect(const TitleGroup& group, const QRect& sectionRect) const {
    const int firstLogical = shownSections_[static_cast<size_t>(group.first)];
    const int lastLogical = shownSections_[static_cast<size_t>(group.first + group.count - 1)];
    const int left = sectionViewportPosition(firstLogical);
    const int right = sectionViewportPosition(lastLogical) + sectionSize(lastLogical);
    return QRect(left, sectionRect.top(), right - left, sectionRect.height());
}

void TwoLevelHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid()) return;
    painter->save();
    // Every section of a group draws the whole shared cell; the clip keeps just the slice above
    // its own column and spares the neighbours.
    painter->setClipRect(rect);
    const TitleGroup group = GroupOf(logicalIndex);
    const TitleParts parts = SplitTitle(Caption(logicalIndex));
    if (!parts.twoLevel) {
        DrawCell(painter, rect, rect, parts.lower, logicalIndex);
    } else {
        // An odd height gives the spare pixel to the lower row: 41 splits into 20 and 21.
        const int upperHeight = rect.height() / 2;
        QRect upper = GroupRect(group, rect);
        upper.setHeight(upperHeight);
        QRect seen = upper.intersected(viewport()->rect());
        // Only the text area shrinks, not the cell. With 100 pixels covered, a cell from 40 to 299
        // in a wider viewport centres its title between 100 and 299.
        if (seen.left() < coveredLeft_ && upper.right() > coveredLeft_) seen.setLeft(coveredLeft_);
        DrawCell(painter, upper, seen, group.upper, logicalIndex);
        const QRect lower = rect.adjusted(0, upperHeight, 0, 0);
        DrawCell(painter, lower, lower, parts.lower, logicalIndex);
    }
    painter->restore();
}

void TwoLevelHeader::DrawCell(QPainter* painter, const QRect& rect, const QRect& textRect,
                              const QString& text, int logicalIndex) const {
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logicalIndex;
    option.textAlignment = Qt::AlignCenter;
    option.position = QStyleOptionHeader::Middle;
    option.orientation = Qt::Horizontal;
    option.fontMetrics = fontMetrics();
    // The background goes first over the full cell, since it would otherwise paint over the label,
    // which is then placed in its own rectangle.
    style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
    option.rect = textRect;
    option.text = text;
    style()->drawControl(QStyle::CE_HeaderLabel, &option, painter, this);
}

}  // namespace ohmwise::records::ui
