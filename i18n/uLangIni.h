#pragma once
// The language-file translator and the component walk that applies it to a
// window. A window's section in the language file is its objectName; each
// key is the objectName of one object below it.

#include <QList>
#include <QObject>
#include <QString>
#include <initializer_list>

#include "platform/ini/IniFile.h"

namespace ohmwise::i18n {

class TLangIniObj {
public:
    // Binds the reader to the path; the file is neither opened nor checked
    // here, and a missing file simply translates nothing.
    explicit TLangIniObj(const QString& iniFileName);

    // Value of key `objName` in section `formName`; empty when either name is
    // empty (the file is not read then), or the key is missing or empty.
    QString GetTranslateStr(const QString& formName, const QString& objName) const;
    // The same with the objectNames of `Parent` and `Obj`.
    QString GetTranslateStr(const QObject* Parent, const QObject* Obj) const;

    const QString FLangIniFileName;
    const platform::ini::IniFile Ini;
};

// Every object below `owner`, depth first in child order: each child, then
// everything below it. `owner` itself is not in the list.
QList<QObject*> CollectComponents(const QObject* owner);

// Sets the caption (the class's `text` property, or `title` when it has no
// `text`) and the hint (`toolTip`) to `text`, each one the class declares as
// a writable property; dynamic properties are never created or touched.
void ApplyText(QObject* component, const QString& text);

// Gives every object below `window` its text from the window's section; an
// empty text leaves the object as designed. The window's own caption is not
// translated, nor anything at or below one of `rendered`: objects whose
// texts a model writes (the LCD shows what the meter shows), which a text
// from the file would overwrite until the model next changes.
void TranslateForm(const QObject* window, const TLangIniObj& translator,
                   std::initializer_list<const QObject*> rendered = {});

}  // namespace ohmwise::i18n
