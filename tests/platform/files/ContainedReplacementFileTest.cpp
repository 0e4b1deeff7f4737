#include "platform/files/ContainedReplacementFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/files/FileAccess.h"
#include "tests/support/FileTree.h"
#include "tests/support/TempDir.h"

namespace
{

namespace fs = std::filesystem;

// What lies in the target's place, and whether a replacement may be made.
TEST(ContainedReplacementFileTest, ALinkIsReplacedAndOnlyARegularFileOrNothingElseIsAccepted)
{
    const kltest::TempDir folder;
    const kltest::TempDir outside;
    std::ofstream(outside.File("victim")) << "mine";
    fs::permissions(outside.File("victim"), fs::perms(0755));
    fs::create_symlink(outside.File("victim"), folder.File("link"));
    fs::create_symlink(outside.Path(), folder.File("folder-link"));
    std::ofstream(folder.File("kept")) << "old";
    fs::permissions(folder.File("kept"), fs::perms(0600));
    fs::create_directory(folder.File("sub"));
    ASSERT_EQ(0, ::mkfifo(folder.File("pipe").c_str(), 0600));

    struct Case
    {
        const char* name;
        int error;
        fs::perms permissions;
    };
    const Case cases[] = {
        {"fresh", 0, fs::perms(0644)},
        {"link", 0, fs::perms(0644)},
        {"folder-link", 0, fs::perms(0644)},
        {"kept", 0, fs::perms(0600)},
        {"sub", EISDIR, {}},
        {"pipe", EINVAL, {}},
        {"..", EINVAL, {}},
        {"a/b", EINVAL, {}},
        {"", EINVAL, {}},
    };
    const mode_t mask = ::umask(022);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string temporary;
        int error = -1;
        std::FILE* file =
            klplatform::CreateReplacementFileBelowFolder(folder.Path(), c.name, temporary, error);
        EXPECT_EQ(c.error, error);
        if (c.error != 0)
        {
            EXPECT_EQ(nullptr, file);
            continue;
        }
        ASSERT_NE(nullptr, file);
        const std::string target = folder.File(c.name);
        EXPECT_EQ(fs::path(folder.Path()), fs::path(temporary).parent_path());
        EXPECT_EQ(6u, std::fwrite("theirs", 1, 6, file));
        EXPECT_EQ(0, std::fclose(file));
        EXPECT_EQ(0, klplatform::ReplaceFile(temporary, target));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
        EXPECT_EQ(c.permissions, fs::status(target).permissions());
    }
    ::umask(mask);
    EXPECT_EQ("folder-link 6\nfresh 6\nkept 6\nlink 6\npipe\nsub/\n",
              kltest::ListTree(folder.Path()));
    EXPECT_EQ("victim 4\n", kltest::ListTree(outside.Path()));
}

}  // namespace
