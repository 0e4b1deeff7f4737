#include "app/utilities/ZipTask.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/process/ChildProcess.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/TempDir.h"

namespace
{

namespace bfs = std::filesystem;

using Listing = std::optional<std::vector<std::string>>;

// Writes an archive with python's zipfile: members as (name, content), and
// optionally a symbolic link member "link" pointing at `linkTarget`.
bool MakeArchive(const std::string& path,
                 const std::vector<std::pair<std::string, std::string>>& members,
                 const std::string& linkTarget = "")
{
    std::string script = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n";
    for (std::size_t i = 0; i < members.size(); ++i)
    {
        script += "z.writestr(sys.argv[" + std::to_string(2 * i + 2) + "], sys.argv[" +
                  std::to_string(2 * i + 3) + "])\n";
    }
    if (!linkTarget.empty())
    {
        script +=
            "i = zipfile.ZipInfo('link')\ni.create_system = 3\ni.external_attr = 0o120777 << 16\n"
            "z.writestr(i, '" +
            linkTarget + "')\n";
    }
    script += "z.close()\n";
    std::vector<std::string> argv{"python3", "-c", script, path};
    for (const auto& [name, content] : members)
    {
        argv.push_back(name);
        argv.push_back(content);
    }
    std::string output;
    int status = 0;
    int error = 0;
    return klplatform::RunAndCaptureOutput(argv, output, status, error) && status == 0;
}

class ZipTaskTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!bfs::exists(ZipTask::kUnzipProgram) || !bfs::exists(ZipTask::kZipInfoProgram))
        {
            GTEST_SKIP() << "unzip is not installed";
        }
    }

    std::string ReadFile(const std::string& path) const
    {
        std::ifstream file(path);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    kltest::TempDir m_dir;
};

TEST_F(ZipTaskTest, UnpacksIntoAFolderItMakesAndListsItsEntries)
{
    const std::string archive = m_dir.File("bundle.zip");
    ASSERT_TRUE(MakeArchive(
        archive, {{"a.txt", "hello"}, {"sub/b c.txt", "x"}, {"..name", "dots in a name"}}));
    const std::string target = m_dir.File("new/target");
    EXPECT_EQ(Listing({"..name", "a.txt", "sub"}), ZipTask::UnzipFileAtPath(archive, target));
    EXPECT_EQ("hello", ReadFile(target + "/a.txt"));
    EXPECT_EQ("x", ReadFile(target + "/sub/b c.txt"));

    // Entries that were there before are listed too.
    const std::string second = m_dir.File("second.zip");
    ASSERT_TRUE(MakeArchive(second, {{"c.txt", "more"}}));
    EXPECT_EQ(Listing({"..name", "a.txt", "c.txt", "sub"}),
              ZipTask::UnzipFileAtPath(second, target));

    EXPECT_EQ(std::nullopt, ZipTask::UnzipFileAtPath("", target));
    EXPECT_EQ(std::nullopt, ZipTask::UnzipFileAtPath(archive, ""));
}

TEST_F(ZipTaskTest, AnArchiveThatCannotBeUnpackedGivesNoListing)
{
    const std::string broken = m_dir.File("broken.zip");
    std::ofstream(broken) << "this is no archive";
    const std::string target = m_dir.File("target");
    EXPECT_EQ(std::nullopt, ZipTask::UnzipFileAtPath(broken, target));
    EXPECT_EQ(std::nullopt, ZipTask::UnzipFileAtPath(m_dir.File("missing.zip"), target));
    // The folder is made before anything is tried.
    EXPECT_TRUE(bfs::is_directory(target));

    const std::string empty = m_dir.File("empty.zip");
    ASSERT_TRUE(MakeArchive(empty, {}));
    EXPECT_EQ(Listing(std::vector<std::string>{}), ZipTask::UnzipFileAtPath(empty, target));
}

// Names that would reach outside the folder, and links, keep the whole
// archive packed.
TEST_F(ZipTaskTest, UnsafeMembersRefuseTheWholeArchive)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<std::string, std::string>> members;
        std::string linkTarget;
    };
    const std::vector<Case> cases = {
        {"parent", {{"a.txt", "1"}, {"../escaped.txt", "2"}}, ""},
        {"deeper parent", {{"sub/../../escaped.txt", "2"}}, ""},
        {"parent as the last part", {{"sub/..", "2"}}, ""},
        {"backslash parent", {{"sub\\..\\..\\escaped.txt", "2"}}, ""},
        {"absolute", {{"a.txt", "1"}, {m_dir.File("outside/abs.txt"), "3"}}, ""},
        {"symbolic link", {{"a.txt", "1"}}, "/etc/passwd"},
        {"relative symbolic link", {}, "../.."},
    };
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string archive = m_dir.File("unsafe.zip");
        bfs::remove(archive);
        ASSERT_TRUE(MakeArchive(archive, c.members, c.linkTarget));
        const std::string target = m_dir.File("jail/inner");
        EXPECT_EQ(std::nullopt, ZipTask::UnzipFileAtPath(archive, target));
        EXPECT_TRUE(bfs::is_empty(target));
        EXPECT_FALSE(bfs::exists(m_dir.File("jail/escaped.txt")));
        EXPECT_FALSE(bfs::exists(m_dir.File("escaped.txt")));
        EXPECT_FALSE(bfs::exists(m_dir.File("outside")));
    }
    EXPECT_EQ(cases.size(), log.CountContaining("not unpacked"));
}

}  // namespace
