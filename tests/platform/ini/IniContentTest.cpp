#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ini/IniContent.h"
#include "tests/platform/ini/IniTestFiles.h"

namespace ohmwise::platform::ini {
namespace {

using Strings = std::vector<std::string>;

std::optional<std::string> FindIn(std::string_view file, std::string_view section,
                                  std::string_view key) {
    return IniContent::FromBytes(file).Find(section, key);
}

struct ValueCase {
    const char* line;  // the line after "[s]\n"
    std::optional<std::string> expected;
};

TEST(IniContentFind, ValueIsTrimmedAndLosesOnePairOfQuotes) {
    const ValueCase cases[] = {
        {"k=v", "v"},
        {"k =  v  ", "v"},
        {"\tk\t=\tv w\t", "v w"},
        {"k=\"quoted\"", "quoted"},
        {"k='single'", "single"},
        {"k=  \"  blanks inside stay  \"  ", "  blanks inside stay  "},
        {"k=\"\"", ""},
        {"k=\"'\"", "'"},
        {"k=\"\"twice\"\"", "\"twice\""},
        {"k=\"mixed'", "\"mixed'"},
        {"k=\"", "\""},
        {"k=a\"b\"", "a\"b\""},
        {"k=", ""},
        {"k=   ", ""},
        {"k=a=b=c", "a=b=c"},
        {"k=;not a comment", ";not a comment"},
        {"k=v\r", "v"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindIn(std::string("[s]\n") + c.line, "s", "k"), c.expected) << c.line;
    }
}

TEST(IniContentFind, NamesMatchInAnyAsciiLetterCase) {
    const std::string file = "[MainFrm]\nbtnConn=Connect\n";
    EXPECT_EQ(FindIn(file, "mainfrm", "BTNCONN"), "Connect");
    EXPECT_EQ(FindIn(file, "MAINFRM", "btnconn"), "Connect");
    EXPECT_EQ(FindIn(file, " MainFrm ", "\tbtnConn"), "Connect");
    // Letters outside ASCII compare exactly.
    EXPECT_EQ(FindIn("[\xC3\x89t\xC3\xA9]\nk=1\n", "\xC3\x89t\xC3\xA9", "k"), "1");
    EXPECT_EQ(FindIn("[\xC3\x89t\xC3\xA9]\nk=1\n", "\xC3\xA9t\xC3\xA9", "k"), std::nullopt);
}

TEST(IniContentFind, MissingThingsGiveNothing) {
    const std::string file =
        "before=section\n"
        "[a]\n"
        "x=1\n"
        "[]\n"
        "blank=section\n"
        "[b]\n"
        "=no key\n";
    EXPECT_EQ(FindIn(file, "a", "x"), "1");
    EXPECT_EQ(FindIn(file, "a", "y"), std::nullopt);
    EXPECT_EQ(FindIn(file, "b", "x"), std::nullopt);
    EXPECT_EQ(FindIn(file, "c", "x"), std::nullopt);
    EXPECT_EQ(FindIn(file, "", "blank"), std::nullopt);
    EXPECT_EQ(FindIn(file, "", "before"), std::nullopt);
    EXPECT_EQ(FindIn(file, "b", ""), std::nullopt);
    EXPECT_EQ(FindIn(file, "a", ""), std::nullopt);
    EXPECT_EQ(FindIn("", "a", "x"), std::nullopt);
}

TEST(IniContentFind, FirstSectionAndFirstKeyWin) {
    const std::string file =
        "[s]\n"
        "k=first\n"
        "K=second\n"
        "[S]\n"
        "k=other section\n"
        "only=later\n";
    EXPECT_EQ(FindIn(file, "s", "k"), "first");
    EXPECT_EQ(FindIn(file, "s", "only"), std::nullopt);
}

TEST(IniContentFind, LinesThatAreNotEntriesNeverMatch) {
    const std::string file =
        "[s]\n"
        "no equals sign\n"
        ";k=commented out\n"
        "  ; k=commented out too\n"
        "[broken header\n"
        "k=still in s\n"
        "[t] trailing text\n"
        "u=in t\n"
        "[v]]\n"
        "w=in v]\n";
    EXPECT_EQ(FindIn(file, "s", "k"), "still in s");
    EXPECT_EQ(FindIn(file, "s", "no equals sign"), std::nullopt);
    EXPECT_EQ(FindIn(file, "s", ";k"), std::nullopt);
    EXPECT_EQ(FindIn(file, "broken header", "k"), std::nullopt);
    EXPECT_EQ(FindIn(file, "t", "u"), "in t");
    EXPECT_EQ(FindIn(file, "v]", "w"), "in v]");
}

TEST(IniContentFind, AnyLineEndAndAMissingFinalOne) {
    for (const std::string file :
         {"[s]\nk=v\n", "[s]\r\nk=v\r\n", "[s]\r\nk=v", "[s]\nk=v\r", "[s]\r\nk=v\n\n\n"}) {
        EXPECT_EQ(FindIn(file, "s", "k"), "v") << testing::PrintToString(file);
    }
    // A lone CR does not end a line.
    EXPECT_EQ(FindIn("[s]\rk=v\n", "s", "k"), std::nullopt);
}

TEST(IniContentFind, TakesAtMost2047Characters) {
    const std::string longValue(100000, 'x');
    EXPECT_EQ(FindIn("[s]\nk=" + longValue + "\n", "s", "k"), std::string(kMaxValueLength, 'x'));

    // Counted in characters, so a two-byte letter is never cut in half.
    std::string accents;
    for (int i = 0; i < 3000; ++i) accents += "\xC3\xA9";
    const auto found = FindIn("[s]\nk=" + accents, "s", "k");
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, accents.substr(0, 2 * kMaxValueLength));

