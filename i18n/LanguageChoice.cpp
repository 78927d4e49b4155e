/*
 * Resolves a language name, or the environment's locale, to an ini file in the data folder. A name
 * passes IsSafeLanguageName before FileOf joins it to a path, and the disk is asked afresh on each
 * call, since nothing is cached. LocaleLanguageName yields a name, which ChooseLanguageFile can
 * turn into a path or a warning.
 */
#include "i18n/LanguageChoice.h"

#include <QDir>
#include <QFileInfo>

#include "i18n/uLangIni.h"

namespace ohmwise::i18n {
namespace {

constexpr const char* kFallbackLanguage = "en_US";

QString FileOf(const QString& dataFolder, const QString& name) {
    return dataFolder + "Language/" + name + ".ini";
}

bool IsReadableFile(const QString& file) {
    const QFileInfo info(file);
    return info.isFile() && info.isReadable();
}

QString Variable(const EnvironmentLookup& environment, const char* name) {
    // An empty std::function would throw when called, so it counts as an environment with nothing
    // set. Unset and empty variables both come back as an empty string.
    const std::optional<std::string> value = environment ? environment(name) : std::nullopt;
    return value ? QString::fromLocal8Bit(value->c_str()) : QString();
}

// "de_DE.UTF-8@euro" -> "de_DE".
QString WithoutCodesetAndModifier(const QString& locale) {
    qsizetype end = locale.size();
    for (const QChar stop : {QChar('.'), QChar('@')}) {
        const qsizetype at = locale.indexOf(stop);
        if (at >= 0 && at < end) end = at;
    }
    return locale.left(end);
}

bool IsDesignedLocale(const QString& locale) {
    return locale.isEmpty() || locale == "C" || locale == "POSIX";
}

}  // namespace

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
    const QString file = FileOf(dataFolder, name);
    if (!IsReadableFile(file)) {
        return {
            {},
            QString("ohmwise: no readable language file %1; using the designed texts").arg(file)};
    }
    return {file, {}};
}

QString SessionLocaleName(const EnvironmentLookup& environment) {
    QString locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = Variable(environment, name);
        if (!locale.isEmpty()) break;
    }
    // Stripped before the test below, so that "C.UTF-8" counts as "C" and LANGUAGE is ignored for
    // it.
    locale = WithoutCodesetAndModifier(locale);
    if (IsDesignedLocale(locale)) return "C";
    const QStringList preferred = Variable(environment, "LANGUAGE").split(':', Qt::SkipEmptyParts);
    return preferred.isEmpty() ? locale : WithoutCodesetAndModifier(preferred.first());
}

QString LocaleLanguageName(const QString& dataFolder, const EnvironmentLookup& environment) {
    const QString locale = SessionLocaleName(environment);
    // LANGUAGE may still have supplied "C" or an entry with a slash, so the name is tested again
    // before it becomes part of a path.
    if (IsDesignedLocale(locale) || !IsSafeLanguageName(locale)) return kFallbackLanguage;
    if (IsReadableFile(FileOf(dataFolder, locale))) return locale;
    // "de_AT" without a file of its own gives "de", which matches "de.ini" or the first "de_..."
    // in name order; the added underscore keeps "de" from matching a longer language code.
    const QString language = locale.section('_', 0, 0);
    for (const LanguageFile& file : FindLanguageFiles(dataFolder)) {
        if (file.name == language || file.name.startsWith(language + '_')) return file.name;
    }
    return kFallbackLanguage;
}

std::vector<LanguageFile> FindLanguageFiles(const QString& dataFolder) {
    std::vector<LanguageFile> files;
    const QDir folder(dataFolder + "Language");
    for (const QFileInfo& info :
         folder.entryInfoList({"*.ini"}, QDir::Files | QDir::Readable, QDir::Name)) {
        // Only the last suffix goes, "a.b.ini" giving "a.b", so that FileOf can build the path
        // again.
        const QString name = info.completeBaseName();
        if (!IsSafeLanguageName(name)) continue;
        const QString title =
            TLangIniObj(info.filePath()).GetTranslateStr(kHeaderSection, kTitleKey);
        files.push_back({name, title.isEmpty() ? name : title});
    }
    return files;
}

}  // namespace ohmwise::i18n
