#include "display/LcdFonts.h"

#include <QString>

namespace ohmwise::display {

namespace {

QFont PixelFont(const char* family, int pixelSize, bool bold) {
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    // Should a family be missing after all, fall back to a sans face.
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace

void EnsureLcdFonts() {
    platform::fonts::EnsureAppFonts();
}

QFont SegmentFont(int pixelSize, bool bold) {
    return PixelFont(kSegmentFamily, pixelSize, bold);
}

QFont TahomaFont(int pixelSize, bool bold) {
    return PixelFont(kTahomaFamily, pixelSize, bold);
}

}  // namespace ohmwise::display
