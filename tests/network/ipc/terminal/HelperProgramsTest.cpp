#include "network/ipc/terminal/HelperPrograms.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace
{

// What the check tells of a program file in each state it can be found in.
TEST(HelperProgramsTest, OnlyARegularExecutableFileCanRun)
{
    char folderTemplate[] = "/tmp/kl-helpers-XXXXXX";
    ASSERT_NE(::mkdtemp(folderTemplate), nullptr);
    const std::string folder = folderTemplate;
    const std::string runnable = folder + "/runnable";
    const std::string plain = folder + "/plain";
    std::ofstream(runnable) << "#!/bin/sh\n";
    std::ofstream(plain) << "data\n";
    ASSERT_EQ(::chmod(runnable.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(plain.c_str(), 0644), 0);
    // Root may execute nothing without an execute bit either; a file with
    // none is refused for every user.
    const struct
    {
        std::string path;
        const char* problem;  // nullptr: it can run
    } cases[] = {
        {runnable, nullptr},
        {folder + "/absent", "No such file or directory"},
        {folder, "not a regular file"},
        {plain, "Permission denied"},
        {plain + "/below", "Not a directory"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        const auto missing = klnetwork::CheckHelperProgram(c.path, "some_target");
        ASSERT_EQ(missing.has_value(), c.problem != nullptr);
        if (missing)
        {
            EXPECT_EQ(missing->path, c.path);
            EXPECT_EQ(missing->buildTarget, "some_target");
            EXPECT_EQ(missing->problem, c.problem);
        }
    }
    ::unlink(runnable.c_str());
    ::unlink(plain.c_str());
    ::rmdir(folder.c_str());
}

}  // namespace
