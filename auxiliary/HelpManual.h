#pragma once
// Opening the user manual with the desktop's viewer, and saying so when
// that cannot be done: a missing manual or a missing viewer is not silent.

#include <QString>
#include <functional>

class QWidget;

namespace ohmwise::auxiliary {

// A text by key from section "Text"; an empty one falls back to English.
using TextLookup = std::function<QString(const QString& key)>;

// The translated text of `key`, or `english` when it has none. A language
// file holds a line break as the two characters "\n".
QString TextOrDefault(const TextLookup& translate, const char* key, const char* english);

// Hands the manual to the desktop's viewer. When the file is missing or no
// viewer takes it, shows an information box that says so and where the
// manual was looked for, and returns false.
bool OpenUserManual(QWidget* parent, const QString& manualPath, const TextLookup& translate);

// The texts of those two boxes; `%1` in a translated text is the path.
QString ManualMissingText(const QString& manualPath, const TextLookup& translate);
QString ManualNoViewerText(const QString& manualPath, const TextLookup& translate);

}  // namespace ohmwise::auxiliary
