#include "core/files/FileManagerHelpers.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/date_time/posix_time/conversion.hpp>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/bytes/ValueSerialization.h"
#include "core/system/PlatformUtilities.h"
#include "core/text/TextConversion.h"
#include "core/text/dates/DateTime.h"
#include "platform/files/Paths.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBytes.h"

namespace
{

using klhelper::CFileManager;
using klhelper::WIN32_FIND_DATA;
namespace fs = std::filesystem;

using kltest::ReadText;
using kltest::WriteFile;

TEST(FileManagerHelpersTest, FormatFileSize)
{
    const std::uint64_t tb = 1024ULL * 1024 * 1024 * 1024;
    struct Case
    {
        std::uint64_t size;
        int minimumUnit;
        int digits;
        std::uint64_t divisor;
        bool oneDecimal;
        const wchar_t* expected;
    } cases[] = {
        {1536, 0, CFileManager::kNoDigitLimit, 1024, true, L"1.5 KiB"},
        {1536, 0, CFileManager::kNoDigitLimit, 1024, false, L"1.50 KiB"},
        {999, 0, CFileManager::kNoDigitLimit, 1000, true, L"999 Bytes"},
        {0, 0, CFileManager::kNoDigitLimit, 1000, true, L"0 Bytes"},
        {500, 2, CFileManager::kNoDigitLimit, 1024, true, L"0.4 KiB"},
        {5 * tb * 1024, 0, CFileManager::kNoDigitLimit, 1024, false, L"5120.00 TiB"},
        {123456, 0, 2, 1000, true, L"120.0 kB"},
        {1999, 0, CFileManager::kNoDigitLimit, 1000, true, L"1.9 kB"},  // truncated
        {1050000, 0, 3, 1000, false, L"1.05 MB"},
        // One convention: powers of 1000 in SI units, powers of 1024 by
        // their IEC names; a binary multiple is never named in SI units.
        {3000000, 0, CFileManager::kNoDigitLimit, 1000, false, L"3.00 MB"},
        {3000000, 0, CFileManager::kNoDigitLimit, 1024, false, L"2.86 MiB"},
        {3 * 1024ULL * 1024 * 1024, 0, CFileManager::kNoDigitLimit, 1024, true, L"3.0 GiB"},
        {1, 0, CFileManager::kNoDigitLimit, 0, true, L""},
        // Beyond 32 bits the number is still written in full.
        {5000000000ULL, 0, CFileManager::kNoDigitLimit, 10000000000ULL, true, L"5000000000 Bytes"},
        {tb * 1024 * 8192, 0, CFileManager::kNoDigitLimit, 1024, true, L"8388608.0 TiB"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.expected, CFileManager::FormatFileSize(c.size, c.minimumUnit, c.digits,
                                                           c.divisor, c.oneDecimal))
            << "size " << c.size << " divisor " << c.divisor;
    }
}

TEST(FileManagerHelpersTest, PathSplitting)
{
    struct Case
    {
        const char* path;
        const char* fileName;
        const char* directory;
    } cases[] = {
        {"/a/b/c", "c", "/a/b/"},
        {"dir\\file.txt", "file.txt", "dir\\"},
        {"file.txt", "file.txt", "file.txt"},
        {"/a\\b/c\\d", "c\\d", "/a\\b/"},
        {"/a/", "", "/a/"},
        {"/\xC3\xA9t\xC3\xA9/caf\xC3\xA9", "caf\xC3\xA9", "/\xC3\xA9t\xC3\xA9/"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.fileName, CFileManager::GetFileName(c.path)) << "case " << c.path;
        EXPECT_EQ(c.directory, CFileManager::GetDirectoryPart(c.path)) << "case " << c.path;
    }
}

TEST(FileManagerHelpersTest, RelativePathStripsOnlyALeadingBaseOnAnElementBoundary)
{
    struct Case
    {
        const char* base;
        const char* full;
        const char* expected;
    } cases[] = {
        {"/a/", "/a/b/c", "b/c"}, {"/x/", "/a/b/c", ""},   {"/a/b", "/a/b/c", "/c"},
        {"/a/b/", "/a/b/c", "c"}, {"/a/b", "/a/bc/d", ""},  // not on an element boundary
        {"/a/b", "/x/a/b/c", ""},                           // inside, not leading
        {"/a/b/c/d", "/a/b", ""},                           // the full path is shorter
        {"/a/b", "/a/b", ""},     {"", "/a/b", "/a/b"},    {"/", "/a", "a"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.expected, CFileManager::GetRelativePath(c.base, c.full))
            << "base " << c.base << " full " << c.full;
    }
}

TEST(FileManagerHelpersTest, SeparatorsAndElements)
{
    EXPECT_TRUE(CFileManager::ContainsSlash("a/b"));
    EXPECT_FALSE(CFileManager::ContainsSlash("a\\b"));
    EXPECT_TRUE(CFileManager::StartsWithSeparator("/a"));
    EXPECT_TRUE(CFileManager::StartsWithSeparator("\\a"));
    EXPECT_FALSE(CFileManager::StartsWithSeparator("a/"));
    EXPECT_FALSE(CFileManager::StartsWithSeparator(""));
    EXPECT_EQ(3, CFileManager::CountPathElements("/a/b"));
    EXPECT_EQ(2, CFileManager::CountPathElements("a/b"));
    EXPECT_EQ(0, CFileManager::CountPathElements(""));

    std::string path = "a\\b\\c/d";
    CFileManager::ToSlashSeparators(path);
    EXPECT_EQ("a/b/c/d", path);

    std::wstring wide = L"caf\u00e9/\U0001F600";
    CFileManager::RoundTripPath(wide);
    EXPECT_EQ(L"caf\u00e9/\U0001F600", wide);
    wide = std::wstring(L"a") + static_cast<wchar_t>(0xD800) + L"b";
    CFileManager::RoundTripPath(wide);
    EXPECT_EQ(L"ab", wide) << "what UTF-8 cannot hold is dropped";
}

// The record as the file transfer copies it.
std::string RecordBytes(const WIN32_FIND_DATA& data)
{
    std::string bytes(sizeof data, '\0');
    std::memcpy(&bytes[0], &data, sizeof data);
    return bytes;
}

std::uint32_t Le32At(const std::string& bytes, std::size_t offset)
{
    return klhelper::ReadLE32(reinterpret_cast<const std::uint8_t*>(bytes.data()) + offset);
}

std::uint64_t Le64At(const std::string& bytes, std::size_t offset)
{
    return klhelper::ReadLE64(reinterpret_cast<const std::uint8_t*>(bytes.data()) + offset);
}

TEST(FileManagerHelpersTest, FindDataRecordLayout)
{
    const WIN32_FIND_DATA file =
        CFileManager::MakeFindData(L"a\u00e9\U0001F600", false, false, false, 0x100000002ULL, 1);
    const std::string bytes = RecordBytes(file);
    ASSERT_EQ(592u, bytes.size());
    EXPECT_EQ(0x80u, Le32At(bytes, 0));
    EXPECT_EQ(0u, Le64At(bytes, 4));
    EXPECT_EQ(0u, Le64At(bytes, 12));
    EXPECT_EQ(116444736010000000ULL, Le64At(bytes, 20));
    EXPECT_EQ(1u, Le32At(bytes, 28)) << "size, high half";
    EXPECT_EQ(2u, Le32At(bytes, 32)) << "size, low half";
    EXPECT_EQ(0u, Le32At(bytes, 36));
    EXPECT_EQ(std::string("a\0\xE9\0\x3D\xD8\x00\xDE\0\0", 10), bytes.substr(44, 10));
    EXPECT_EQ(std::string(28, '\0'), bytes.substr(564));
    EXPECT_EQ(L"a\u00e9\U0001F600", CFileManager::GetFindDataFileName(file));
    EXPECT_EQ(0x100000002ULL, CFileManager::GetFindDataFileSize(file));

    const WIN32_FIND_DATA folder = CFileManager::MakeFindData(L"d", true, false, true, 0, 0);
    EXPECT_EQ(0x10u, folder.dwFileAttributes);
    EXPECT_EQ(1u, folder.dwReserved0);
    EXPECT_EQ(0u, folder.ftLastWriteTime.Get());
    EXPECT_EQ(0u, CFileManager::GetFindDataFileSize(folder));
    EXPECT_EQ(0x02000000u,
              CFileManager::MakeFindData(L"/", true, true, false, 0, 0).dwFileAttributes)
        << "the drive flag wins";
}

TEST(FileManagerHelpersTest, LongNamesAreCutToFitTheTerminator)
{
    const std::wstring longName(300, L'n');
    const WIN32_FIND_DATA plain = CFileManager::MakeFindData(longName, false, false, false, 0, 0);
    EXPECT_EQ(std::wstring(259, L'n'), CFileManager::GetFindDataFileName(plain));
    EXPECT_EQ(0, plain.cFileName[259]);

    // A pair that would straddle the limit is left out whole.
    const std::wstring straddling = std::wstring(258, L'n') + L"\U0001F600";
    const WIN32_FIND_DATA cut = CFileManager::MakeFindData(straddling, false, false, false, 0, 0);
    EXPECT_EQ(std::wstring(258, L'n'), CFileManager::GetFindDataFileName(cut));
}

TEST(FileManagerHelpersTest, DriveList)
{
    const auto withoutHome = CFileManager::GetDriveList(false);
    ASSERT_EQ(1u, withoutHome.size());
    EXPECT_EQ(L"/", CFileManager::GetFindDataFileName(withoutHome[0]));
    EXPECT_EQ(0x02000000u, withoutHome[0].dwFileAttributes);

    const auto withHome = CFileManager::GetDriveList(true);
    ASSERT_EQ(2u, withHome.size());
    EXPECT_EQ(klhelper::GetHomeDirectory(), CFileManager::GetFindDataFileName(withHome[1]));
    EXPECT_EQ(0x10u, withHome[1].dwFileAttributes);
    EXPECT_EQ(1u, withHome[1].dwReserved0);
    EXPECT_EQ(L'/', CFileManager::GetFindDataFileName(withHome[1]).back());
}

TEST(FileManagerHelpersTest, FileTimesAndTheirText)
{
    EXPECT_EQ(116444736000000000ULL, CFileManager::UnixTimeToFileTime(0));
    EXPECT_EQ(1700000000,
              CFileManager::FileTimeToUnixTime(CFileManager::UnixTimeToFileTime(1700000000)));
    EXPECT_EQ(-11644473600, CFileManager::FileTimeToUnixTime(0));
    EXPECT_EQ(0, CFileManager::FileTimeToUnixTime(116444736009999999ULL)) << "divides toward zero";

    const WIN32_FIND_DATA data =
        CFileManager::MakeFindData(L"f", false, false, false, 0, 1700000000);
    const std::wstring expected =
        klhelper::FormatPTime(boost::posix_time::from_time_t(1700000000), boost::none, false,
                              klhelper::DateStyleShort, klhelper::DateStyleShort);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(expected, CFileManager::FormatFileTime(data, CFileManager::LastWriteTime));
    EXPECT_NE(expected, CFileManager::FormatFileTime(data, CFileManager::CreationTime));
    EXPECT_EQ(L"", CFileManager::FormatFileTime(data, 3));
    EXPECT_EQ(L"", CFileManager::FormatFileTime(data, -1));
}

class FileManagerFilesTest : public ::testing::Test
{
protected:
    std::string Path(const std::string& name) const { return m_dir.File(name); }
    kltest::TempDir m_dir;
};

TEST_F(FileManagerFilesTest, FindDataOfFilesFoldersAndMissingPaths)
{
    WriteFile(Path("five.txt"), "12345");
    const std::time_t time = 1600000000;
    CFileManager::SetFileTime(Path("five.txt"), &time);
    fs::create_directory(Path("folder"));
    // The name as a file system may store it: "e" and a combining acute.
    WriteFile(Path("caf"
                   "e\xCC\x81"),
              "");

    const WIN32_FIND_DATA file = CFileManager::Get_WIN32_FIND_DATA(Path("five.txt"));
    EXPECT_EQ(0x80u, file.dwFileAttributes);
    EXPECT_EQ(5u, CFileManager::GetFindDataFileSize(file));
    EXPECT_EQ(CFileManager::UnixTimeToFileTime(time), file.ftLastWriteTime.Get());
    EXPECT_EQ(L"five.txt", CFileManager::GetFindDataFileName(file));

    const WIN32_FIND_DATA folder = CFileManager::Get_WIN32_FIND_DATA(Path("folder/"));
    EXPECT_EQ(0x10u, folder.dwFileAttributes);
    EXPECT_EQ(0u, CFileManager::GetFindDataFileSize(folder));
    EXPECT_NE(0u, folder.ftLastWriteTime.Get());
    EXPECT_EQ(L"folder", CFileManager::GetFindDataFileName(folder));

    const WIN32_FIND_DATA missing = CFileManager::Get_WIN32_FIND_DATA(Path("missing"));
    EXPECT_EQ(0x80u, missing.dwFileAttributes);
    EXPECT_EQ(0u, CFileManager::GetFindDataFileSize(missing));
    EXPECT_EQ(0u, missing.ftLastWriteTime.Get());

    EXPECT_EQ(L"caf\u00e9", CFileManager::GetFindDataFileName(
                                CFileManager::Get_WIN32_FIND_DATA(Path("caf"
                                                                       "e\xCC\x81"))))
        << "names are sent precomposed";
}

TEST_F(FileManagerFilesTest, ChecksOfExistenceAndKind)
{
    WriteFile(Path("file"), "x");
    fs::create_directory(Path("dir"));
    fs::create_directory_symlink(Path("dir"), Path("link-to-dir"));

    EXPECT_EQ(CFileManager::CheckYes, CFileManager::CheckFileReadable(Path("file")));
    EXPECT_EQ(CFileManager::CheckNo, CFileManager::CheckFileReadable(Path("missing")));
    EXPECT_EQ(CFileManager::CheckYes, CFileManager::CheckIsDirectory(Path("dir")));
    EXPECT_EQ(CFileManager::CheckYes, CFileManager::CheckIsDirectory(Path("link-to-dir")));
    EXPECT_EQ(CFileManager::CheckNo, CFileManager::CheckIsDirectory(Path("file")));
    EXPECT_EQ(CFileManager::CheckNo, CFileManager::CheckIsDirectory(Path("missing")));
    fs::create_symlink(Path("loop-a"), Path("loop-b"));
    fs::create_symlink(Path("loop-b"), Path("loop-a"));
    EXPECT_EQ(CFileManager::CheckError, CFileManager::CheckIsDirectory(Path("loop-a")));
    EXPECT_EQ(CFileManager::CheckError, CFileManager::CheckFileReadable(Path("loop-a")));

    EXPECT_TRUE(CFileManager::IsPathAccessible("/no/such/path"))
        << "absolute paths are not checked";
    EXPECT_TRUE(CFileManager::IsPathAccessible("."));
    EXPECT_FALSE(CFileManager::IsPathAccessible("no-such-relative-path"));

    EXPECT_TRUE(CFileManager::HasReadWriteAccess(Path("file")));
    EXPECT_FALSE(CFileManager::HasReadWriteAccess(Path("missing")));
}

TEST_F(FileManagerFilesTest, SizesAndTimesWithErrors)
{
    WriteFile(Path("file"), "1234567");
    EXPECT_EQ(7u, CFileManager::GetFileSize(Path("file")));
    EXPECT_EQ(0u, CFileManager::GetFileSize(Path("missing")));

    const std::time_t time = 1234567890;
    CFileManager::SetFileTime(Path("file"), &time);
    EXPECT_EQ(time, CFileManager::GetFileTime(Path("file")));
    CFileManager::SetFileTime(Path("file"), nullptr);
    EXPECT_EQ(time, CFileManager::GetFileTime(Path("file")));
    EXPECT_NO_THROW(CFileManager::SetFileTime(Path("missing"), &time));

    const std::time_t before = std::time(nullptr);
    const std::time_t missing = CFileManager::GetFileTime(Path("missing"));
    EXPECT_GE(missing, before) << "an error gives the current time";
    EXPECT_LE(missing, std::time(nullptr));
}

TEST_F(FileManagerFilesTest, SizeOfFilesAndFolderTrees)
{
    fs::create_directories(Path("tree/sub"));
    fs::create_directory(Path("empty"));
    WriteFile(Path("tree/three"), "123");
    WriteFile(Path("tree/four"), "1234");
    WriteFile(Path("tree/sub/five"), "12345");

    EXPECT_EQ(12u, CFileManager::GetFileOrDirectorySize(Path("tree")));
    EXPECT_EQ(12u, CFileManager::GetFileOrDirectorySize(Path("tree/")));
    EXPECT_EQ(0u, CFileManager::GetFileOrDirectorySize(Path("empty")));
    EXPECT_EQ(4u, CFileManager::GetFileOrDirectorySize(Path("tree/four")));
    EXPECT_EQ(0u, CFileManager::GetFileOrDirectorySize(Path("missing")));
    EXPECT_EQ(0u, CFileManager::GetFileOrDirectorySize(""));
    EXPECT_EQ(0u, CFileManager::GetFileOrDirectorySize(Path("tree/./")));
    EXPECT_EQ(0u, CFileManager::GetFileOrDirectorySize(Path("tree/sub/../")));

    // 260 characters or more are not measured.
    std::string longPath = Path("tree/sub/five");
    longPath.insert(Path("tree/sub").size(), std::string(260, '/'));
    EXPECT_EQ(0u, CFileManager::GetFileOrDirectorySize(longPath));
}

TEST_F(FileManagerFilesTest, CreateDirectory)
{
    EXPECT_TRUE(CFileManager::CreateDirectory(Path("a/b/c")));
    EXPECT_TRUE(fs::is_directory(Path("a/b/c")));
    EXPECT_TRUE(CFileManager::CreateDirectory(Path("a/b/c"))) << "already there";
    WriteFile(Path("file"), "x");
    EXPECT_FALSE(CFileManager::CreateDirectory(Path("file/sub")));
}

TEST_F(FileManagerFilesTest, DeleteLocalFilesKeepsOnlyWhatWasDeleted)
{
    WriteFile(Path("file"), "x");
    fs::create_directories(Path("tree/sub"));
    WriteFile(Path("tree/sub/inner"), "y");
    fs::create_symlink(Path("nowhere"), Path("dangling"));

    std::vector<std::string> paths{Path("file"), Path("missing"), Path("tree"), Path("dangling")};
    EXPECT_FALSE(CFileManager::DeleteLocalFiles(paths));
    EXPECT_EQ((std::vector<std::string>{Path("file"), Path("tree"), Path("dangling")}), paths);
    EXPECT_FALSE(fs::exists(fs::symlink_status(Path("file"))));
    EXPECT_FALSE(fs::exists(fs::symlink_status(Path("tree"))));
    EXPECT_FALSE(fs::exists(fs::symlink_status(Path("dangling"))));

    WriteFile(Path("again"), "z");
    std::vector<std::string> all{Path("again")};
    EXPECT_TRUE(CFileManager::DeleteLocalFiles(all));
    EXPECT_EQ(1u, all.size());
}

// The download folder follows KL_HOME, then the XDG configuration.
class DownloadFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Remember("KL_HOME", m_klHome);
        Remember("XDG_CONFIG_HOME", m_configHome);
    }
    void TearDown() override
    {
        Restore("KL_HOME", m_klHome);
        Restore("XDG_CONFIG_HOME", m_configHome);
    }
    static void Remember(const char* name, std::pair<bool, std::string>& value)
    {
        const char* current = getenv(name);
        value = {current != nullptr, current ? current : ""};
    }
    static void Restore(const char* name, const std::pair<bool, std::string>& value)
    {
        value.first ? setenv(name, value.second.c_str(), 1) : unsetenv(name);
    }
    void WriteUserDirs(const std::string& line)
    {
        setenv("XDG_CONFIG_HOME", m_dir.Path().c_str(), 1);
        WriteFile(m_dir.File("user-dirs.dirs"),
                  "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\n" + line + "\n");
    }

    kltest::TempDir m_dir;
    std::pair<bool, std::string> m_klHome;
    std::pair<bool, std::string> m_configHome;
};

