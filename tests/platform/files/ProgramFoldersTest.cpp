#include "platform/files/ProgramFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"

namespace
{

using klplatform::ProgramFolders;
using klplatform::ProgramFoldersFor;

// An executable in "<prefix>/bin" beside "<prefix>/share/kolmarinth" is
// installed and finds its parts in the FHS folders; anywhere else (a build
// folder, a "bin" without the share folder) they lie beside it.
TEST(ProgramFoldersTest, TheLayoutFollowsWhereTheExecutableLies)
{
    const kltest::TempDir root;
    const std::string prefix = root.File("usr");
    std::filesystem::create_directories(prefix + "/bin");
    std::filesystem::create_directories(prefix + "/share/kolmarinth");
    std::filesystem::create_directories(root.File("lonely/bin"));
    std::filesystem::create_directories(root.File("build/app"));
    std::filesystem::create_directories(root.File("build/share/kolmarinth"));
    struct Case
    {
        std::string executableFolder;
        ProgramFolders expected;
    };
    const Case cases[] = {
        {prefix + "/bin",
         {true, prefix + "/share/kolmarinth", prefix + "/libexec/kolmarinth",
          prefix + "/lib/kolmarinth"}},
        {root.File("lonely/bin"),
         {false, root.File("lonely/bin/Resources"), root.File("lonely/bin/Helpers"),
          root.File("lonely/bin")}},
        // A share folder beside a folder that is no "bin" is not an
        // installation.
        {root.File("build/app"),
         {false, root.File("build/app/Resources"), root.File("build/app/Helpers"),
          root.File("build/app")}},
        {"", {false, "", "", ""}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.executableFolder);
        const ProgramFolders folders = ProgramFoldersFor(test.executableFolder);
        EXPECT_EQ(folders.installed, test.expected.installed);
        EXPECT_EQ(folders.resources, test.expected.resources);
        EXPECT_EQ(folders.helpers, test.expected.helpers);
        EXPECT_EQ(folders.modules, test.expected.modules);
    }
}

}  // namespace
