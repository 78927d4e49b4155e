#pragma once
// Two-level column titles: a caption "upper|lower" is drawn as its upper part
// above its lower part, and adjacent columns with the same upper part share
// one upper cell ("Range|Min", "Range|max" -> one "Range" over "Min", "max").

#include <QString>
#include <span>
#include <vector>

namespace ohmwise::records::ui {

struct TitleParts {
    QString upper;
    QString lower;  // the whole caption of a one-level title
    bool twoLevel = false;
    bool operator==(const TitleParts&) const = default;
};

// Splits at the first "|"; a caption without one is a one-level title.
TitleParts SplitTitle(const QString& caption);

// A run of adjacent columns (positions in the order they are shown) that
// share an upper cell; a one-level title is a group of its own.
struct TitleGroup {
    int first = 0;
    int count = 1;
    QString upper;
    bool twoLevel = false;
    bool operator==(const TitleGroup&) const = default;
};

// Groups `captions` (in shown order). No group runs across a position listed
// in `breaksBefore`: the frozen columns are drawn by a view of their own, and
// a cell shared across that edge would be cut in two.
std::vector<TitleGroup> GroupTitles(std::span<const QString> captions,
                                    std::span<const int> breaksBefore = {});

}  // namespace ohmwise::records::ui
