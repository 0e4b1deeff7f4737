#include "datatransfer/gui/cloudstorage/CloudStorageFileDownloadImpl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "core/text/TextConversion.h"
#include "datatransfer/cloudstorage/CloudStorageFileInfo.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"
#include "tests/support/FileDigest.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/http/NginxServer.h"
#include "tests/transport/TransportTestEnvironment.h"

namespace klgui
{
namespace CloudStorage
{
namespace
{
using kldatatransceiver::CloudStorage::CloudStorageFileInfo;
using kldatatransceiver::CloudStorage::DownloadEvent;

// What a download reported, in order: "started", "progress 12", "finished",
// "canceled".
struct Outcome
{
    std::vector<std::string> events;
    std::vector<int> progress;
    std::uint32_t state = 0;
    std::string localPath;
};

// One nginx serves the cloud files for the suite.
class CloudStorageFileDownloadImplTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_nginx = new kltest::NginxServer();
        if (!s_nginx->Start(s_failure))
        {
            return;
        }
        std::ofstream(s_nginx->Root() + "/empty.bin", std::ios::binary).flush();
        std::mt19937 random(5);
        std::string bytes(3 * 1048576, '\0');
        for (char& byte : bytes)
        {
            byte = static_cast<char>(random());
        }
        std::ofstream(s_nginx->Root() + "/three.bin", std::ios::binary) << bytes;
    }
    static void TearDownTestSuite()
    {
        delete s_nginx;
        s_nginx = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_failure.empty()) << s_failure;
        SetMainThreadCall(m_main.call);
    }
    // The main thread's loop lives as long as the test: a report the I/O
    // thread posts late must find it.
    void TearDown() override { SetMainThreadCall(nullptr); }

    // Downloads the address into the folder under `name` and waits for the end.
    Outcome Download(const std::string& path, std::uint64_t size, const std::string& name)
    {
        auto file = std::make_shared<CloudStorageFileInfo>(
            klhelper::Utf8ToWString(name), size, klhelper::Utf8ToWString(s_nginx->Url(path)),
            klhelper::ParticipantIdentifier(1, 1));
        Outcome outcome;
        kltest::MainThreadTestLoop& main = m_main;
        CloudStorageFileDownloadFactoryImpl factory([] { return nullptr; });
        std::shared_ptr<kldatatransceiver::CloudStorage::CloudStorageFileDownload> download;
        // Shared with the time limit, which may fire in a later run.
        const auto running = std::make_shared<bool>(true);
        bool ended = false;
        main.loop->PostDelayed(std::chrono::seconds(30),
                               [&main, running]
                               {
                                   if (*running)
                                   {
                                       main.loop->Stop(1);
                                   }
                               });
        const int result = main.RunWith(
            [&]
            {
                download = factory.CreateDownload(file);
                download->SetEventCallback(
                    [&](std::uint32_t id, DownloadEvent event)
                    {
                        EXPECT_EQ(id, file->GetId());
                        switch (event)
                        {
                            case DownloadEvent::Started:
                                outcome.events.push_back("started");
                                break;
                            case DownloadEvent::Progress:
                                outcome.progress.push_back(download->GetProgress());
                                break;
                            case DownloadEvent::Finished:
                                outcome.events.push_back("finished");
                                ended = true;
                                break;
                            case DownloadEvent::Canceled:
                                outcome.events.push_back("canceled");
                                ended = true;
                                break;
                        }
                    });
                download->Download(boost::filesystem::path(m_folder.Path()) / name);
                main.loop->RunUntil([&ended] { return ended; });
                main.loop->Stop(0);
            });
        *running = false;
        // The I/O thread may still be inside the report it just posted.
        kltest::WaitForIOWorker(1);
        EXPECT_EQ(result, 0) << "the download did not end in time";
        outcome.state = file->GetState();
        outcome.localPath = file->GetLocalFilePath();
        download.reset();
        return outcome;
    }

    static kltest::NginxServer* s_nginx;
    static std::string s_failure;
    kltest::MainThreadTestLoop m_main;
    kltest::TempDir m_folder;
};

kltest::NginxServer* CloudStorageFileDownloadImplTest::s_nginx = nullptr;
std::string CloudStorageFileDownloadImplTest::s_failure;

TEST_F(CloudStorageFileDownloadImplTest, AFileArrivesWhole)
{
    const Outcome three = Download("/three.bin", 3 * 1048576, "three.bin");
    EXPECT_EQ(three.events, (std::vector<std::string>{"started", "finished"}));
    EXPECT_EQ(three.state, 3u);
    EXPECT_EQ(kltest::Sha256OfFile(three.localPath),
              kltest::Sha256OfFile(s_nginx->Root() + "/three.bin"));
    ASSERT_FALSE(three.progress.empty());
    for (std::size_t i = 1; i < three.progress.size(); ++i)
    {
        EXPECT_LT(three.progress[i - 1], three.progress[i]) << "progress only grows";
    }
    EXPECT_LE(three.progress.back(), 100);

    // A file of 0 bytes reports no progress and ends at 100.
    const Outcome empty = Download("/empty.bin", 0, "empty.bin");
    EXPECT_EQ(empty.events, (std::vector<std::string>{"started", "finished"}));
    EXPECT_TRUE(empty.progress.empty());
    EXPECT_EQ(empty.state, 3u);
    EXPECT_EQ(boost::filesystem::file_size(empty.localPath), 0u);
}

TEST_F(CloudStorageFileDownloadImplTest, OneRedirectIsFollowedAndFailuresLeaveNoFile)
{
    const Outcome once = Download("/redirect/1", 7, "once");
    EXPECT_EQ(once.events, (std::vector<std::string>{"started", "finished"}));

    const kltest::LogFileCapture log;
    struct Case
    {
        const char* path;
        const char* name;
    };
    for (const Case& c : {Case{"/missing", "missing"}, Case{"/redirect/2", "twice"}})
    {
        SCOPED_TRACE(c.path);
        const Outcome failed = Download(c.path, 7, c.name);
        EXPECT_EQ(failed.events, (std::vector<std::string>{"started", "canceled"}));
        EXPECT_EQ(failed.state, 1u);
        EXPECT_EQ(failed.localPath, "");
        EXPECT_FALSE(boost::filesystem::exists(boost::filesystem::path(m_folder.Path()) / c.name));
    }
    // A 404 is an answer, not a failure of the transfer: nothing is logged.
    EXPECT_EQ(log.CountContaining("FileName: missing"), 0u) << log.Text();
    EXPECT_EQ(log.CountContaining("CloudStorageFileDownload: Download(FileName: twice"), 1u);
}

}  // namespace
}  // namespace CloudStorage
}  // namespace klgui
