#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "datatransfer/gui/filebox/FileBoxRowView.h"

namespace klgui
{
namespace
{

// The size a person reads beside the file's name: whole bytes below one
// kilobyte, then one decimal of the largest unit that keeps it at 1 or
// more.
TEST(FileBoxRowViewTest, SizesReadInTheLargestUnitThatKeepsThemAboveOne)
{
    const struct
    {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {1023, "1023 bytes"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {3 * 1048576, "3.0 MB"},
        {std::uint64_t(5) << 40, "5.0 TB"},
        {std::uint64_t(2048) << 40, "2048.0 TB"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(FileBoxRowView::SizeText(c.bytes), c.text) << c.bytes;
    }
}

}  // namespace
}  // namespace klgui
