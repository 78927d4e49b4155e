// The meter's info as a publisher writes it and as a console reads it from
// the network: what it writes is read back, and whatever else arrives is
// refused or passed over within its bounds.
#include <gtest/gtest.h>

#include <string>

#include "publish/MeterInfo.h"

namespace ohmwise::publish {
namespace {

// Each info goes through MeterInfoJson and then ParseMeterInfo, and the result is compared as a
// whole, so a member that one side forgets shows up as a difference. A failed parse ends the test
// there, because the result is dereferenced next.
TEST(MeterInfo, WhatAPublisherWritesIsReadBack) {
    // Only the third entry sets the fifth member, to true; the other two leave it at its default.
    // Both values of "commands" therefore make the trip.
    const MeterInfo kInfos[] = {
        {CableKind::Cp2110, "0001A2F3", "ohmwise-log", "1.0.0.0"},
        {CableKind::Brisk, "DEV-HIDRAW3", "ohmwise", "2.1.0+deb12~rc1"},
        {CableKind::Brisk, "lab_dmm_1", "ohmwise-log", "10", true},
    };
    for (const MeterInfo& info : kInfos) {
        const std::string json = MeterInfoJson(info);
        std::string why;
        const auto read = ParseMeterInfo(json, &why);
        ASSERT_TRUE(read) << json << ": " << why;
        EXPECT_EQ(*read, info) << json;
    }
    // The round trip alone would still pass if writer and reader changed a name or spelling
    // together. This pins the exact text: member order, no blanks, and "commands" written even
    // when it is false.
    EXPECT_EQ(
        MeterInfoJson(kInfos[0]),
        R"({"cable":"CP2110","serial":"0001A2F3","program":"ohmwise-log","version":"1.0.0.0",)"
        R"("commands":false})");
}

TEST(MeterInfo, OtherFormsOfTheSameObjectAreRead) {
    const char* kTexts[] = {
        // Another order, blanks and line ends, escapes of plain letters.
        " {\n\t\"version\" : \"1.0\" , \"program\":\"ohmwise-log\",\r\n"
        "\"serial\":\"\\u0030001\",\"cable\":\"Br\\u0069sk\"}\n",
        // Members a later program may add, with scalar values.
        R"({"cable":"Brisk","serial":"0001","program":"ohmwise-log","version":"1.0",)"
        R"("model":"DMM-7","channels":2,"rate":-1.5e+3,"calibrated":true,"note":null,"x":false})",
        // An older publisher's, without "commands": it takes none.
        R"({"cable":"Brisk","serial":"0001","program":"ohmwise-log","version":"1.0"})",
        R"({"commands" : false,"cable":"Brisk","serial":"0001","program":"ohmwise-log","version":"1.0"})",
    };
    for (const char* text : kTexts) {
        std::string why;
        const auto read = ParseMeterInfo(text, &why);
        ASSERT_TRUE(read) << text << ": " << why;
        // The outer parentheses are needed: the preprocessor does not treat braces as grouping, so
        // the commas of the initializer would split the macro's arguments.
        EXPECT_EQ(*read, (MeterInfo{CableKind::Brisk, "0001", "ohmwise-log", "1.0"})) << text;
    }
}

TEST(MeterInfo, AnythingElseIsRefusedWithAReason) {
    // A complete object without "commands". Cases below cut off its closing brace and append
    // members, so the appended part is the only thing that can be refused.
    const std::string good =
        R"({"cable":"CP2110","serial":"S1","program":"ohmwise-log","version":"1.0"})";
    // The expected text is a fragment of the reason, enough to tell which rule refused. With 01
    // the number ends after the 0 and the stray 1 stands where a comma or brace belongs, hence "no
    // '}'"; 1. is refused as a value instead.
    const struct {
        std::string text;
        const char* says;
    } kCases[] = {
        {"", "no JSON object"},
        {"[]", "no JSON object"},
        {"{", "a member without a proper name"},
        {good + "x", "text after the object"},
        {good + good, "text after the object"},
        {R"({"cable":"CP2110","serial":"S1","program":"ohmwise-log"})", "lacks one of"},
        {R"({"cable":"CP2110","cable":"Brisk","serial":"S1","program":"p","version":"1"})",
         "\"cable\" twice"},
        {R"({"cable":"cp2110","serial":"S1","program":"p","version":"1"})",
         "\"cable\" is no proper"},
        {R"({"cable":"CP2110","serial":5,"program":"p","version":"1"})", "\"serial\" is no proper"},
        // A serial that names a folder or a topic level is no cable's name.
        {R"({"cable":"CP2110","serial":"..","program":"p","version":"1"})", "\"serial\" is no"},
        {R"({"cable":"CP2110","serial":"a/b","program":"p","version":"1"})", "\"serial\" is no"},
        {R"({"cable":"CP2110","serial":"a\u002fb","program":"p","version":"1"})",
         "\"serial\" is no"},
        {R"({"cable":"CP2110","serial":"a#","program":"p","version":"1"})", "\"serial\" is no"},
        {R"({"cable":"CP2110","serial":"","program":"p","version":"1"})", "\"serial\" is no"},
        {R"({"cable":"CP2110","serial":")" + std::string(65, 'S') +
             R"(","program":"p","version":"1"})",
         "\"serial\" is no"},
        {R"({"cable":"CP2110","serial":"S1","program":"rm -rf","version":"1"})",
         "\"program\" is no"},
        {R"({"cable":"CP2110","serial":"S1","program":"p","version":"v1"})", "\"version\" is no"},
        {R"({"cable":"CP2110","serial":"S1","program":"p","version":"1;2"})", "\"version\" is no"},
        // Whether commands are taken is said once, as true or false.
        {good.substr(0, good.size() - 1) + R"(,"commands":"true"})", "\"commands\" is neither"},
        {good.substr(0, good.size() - 1) + R"(,"commands":1})", "\"commands\" is neither"},
        {good.substr(0, good.size() - 1) + R"(,"commands":null})", "\"commands\" is neither"},
        {good.substr(0, good.size() - 1) + R"(,"commands":false,"commands":true})",
         "\"commands\" twice"},
        // Nested values, broken strings and numbers.
        {R"({"cable":"CP2110","serial":"S1","program":"p","version":"1","x":{}})",
         "\"x\" is no string"},
        {R"({"cable":"CP2110","serial":"S1","program":"p","version":"1","x":[1]})",
         "\"x\" is no string"},
        {R"({"cable":"CP2110","serial":"S1","program":"p","version":"1","x":01})", "no '}'"},
        {R"({"cable":"CP2110","serial":"S1","program":"p","version":"1","x":1.})",
         "\"x\" is no string"},
        {R"({"cable":"CP2110","serial":"S\q"})", "a broken string"},
        {R"({"cable":"CP2110","serial":"S\ud800"})", "a broken string"},
        {"{\"cable\":\"CP2110\",\"serial\":\"S\n1\"}", "a broken string"},
        {R"({"cable" "CP2110"})", "no ':' after \"cable\""},
        {R"({"cable":"CP2110",})", "a member without a proper name"},
        {"{\"" + std::string(65, 'k') + "\":1}", "a member without a proper name"},
        {good.substr(0, good.size() - 1), "no '}'"},
    };
    for (const auto& c : kCases) {
        // Fresh for each case, so a refusal that gives no reason leaves it empty and fails the
        // search below instead of matching an earlier text.
        std::string why;
        EXPECT_FALSE(ParseMeterInfo(c.text, &why)) << c.text;
        EXPECT_NE(why.find(c.says), std::string::npos) << c.text << ": " << why;
    }
}

