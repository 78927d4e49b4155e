// The command line of the finished product: help, version, debug, language,
// and one-line errors for what makes no sense.
#include <gtest/gtest.h>

#include "launch/LaunchOptions.h"

namespace {

using ohmwise::launch::ParseLaunchOptions;

// Puts a program name in front, as in a real argument list, so each test writes only what follows
// it. The result is empty when the line is refused, and error may be left out where a test doesn't
// read it.
std::optional<ohmwise::launch::LaunchOptions> Parse(QStringList arguments,
                                                    QString* error = nullptr) {
    arguments.prepend("ohmwise");
    return ParseLaunchOptions(arguments, error);
}

TEST(LaunchOptions, ProductOptions) {
    EXPECT_TRUE(Parse({"--help"})->help);
    EXPECT_TRUE(Parse({"-h"})->help);
    EXPECT_TRUE(Parse({"--version"})->version);
    EXPECT_TRUE(Parse({"--debug"})->debug);
    EXPECT_FALSE(Parse({})->debug);
    EXPECT_FALSE(Parse({})->language.has_value());
    // Comparing the optional with a text also checks that it holds a value, since an empty one
    // equals no text.
    EXPECT_EQ(Parse({"--lang", "en_US"})->language, "en_US");
    EXPECT_EQ(Parse({"--lang=ru_RU", "--demo"})->language, "ru_RU");
    EXPECT_TRUE(Parse({"--lang=ru_RU", "--demo"})->demo);
}

TEST(LaunchOptions, MistakesGiveOneLine) {
    // Unknown options, a missing value, names with a path or no letters at all, and a stray word
    // without dashes: each must be refused with a message.
    const QStringList bad[] = {{"--bogus"},         {"-x"},         {"--lang"},
                               {"--lang", "../x"},  {"--lang=a/b"}, {"--lang", ""},
                               {"--lang", "..\\x"}, {"demo"}};
    for (const QStringList& arguments : bad) {
        QString error;
        EXPECT_FALSE(Parse(arguments, &error)) << arguments.join(' ').toStdString();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(error.contains('\n')) << error.toStdString();
    }
    // A fresh string, so the text checked comes from this call alone. It must repeat the option as
    // typed.
    QString error;
    Parse({"--bogus"}, &error);
    EXPECT_TRUE(error.contains("--bogus"));
}

TEST(LaunchOptions, HelpNamesEveryOptionAndVersionIsTheProducts) {
    const QString usage = ohmwise::launch::UsageText();
    // This list is kept by hand: an option added to the parser is checked here only once it is
    // added too.
    for (const char* option :
         {"--lang", "--debug", "--demo", "--connect", "--virtual-bus", "--help", "--version"}) {
        EXPECT_TRUE(usage.contains(option)) << option;
    }
    EXPECT_EQ(ohmwise::launch::VersionText(), "ohmwise 1.0.0.0\n");
}

}  // namespace
