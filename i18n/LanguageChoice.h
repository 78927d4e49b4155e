#pragma once
// Which language file a language name stands for: "Language/<name>.ini" in
// the data folder, and nothing outside that folder.

#include <QString>

namespace ohmwise::i18n {

// A name is a plain file stem such as "en_US": not empty, no "/" or "\",
// no "..", no control characters.
bool IsSafeLanguageName(const QString& name);

struct LanguageChoice {
    QString file;     // the language file; empty when there is none to use
    QString warning;  // one line for standard error when the file is not used
};

// `dataFolder` ends with "/".
LanguageChoice ChooseLanguageFile(const QString& dataFolder, const QString& name);

}  // namespace ohmwise::i18n
