#include <gtest/gtest.h>

#include "records/PageNumberFormat.h"

namespace ohmwise::records {
namespace {

TEST(PageNumberFormat, FillsPageAndPageCount) {
    const struct {
        const char* format;
        const char* text;
    } cases[] = {
        {"The %d Page,Total %d Pages", "The 3 Page,Total 7 Pages"},
        {"%d/%d", "3/7"},
        {"%D of %u", "3 of 7"},
        {"%1:d pages, this is %0:d", "7 pages, this is 3"},
        {"%0:d %d", "3 7"},  // an index moves the argument pointer
        {"[%3d]", "[  3]"},
        {"[%-3d]", "[3  ]"},
        {"[%.3d]", "[003]"},
        {"%d%%", "3%"},
        {"", ""},
        {"no numbers", "no numbers"},
        {"第%d页,共%d页", "第3页,共7页"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatPageNumber(QString::fromUtf8(c.format), 3, 7), QString::fromUtf8(c.text))
            << c.format;
    }
}

// A translated format is not to be trusted: whatever it holds, the text is
// formed without reading past the two arguments or allocating without bound.
TEST(PageNumberFormat, BadFormatsStayLiteral) {
    const struct {
        const char* format;
        const char* text;
    } cases[] = {
        {"Page %d", "Page 3"},         // fewer placeholders
        {"%d %d %d %d", "3 7 %d %d"},  // more than there are arguments
        {"%s of %d", "%s of 3"},       // another type
        {"%x %f %p %n", "%x %f %p %n"},
        {"%", "%"},
        {"100%", "100%"},
        {"%-", "%-"},
        {"%5", "%5"},
        {"%.d", "%.d"},
        {"%2:d", "%2:d"},  // no third argument
        {"%1:d %d", "7 %d"},
        {"%99999999999999999999d", "%99999999999999999999d"},
        {"%65d", "%65d"},
        {"%*d", "%*d"},
        {"%%%d%", "%3%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatPageNumber(QString::fromUtf8(c.format), 3, 7), QString::fromUtf8(c.text))
            << c.format;
    }
    EXPECT_EQ(FormatPageNumber("[%64d]", 1, 1).size(), 66);
}

}  // namespace
}  // namespace ohmwise::records
