#include "core/logging/LockedTextFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "core/text/TextConversion.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBytes.h"

namespace
{

using kltest::ReadText;

class LockedTextFileTest : public ::testing::Test
{
protected:
    std::wstring Path() const { return klhelper::Utf8ToWString(m_dir.File("log.txt")); }
    kltest::TempDir m_dir;
    klhelper::LockedTextFile m_file;
};

TEST_F(LockedTextFileTest, WriteBeforeOpenFailsAndCreatesNothing)
{
    EXPECT_FALSE(m_file.Write(L"line\n"));
    EXPECT_EQ(0, m_file.GetSize());
    EXPECT_NE(0, access(m_dir.File("log.txt").c_str(), F_OK));
}

TEST_F(LockedTextFileTest, AppendsToExistingContentAndAfterAnotherWriter)
{
    std::ofstream(m_dir.File("log.txt")) << "earlier run\n";
    ASSERT_TRUE(m_file.Open(Path()));
    EXPECT_TRUE(m_file.Open(Path())) << "open again reports the open file";
    ASSERT_TRUE(m_file.Write(L"a\n"));
    std::ofstream(m_dir.File("log.txt"), std::ios::app) << "other process\n";
    ASSERT_TRUE(m_file.Write(L"\u00e4\n"));
    EXPECT_EQ("earlier run\na\nother process\n\xc3\xa4\n", ReadText(m_dir.File("log.txt")));
    EXPECT_EQ(31, m_file.GetSize()) << "the size follows the other writer too";
    m_file.Close();
    EXPECT_EQ(0, m_file.GetSize());
    EXPECT_FALSE(m_file.Write(L"after close\n"));
}

TEST_F(LockedTextFileTest, EmptyTextIsAFailedWrite)
{
    ASSERT_TRUE(m_file.Open(Path()));
    EXPECT_FALSE(m_file.Write(std::wstring()));
}

}  // namespace
