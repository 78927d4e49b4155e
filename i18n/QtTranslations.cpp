/*
 * Keeps at most one translator for Qt's texts on the application, found again by its object name
 * instead of through a static pointer. The old one goes before the new one loads.
 */
#include "i18n/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace ohmwise::i18n {
namespace {

constexpr const char* kTranslatorName = "ohmwiseQtTranslations";

}  // namespace

void UseQtTranslations(const QString& name) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) return;
    // Owned by the application, so that it lives as long as the texts it gives.
    if (auto* previous = application->findChild<QTranslator*>(QLatin1String(kTranslatorName),
                                                              Qt::FindDirectChildrenOnly)) {
        QCoreApplication::removeTranslator(previous);
        delete previous;
    }
    auto* translator = new QTranslator(application);
    translator->setObjectName(QLatin1String(kTranslatorName));
    const QLocale locale(name);
    // QLocale turns a name it does not know into the C locale, which is refused here.
    if (locale.language() == QLocale::C ||
        !translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // The earlier translator is already gone, so a failed load leaves Qt's built-in English,
        // not the previous language.
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
}

}  // namespace ohmwise::i18n
