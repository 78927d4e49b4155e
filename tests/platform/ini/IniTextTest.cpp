#include <gtest/gtest.h>

#include <string>

#include "platform/ini/IniText.h"
#include "tests/platform/ini/IniTestFiles.h"

namespace ohmwise::platform::ini {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

struct SanitizeCase {
    const char* name;
    std::string input;
    std::string expected;
};

TEST(SanitizeUtf8, ReplacesEachInvalidByteAndKeepsValidText) {
    const SanitizeCase cases[] = {
        {"ascii", "Hint=x", "Hint=x"},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"lone continuation byte", "a\x80z", "a" + kFffd + "z"},
        {"Latin-1 byte", "caf\xE9", "caf" + kFffd},
        {"overlong slash", "\xC0\xAF", kFffd + kFffd},
        {"overlong three-byte", "\xE0\x80\xAF", kFffd + kFffd + kFffd},
        {"sequence cut at the end", "x\xE2\x82", "x" + kFffd + kFffd},
        {"sequence cut by ascii", "\xE2\x82x", kFffd + kFffd + "x"},
        {"encoded surrogate is one character", "\xED\xA0\x80", kFffd},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
        {"never a lead byte", "\xFF\xFE", kFffd + kFffd},
        {"embedded NUL stays", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SanitizeUtf8(c.input), c.expected) << c.name;
    }
}

TEST(TruncateCodePoints, CountsCharactersNotBytes) {
    EXPECT_EQ(TruncateCodePoints("abcdef", 4), "abcd");
    EXPECT_EQ(TruncateCodePoints("ab", 4), "ab");
    EXPECT_EQ(TruncateCodePoints("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9");
    EXPECT_EQ(TruncateCodePoints("\xF0\x9F\x98\x80x", 1), "\xF0\x9F\x98\x80");
    EXPECT_EQ(TruncateCodePoints("abc", 0), "");
}

TEST(DecodeFileBytes, TellsTheEncodingByItsMark) {
    const DecodedText utf16 = DecodeFileBytes(testfiles::Utf16LeFile("[Text]\r\n"));
    EXPECT_EQ(utf16.encoding, TextEncoding::Utf16Le);
    EXPECT_EQ(utf16.text, "[Text]\r\n");

    const DecodedText marked = DecodeFileBytes("\xEF\xBB\xBF[Text]");
    EXPECT_EQ(marked.encoding, TextEncoding::Utf8Bom);
    EXPECT_EQ(marked.text, "[Text]");

    const DecodedText plain = DecodeFileBytes("[Text]");
    EXPECT_EQ(plain.encoding, TextEncoding::Utf8);
    EXPECT_EQ(plain.text, "[Text]");

    // Big-endian text is not recognised; it reads as 8-bit bytes.
    EXPECT_EQ(DecodeFileBytes("\xFE\xFF").encoding, TextEncoding::Utf8);
}

TEST(DecodeFileBytes, Utf16LeGivesUtf8) {
    // "Я" U+042F, "€" U+20AC, U+1F600 as a surrogate pair.
    const std::string bytes = std::string("\xFF\xFE\x2F\x04\xAC\x20\x3D\xD8\x00\xDE", 10);
    EXPECT_EQ(DecodeFileBytes(bytes).text, "\xD0\xAF\xE2\x82\xAC\xF0\x9F\x98\x80");
}

TEST(DecodeFileBytes, OddFinalByteOfUtf16LeReadsAsReplacement) {
    EXPECT_EQ(DecodeFileBytes(std::string("\xFF\xFE"
                                          "a\0"
                                          "b",
                                          5))
                  .text,
              "a" + kFffd);
}

TEST(EncodeFileText, Utf16LeFilesSurviveARoundTripByteForByte) {
    const std::string files[] = {
        testfiles::Utf16LeFile("[MainFrm]\r\nbtnConn=Connect\r\n"),
        std::string("\xFF\xFE\x2F\x04\x3D\xD8\x00\xDE", 8),
        // Unpaired surrogates: a high one followed by "a", and a low one.
        std::string("\xFF\xFE\x3D\xD8"
                    "a\0"
                    "\x00\xDE",
                    8),
        std::string("\xFF\xFE", 2),
    };
    for (const std::string& file : files) {
        const DecodedText decoded = DecodeFileBytes(file);
        EXPECT_EQ(EncodeFileText(decoded.text, decoded.encoding), file);
    }
}

TEST(EncodeFileText, KeepsTheMarkOf8BitFiles) {
    EXPECT_EQ(EncodeFileText("[s]", TextEncoding::Utf8Bom), "\xEF\xBB\xBF[s]");
    EXPECT_EQ(EncodeFileText("[s]\xFF", TextEncoding::Utf8), "[s]\xFF");
}

TEST(EncodeFileText, InvalidUtf8BecomesReplacementInUtf16Le) {
    EXPECT_EQ(EncodeFileText("a\xFF", TextEncoding::Utf16Le), std::string("\xFF\xFE"
                                                                          "a\0"
                                                                          "\xFD\xFF",
                                                                          6));
}

}  // namespace
}  // namespace ohmwise::platform::ini
