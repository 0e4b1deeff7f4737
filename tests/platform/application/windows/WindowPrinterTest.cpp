#include "platform/application/windows/WindowPrinter.h"

#include <gtest/gtest.h>

#include <string>

namespace klplatform
{
namespace
{

TEST(WindowPrinterTest, ControlCharactersPrintEscaped)
{
    const struct
    {
        std::string text;
        std::string printed;
    } cases[] = {
        {"plain text, äöü", "plain text, äöü"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"line\nbreak\r\ttab", "line\\nbreak\\r\\ttab"},
        {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
        {"back\\slash", "back\\slash"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.printed);
        EXPECT_EQ(EscapeControlCharacters(test.text), test.printed);
    }
}

// A NUL in a value cuts neither its window's print nor the prints after it.
TEST(WindowPrinterTest, ANulInAValueCutsNoPrint)
{
    testing::internal::CaptureStdout();
    PrintWindowState(std::string("Title\0x", 7),
                     {{"A", std::string("one\0two", 7)}, {"B", "line\nbreak"}});
    PrintWindowState("Next", {{"C", "3"}});
    PrintWindowClosed("Next\x1b");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[window] Title\\x00x\n"
              "  A: one\\x00two\n"
              "  B: line\\nbreak\n"
              "[window] Next\n"
              "  C: 3\n"
              "[window closed] Next\\x1b\n");
}

TEST(WindowPrinterTest, ARefusalIsOneLineOnStandardError)
{
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    PrintInputRefusal("no window \"a\nb\"");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "no window \"a\\nb\"\n");
}

}  // namespace
}  // namespace klplatform
