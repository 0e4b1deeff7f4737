#include "ipc/launch/RootOperations.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/system/RootUser.h"
#include "core/text/TextConversion.h"
#include "platform/files/AtomicFile.h"
#include "tests/support/TempDir.h"

namespace klinterprocessbase
{
namespace
{

TEST(RootOperationsTest, WriteFileAsRootWritesUtf8OwnedByRoot)
{
    kltest::TempDir folder;
    const std::string file = folder.File("written.txt");
    const std::wstring path = klhelper::Utf8ToWString(file);
    EXPECT_FALSE(WriteFileAsRoot(path, L""));
    EXPECT_FALSE(WriteFileAsRoot(L"", L"text"));
    if (!klhelper::IsRootUser())
    {
        EXPECT_FALSE(WriteFileAsRoot(path, L"text"));
        GTEST_SKIP() << "the rest needs root";
    }
    ASSERT_TRUE(WriteFileAsRoot(path, L"Gr\u00fc\u00dfe"));
    std::string bytes;
    ASSERT_EQ(klplatform::ReadWholeFile(file, bytes), 0);
    EXPECT_EQ(bytes,
              "Gr\xc3\xbc\xc3\x9f"
              "e");
    struct stat info
    {
    };
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_FALSE(WriteFileAsRoot(klhelper::Utf8ToWString(folder.File("missing/file")), L"x"));
}

TEST(RootOperationsTest, AnEmptyPackageStartsNothing)
{
    EXPECT_FALSE(RunPackageInstaller(L""));
}

}  // namespace
}  // namespace klinterprocessbase
