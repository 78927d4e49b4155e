// Which file a language name stands for, and which names are refused.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "i18n/LanguageChoice.h"
#include "tests/support/WholeFile.h"

namespace ohmwise::i18n {
namespace {

TEST(LanguageChoice, OnlyPlainNamesAreLanguageNames) {
    // A lone dot passes, as in pt_BR.utf8; only two dots in a row are refused, even inside a name
    // such as x..y below.
    for (const char* name : {"en_US", "ru_RU", "de-DE", "pt_BR.utf8"}) {
        EXPECT_TRUE(IsSafeLanguageName(name)) << name;
    }
    // The name becomes part of a path, so both kinds of slash and the parent folder are refused on
    // every platform, and so are the empty name and a control character.
    for (const char* name : {"", "../ru_RU", "..", "a/b", "/etc/passwd", "a\\b", "x..y", "a\tb"}) {
        EXPECT_FALSE(IsSafeLanguageName(name)) << name;
    }
}

TEST(LanguageChoice, ANameGivesItsFileOrAOneLineWarning) {
    QTemporaryDir dir;
    // The data path carries its own trailing slash because the relative parts are joined to it
    // directly; the blanks show that it is used unsplit and unescaped.
    const QString data = dir.path() + "/data with blanks/";
    QDir().mkpath(data + "Language");
    QFile file(data + "Language/en_US.ini");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // This file exists exactly where "../secret" would lead from the Language folder. Without it
    // the lookup could fail merely for want of a file, and the refusal would prove nothing.
    QFile outside(data + "secret.ini");
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();

    const auto english = ChooseLanguageFile(data, "en_US");
    EXPECT_EQ(english.file, data + "Language/en_US.ini");
    EXPECT_TRUE(english.warning.isEmpty());

    // de_DE is an acceptable name without a file, so its warning names the file looked for. The
    // other two fail on the name itself.
    const struct {
        const char* name;
        const char* warning;
    } refused[] = {{"de_DE", "de_DE.ini"}, {"../secret", "refused"}, {"", "refused"}};
    for (const auto& c : refused) {
        const auto choice = ChooseLanguageFile(data, c.name);
        EXPECT_TRUE(choice.file.isEmpty()) << c.name;
        EXPECT_TRUE(choice.warning.contains(c.warning)) << choice.warning.toStdString();
        EXPECT_FALSE(choice.warning.contains('\n'));
    }
}

// The list a person chooses from: language files only, each under its own
// name, and the file name where the file gives none.
TEST(LanguageChoice, TheLanguageFilesAreListedByTheirOwnNames) {
    QTemporaryDir dir;
    const QString data = dir.path() + "/";
    // Checked before the folder is made below: a missing folder gives an empty list.
    EXPECT_TRUE(FindLanguageFiles(data).empty()) << "no Language folder";
    const QString folder = data + "Language/";
    // A directory with the right suffix, which must not be listed; mkpath creates the Language
    // folder along with it.
    QDir().mkpath(folder + "folder.ini");
    ASSERT_TRUE(support::WriteFile((folder + "ru_RU.ini").toStdString(),
                                   "[language]\nname = \"Русский\"\n[Text]\nMessage1=x\n"));
    // Name is present but empty, which counts as no name, so the title falls back to de_DE.
    ASSERT_TRUE(support::WriteFile((folder + "de_DE.ini").toStdString(), "[Language]\nName=\n"));
    // Neither the byte order mark before the section nor the CR at the line end may hide the name
    // or end up in it.
    ASSERT_TRUE(support::WriteFile((folder + "en_US.ini").toStdString(),
                                   "\xEF\xBB\xBF[Language]\r\nName=English\r\n"));
    ASSERT_TRUE(
        support::WriteFile((folder + "notes.txt").toStdString(), "[Language]\nName=Notes\n"));
    ASSERT_TRUE(support::WriteFile((folder + "en_US.ini~").toStdString(), ""));

    std::vector<std::pair<QString, QString>> listed;
    for (const LanguageFile& file : FindLanguageFiles(data))
        listed.emplace_back(file.name, file.title);
    // Order counts in this comparison: the files were written as ru, de, en and must come back
    // sorted by name.
    const std::vector<std::pair<QString, QString>> expected = {
        {"de_DE", "de_DE"}, {"en_US", "English"}, {"ru_RU", QString::fromUtf8("Русский")}};
    EXPECT_EQ(listed, expected);
}

}  // namespace
}  // namespace ohmwise::i18n
