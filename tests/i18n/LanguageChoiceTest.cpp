// Which file a language name stands for, and which names are refused.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "i18n/LanguageChoice.h"

namespace ohmwise::i18n {
namespace {

TEST(LanguageChoice, OnlyPlainNamesAreLanguageNames) {
    for (const char* name : {"en_US", "ru_RU", "de-DE", "pt_BR.utf8"}) {
        EXPECT_TRUE(IsSafeLanguageName(name)) << name;
    }
    for (const char* name : {"", "../ru_RU", "..", "a/b", "/etc/passwd", "a\\b", "x..y", "a\tb"}) {
        EXPECT_FALSE(IsSafeLanguageName(name)) << name;
    }
}

TEST(LanguageChoice, ANameGivesItsFileOrAOneLineWarning) {
    QTemporaryDir dir;
    const QString data = dir.path() + "/data with blanks/";
    QDir().mkpath(data + "Language");
    QFile file(data + "Language/en_US.ini");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QFile outside(data + "secret.ini");
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();

    const auto english = ChooseLanguageFile(data, "en_US");
    EXPECT_EQ(english.file, data + "Language/en_US.ini");
    EXPECT_TRUE(english.warning.isEmpty());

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

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// The list a person chooses from: language files only, each under its own
// name, and the file name where the file gives none.
TEST(LanguageChoice, TheLanguageFilesAreListedByTheirOwnNames) {
    QTemporaryDir dir;
    const QString data = dir.path() + "/";
    EXPECT_TRUE(FindLanguageFiles(data).empty()) << "no Language folder";
    const QString folder = data + "Language/";
    QDir().mkpath(folder + "folder.ini");
    WriteFile(folder + "ru_RU.ini", "[language]\nname = \"Русский\"\n[Text]\nMessage1=x\n");
    WriteFile(folder + "de_DE.ini", "[Language]\nName=\n");
    WriteFile(folder + "en_US.ini", "\xEF\xBB\xBF[Language]\r\nName=English\r\n");
    WriteFile(folder + "notes.txt", "[Language]\nName=Notes\n");
    WriteFile(folder + "en_US.ini~", "");

    std::vector<std::pair<QString, QString>> listed;
    for (const LanguageFile& file : FindLanguageFiles(data))
        listed.emplace_back(file.name, file.title);
    const std::vector<std::pair<QString, QString>> expected = {
        {"de_DE", "de_DE"}, {"en_US", "English"}, {"ru_RU", QString::fromUtf8("Русский")}};
    EXPECT_EQ(listed, expected);
}

}  // namespace
}  // namespace ohmwise::i18n
