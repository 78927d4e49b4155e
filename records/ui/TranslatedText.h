#pragma once
// A caption from the language file, or its English text where the file has
// none (no language file, or a key it lacks).

#include <QString>
#include <functional>

namespace ohmwise::records::ui {

// `translate`: section "Text" of the language file, empty when the key is
// missing; may be empty itself.
QString TranslatedText(const std::function<QString(const QString&)>& translate, const char* key,
                       const char* fallback);

}  // namespace ohmwise::records::ui
