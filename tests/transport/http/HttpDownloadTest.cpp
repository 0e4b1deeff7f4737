#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/threads/CEvent.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"
#include "tests/support/http/NginxServer.h"
#include "tests/support/http/ScriptedHttpServer.h"
#include "tests/transport/http/HttpTestSupport.h"
#include "transport/http/HttpDownload.h"

namespace
{

// What one download reported.
struct DownloadOutcome
{
    std::mutex mutex;
    std::vector<bool> results;
    std::vector<std::uint64_t> progress;
    std::thread::id callbackThread;
    klhelper::CEvent done{false};
};

std::shared_ptr<klasiolib::HttpDownload> StartDownload(
    const klasiolib::HttpClient& client, const std::string& url, const std::string& path,
    const std::shared_ptr<DownloadOutcome>& outcome)
{
    auto download = klasiolib::HttpDownload::Create(client.CreateRequest(), path);
    download->SetProgressCallback(
        [outcome](std::uint64_t total)
        {
            std::lock_guard<std::mutex> lock(outcome->mutex);
            outcome->progress.push_back(total);
        });
    download->Start(url,
                    [outcome](bool complete)
                    {
                        {
                            std::lock_guard<std::mutex> lock(outcome->mutex);
                            outcome->results.push_back(complete);
                            outcome->callbackThread = std::this_thread::get_id();
                        }
                        outcome->done.Set(1, true);
                    });
    return download;
}

std::string Sha256Of(const std::string& path)
{
    const kltest::ProcessResult result = kltest::RunOpenSsl({"dgst", "-sha256", "-r", path});
    return result.output.substr(0, result.output.find(' '));
}

// Nothing but the target is left in the folder (no replacement file).
std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

class HttpDownloadTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_nginx = new kltest::NginxServer();
        if (!s_nginx->Start(s_failure))
        {
            return;
        }
        std::string payload;
        for (int i = 0; i < 300000; ++i)
        {
            payload.push_back(static_cast<char>((static_cast<unsigned>(i) * 7919u) >> 3));
        }
        kltest::WriteTextFile(s_nginx->Root() + "/payload.bin", payload);
        kltest::WriteTextFile(s_nginx->Root() + "/empty.bin", "");
    }
    static void TearDownTestSuite()
    {
        delete s_nginx;
        s_nginx = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_failure.empty()) << s_failure; }
    void TearDown() override { kltest::DrainIoService(); }

    static kltest::NginxServer* s_nginx;
    static std::string s_failure;
    kltest::TempDir m_folder;
    klasiolib::HttpClient m_client = kltest::LoopbackClient();
};

kltest::NginxServer* HttpDownloadTest::s_nginx = nullptr;
std::string HttpDownloadTest::s_failure;

TEST_F(HttpDownloadTest, OkReplacesTheTargetWithTheServedBytes)
{
    const std::string target = m_folder.File("payload.bin");
    kltest::WriteTextFile(target, "an older version");
    auto outcome = std::make_shared<DownloadOutcome>();
    auto download = StartDownload(m_client, s_nginx->Url("/payload.bin"), target, outcome);
    ASSERT_EQ(outcome->done.Wait(std::chrono::seconds(20)), 1);
    std::lock_guard<std::mutex> lock(outcome->mutex);
    EXPECT_EQ(outcome->results, std::vector<bool>{true});
    EXPECT_EQ(Sha256Of(target), Sha256Of(s_nginx->Root() + "/payload.bin"));
    ASSERT_FALSE(outcome->progress.empty());
    for (std::size_t i = 1; i < outcome->progress.size(); ++i)
    {
        EXPECT_GT(outcome->progress[i], outcome->progress[i - 1]);
    }
    EXPECT_EQ(outcome->progress.back(), std::filesystem::file_size(target));
    EXPECT_EQ(FolderEntries(m_folder.Path()), std::vector<std::string>{"payload.bin"});
}

