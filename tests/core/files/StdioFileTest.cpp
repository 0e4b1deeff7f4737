#include "core/files/StdioFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <set>
#include <vector>

#include "core/text/TextConversion.h"
#include "tests/support/OpenDescriptors.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBytes.h"

namespace
{

using kltest::ReadText;

TEST(StdioFileTest, ModeTextOfEveryOpenMode)
{
    struct Case
    {
        int mode;
        std::uint16_t flags;
        const char* text;
    };
    const Case cases[] = {{0, 0, "r"},
                          {1, 0, "r+"},
                          {2, 0, "w"},
                          {3, 0, "w+"},
                          {4, 0, "a"},
                          {5, 0, "a+"},
                          {0, klhelper::FileOpenBinary, "rb"},
                          {5, klhelper::FileOpenBinary, "a+b"},
                          {6, 0, ""},
                          {-1, 0, ""},
                          {6, klhelper::FileOpenBinary, ""}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.text, klhelper::GetFileOpenModeText(c.mode, c.flags)) << "mode " << c.mode;
    }
}

TEST(StdioFileTest, AnOpenFileIsNotInheritedByAStartedProgram)
{
    kltest::TempDir dir;
    for (const int mode : {int{klhelper::FileOpenWrite}, 0, 5})
    {
        SCOPED_TRACE(mode);
        const std::set<int> before = kltest::OpenDescriptors();
        klhelper::StdioFile file;
        ASSERT_TRUE(file.Open(klhelper::Utf8ToWString(dir.File("f")), mode, 0));
        EXPECT_EQ(kltest::OpenDescriptors().size(), before.size() + 1);
        EXPECT_EQ(std::vector<int>{}, kltest::InheritableSince(before));
    }
}

TEST(StdioFileTest, UnknownModeFailsToOpen)
{
    kltest::TempDir dir;
    klhelper::StdioFile file;
    EXPECT_FALSE(file.Open(klhelper::Utf8ToWString(dir.File("f")), 6, 0));
    EXPECT_FALSE(file.IsOpen());
}

TEST(StdioFileTest, SecondOpenFailsAndKeepsTheFirstFile)
{
    kltest::TempDir dir;
    klhelper::StdioFile file;
    ASSERT_TRUE(file.Open(klhelper::Utf8ToWString(dir.File("first")), klhelper::FileOpenWrite, 0));
    EXPECT_FALSE(
        file.Open(klhelper::Utf8ToWString(dir.File("second")), klhelper::FileOpenWrite, 0));
    EXPECT_EQ(dir.File("first"), file.GetPath());
    EXPECT_TRUE(file.Write("data"));
    EXPECT_TRUE(file.Close());
    EXPECT_EQ("data", ReadText(dir.File("first")));
    EXPECT_NE(0, access(dir.File("second").c_str(), F_OK)) << "the second path is not touched";
}

TEST(StdioFileTest, ClosedFileAnswersQuietly)
{
    klhelper::StdioFile file;
    EXPECT_TRUE(file.Close()) << "closing a closed file succeeds";
    EXPECT_EQ(0, file.Tell());
    EXPECT_FALSE(file.Write("x"));
    EXPECT_FALSE(file.Flush());
    EXPECT_FALSE(file.SeekToEnd());
}

TEST(StdioFileTest, EmptyWriteIsNoItemWritten)
{
    kltest::TempDir dir;
    klhelper::StdioFile file;
    ASSERT_TRUE(file.Open(klhelper::Utf8ToWString(dir.File("f")), klhelper::FileOpenWrite, 0));
    EXPECT_FALSE(file.Write(std::string()));
    EXPECT_TRUE(file.Write("abc"));
    EXPECT_EQ(3, file.Tell());
    EXPECT_TRUE(file.Close());
    EXPECT_TRUE(file.GetPath().empty());
}

