#include "platform/text/WideToUtf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ProcessRunner.h"

namespace klplatform
{
namespace
{

// python3's UTF-8 encoder says what each text must become; a surrogate or
// a value beyond Unicode is what python writes for U+FFFD.
TEST(WideToUtf8Test, EncodesAsPythonDoes)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "no python3";
    }
    struct Case
    {
        const char* name;
        std::wstring text;
        // The code points python encodes (the replaced ones as U+FFFD).
        std::string codePoints;
    };
    const std::vector<Case> cases = {
        {"empty", L"", ""},
        {"ASCII", L"Save", "53 61 76 65"},
        {"two bytes", L"\u00e9\u07ff", "e9 7ff"},
        {"three bytes", L"\u0800\u20ac\uffff", "800 20ac ffff"},
        {"four bytes", std::wstring(1, static_cast<wchar_t>(0x1F4C1)) + L"x", "1f4c1 78"},
        {"a surrogate", std::wstring(1, static_cast<wchar_t>(0xD800)), "fffd"},
        {"beyond Unicode", std::wstring(1, static_cast<wchar_t>(0x110000)), "fffd"},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.name);
        const auto expected = kltest::RunPython(
            "import sys\n"
            "text = ''.join(chr(int(c, 16)) for c in sys.argv[1].split())\n"
            "sys.stdout.buffer.write(text.encode('utf-8'))",
            {each.codePoints});
        ASSERT_TRUE(expected);
        EXPECT_EQ(WideToUtf8(each.text), *expected);
    }
}

}  // namespace
}  // namespace klplatform