    // The quotes go first, then the length is cut.
    EXPECT_EQ(FindIn("[s]\nk=\"" + longValue + "\"", "s", "k"), std::string(kMaxValueLength, 'x'));
    EXPECT_EQ(FindIn("[s]\nk=" + std::string(kMaxValueLength, 'x'), "s", "k"),
              std::string(kMaxValueLength, 'x'));
}

TEST(IniContentFind, HugeNamesAndLinesDoNotTrip) {
    const std::string name(200000, 'n');
    const std::string file =
        "[" + name + "]\n" + name + "=" + name + "\n" + std::string(300000, '[');
    EXPECT_EQ(FindIn(file, name, name).value().size(), kMaxValueLength);
}

TEST(IniContentFind, InvalidUtf8InAValueComesOutAsReplacement) {
    EXPECT_EQ(FindIn("[s]\nk=caf\xE9\n", "s", "k"), "caf\xEF\xBF\xBD");
}

TEST(IniContentFind, ReadsUtf16LeFiles) {
    const std::string file = testfiles::Utf16LeFile("[Text]\r\nMessage1=\"Not connected\"\r\n");
    EXPECT_EQ(FindIn(file, "text", "message1"), "Not connected");
    // "k=Я" with "Я" U+042F.
    EXPECT_EQ(FindIn(testfiles::Utf16LeFile("[s]\nk=") + std::string("\x2F\x04", 2), "s", "k"),
              "\xD0\xAF");
}

TEST(IniContentFind, Utf8MarkIsNotPartOfTheFirstSection) {
    EXPECT_EQ(FindIn("\xEF\xBB\xBF[s]\nk=v\n", "s", "k"), "v");
}

TEST(IniContentNames, ListsSectionsAndKeysOnceInFileOrder) {
    const IniContent content = IniContent::FromBytes(
        "[Text]\nMessage1=a\nmessage1=b\nMessage3=c\n; Message9=d\n"
        "[MainFrm]\nbtnConn=x\n[TEXT]\nMessage4=e\n[]\nz=1\n");
    EXPECT_EQ(content.SectionNames(), (Strings{"Text", "MainFrm"}));
    EXPECT_EQ(content.KeyNames("text"), (Strings{"Message1", "Message3"}));
    EXPECT_EQ(content.KeyNames("none"), Strings{});
    EXPECT_EQ(content.KeyNames(""), Strings{});
}

// Set() on the content of `file`, returning the bytes written back.
std::string SetIn(std::string_view file, std::string_view section, std::string_view key,
                  std::string_view value) {
    IniContent content = IniContent::FromBytes(file);
    content.Set(section, key, value);
    return content.ToBytes();
}

TEST(IniContentSet, ReplacesTheValueAndKeepsEveryOtherByte) {
    const std::string before =
        "; settings\r\n"
        "[other]\r\n"
        "InterVal_Second=1\r\n"
        "\r\n"
        "[SYS]\r\n"
        "  interval_second = 10   ; old\r\n"
        "Duration_Minute=60\r\n"
        "junk \xFF line\r\n";
    const std::string after =
        "; settings\r\n"
        "[other]\r\n"
        "InterVal_Second=1\r\n"
        "\r\n"
        "[SYS]\r\n"
        "  interval_second = 500\r\n"
        "Duration_Minute=60\r\n"
        "junk \xFF line\r\n";
    EXPECT_EQ(SetIn(before, "sys", "InterVal_Second", "500"), after);
}

TEST(IniContentSet, AddsAKeyAtTheEndOfItsSection) {
    EXPECT_EQ(SetIn("[a]\nx=1\n\n; about b\n[b]\ny=2\n", "A", "z", "3"),
              "[a]\nx=1\nz=3\n\n; about b\n[b]\ny=2\n");
    EXPECT_EQ(SetIn("[a]\n[b]\n", "a", "z", "3"), "[a]\nz=3\n[b]\n");
    EXPECT_EQ(SetIn("[a]\nno equals\n\n", "a", "z", "3"), "[a]\nz=3\nno equals\n\n");
}

TEST(IniContentSet, AddsAMissingSectionAtTheEnd) {
    EXPECT_EQ(SetIn("", "sys", "k", "v"), "[sys]\nk=v\n");
    EXPECT_EQ(SetIn("[a]\nx=1\n", "sys", "k", "v"), "[a]\nx=1\n\n[sys]\nk=v\n");
    EXPECT_EQ(SetIn("[a]\nx=1\n\n", "sys", "k", "v"), "[a]\nx=1\n\n[sys]\nk=v\n");
    // A key under "[]" or before any section does not make a section.
    EXPECT_EQ(SetIn("k=0\n[]\nk=1", "sys", "k", "v"), "k=0\n[]\nk=1\n\n[sys]\nk=v\n");
}

TEST(IniContentSet, FollowsTheFileLineEnds) {
    EXPECT_EQ(SetIn("[a]\r\nx=1", "a", "y", "2"), "[a]\r\nx=1\r\ny=2\r\n");
    EXPECT_EQ(SetIn("[a]\r\nx=1", "b", "y", "2"), "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n");
    EXPECT_EQ(SetIn("[a]\nx=1", "a", "x", "2"), "[a]\nx=2");
}

TEST(IniContentSet, ChangesTheKeyThatIsRead) {
    const std::string written = SetIn("[s]\nk=first\nk=second\n[s]\nk=third\n", "S", "K", "new");
    EXPECT_EQ(written, "[s]\nk=new\nk=second\n[s]\nk=third\n");
    EXPECT_EQ(FindIn(written, "s", "k"), "new");
}

TEST(IniContentSet, EveryValueReadsBackAsWritten) {
    const std::string values[] = {"plain",      "",         " leading", "trailing\t",
                                  "\"quoted\"", "'single'", "\"",       "a=b",
                                  "; x",        "\xD0\xAF", "x\"y\"",   "''"};
    for (const std::string& value : values) {
        const std::string written = SetIn("[s]\nk=old\n", "s", "k", value);
        EXPECT_EQ(FindIn(written, "s", "k"), value) << testing::PrintToString(value);
    }
}

TEST(IniContentSet, InvalidUtf8IsCleanedBeforeWriting) {
    EXPECT_EQ(SetIn("", "s", "k", "caf\xE9"), "[s]\nk=caf\xEF\xBF\xBD\n");
}

TEST(IniContentSet, RefusesWhatCannotBeOneLine) {
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"s", "k", "two\nlines"}, {"s", "k", "cr\r"}, {"s\n[x]", "k", "v"}, {"s", "k\r\n", "v"},
        {"", "k", "v"},           {"  ", "k", "v"},   {"s", "", "v"},       {"s", "a=b", "v"},
        {"s", "[x]", "v"},        {"s", ";k", "v"},
    };
    for (const auto& c : cases) {
        IniContent content = IniContent::FromBytes("[s]\nk=v\n");
        EXPECT_THROW(content.Set(c.section, c.key, c.value), std::invalid_argument)
            << c.section << "/" << c.key << "/" << c.value;
        EXPECT_EQ(content.ToBytes(), "[s]\nk=v\n");
    }
}

