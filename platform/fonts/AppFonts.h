#pragma once
// The application's own faces: "Tahoma" for the toolbar, the ribbon and the
// LCD annunciators, "DSEG7 Classic" for the seven-segment readings.

namespace ohmwise::platform::fonts {

inline constexpr const char* kTahomaFamily = "Tahoma";
inline constexpr const char* kSegmentFamily = "DSEG7 Classic";

// Makes both families known to Qt. Debian's fonts-wine installs its Tahoma
// outside the folders fontconfig scans, so without this Qt would quietly
// substitute another sans face; a family Qt lists already is left alone.
// Safe to call more than once; needs a QGuiApplication.
void EnsureAppFonts();

}  // namespace ohmwise::platform::fonts
