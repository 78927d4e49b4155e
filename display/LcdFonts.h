#pragma once
// The two faces of the LCD panel: "DSEG7 Classic" for the seven-segment
// readings and "Tahoma" for the annunciators.

#include <QFont>

namespace ohmwise::display {

inline constexpr const char* kSegmentFamily = "DSEG7 Classic";
inline constexpr const char* kTahomaFamily = "Tahoma";

// Makes both families known to Qt. Debian's fonts-wine installs its Tahoma
// outside the folders fontconfig scans, so without this Qt would quietly
// substitute another sans face. Safe to call more than once; needs a
// QGuiApplication.
void EnsureLcdFonts();

// A face at a height in pixels (the design gives pixel heights).
QFont SegmentFont(int pixelSize, bool bold);
QFont TahomaFont(int pixelSize, bool bold);

}  // namespace ohmwise::display