TEST(IniContentSet, Utf16LeStaysUtf16LeWithItsMark) {
    const std::string before = testfiles::Utf16LeFile("[sys]\r\nInterVal_Second=10\r\n");
    const std::string written = SetIn(before, "sys", "Duration_Minute", "\xD0\xAF");
    EXPECT_EQ(written, testfiles::Utf16LeFile("[sys]\r\nInterVal_Second=10\r\nDuration_Minute=") +
                           std::string("\x2F\x04\r\0\n\0", 6));
    const IniContent reread = IniContent::FromBytes(written);
    EXPECT_EQ(reread.Encoding(), TextEncoding::Utf16Le);
    EXPECT_EQ(reread.Find("sys", "InterVal_Second"), "10");
    EXPECT_EQ(reread.Find("sys", "Duration_Minute"), "\xD0\xAF");
}

TEST(IniContentSet, Utf8MarkIsKept) {
    EXPECT_EQ(SetIn("\xEF\xBB\xBF[s]\nk=1\n", "s", "k", "2"), "\xEF\xBB\xBF[s]\nk=2\n");
}

// The index that the file cache looks values up in must answer exactly as
// the content does, for every rule of the reader.
TEST(IniIndex, AnswersExactlyAsTheContent) {
    const std::string file =
        "orphan=before any section\n"
        "[]\nempty=section\n"
        "[ Text ]\n"
        "  Message1 =  \"quoted value\"  \n"
        "message1=second line of the key\n"
        "Quote='single'\n"
        "Half=\"open\n"
        "; comment=never\n"
        "[no close bracket=still in Text\n"
        "Eq=a=b=c\n"
        "Blank=\t\n"
        "Bad\xFF"
        "Name=invalid\n"
        "Long=" +
        std::string(3000, 'x') +
        "\n"
        "[TEXT]\nMessage1=second section of the name\nOnlyHere=unreachable\n"
        "[Other]\r\nKey=crlf\r\n"
        "[a]b]\nk=last bracket\n";
    const IniContent content = IniContent::FromBytes(file);
    const IniIndex index(content);
    const Strings sections = {"Text",  "text", " TEXT ", "",        "[]",
                              "Other", "a]b",  "a",      "Missing", "Text\nMessage1"};
    const Strings keys = {"Message1",
                          "MESSAGE1",
                          "Quote",
                          "Half",
                          "; comment",
                          "Eq",
                          "Blank",
                          "Bad\xEF\xBF\xBDName",
                          "Bad\xFFName",
                          "Long",
                          "OnlyHere",
                          "Key",
                          "k",
                          "orphan",
                          "empty",
                          "",
                          "[no close bracket"};
    for (const std::string& section : sections) {
        for (const std::string& key : keys) {
            EXPECT_EQ(index.Find(section, key), content.Find(section, key))
                << "[" << section << "] " << key;
        }
    }
    EXPECT_EQ(index.Find("Text", "Message1"), "quoted value");
    EXPECT_EQ(index.Find("text", "bad\xFFname"), "invalid");
    EXPECT_EQ(index.Find("Text", "Long")->size(), kMaxValueLength);
    EXPECT_EQ(index.Find("Text", "OnlyHere"), std::nullopt);
}

}  // namespace
}  // namespace ohmwise::platform::ini