TEST_F(DownloadFolderTest, KlHomeComesFirst)
{
    setenv("KL_HOME", m_dir.Path().c_str(), 1);
    WriteUserDirs("XDG_DOWNLOAD_DIR=\"/elsewhere\"");
    EXPECT_EQ(klhelper::Utf8ToWString(m_dir.Path() + "/Downloads"),
              CFileManager::GetDownloadDirectory());
}

TEST_F(DownloadFolderTest, XdgEntryOrHomeDownloads)
{
    unsetenv("KL_HOME");
    const std::string home = klplatform::HomeRoot() == "/" ? "" : klplatform::HomeRoot();
    struct Case
    {
        const char* line;
        std::string expected;
    } cases[] = {
        {"XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"", home + "/Fetched"},
        {"XDG_DOWNLOAD_DIR=\"/data/dl/\"", "/data/dl"},
        {"XDG_DOWNLOAD_DIR=\"relative/dl\"", home + "/Downloads"},
        {"XDG_DOWNLOAD_DIR=\"$HOMEX/dl\"", home + "/Downloads"},
        {"", home + "/Downloads"},
    };
    for (const Case& c : cases)
    {
        WriteUserDirs(c.line);
        EXPECT_EQ(klhelper::Utf8ToWString(c.expected), CFileManager::GetDownloadDirectory())
            << "case " << c.line;
    }
}

// OpenFile and its siblings run "xdg-open" from PATH; a stand-in script
// records its arguments, one per line.
class OpenWithDefaultApplicationTest : public ::testing::Test
{
protected:
    OpenWithDefaultApplicationTest() : m_oldPath(getenv("PATH") ? getenv("PATH") : "")
    {
        const std::string script = m_dir.File("xdg-open");
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\" >> '"
                              << m_dir.File("calls") << "'; done\n";
        chmod(script.c_str(), 0755);
        setenv("PATH", m_dir.Path().c_str(), 1);
    }
    ~OpenWithDefaultApplicationTest() override { setenv("PATH", m_oldPath.c_str(), 1); }

    kltest::TempDir m_dir;
    std::string m_oldPath;
};

TEST_F(OpenWithDefaultApplicationTest, PathIsOneArgumentWithoutAShell)
{
    CFileManager::OpenFile(L"/tmp/a b/$(touch x);`y`.txt");
    CFileManager::OpenContainingFolder(L"/tmp/a b/c.txt");
    CFileManager::OpenContainingFolder(L"/top");
    CFileManager::OpenPath(L"/tmp/caf\u00e9");
    CFileManager::OpenFile(L"-h");
    CFileManager::OpenContainingFolder(L"no-folder");  // nothing to open
    EXPECT_EQ("[/tmp/a b/$(touch x);`y`.txt]\n[/tmp/a b]\n[/]\n[/tmp/caf\xC3\xA9]\n[./-h]\n",
              ReadText(m_dir.File("calls")));
}

}  // namespace