TEST(StdioFileTest, FailedOpenKeepsTheSystemErrorNumber)
{
    kltest::TempDir dir;
    klhelper::StdioFile file;
    EXPECT_FALSE(
        file.Open(klhelper::Utf8ToWString(dir.File("missing")), klhelper::FileOpenRead, 0));
    EXPECT_EQ(ENOENT, file.GetLastError());
}

// The safe open used for the log file.
class OwnNoFollowTest : public ::testing::Test
{
protected:
    bool Open(const std::string& path, int mode)
    {
        return m_file.Open(klhelper::Utf8ToWString(path), mode, klhelper::FileOpenOwnNoFollow);
    }
    kltest::TempDir m_dir;
    klhelper::StdioFile m_file;
};

TEST_F(OwnNoFollowTest, RefusesASymbolicLink)
{
    std::ofstream(m_dir.File("target")) << "keep";
    ASSERT_EQ(0, symlink(m_dir.File("target").c_str(), m_dir.File("link").c_str()));
    EXPECT_FALSE(Open(m_dir.File("link"), klhelper::FileOpenAppend));
    EXPECT_EQ(ELOOP, m_file.GetLastError());
    EXPECT_FALSE(Open(m_dir.File("link"), klhelper::FileOpenWrite));
    EXPECT_EQ("keep", ReadText(m_dir.File("target")));
}

TEST_F(OwnNoFollowTest, RefusesAFileOfAnotherUserWithoutTruncatingIt)
{
    if (geteuid() != 0)
    {
        GTEST_SKIP() << "handing a file to another user needs root";
    }
    std::ofstream(m_dir.File("foreign")) << "theirs";
    ASSERT_EQ(0, chown(m_dir.File("foreign").c_str(), 65534, 65534));
    EXPECT_FALSE(Open(m_dir.File("foreign"), klhelper::FileOpenAppend));
    EXPECT_FALSE(Open(m_dir.File("foreign"), klhelper::FileOpenWrite));
    EXPECT_FALSE(m_file.IsOpen());
    EXPECT_EQ("theirs", ReadText(m_dir.File("foreign")));
}

TEST_F(OwnNoFollowTest, OpensOwnFilesInEveryMode)
{
    std::ofstream(m_dir.File("own")) << "old";
    ASSERT_TRUE(Open(m_dir.File("own"), klhelper::FileOpenAppend));
    EXPECT_TRUE(m_file.Write("+new"));
    m_file.Close();
    EXPECT_EQ("old+new", ReadText(m_dir.File("own")));
    ASSERT_TRUE(Open(m_dir.File("own"), klhelper::FileOpenWrite));
    m_file.Close();
    EXPECT_EQ("", ReadText(m_dir.File("own"))) << "a writing mode truncates an own file";
    EXPECT_TRUE(Open(m_dir.File("created"), klhelper::FileOpenAppendRead));
}

// A user's own file (the log of an ordinary user): made with mode 0600,
// and an existing one loses the rights of group and others.
TEST_F(OwnNoFollowTest, AUserOnlyFileIsMadeOrTightenedTo0600)
{
    const auto modeOf = [](const std::string& path)
    {
        struct stat status
        {
        };
        return stat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0u;
    };
    const std::uint16_t flags = klhelper::FileOpenOwnNoFollow | klhelper::FileOpenUserOnly;
    ASSERT_TRUE(
        m_file.Open(klhelper::Utf8ToWString(m_dir.File("new")), klhelper::FileOpenAppend, flags));
    m_file.Close();
    EXPECT_EQ(modeOf(m_dir.File("new")), 0600u);

    std::ofstream(m_dir.File("wide")) << "kept";
    ASSERT_EQ(chmod(m_dir.File("wide").c_str(), 0664), 0);
    ASSERT_TRUE(
        m_file.Open(klhelper::Utf8ToWString(m_dir.File("wide")), klhelper::FileOpenAppend, flags));
    m_file.Close();
    EXPECT_EQ(modeOf(m_dir.File("wide")), 0600u);
    EXPECT_EQ("kept", ReadText(m_dir.File("wide")));
}

}  // namespace
