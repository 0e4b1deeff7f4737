#include "core/files/LoadFileFromURL.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/text/TextConversion.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBytes.h"

namespace
{

using klhelper::LoadFileFromURL;
using Answer = kltest::LoopbackHttpServer::Answer;

using kltest::ReadText;

std::size_t EntryCount(const std::string& folder)
{
    std::size_t count = 0;
    for (std::filesystem::directory_iterator it(folder), end; it != end; ++it)
    {
        ++count;
    }
    return count;
}

// A server with an answer for each way a download can end.
class LoadFileFromURLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server is on loopback; a proxy from the environment must not
        // take the request elsewhere.
        setenv("no_proxy", "127.0.0.1", 1);
        setenv("NO_PROXY", "127.0.0.1", 1);
        ASSERT_TRUE(m_server.IsRunning());
        m_body = std::string("binary\0body\r\n", 13) + std::string(100000, 'x');
        m_server.SetAnswer("/ok", Answer{200, m_body});
        m_server.SetAnswer("/empty", Answer{200, ""});
        m_server.SetAnswer("/error", Answer{500, "server error text"});
        Answer cut{200, m_body};
        cut.cutAfter = 5000;
        m_server.SetAnswer("/cut", cut);
        Answer slow{200, "late"};
        slow.delayMs = 10000;
        m_server.SetAnswer("/slow", slow);
    }

    std::wstring Url(const std::string& path) const
    {
        return klhelper::Utf8ToWString(m_server.Url(path));
    }

    kltest::LoopbackHttpServer m_server;
    kltest::TempDir m_dir;
    std::string m_body;
};

TEST_F(LoadFileFromURLTest, IntoStringReplacesTheOutputOnlyOnSuccess)
{
    struct Case
    {
        const char* path;
        int result;
        int status;
        const char* output;  // null: the downloaded body
    } cases[] = {
        {"/ok", 0, 200, nullptr},     {"/empty", 0, 200, ""},     {"/missing", 1, 404, "before"},
        {"/error", 1, 500, "before"}, {"/cut", 1, 200, "before"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        std::string output = "before";
        int status = -1;
        EXPECT_EQ(c.result, LoadFileFromURL(Url(c.path), output, 10, &status));
        EXPECT_EQ(c.status, status);
        EXPECT_EQ(c.output ? std::string(c.output) : m_body, output);
    }
    std::string output;
    EXPECT_EQ(0, LoadFileFromURL(Url("/ok"), output, 10)) << "the status pointer is optional";
}

TEST_F(LoadFileFromURLTest, StreamGetsNothingOnFailure)
{
    std::ostringstream stream;
    stream << "kept";
    EXPECT_EQ(1, klhelper::LoadURLIntoStream(Url("/cut"), stream, 10));
    EXPECT_EQ("kept", stream.str());
    EXPECT_EQ(0, klhelper::LoadURLIntoStream(Url("/ok"), stream, 10));
    EXPECT_EQ("kept" + m_body, stream.str());
}

TEST_F(LoadFileFromURLTest, TimeOutEndsTheDownload)
{
    std::string output = "before";
    int status = -1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(1, LoadFileFromURL(Url("/slow"), output, 1, &status));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, std::chrono::seconds(5));
    EXPECT_EQ(0, status) << "no answer arrived";
    EXPECT_EQ("before", output);
}

TEST(LoadFileFromURLNoServerTest, UnreachableAndUnsupportedUrlsFail)
{
    std::wstring closedUrl;
    {
        kltest::LoopbackHttpServer server;
        closedUrl = klhelper::Utf8ToWString(server.Url("/gone"));
    }  // the port is closed again
    kltest::TempDir dir;
    const std::string local = dir.File("local.txt");
    std::ofstream(local) << "local file";
    const std::wstring urls[] = {closedUrl, klhelper::Utf8ToWString("file://" + local)};
    for (const std::wstring& url : urls)
    {
        SCOPED_TRACE(klhelper::WStringToUtf8(url));
        std::string output = "before";
        int status = -1;
        EXPECT_EQ(1, LoadFileFromURL(url, output, 5, &status));
        EXPECT_EQ(0, status);
        EXPECT_EQ("before", output);
    }
}

TEST_F(LoadFileFromURLTest, IntoFileCreatesOrReplacesTheTargetOnSuccess)
{
    const std::string target = m_dir.File("download.bin");
    int status = 0;
    EXPECT_EQ(0, LoadFileFromURL(Url("/ok"), klhelper::Utf8ToWString(target), 10, &status));
    EXPECT_EQ(200, status);
    EXPECT_EQ(m_body, ReadText(target));

    std::ofstream(target) << "old content that is longer than the new one";
    chmod(target.c_str(), 0640);
    m_server.SetAnswer("/ok", Answer{200, "new"});
    EXPECT_EQ(0, LoadFileFromURL(Url("/ok"), klhelper::Utf8ToWString(target), 10));
    EXPECT_EQ("new", ReadText(target));
    struct stat status2
    {
    };
    ASSERT_EQ(0, stat(target.c_str(), &status2));
    EXPECT_EQ(0640u, status2.st_mode & 07777) << "the replaced file keeps its permissions";
    EXPECT_EQ(1u, EntryCount(m_dir.Path())) << "no temporary file is left";
}

TEST_F(LoadFileFromURLTest, FailedDownloadKeepsTheExistingFile)
{
    const std::string target = m_dir.File("config.zip");
    const char* failing[] = {"/missing", "/cut", "/error"};
    for (const char* path : failing)
    {
        SCOPED_TRACE(path);
        std::ofstream(target, std::ios::trunc) << "previous archive";
        int status = 0;
        EXPECT_EQ(1, LoadFileFromURL(Url(path), klhelper::Utf8ToWString(target), 10, &status));
        EXPECT_NE(0, status);
        EXPECT_EQ("previous archive", ReadText(target));
        EXPECT_EQ(1u, EntryCount(m_dir.Path())) << "no temporary file is left";
    }
    const std::string absent = m_dir.File("absent.zip");
    EXPECT_EQ(1, LoadFileFromURL(Url("/missing"), klhelper::Utf8ToWString(absent), 10));
    EXPECT_FALSE(std::filesystem::exists(absent)) << "a failure creates no file";
}

TEST_F(LoadFileFromURLTest, TargetThatCannotBeWrittenFailsWithoutDownloading)
{
    std::filesystem::create_directory(m_dir.File("folder"));
    const std::string targets[] = {m_dir.File("no/such/folder/file"), m_dir.File("folder")};
    for (const std::string& target : targets)
    {
        SCOPED_TRACE(target);
        EXPECT_EQ(1, LoadFileFromURL(Url("/ok"), klhelper::Utf8ToWString(target), 10));
    }
    EXPECT_TRUE(std::filesystem::is_directory(m_dir.File("folder")));
    EXPECT_EQ(0, m_server.RequestCount());
}

}  // namespace
