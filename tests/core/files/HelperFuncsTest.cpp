#include "core/files/HelperFuncs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/TempDir.h"
#include "tests/support/TestBytes.h"

namespace
{

using kltest::ReadText;

TEST(HelperFuncsTest, WriteToFileCreatesTheFolderAndAppends)
{
    kltest::TempDir dir;
    const std::string folder = dir.File("new/nested");
    klhelper::HelperFuncs::WriteToFile(std::wstring(folder.begin(), folder.end()), L"out.txt",
                                       L"line\n");
    klhelper::HelperFuncs::WriteToFile(std::wstring(folder.begin(), folder.end()), L"out.txt",
                                       L"Gr\u00fc\u00dfe \u20ac \U0001F600\n");
    EXPECT_EQ(
        "line\nGr\xC3\xBC\xC3\x9F"
        "e \xE2\x82\xAC \xF0\x9F\x98\x80\n",
        ReadText(folder + "/out.txt"));
}

TEST(HelperFuncsTest, WriteToFileFailuresAreLoggedNotThrown)
{
    kltest::TempDir dir;
    std::ofstream(dir.File("plain")) << "x";
    const std::string underFile = dir.File("plain/sub");
    const std::string fileAsFolder = dir.File("plain");
    EXPECT_NO_THROW(klhelper::HelperFuncs::WriteToFile(
        std::wstring(underFile.begin(), underFile.end()), L"out.txt", L"text"));
    EXPECT_NO_THROW(klhelper::HelperFuncs::WriteToFile(
        std::wstring(fileAsFolder.begin(), fileAsFolder.end()), L"out.txt", L"text"));
    EXPECT_EQ("x", ReadText(dir.File("plain")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("plain/sub/out.txt")));
}

}  // namespace
