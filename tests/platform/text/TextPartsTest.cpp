/*
 * Checks that splitting at a separator and joining with it undo each other, so that n separators
 * give n + 1 parts, empty ones included.
 */
#include "platform/text/TextParts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

TEST(TextPartsTest, SplittingAndJoiningGiveTheTextBack)
{
    const struct
    {
        std::string text;
        std::vector<std::string> parts;
    } cases[] = {
        {"File > Open > Recent", {"File", "Open", "Recent"}},
        {"File", {"File"}},
        {"", {""}},
        {" > Open", {"", "Open"}},
        {"File > ", {"File", ""}},
        {"a >> b", {"a >> b"}},
        {"a >  > b", {"a", "", "b"}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(klplatform::SplitText(c.text, " > "), c.parts) << c.text;
        EXPECT_EQ(klplatform::JoinText(c.parts, " > "), c.text) << c.text;
    }
    EXPECT_EQ(klplatform::SplitText("a\nb", "\n"), (std::vector<std::string>{"a", "b"}));
    // An empty separator matches nowhere: the text comes back as one part instead of being cut
    // endlessly.
    EXPECT_EQ(klplatform::SplitText("a > b", ""), (std::vector<std::string>{"a > b"}));
}

}  // namespace