TEST(MeterInfo, ItsSizeAndMembersAreBounded) {
    const std::string members =
        R"({"cable":"CP2110","serial":"S1","program":"ohmwise-log","version":"1.0")";
    // Padding with blanks up to the limit is still read; one byte more is not.
    std::string padded = members + "}";
    // The blanks go in after the opening brace, inside the object. The unpadded text is 72 bytes,
    // so a limit of 1024 takes 952 blanks.
    padded.insert(1, kMeterInfoLimit - padded.size(), ' ');
    ASSERT_EQ(padded.size(), kMeterInfoLimit);
    EXPECT_TRUE(ParseMeterInfo(padded, nullptr));
    std::string why;
    // A leading blank is accepted in itself, as the first text of the forms test shows, so only
    // the 1025th byte can cause this refusal.
    EXPECT_FALSE(ParseMeterInfo(" " + padded, &why));
    EXPECT_NE(why.find("larger than 1024 bytes"), std::string::npos) << why;

    // 32 members are read, 33 are too many.
    std::string extra;
    // Four known members plus k0 to k27 make 32. The text stays under 300 bytes, so the size limit
    // cannot step in first.
    for (int n = 0; n < 28; ++n) extra += ",\"k" + std::to_string(n) + "\":0";
    EXPECT_TRUE(ParseMeterInfo(members + extra + "}", nullptr));
    // The name k differs from k0 to k27, so the 33rd member is refused for the count and not as a
    // repeat.
    EXPECT_FALSE(ParseMeterInfo(members + extra + ",\"k\":0}", &why));
    EXPECT_NE(why.find("too many members"), std::string::npos) << why;
}

}  // namespace
}  // namespace ohmwise::publish
