#pragma once
// Translations standing in for the help texts: a table of keys, and the keys the
// code under test asked for, so a test sees both what came back and which
// text was looked up.

#include <QMap>
#include <QString>
#include <QStringList>

#include "auxiliary/HelpManual.h"

namespace ohmwise::auxiliary::testing {

struct StandInTranslations {
    QMap<QString, QString> texts;
    QStringList asked;

    TextLookup Lookup() {
        return [this](const QString& key) {
            asked << key;
            return texts.value(key);
        };
    }
};

// The shipped language files, by the name the language list shows.
inline const char* const kShippedLanguages[] = {"en_US", "ru_RU"};

}  // namespace ohmwise::auxiliary::testing
