#include "gui/mainwindow/ads/AdPageText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using klgui::AdPageText;

TEST(AdPageTextTest, ReadsTheTitleAndTheBodyAsLinesOfText)
{
    struct Case
    {
        const char* html;
        const char* title;
        const char* text;
    };
    for (const Case& c : std::vector<Case>{
             {"<html><head><title> A  &lt;b&gt; </title><style>p { x: 1 }</style></head>"
              "<body><h1>Head</h1><p>one <b>bo</b>ld</p><script>if (a<b) x();</script>"
              "<p>two</p></body></html>",
              "A <b>", "Head\none bold\ntwo"},
             // Blocks part lines, line breaks make empty lines, never more
             // than one in a row; cells part words.
             {"<div>a</div><div>b</div><br><br><br><br><div>c</div>"
              "<table><tr><td>d</td><td>e</td></tr></table>",
              "", "a\nb\n\nc\nd e"},
             // References: named, decimal, hexadecimal; an unknown name stays
             // as written, a number that names no character (NUL, a
             // surrogate half, beyond U+10FFFF) gives nothing.
             {"&amp;&#65;&#x42;&#xE9;&nbsp;x &bogus; &#0; &#xD800; &#1114112; & alone", "",
              "&AB\xC3\xA9 x &bogus; & alone"},
             // Plain text; a tag cut off by the end of the page is dropped, as
             // a browser drops it.
             {"just  text\n\n\n\nmore <b unclosed", "", "just text\n\nmore"},
             // A self-closed script leaves out nothing; an unclosed one the
             // rest.
             {"<script/>kept<script>gone", "", "kept"},
             {"", "", ""},
         })
    {
        SCOPED_TRACE(c.html);
        const AdPageText page = AdPageText::Read(c.html);
        EXPECT_EQ(page.title, c.title);
        EXPECT_EQ(page.text, c.text);
    }
}

TEST(AdPageTextTest, ALongPageIsCutAtACharacterWithinTheLimit)
{
    // Two-byte characters across the limit, so that a cut by bytes would
    // split one.
    std::string html = "<p>x";
    for (std::size_t i = 0; i < AdPageText::kMaximumText; ++i)
    {
        html += "\xC3\xA9";
    }
    const AdPageText page = AdPageText::Read(html);
    EXPECT_LE(page.text.size(), AdPageText::kMaximumText);
    EXPECT_GE(page.text.size(), AdPageText::kMaximumText - 1);
    EXPECT_EQ(page.text.size() % 2, 1u) << "'x' and whole two-byte characters";
    EXPECT_EQ(page.text.back() & 0xC0, 0x80);
}

}  // namespace
