#include "core/text/PercentEncoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/ProcessRunner.h"

namespace klhelper
{
namespace
{

std::string EveryByte()
{
    std::string bytes;
    for (int byte = 1; byte < 256; ++byte)
    {
        bytes.push_back(static_cast<char>(byte));
    }
    return bytes;
}

// python's urllib.parse.quote keeps letters, digits and "_.-~" and the marks
// named safe, and escapes every other byte with upper-case digits.
TEST(PercentEncodingTest, EncodingAgreesWithPythonsQuote)
{
    const struct
    {
        const char* keptMarks;
        const char* pythonSafe;
    } cases[] = {{kUrlMarks, ":/?#[]@!$&'()*+,;="}, {"-._~/", "/"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.keptMarks);
        const std::optional<std::string> quoted = kltest::RunPython(
            std::string("import urllib.parse\n"
                        "print(urllib.parse.quote(bytes(range(1, 256)), safe=r\"\"\"") +
            c.pythonSafe + "\"\"\"), end='')\n");
        ASSERT_TRUE(quoted.has_value()) << "python3 failed to run";
        EXPECT_EQ(PercentEncode(EveryByte(), c.keptMarks), *quoted);
    }
}

TEST(PercentEncodingTest, DecodingLenientAndStrict)
{
    const struct
    {
        const char* name;
        std::string text;
        std::string lenient;
        std::optional<std::string> strict;
    } cases[] = {
        {"plain", "a+b", "a+b", std::string("a+b")},
        {"either case", "%41%e4%C3", "A\xe4\xc3", std::string("A\xe4\xc3")},
        {"zero byte", "a%00b", std::string("a\0b", 3), std::nullopt},
        {"cut short", "ab%4", "ab%4", std::nullopt},
        {"lone percent at the end", "ab%", "ab%", std::nullopt},
        {"not hexadecimal", "%4g%%41", "%4g%A", std::nullopt},
        {"decoded percent is not decoded again", "%2541", "%41", std::string("%41")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PercentDecode(c.text), c.lenient);
        EXPECT_EQ(PercentDecodeStrict(c.text), c.strict);
    }
}

TEST(PercentEncodingTest, UrlTextAndScheme)
{
    const struct
    {
        const char* text;
        bool isUrlText;
        const char* scheme;
    } cases[] = {
        {"kolmarinth:x", true, "kolmarinth"},
        {"https://h/p?q=%20#f", true, "https"},
        {"a+b-c.d:", true, "a+b-c.d"},
        {"relative/path", true, ""},
        {"1http:x", true, ""},
        {"ht_tp:x", true, ""},
        {"a b:x", false, ""},
        {"x:%2", false, "x"},
        {"x:%zz", false, "x"},
        {"x:\xc3\xa4", false, "x"},
        {"", true, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsUrlText(c.text), c.isUrlText);
        EXPECT_EQ(UrlScheme(c.text), c.scheme);
    }
}

}  // namespace
}  // namespace klhelper
