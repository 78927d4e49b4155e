#pragma once
// The LCD's out-of-limits mark: a label over the panel's top left corner,
// where no segment sits, that shows while the main value lies above or below
// its limits, and a short sound, when asked for, as a reading leaves them.

#include <QLabel>
#include <functional>

#include "records/ReadingLimits.h"

namespace ohmwise::display {

using records::LimitSide;

class LimitMark : public QLabel {
public:
    using Translate = std::function<QString(const QString& key)>;
    LimitMark(QWidget* panel, Translate translate, std::function<bool()> soundWanted);

    void Show(LimitSide side);
    // The sounds made so far: one on leaving the limits, not one per
    // reading outside them.
    int Sounds() const { return sounds_; }

private:
    Translate translate_;
    std::function<bool()> soundWanted_;
    LimitSide shown_ = LimitSide::Inside;
    int sounds_ = 0;
};

}  // namespace ohmwise::display
