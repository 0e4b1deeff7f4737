#include "platform/application/pasteboard/FileUriList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace klplatform
{
namespace
{

using Paths = std::vector<std::string>;

TEST(FileUriListTest, PathsGoOutEscapedAndComeBackTheSame)
{
    struct Case
    {
        std::string path;
        std::string url;
    };
    const Case cases[] = {
        {"/home/b/report.txt", "file:///home/b/report.txt"},
        {"/a b/c", "file:///a%20b/c"},
        // "%", "#" and "?" would read as an escape, a fragment, a query.
        {"/100%/#1?x", "file:///100%25/%231%3Fx"},
        {"/Gr\xc3\xbc\xc3\x9f"
         "e",
         "file:///Gr%C3%BC%C3%9Fe"},
        {"/-._~", "file:///-._~"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileUrlFromPath(c.path), c.url);
        EXPECT_EQ(PathFromFileUrl(c.url), c.path);
    }
}

TEST(FileUriListTest, ListsReadWholeWithCommentsAndEitherLineEnd)
{
    struct Case
    {
        const char* name;
        std::string list;
        Paths paths;
    };
    const Case cases[] = {
        {"CR LF", "file:///a\r\nfile:///b%20c\r\n", {"/a", "/b c"}},
        {"bare LF, last line unended", "file:///a\nfile:///b", {"/a", "/b"}},
        {"comments and empty lines", "# copied\r\n\r\nfile:///a\r\n#\r\n", {"/a"}},
        {"localhost", "file://localhost/etc/x\r\n", {"/etc/x"}},
        {"reserved marks unescaped", "file:///a:b@c!$&'()*+,;=\r\n", {"/a:b@c!$&'()*+,;="}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto paths = ParseFileUriList(c.list);
        ASSERT_TRUE(paths.has_value());
        EXPECT_EQ(*paths, c.paths);
    }
    EXPECT_EQ(FileUriListOf({"/a", "/b c"}), "file:///a\r\nfile:///b%20c\r\n");
}

TEST(FileUriListTest, AnyLineThatIsNoLocalFileUrlRefusesTheList)
{
    const char* const malformed[] = {
        "http://example.org/a\r\n",
        "file://server/share/a\r\n",  // another machine's file
        "file:/a\r\n",
        "file://\r\n",
        "file:///a\r\nfile:relative\r\n",  // one bad line spoils the list
        "/plain/path\r\n",
        "file:///a b\r\n",      // a space must be escaped
        "file:///a?query\r\n",  // a query names no file
        "file:///a#frag\r\n",
        "file:///a%2\r\n",  // incomplete escape
        "file:///a%zz\r\n",
        "file:///a%00b\r\n",  // a NUL would cut the path short
        "file:///a%0Ab\r\n",  // a line break inside a name
        "file:///a\rb\r\n",
        "file:///\xc3\xa4\r\n",  // raw bytes outside the URL set
        "FILE:///a\r\n",
    };
    for (const char* list : malformed)
    {
        SCOPED_TRACE(list);
        EXPECT_FALSE(ParseFileUriList(list).has_value());
    }
    EXPECT_FALSE(ParseFileUriList(std::string(kMaxFileUriListBytes + 1, '#')).has_value());
    EXPECT_TRUE(ParseFileUriList(std::string(kMaxFileUriListBytes, '#')).has_value());
}

}  // namespace
}  // namespace klplatform
