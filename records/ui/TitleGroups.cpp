/*
 * Splits captions into upper and lower parts and merges neighbours with equal upper parts in one
 * pass, by extending the last group or starting a new one.
 */
#include "records/ui/TitleGroups.h"

#include <algorithm>

namespace ohmwise::records::ui {

TitleParts SplitTitle(const QString& caption) {
    const qsizetype bar = caption.indexOf(u'|');
    if (bar < 0) return {QString(), caption, false};
    // Later bars stay in the lower part: "a|b|c" gives "a" and "b|c".
    return {caption.left(bar), caption.mid(bar + 1), true};
}

std::vector<TitleGroup> GroupTitles(std::span<const QString> captions,
                                    std::span<const int> breaksBefore) {
    std::vector<TitleGroup> groups;
    for (int position = 0; position < static_cast<int>(captions.size()); ++position) {
        const TitleParts parts = SplitTitle(captions[static_cast<size_t>(position)]);
        const bool broken =
            std::find(breaksBefore.begin(), breaksBefore.end(), position) != breaksBefore.end();
        // "Time", "Range|Min", "Range|max" give groups of 1 and 2 columns; a break before position
        // 2 makes three groups of 1.
        if (!groups.empty() && !broken && parts.twoLevel && groups.back().twoLevel &&
            groups.back().upper == parts.upper) {
            ++groups.back().count;
            continue;
        }
        groups.push_back({position, 1, parts.upper, parts.twoLevel});
    }
    return groups;
}

}  // namespace ohmwise::records::ui
