// Help's texts for a manual it cannot show, and the hand-over of the manual
// to the desktop's viewer, without a main window around them.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <optional>
#include <vector>

#include "auxiliary/HelpManual.h"
#include "i18n/uLangIni.h"
#include "platform/dialogs/Dialogs.h"
#include "tests/auxiliary/StandInTranslations.h"

namespace ohmwise::auxiliary::testing {
namespace {

// A language file may lack the text, or the caller have no language at all:
// the person still reads English, never an empty box.
TEST(TextOrDefault, TheTranslationWinsAndAnEmptyOneFallsBackToEnglish) {
    const struct {
        const char* name;
        bool withLookup;
        QString translated;
        QString expected;
    } cases[] = {
        {"no lookup at all", false, "", "English"},
        {"no text for the key", true, "", "English"},
        {"a translated text", true, "Englisch", "Englisch"},
        {"line breaks as the file writes them", true, "one\\ntwo\\n", "one\ntwo\n"},
        {"a break at the very start", true, "\\nx", "\nx"},
    };
    for (const auto& c : cases) {
        StandInTranslations translations;
        translations.texts["Key"] = c.translated;
        const TextLookup lookup = c.withLookup ? translations.Lookup() : TextLookup{};
        EXPECT_EQ(TextOrDefault(lookup, "Key", "English"), c.expected) << c.name;
        EXPECT_EQ(translations.asked, c.withLookup ? QStringList{"Key"} : QStringList{}) << c.name;
    }
}

// The two boxes Help shows instead of the manual, each under its own key.
struct ManualBox {
    const char* key;
    QString (*text)(const QString&, const TextLookup&);
    const char* englishPhrase;  // what tells one box from the other
};
const ManualBox kManualBoxes[] = {
    {"HelpManualMissing", ManualMissingText, "was not found"},
    {"HelpNoViewer", ManualNoViewerText, "Install a PDF viewer"},
};

TEST(ManualBoxes, EachNamesWhereTheManualWasLookedFor) {
    const QString path = "/opt/data folder/Übersicht/User Manual.pdf";
    for (const ManualBox& box : kManualBoxes) {
        StandInTranslations translations;
        const QString english = box.text(path, translations.Lookup());
        EXPECT_EQ(translations.asked, QStringList{box.key});
        EXPECT_TRUE(english.contains(box.englishPhrase)) << box.key;
        EXPECT_TRUE(english.endsWith("\n" + path)) << box.key << ": " << english.toStdString();
        EXPECT_FALSE(english.contains("%1")) << box.key;
        for (const ManualBox& other : kManualBoxes) {
            if (&other == &box) continue;
            EXPECT_FALSE(english.contains(other.englishPhrase)) << box.key;
        }

        translations.texts[box.key] = "[%1]\\nok";
        EXPECT_EQ(box.text(path, translations.Lookup()), "[" + path + "]\nok") << box.key;
    }
}

// A shipped translation that lost its "%1" would hide the path from the person.
TEST(ManualBoxes, EveryShippedLanguageShowsThePath) {
    const QString path = "/srv/manual here/User Manual.pdf";
    for (const char* language : kShippedLanguages) {
        const i18n::TLangIniObj file(QString(OHMWISE_LANGUAGE_DIR) + "/" + language + ".ini");
        const TextLookup lookup = [&](const QString& key) {
            return file.GetTranslateStr("Text", key);
        };
        for (const ManualBox& box : kManualBoxes) {
            ASSERT_FALSE(lookup(box.key).isEmpty()) << language << " " << box.key;
            const QString text = box.text(path, lookup);
            EXPECT_TRUE(text.contains(path)) << language << " " << box.key;
            EXPECT_FALSE(text.contains("\\n")) << language << " " << box.key;
        }
    }
}

// Takes the URLs the desktop would open, for as long as it lives.
class ViewerStandIn : public QObject {
    Q_OBJECT
public:
    ViewerStandIn() { QDesktopServices::setUrlHandler("file", this, "Open"); }
    ~ViewerStandIn() override { QDesktopServices::unsetUrlHandler("file"); }
    QList<QUrl> opened;
public slots:
    void Open(const QUrl& url) { opened << url; }
};

TEST(OpenUserManual, OpensTheFileOrSaysWhyNot) {
    const struct {
        const char* name;
        bool fileThere;
        bool viewer;  // without one, the offscreen platform opens no URL
        bool opened;
        QString (*box)(const QString&, const TextLookup&);  // the box shown, if any
    } cases[] = {
        {"manual and viewer", true, true, true, nullptr},
        {"no manual", false, true, false, ManualMissingText},
        {"no manual and no viewer", false, false, false, ManualMissingText},
        {"no viewer", true, false, false, ManualNoViewerText},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString manual = dir.path() + "/a folder/User Manual.pdf";
        if (c.fileThere) {
            ASSERT_TRUE(QDir().mkpath(dir.path() + "/a folder"));
            QFile file(manual);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("%PDF-1.4\n");
        }
        platform::dialogs::ScriptedDialogs dialogs;
        std::optional<ViewerStandIn> viewer;
        if (c.viewer) viewer.emplace();
        StandInTranslations translations;

        EXPECT_EQ(OpenUserManual(nullptr, manual, translations.Lookup()), c.opened) << c.name;
        if (c.viewer) {
            const QList<QUrl> expected =
                c.opened ? QList<QUrl>{QUrl::fromLocalFile(manual)} : QList<QUrl>{};
            EXPECT_EQ(viewer->opened, expected) << c.name;
        }
        const std::vector<QString> expected =
            c.box ? std::vector<QString>{c.box(manual, {})} : std::vector<QString>{};
        EXPECT_EQ(dialogs.informations, expected) << c.name;
    }
}

// A folder by the manual's name is no manual.
TEST(OpenUserManual, AFolderInThePlaceOfTheManualIsMissing) {
    QTemporaryDir dir;
    const QString manual = dir.path() + "/User Manual.pdf";
    ASSERT_TRUE(QDir().mkpath(manual));
    platform::dialogs::ScriptedDialogs dialogs;
    const ViewerStandIn viewer;
    EXPECT_FALSE(OpenUserManual(nullptr, manual, {}));
    EXPECT_TRUE(viewer.opened.isEmpty());
    EXPECT_EQ(dialogs.informations, std::vector<QString>{ManualMissingText(manual, {})});
}

}  // namespace
}  // namespace ohmwise::auxiliary::testing

#include "HelpManualTest.moc"
