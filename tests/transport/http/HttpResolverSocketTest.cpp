#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "tests/support/LogFileCapture.h"
#include "tests/support/http/NginxServer.h"
#include "tests/transport/http/HttpTestSupport.h"
#include "transport/http/HttpClient.h"

namespace
{

// Whether `name` resolves, without asking any server, to 127.0.0.1 only.
bool ResolvesToLoopbackOnly(const std::string& name)
{
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0)
    {
        return false;
    }
    bool loopbackOnly = found != nullptr;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next)
    {
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        loopbackOnly = loopbackOnly && entry->ai_family == AF_INET &&
                       address->sin_addr.s_addr == htonl(INADDR_LOOPBACK);
    }
    freeaddrinfo(found);
    return loopbackOnly;
}

// A name of the hosts file for 127.0.0.1 that libcurl looks up with its
// threaded resolver ("localhost" it answers itself); empty when none.
std::string LoopbackNameOfTheHostsFile()
{
    std::ifstream hosts("/etc/hosts");
    std::string line;
    while (std::getline(hosts, line))
    {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string address;
        std::string name;
        if (!(words >> address) || address != "127.0.0.1")
        {
            continue;
        }
        while (words >> name)
        {
            const bool curlAnswersItself =
                name == "localhost" ||
                (name.size() > 10 && name.compare(name.size() - 10, 10, ".localhost") == 0);
            if (!curlAnswersItself && ResolvesToLoopbackOnly(name))
            {
                return name;
            }
        }
    }
    return {};
}

// A request to a host name: libcurl's resolver thread wakes the transfer
// through a socket of its own, which is watched like the others, and no
// error is logged for it.
TEST(HttpResolverSocketTest, ARequestByNameLogsNoSocketError)
{
    const std::string name = LoopbackNameOfTheHostsFile();
    if (name.empty())
    {
        GTEST_SKIP() << "no name for 127.0.0.1 in /etc/hosts besides localhost";
    }
    kltest::LogFileCapture log(100);
    kltest::NginxServer nginx;
    std::string failure;
    ASSERT_TRUE(nginx.Start(failure)) << failure;
    kltest::WriteTextFile(nginx.Root() + "/name.txt", "by name\n");
    const klasiolib::HttpClient client = kltest::LoopbackClient();
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        klasiolib::HttpRequest request = client.CreateRequest();
        auto record = std::make_shared<kltest::RequestRecord>();
        record->request = &request;
        request.Get("http://" + name + ":" + std::to_string(nginx.Port()) + "/name.txt",
                    kltest::RecordingCallbacks(record));
        ASSERT_TRUE(record->WaitForFinished(1, std::chrono::seconds(30)));
        EXPECT_EQ(request.GetStatus(), klasiolib::HttpRequestStatus::Finished);
        EXPECT_EQ(request.GetResponseCode(), 200);
        EXPECT_EQ(record->Body(), "by name\n");
        kltest::DrainIoService();
    }
    EXPECT_EQ(log.CountContaining("CurlSocketCallback"), 0u) << log.Text();
    EXPECT_EQ(log.CountContaining("!!"), 0u) << log.Text();
}

}  // namespace
