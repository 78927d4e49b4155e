/*
 * Exercises the cutting of UTF-8 text to a number of characters, with U+FFFD put in for malformed
 * bytes, and the measuring of the sequence at the start of a text. CutUtf8 borrows a scratch
 * string from its caller; for valid text the result points straight into the input. Callers
 * therefore have to keep the input and the scratch string alive while they use the result.
 */
#include <gtest/gtest.h>

#include <string>

#include "records/Utf8Text.h"

namespace ohmwise::records {
namespace {

std::string Repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD

TEST(Utf8Text, CutsAtCharactersNotBytes) {
    // The limit counts characters: 25 two-byte "Ω" shrink from 50 bytes to 40, which is 20
    // characters.
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"VDC", "VDC"},
        {"", ""},
        {Repeat("a", 20), Repeat("a", 20)},
        {Repeat("a", 25), Repeat("a", 20)},
        {"kΩ", "kΩ"},
        {Repeat("Ω", 25), Repeat("Ω", 20)},                                // 2-byte characters
        {Repeat("温", 21), Repeat("温", 20)},                              // 3-byte characters
        {Repeat("\xF0\x9F\x98\x80", 22), Repeat("\xF0\x9F\x98\x80", 20)},  // 4-byte
        {Repeat("a", 19) + "ΩΩ", Repeat("a", 19) + "Ω"},  // never splits a character
    };
    for (const auto& c : cases) {
        std::string scratch;
        EXPECT_EQ(CutUtf8(c.text, 20, scratch), c.expected) << c.text;
    }
}

TEST(Utf8Text, ValidTextIsNotCopied) {
    const std::string text = "12.345 kΩ";
    std::string scratch;
    // Equal data pointers show that the result is the input itself, not a copy in scratch.
    EXPECT_EQ(CutUtf8(text, 20, scratch).data(), text.data());
}

TEST(Utf8Text, MalformedBytesBecomeReplacementCharacters) {
    // Each malformed byte turns into one replacement and counts towards the limit. The "\xFF"
    // literal is split from "A", which the hex escape would otherwise swallow as another digit.
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"\xFF"
         "A",
         kBad + "A"},
        {"A\x80", "A" + kBad},                  // stray continuation
        {"\xC0\xAF", kBad + kBad},              // overlong "/"
        {"\xED\xA0\x80", kBad + kBad + kBad},   // UTF-16 surrogate
        {"\xF4\x90\x80\x80", Repeat(kBad, 4)},  // above U+10FFFF
        {"1\xE2\x82", "1" + kBad + kBad},       // truncated at the end
        {"Ω\xCE", "Ω" + kBad},
        {Repeat("\xFF", 25), Repeat(kBad, 20)},   // one character per bad byte
        {Repeat("\x80", 300), Repeat(kBad, 20)},  // still at most 20 characters
    };
    for (const auto& c : cases) {
        std::string scratch;
        EXPECT_EQ(CutUtf8(c.text, 20, scratch), c.expected);
    }
}

TEST(Utf8Text, SequenceLength) {
    // 0 stands for empty, cut-off or malformed starts; what follows the first character is not
    // counted.
    EXPECT_EQ(Utf8SequenceLength(""), 0u);
    EXPECT_EQ(Utf8SequenceLength("a"), 1u);
    EXPECT_EQ(Utf8SequenceLength("Ωx"), 2u);
    EXPECT_EQ(Utf8SequenceLength("€"), 3u);
    EXPECT_EQ(Utf8SequenceLength("\xF0\x9F\x98\x80"), 4u);
    EXPECT_EQ(Utf8SequenceLength("\xE2\x82"), 0u);
    EXPECT_EQ(Utf8SequenceLength("\xE2\x41\x41"), 0u);
}

}  // namespace
}  // namespace ohmwise::records
