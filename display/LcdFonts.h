#pragma once
// The two faces of the LCD panel: "DSEG7 Classic" for the seven-segment
// readings and "Tahoma" for the annunciators.

#include <QFont>

#include "platform/fonts/AppFonts.h"

namespace ohmwise::display {

inline constexpr const char* kSegmentFamily = platform::fonts::kSegmentFamily;
inline constexpr const char* kTahomaFamily = platform::fonts::kTahomaFamily;

// Makes both families known to Qt (platform::fonts::EnsureAppFonts). Safe to
// call more than once; needs a QGuiApplication.
void EnsureLcdFonts();

// A face at a height in pixels (the design gives pixel heights).
QFont SegmentFont(int pixelSize, bool bold);
QFont TahomaFont(int pixelSize, bool bold);

}  // namespace ohmwise::display
