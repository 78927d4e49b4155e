#pragma once
// Which language file a language name stands for: "Language/<name>.ini" in
// the data folder, and nothing outside that folder. Also which name the
// session's locale stands for, and which language files there are to
// choose from.

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

// An environment variable's value, nullopt when unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The locale the session asks messages in, without codeset and modifier
// ("de_DE", "ru", "C"), read as gettext reads it: LC_ALL, else LC_MESSAGES,
// else LANG; before them the first entry of LANGUAGE, except when the locale
// is C or POSIX (so that `LC_ALL=C program` gives the designed language).
// Nothing set gives "C".
QString SessionLocaleName(const EnvironmentLookup& environment);

// The language name the session's locale gives when no language is chosen:
// the file named after the full locale when there is one ("de_DE.ini"),
// else a file of the locale's language ("ru_RU.ini" for any Russian
// locale), else "en_US" (also for C and POSIX).
QString LocaleLanguageName(const QString& dataFolder, const EnvironmentLookup& environment);

struct LanguageFile {
    QString name;   // the file stem, "ru_RU"
    QString title;  // the language's own name for itself, "Русский"; else `name`
};

// Section and key of a language file that hold its own name for itself.
inline constexpr const char* kHeaderSection = "Language";
inline constexpr const char* kTitleKey = "Name";

// Every readable "Language/*.ini" with a plain name, ordered by name.
std::vector<LanguageFile> FindLanguageFiles(const QString& dataFolder);

}  // namespace ohmwise::i18n
