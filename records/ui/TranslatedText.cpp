/*
 * Looks a caption up by key, with a built-in text as the fallback.
 */
#include "records/ui/TranslatedText.h"

namespace ohmwise::records::ui {

QString TranslatedText(const std::function<QString(const QString&)>& translate, const char* key,
                       const char* fallback) {
    // Calling an empty std::function would throw.
    const QString text = translate ? translate(QString::fromLatin1(key)) : QString();
    return text.isEmpty() ? QString::fromUtf8(fallback) : text;
}

}  // namespace ohmwise::records::ui
