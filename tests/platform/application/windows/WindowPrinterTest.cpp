#include "platform/application/windows/WindowPrinter.h"

#include <gtest/gtest.h>

#include <string>

namespace klplatform
{
namespace
{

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
