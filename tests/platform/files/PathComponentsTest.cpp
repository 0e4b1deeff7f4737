#include "platform/files/PathComponents.h"

#include <gtest/gtest.h>

namespace
{

TEST(PathComponentsTest, ParentFolderLastComponentAndTrailingSlashes)
{
    const struct
    {
        const char* path;
        const char* parent;
        const char* last;
        const char* trimmed;
    } cases[] = {
        {"/a/b/c", "/a/b", "c", "/a/b/c"},
        {"/a", "/", "a", "/a"},
        {"/", "/", "", "/"},
        {"name", "", "name", "name"},
        {"", "", "", ""},
        {"a/b//", "a/b/", "", "a/b"},
        {"///", "//", "", "/"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(klplatform::ParentFolderOf(c.path), c.parent);
        EXPECT_EQ(klplatform::LastComponentOf(c.path), c.last);
        EXPECT_EQ(klplatform::WithoutTrailingSlashes(c.path), c.trimmed);
    }
}

TEST(PathComponentsTest, AppendedNameStaysBelowTheFolder)
{
    const struct
    {
        const char* folder;
        const char* name;
        const char* joined;
    } cases[] = {
        {"/a", "b", "/a/b"},   {"/a/", "b", "/a/b"}, {"/a", "/etc/passwd", "/a/etc/passwd"},
        {"/a", "", "/a"},      {"", "b", "b"},       {"/", "b", "/b"},
        {"a", "b/c", "a/b/c"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.folder) + " + " + c.name);
        EXPECT_EQ(klplatform::AppendPathComponent(c.folder, c.name), c.joined);
    }
}

}  // namespace
