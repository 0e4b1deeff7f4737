#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LogFileCapture.h"
#include "tests/support/http/NginxServer.h"
#include "tests/transport/http/HttpTestSupport.h"
#include "transport/http/HttpClient.h"

namespace
{

using klasiolib::HttpRequestStatus;

// Many transfers at once on a few clients, some cancelled at random moments,
// some released while running, one client cancelled whole: every started
// request ends exactly once, the ones that finished have their whole body,
// and the sanitizer build sees no fault or leak.
TEST(HttpClientStressTest, ParallelTransfersWithCancellationsEndCleanly)
{
    kltest::LogFileCapture log(100);
    kltest::NginxServer nginx;
    std::string failure;
    ASSERT_TRUE(nginx.Start(failure)) << failure;
    std::string body;
    for (int i = 0; i < 20000; ++i)
    {
        body += std::to_string(i) + ",";
    }
    kltest::WriteTextFile(nginx.Root() + "/body.txt", body);

    std::vector<klasiolib::HttpClient> clients;
    for (const std::uint32_t limit : {0u, 1u, 3u, 8u})
    {
        clients.push_back(kltest::LoopbackClient(kltest::LoopbackClientParameters(limit)));
    }
    constexpr int kRequests = 96;
    std::vector<std::unique_ptr<klasiolib::HttpRequest>> requests;
    std::vector<std::shared_ptr<kltest::RequestRecord>> records;
    std::mt19937 random(20240517);
    for (int i = 0; i < kRequests; ++i)
    {
        const klasiolib::HttpClient& client = clients[static_cast<std::size_t>(i) % clients.size()];
        requests.push_back(std::make_unique<klasiolib::HttpRequest>(client.CreateRequest()));
        auto record = std::make_shared<kltest::RequestRecord>();
        record->request = requests.back().get();
        const std::string path = i % 5 == 0 ? "/redirect/2" : i % 7 == 0 ? "/missing" : "/body.txt";
        requests.back()->Get(nginx.Url(path), kltest::RecordingCallbacks(record));
        records.push_back(record);
        if (random() % 3 == 0)
        {
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
            requests[random() % requests.size()]->Cancel();
        }
    }
    clients[1].CancelAllRequests();
    // Released while running: their records stay for the check.
    for (std::size_t i = 3; i < requests.size(); i += 11)
    {
        {
            std::lock_guard<std::mutex> lock(records[i]->mutex);
            records[i]->request = nullptr;
        }
        requests[i].reset();
    }
    for (std::size_t i = 0; i < records.size(); ++i)
    {
        SCOPED_TRACE(i);
        ASSERT_TRUE(records[i]->WaitForFinished(1, std::chrono::seconds(30)));
    }
    kltest::DrainIoService();
    int finishedWhole = 0;
    for (std::size_t i = 0; i < records.size(); ++i)
    {
        SCOPED_TRACE(i);
        std::lock_guard<std::mutex> lock(records[i]->mutex);
        ASSERT_EQ(records[i]->finished.size(), 1u);
        if (requests[i])
        {
            const HttpRequestStatus status = requests[i]->GetStatus();
            EXPECT_TRUE(status == HttpRequestStatus::Finished ||
                        status == HttpRequestStatus::Cancelled)
                << static_cast<int>(status) << " "
                << std::string(records[i]->finished[0].errorText.begin(),
                               records[i]->finished[0].errorText.end());
            if (status == HttpRequestStatus::Finished && requests[i]->GetResponseCode() == 200 &&
                i % 5 != 0)
            {
                EXPECT_EQ(records[i]->body, body);
                ++finishedWhole;
            }
        }
    }
    EXPECT_GT(finishedWhole, 0);
    // The socket bookkeeping never lost track of a descriptor.
    EXPECT_EQ(log.CountContaining("already/still exists"), 0u) << log.Text();
    EXPECT_EQ(log.CountContaining("unknown socket"), 0u) << log.Text();
    EXPECT_EQ(log.CountContaining("was already closed in curl CloseSocket"), 0u) << log.Text();
    requests.clear();
    clients.clear();
    kltest::DrainIoService();
}

}  // namespace
