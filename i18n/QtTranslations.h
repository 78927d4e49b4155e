#pragma once
// Qt's own texts - the Yes, No, Save and Cancel of its message boxes, the
// file dialog - in the language the console speaks. They come from Qt's
// translations (Debian: qt6-translations-l10n), not from the language file.

#include <QString>

namespace ohmwise::i18n {

// Qt's texts in the language `name` ("ru_RU", "de"); Qt's English where Qt
// has no translation for it (or for a name that is no language). Replaces
// what an earlier call installed. Needs a QCoreApplication.
void UseQtTranslations(const QString& name);

}  // namespace ohmwise::i18n
