/*
 * Turns a language name into the path of a readable ini file, or into an empty path with a
 * warning. The name is vetted before a path is built from it, so a refused name never reaches the
 * file system.
 */
#include "i18n/LanguageChoice.h"

#include <QFileInfo>

namespace ohmwise::i18n {

bool IsSafeLanguageName(const QString& name) {
    if (name.isEmpty() || name.contains('/') || name.contains('\\') || name.contains("..")) {
        return false;
    }
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control) return false;
    }
    return true;
}

LanguageChoice ChooseLanguageFile(const QString& dataFolder, const QString& name) {
    if (!IsSafeLanguageName(name)) {
        return {{},
                QString("ohmwise: language name \"%1\" refused (a plain name such as en_US is "
                        "expected); using the designed texts")
                    .arg(name)};
    }
    const QString file = dataFolder + "Language/" + name + ".ini";
    const QFileInfo info(file);
    // A directory that happens to bear the file's name fails isFile() just as a missing file does.
    if (!info.isFile() || !info.isReadable()) {
        return {
            {},
            QString("ohmwise: no readable language file %1; using the designed texts").arg(file)};
    }
    return {file, {}};
}

}  // namespace ohmwise::i18n