TEST_F(HttpDownloadTest, EmptyOkBodyLeavesAnEmptyFile)
{
    const std::string target = m_folder.File("empty.bin");
    auto outcome = std::make_shared<DownloadOutcome>();
    auto download = StartDownload(m_client, s_nginx->Url("/empty.bin"), target, outcome);
    ASSERT_EQ(outcome->done.Wait(std::chrono::seconds(20)), 1);
    EXPECT_EQ(outcome->results, std::vector<bool>{true});
    ASSERT_TRUE(std::filesystem::exists(target));
    EXPECT_EQ(std::filesystem::file_size(target), 0u);
}

TEST_F(HttpDownloadTest, NotFoundLeavesAnExistingFileUnchanged)
{
    // nginx's 404 has a body (the first chunk ends the download) and the
    // scripted one has none (the end of the request does).
    kltest::ScriptedHttpServer server;
    std::string failure;
    ASSERT_TRUE(server.Start(R"({"/gone": [{"status": 404}]})", failure)) << failure;
    for (const std::string& url : {s_nginx->Url("/missing"), server.Url("/gone")})
    {
        SCOPED_TRACE(url);
        const std::string target = m_folder.File("kept.txt");
        kltest::WriteTextFile(target, "keep me");
        auto outcome = std::make_shared<DownloadOutcome>();
        auto download = StartDownload(m_client, url, target, outcome);
        ASSERT_EQ(outcome->done.Wait(std::chrono::seconds(20)), 1);
        kltest::DrainIoService();
        std::lock_guard<std::mutex> lock(outcome->mutex);
        EXPECT_EQ(outcome->results, std::vector<bool>{false});
        EXPECT_EQ(kltest::ReadTextFile(target), "keep me");
        EXPECT_EQ(FolderEntries(m_folder.Path()), std::vector<std::string>{"kept.txt"});
    }
}

TEST_F(HttpDownloadTest, FolderThatDoesNotExistFailsAtOnce)
{
    kltest::LogFileCapture log(300);
    const std::string target = m_folder.File("no/such/folder/file.bin");
    auto outcome = std::make_shared<DownloadOutcome>();
    auto download = StartDownload(m_client, s_nginx->Url("/payload.bin"), target, outcome);
    EXPECT_EQ(outcome->done.IsSet(), 1) << "the callback ran inside Start";
    EXPECT_EQ(outcome->results, std::vector<bool>{false});
    EXPECT_TRUE(log.WaitForLine("HttpDownload::Open(): failed to open"));
    download.reset();  // returns without waiting
}

TEST_F(HttpDownloadTest, ReleasingARunningDownloadRemovesItsFileAndCallsBackOnTheReleasingThread)
{
    kltest::ScriptedHttpServer server;
    std::string failure;
    ASSERT_TRUE(server.Start(R"({"/trickle": [{"chunks": ["a", "b", "c", "d", "e", "f"],
                                               "chunkDelayMs": 400}]})",
                             failure))
        << failure;
    const std::string target = m_folder.File("partial.bin");
    kltest::WriteTextFile(target, "previous");
    auto outcome = std::make_shared<DownloadOutcome>();
    auto download = StartDownload(m_client, server.Url("/trickle"), target, outcome);
    ASSERT_TRUE(kltest::WaitUntil(
        [&]
        {
            std::lock_guard<std::mutex> lock(outcome->mutex);
            return !outcome->progress.empty();
        }));
    // Let the chunk's handler return, so that this thread holds the last owner.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    download.reset();
    std::lock_guard<std::mutex> lock(outcome->mutex);
    EXPECT_EQ(outcome->results, std::vector<bool>{false});
    EXPECT_EQ(outcome->callbackThread, std::this_thread::get_id());
    EXPECT_EQ(kltest::ReadTextFile(target), "previous");
    EXPECT_EQ(FolderEntries(m_folder.Path()), std::vector<std::string>{"partial.bin"});
}

}  // namespace
