/*
 * Opens the manual and, when that fails, chooses and shows the text that names the reason and the
 * path.
 */
#include "auxiliary/HelpManual.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "platform/dialogs/Dialogs.h"

namespace ohmwise::auxiliary {
QString TextOrDefault(const TextLookup& translate, const char* key, const char* english) {
    // Calling an unset std::function throws, so a missing lookup counts as no translation.
    QString text = translate ? translate(key) : QString();
    if (text.isEmpty()) return english;
    // Only a translation needs this step; the English default returns above with real line breaks.
    return text.replace("\\n", "\n");
}

QString ManualMissingText(const QString& manualPath, const TextLookup& translate) {
    return TextOrDefault(translate, "HelpManualMissing",
                         "The user manual was not found. It was looked for here:\n%1")
        .arg(manualPath);
}

QString ManualNoViewerText(const QString& manualPath, const TextLookup& translate) {
    return TextOrDefault(translate, "HelpNoViewer",
                         "No program could open the user manual. Install a PDF viewer, "
                         "or open the file yourself:\n%1")
        .arg(manualPath);
}

bool OpenUserManual(QWidget* parent, const QString& manualPath, const TextLookup& translate) {
    QString failure;
    // Checked first so that a missing file is not reported as a missing viewer. A folder at this
    // path counts as missing too.
    if (!QFileInfo(manualPath).isFile()) {
        failure = ManualMissingText(manualPath, translate);
    } else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(manualPath))) {
        failure = ManualNoViewerText(manualPath, translate);
    }
    // An empty text can stand for success because TextOrDefault falls back to English, so neither
    // failure text is empty.
    if (failure.isEmpty()) return true;
    platform::dialogs::AppDialogs().ShowInformation(parent, failure);
    return false;
}

}  // namespace ohmwise::auxiliary
