/*
 * Registers font files from fixed Debian paths with Qt for those of the two application families
 * that Qt does not list yet.
 */
#include "platform/fonts/AppFonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QString>
#include <array>

namespace ohmwise::platform::fonts {

namespace {

struct FontFiles {
    const char* family;
    std::array<const char*, 2> files;
};

// Where Debian puts the files when fontconfig does not list the family.
constexpr std::array<FontFiles, 2> kFallbackFiles{{
    {kTahomaFamily, {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"}},
    {kSegmentFamily,
     {"/usr/share/fonts/truetype/dseg/DSEG7Classic-Regular.ttf",
      "/usr/share/fonts/truetype/dseg/DSEG7Classic-Bold.ttf"}},
}};

// Each file is tried on its own, so a missing bold face does not keep the regular one out.
void RegisterIfMissing(const FontFiles& font) {
    if (QFontDatabase::families().contains(QString::fromLatin1(font.family))) return;
    for (const char* file : font.files) {
        if (QFile::exists(QString::fromLatin1(file))) {
            QFontDatabase::addApplicationFont(QString::fromLatin1(file));
        }
    }
}

}  // namespace

void EnsureAppFonts() {
    // The static initialiser runs once per process, even with concurrent callers; fonts installed
    // later are not picked up.
    static const bool registered = [] {
        for (const FontFiles& font : kFallbackFiles) RegisterIfMissing(font);
        return true;
    }();
    (void)registered;
}

}  // namespace ohmwise::platform::fonts
