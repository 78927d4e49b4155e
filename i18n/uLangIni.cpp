/*
 * Translates a window by object names: TranslateForm lists the objects below it, skips the
 * rendered ones, looks the others up in the window's ini section and passes a non-empty text to
 * ApplyText. The texts are written through Qt's meta-object system, so a widget class needs no
 * code of its own here, just a declared property of a known name.
 */
#include "i18n/uLangIni.h"

#include <QFile>
#include <QMetaObject>
#include <QMetaProperty>
#include <QVariant>
#include <algorithm>
#include <utility>
#include <vector>

namespace ohmwise::i18n {
namespace {

// Sets the named property when the object's class declares it writable.
// Returns whether the class declares it at all.
bool WriteDeclaredProperty(QObject* object, const char* name, const QString& text) {
    const QMetaObject* meta = object->metaObject();
    const int index = meta->indexOfProperty(name);
    if (index < 0) return false;
    const QMetaProperty property = meta->property(index);
    // A declared but read-only property still returns true, so ApplyText stops at such a "text"
    // and does not go on to "title".
    if (property.isWritable()) property.write(object, text);
    return true;
}

// Property names that stand for a caption, in order of preference.
constexpr const char* kCaptionProperties[] = {"text", "title"};
constexpr const char* kHintProperty = "toolTip";

}  // namespace

TLangIniObj::TLangIniObj(const QString& iniFileName)
    : FLangIniFileName(iniFileName), Ini(QFile::encodeName(iniFileName).toStdString()) {}

QString TLangIniObj::GetTranslateStr(const QString& formName, const QString& objName) const {
    if (formName.isEmpty() || objName.isEmpty()) return {};
    return QString::fromStdString(Ini.ReadString(formName.toStdString(), objName.toStdString()));
}

QString TLangIniObj::GetTranslateStr(const QObject* Parent, const QObject* Obj) const {
    if (Parent == nullptr || Obj == nullptr) return {};
    // An object without a name gives an empty key, which the other overload answers with an empty
    // text, so TranslateForm leaves it alone.
    return GetTranslateStr(Parent->objectName(), Obj->objectName());
}

QList<QObject*> CollectComponents(const QObject* owner) {
    QList<QObject*> components;
    if (owner == nullptr) return components;
    // An explicit stack of (children, next index) keeps deep trees off the
    // call stack.
    std::vector<std::pair<const QObjectList*, qsizetype>> pending{{&owner->children(), 0}};
    while (!pending.empty()) {
        auto& [children, next] = pending.back();
        if (next == children->size()) {
            pending.pop_back();
            continue;
        }
        // The index moves on before the push below, which may reallocate the vector and leave
        // `children` and `next` dangling; neither may be used after it. With children a (holding
        // a1) and b, the order is a, a1, b.
        QObject* child = children->at(next++);
        components.append(child);
        pending.emplace_back(&child->children(), 0);
    }
    return components;
}

void ApplyText(QObject* component, const QString& text) {
    if (component == nullptr) return;
    for (const char* caption : kCaptionProperties) {
        if (WriteDeclaredProperty(component, caption, text)) break;
    }
    WriteDeclaredProperty(component, kHintProperty, text);
}

void TranslateForm(const QObject* window, const TLangIniObj& translator,
                   std::initializer_list<const QObject*> rendered) {
    const auto isRendered = [rendered](const QObject* component) {
        // Climbs the parent chain rather than comparing one object, so naming a container covers
        // whatever sits in it.
        for (; component != nullptr; component = component->parent()) {
            if (std::find(rendered.begin(), rendered.end(), component) != rendered.end())
                return true;
        }
        return false;
    };
    for (QObject* component : CollectComponents(window)) {
        if (rendered.size() > 0 && isRendered(component)) continue;
        const QString text = translator.GetTranslateStr(window, component);
        if (!text.isEmpty()) ApplyText(component, text);
    }
}

}  // namespace ohmwise::i18n
