#include "core/io/CAcceptServer.h"

#include <atomic>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <cerrno>

#include <boost/system/system_error.hpp>

#include "tests/support/ConnectorTestSupport.h"
#include "tests/support/IoWorkerDrain.h"

namespace klhelper
{
namespace
{

using namespace std::chrono_literals;
using kltest::ConnectorOwner;
using kltest::RawClient;
using kltest::WaitUntil;

using kltest::WaitForIoWorker;

TEST(CAcceptServerTest, BindingAPortInUseRaisesAddressInUseFromBind)
{
    auto owner = std::make_shared<ConnectorOwner>();
    auto first = CAcceptServer::Create(0, owner->Function());
    try
    {
        CAcceptServer::Create(first->GetPort(), owner->Function());
        FAIL() << "a second server listens on the same port";
    }
    catch (const boost::system::system_error& error)
    {
        EXPECT_EQ(boost::system::error_code(EADDRINUSE, boost::system::system_category()),
                  error.code());
        EXPECT_EQ(0u, std::string(error.what()).rfind("bind", 0)) << error.what();
    }
    first->Stop();
    EXPECT_TRUE(WaitForIoWorker());
}

// A connection the owner refuses is closed at once and never listed; the
// server goes on accepting.
TEST(CAcceptServerTest, ARefusedConnectionIsClosedAndNotListed)
{
    auto owner = std::make_shared<ConnectorOwner>();
    std::atomic<int> decided{0};
    auto server = CAcceptServer::Create(
        0, owner->Function(), CAcceptServer::Connector::kLoopbackAddress,
        [&](std::shared_ptr<CProcessConnector>) { return decided.fetch_add(1) != 0; });
    RawClient refused(server->GetPort());
    ASSERT_TRUE(refused.IsConnected());
    EXPECT_TRUE(refused.WaitForEnd());
    EXPECT_TRUE(server->GetConnectors()->empty());
    RawClient admitted(server->GetPort());
    ASSERT_TRUE(WaitUntil([&] { return server->GetConnectors()->size() == 1; }));
    server->Stop();
    EXPECT_TRUE(WaitForIoWorker());
}

TEST(CAcceptServerTest, ClientsAreListedInAcceptOrderAndReportThroughTheOneFunction)
{
    kltest::LogFileCapture log{50};
    auto owner = std::make_shared<ConnectorOwner>();
    std::vector<std::shared_ptr<CProcessConnector>> announced;
    std::mutex announcedMutex;
    auto server =
        CAcceptServer::Create(0, owner->Function(), CAcceptServer::Connector::kLoopbackAddress,
                              [&](std::shared_ptr<CProcessConnector> connector)
                              {
                                  std::lock_guard<std::mutex> lock(announcedMutex);
                                  announced.push_back(connector);
                                  return true;
                              });
    RawClient first(server->GetPort());
    ASSERT_TRUE(WaitUntil([&] { return server->GetConnectors()->size() == 1; }));
    RawClient second(server->GetPort());
    ASSERT_TRUE(WaitUntil([&] { return server->GetConnectors()->size() == 2; }));
    const ProcessConnectorList connectors = *server->GetConnectors();
    {
        std::lock_guard<std::mutex> lock(announcedMutex);
        EXPECT_EQ(connectors, announced);
    }
    EXPECT_TRUE(log.WaitForLine("CAcceptServer::HandleAccept: new connection from 127.0.0.1:"));

    ASSERT_TRUE(second.Send(*IpcFrame::Build(kltest::NumberedCommand(2))));
    ASSERT_TRUE(owner->WaitForCommands(1));
    ASSERT_TRUE(first.Send(*IpcFrame::Build(kltest::NumberedCommand(1))));
    ASSERT_TRUE(owner->WaitForCommands(2));
    const auto events = owner->Events();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(connectors[1].get(), events[0].connector);
    EXPECT_EQ(connectors[0].get(), events[1].connector);

    server->RemoveConnector(CTcpProcessConnector::Create(nullptr));  // not listed
    EXPECT_EQ(2u, server->GetConnectors()->size());
    server->RemoveConnector(connectors[0]);
    EXPECT_EQ(ProcessConnectorList{connectors[1]}, *server->GetConnectors());
    server->Stop();
    EXPECT_TRUE(WaitForIoWorker());
}

TEST(CAcceptServerTest, StopLogsOnceAndRefusesLaterClients)
{
    // An earlier test's server that stopped without waiting (the connector
    // tests' fixture) logs its own "socket closed" on the I/O worker: that
    // line must not land in this test's count.
    ASSERT_TRUE(WaitForIoWorker());
    kltest::LogFileCapture log{50};
    auto owner = std::make_shared<ConnectorOwner>();
    auto server = CAcceptServer::Create(0, owner->Function());
    const std::uint16_t port = server->GetPort();
    server->Stop();
    ASSERT_TRUE(log.WaitForLine("CAcceptServer::HandleAccept: socket closed"));
    RawClient late(port);
    EXPECT_FALSE(late.IsConnected());
    server.reset();
    ASSERT_TRUE(WaitForIoWorker());
    const std::string text = log.Text();
    const std::string line = "HandleAccept: socket closed";
    EXPECT_EQ(text.find(line), text.rfind(line)) << "logged more than once:\n" << text;
}

// Accepting with no descriptor left fails with EMFILE; once descriptors are
// free again, the same server accepts the waiting client. This runs in the
// helper process: with the descriptor table full, the sanitizer runtime's
// own probe of readable memory fails too (it needs a pipe), so its
// dynamic-type check sees every object it has not checked before as one
// with an invalid vptr. That process is started with those reports
// suppressed: by source location ("vptr", which the runtime honours even
// when it cannot read the object's type) and by type ("vptr_check").
TEST(CAcceptServerTest, AcceptsAgainAfterRunningOutOfDescriptors)
{
    kltest::TempDir home;
    const std::string suppressions = home.File("ubsan.supp");
    std::ofstream(suppressions) << "vptr:*\nvptr_check:*\n";
    const char* inherited = std::getenv("UBSAN_OPTIONS");
    const std::string ubsanOptions =
        std::string(inherited ? inherited : "") + ":suppressions=" + suppressions;
    kltest::PeerProcess peer({"accept-after-emfile"},
                             {"KL_HOME=" + home.Path(), "UBSAN_OPTIONS=" + ubsanOptions});
    ASSERT_TRUE(peer.IsStarted());
    EXPECT_EQ(0, peer.Wait()) << "8: accepted while full, 9: not accepted afterwards";

    // The log lies under the user's or the system's folder of the home root.
    std::stringstream text;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.Path()))
    {
        if (entry.path().filename() == "Kolmarinth10_Logfile.log")
        {
            text << std::ifstream(entry.path()).rdbuf();
        }
    }
    EXPECT_NE(std::string::npos,
              text.str().find("CAcceptServer::HandleAccept failed, e=system:" +
                              std::to_string(EMFILE) + ", accepting again in 20 ms"))
        << text.str();
}

}  // namespace
}  // namespace klhelper
