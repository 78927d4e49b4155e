// The help for a cable whose hidraw node the person may not open: which
// nodes it names, which rules file it tells them to install, and that every
// shipped translation keeps both.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <string>
#include <vector>

#include "auxiliary/DeviceAccessHelp.h"
#include "i18n/uLangIni.h"
#include "tests/auxiliary/StandInTranslations.h"

namespace ohmwise::auxiliary::testing {
namespace {

const QString kRules = "/usr/share/ohmwise/udev/60-ohmwise.rules";

TEST(DeviceAccessHelpText, NamesEveryDeniedNodeInTheirOrder) {
    const struct {
        std::vector<std::string> denied;
        QString named;  // how the text lists them; empty: no help at all
    } cases[] = {
        {{}, ""},
        {{"/dev/hidraw3"}, "/dev/hidraw3"},
        {{"/dev/hidraw7", "/dev/hidraw2"}, "/dev/hidraw7, /dev/hidraw2"},
        {{"/dev/hidraw0", "/dev/hidraw10", "/dev/hidraw1"},
         "/dev/hidraw0, /dev/hidraw10, /dev/hidraw1"},
    };
    for (const auto& c : cases) {
        StandInTranslations translations;
        translations.texts["DeviceAccessDenied"] = "[%1] [%2]";
        const QString translated = DeviceAccessHelpText(c.denied, kRules, translations.Lookup());
        const QString english = DeviceAccessHelpText(c.denied, kRules, {});
        if (c.named.isEmpty()) {
            EXPECT_TRUE(translated.isEmpty()) << translated.toStdString();
            EXPECT_TRUE(english.isEmpty()) << english.toStdString();
            EXPECT_TRUE(translations.asked.isEmpty()) << "no text is looked up for no help";
            continue;
        }
        EXPECT_EQ(translated, "[" + c.named + "] [" + kRules + "]");
        EXPECT_EQ(translations.asked, QStringList{"DeviceAccessDenied"});
        EXPECT_TRUE(english.contains("device " + c.named + " (permission denied)"))
            << english.toStdString();
    }
}

// What the English text tells the person to type, with the rules file in
// quotes so that a data folder with blanks in its path still works.
TEST(DeviceAccessHelpText, TheEnglishTextGivesTheCommandsToInstallTheRule) {
    const QString rules = "/home/a person/data folder/udev/60-ohmwise.rules";
    const QString text = DeviceAccessHelpText({"/dev/hidraw3"}, rules, {});
    for (const QString& line : {"    sudo install -m 644 \"" + rules + "\" /etc/udev/rules.d/",
                                QString("    sudo udevadm control --reload-rules"),
                                QString("    sudo udevadm trigger")}) {
        EXPECT_TRUE(text.split('\n').contains(line)) << line.toStdString();
    }
    EXPECT_FALSE(text.contains('%')) << text.toStdString();
    EXPECT_TRUE(text.contains("\"Device access on Linux\""));
}

// A translation that lost "%1" or "%2" would leave the person without the
// node or without the file to install.
TEST(DeviceAccessHelpText, EveryShippedLanguageNamesTheNodesAndTheRulesFile) {
    for (const char* language : kShippedLanguages) {
        const i18n::TLangIniObj file(QString(OHMWISE_LANGUAGE_DIR) + "/" + language + ".ini");
        const TextLookup lookup = [&](const QString& key) {
            return file.GetTranslateStr("Text", key);
        };
        ASSERT_FALSE(lookup("DeviceAccessDenied").isEmpty()) << language;
        const QString text = DeviceAccessHelpText({"/dev/hidraw4", "/dev/hidraw5"}, kRules, lookup);
        EXPECT_TRUE(text.contains("/dev/hidraw4, /dev/hidraw5")) << language;
        EXPECT_TRUE(text.contains("\"" + kRules + "\"")) << language;
        EXPECT_TRUE(text.contains("udevadm control --reload-rules")) << language;
        EXPECT_FALSE(text.contains("\\n")) << language;
    }
}

// The name the help gives is the file the package installs.
TEST(DeviceAccessHelpText, TheRulesNameIsTheShippedRulesFile) {
    EXPECT_TRUE(QFileInfo(QString(OHMWISE_UDEV_DIR) + "/" + kUdevRulesName).isFile())
        << kUdevRulesName;
}

}  // namespace
}  // namespace ohmwise::auxiliary::testing
