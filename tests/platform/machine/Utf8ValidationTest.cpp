#include "platform/machine/Utf8Validation.h"

#include <gtest/gtest.h>

namespace
{

TEST(Utf8ValidationTest, WellFormedTextOnly)
{
    const struct
    {
        const char* name;
        std::string bytes;
        bool valid;
    } cases[] = {
        {"empty", "", true},
        {"ascii", "plain", true},
        {"two, three and four bytes", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", true},
        {"highest code point", "\xF4\x8F\xBF\xBF", true},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three bytes", "\xE0\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"cut short at the end", "ok\xE2\x82", false},
        {"lone continuation", "\x80", false},
        {"five-byte lead", "\xF8\x88\x80\x80\x80", false},
        {"continuation missing inside",
         "\xC3"
         "a",
         false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(klplatform::IsValidUtf8(c.bytes), c.valid) << c.name;
    }
}

}  // namespace
