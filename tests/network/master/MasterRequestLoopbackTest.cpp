// Every request family against the loopback master: the exact text and body
// that reach the master, the answer the caller gets back, and the way from a
// machine without an ID through "Reg" to the login that names the keep-alive
// server.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdio>
#include <fstream>
#include <future>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/text/ClientBaseText.h"

#include "core/identity/MID.h"
#include "core/identity/ProductEdition.h"
#include "core/system/SystemInformation.h"
#include "core/text/TextConversion.h"
#include "core/wire/CommandTypes.h"
#include "crypto/legacy/CEncryption.h"
#include "network/master/CMasterConnector.h"
#include "network/master/CMasterConnectorAsio.h"
#include "network/master/MasterKeyRequests.h"
#include "network/master/UdpConnectivity.h"
#include "settings/classes/MachineSettings.h"
#include "settings/network/CClientMID.h"
#include "settings/network/FeatureMasks.h"
#include "settings/network/MACAddressSelectionMac.h"
#include "settings/store/SettingsKeys.h"
#include "tests/support/FixedIdentitySource.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/TempDir.h"
#include "tests/support/transport/MasterServerFixture.h"
#include "tests/transport/TransportTestEnvironment.h"
#include "transport/sessions/CProcessCommandHandlerMasterConnect.h"

namespace klnetwork
{
namespace masterloopbacktest
{
using kltest::MasterServerFixture;
using Asio = CMasterConnectorAsio;

constexpr int kOwnId = 1000001;
constexpr int kOwnIc = 42;
const std::wstring kMidText = L"0x0a0b0c0d0e0f_SERIAL_MacVersion";

std::string Replace(std::string text, const std::string& what, const std::string& with)
{
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size()))
    {
        text.replace(at, what.size(), with);
    }
    return text;
}

// The machine settings as the transport's settings, this machine's keys and
// identity, and the master on loopback answering in the form of each request.
struct MasterLoopback
{
    MasterLoopback()
    {
        settings = std::make_shared<MachineSettings>();
        klasiolib::SetTransportSettings(settings);
        Set(klhelper::BaseSettingsKeys::ClientID, kOwnId);
        Set(klhelper::BaseSettingsKeys::ClientIC, kOwnIc);
        identity =
            std::make_shared<CClientMID>(std::make_shared<MACAddressSelectionMac>(), settings);
        identity->AddSource(std::make_shared<kltest::FixedIdentitySource>(0, kMidText));
        CClientMID::Install(identity);
        if (klhelper::CEncryption::GetPublicKeysChecksum() == 0)
        {
            klhelper::CEncryption::GeneratePrivateKeys();
        }
        klhelper::CEncryption::ClearKeysGenerated();
        klasiolib::CProcessCommandHandlerMasterConnect::SetMasterKey(server.MakeMasterKey());
        server.SetMode(MasterServerFixture::Mode::AsRequested);
        Asio::SetLoginCommandCreator(nullptr);
    }
    ~MasterLoopback()
    {
        Asio::SetLoginCommandCreator(nullptr);
        klasiolib::CProcessCommandHandlerMasterConnect::SetMasterKey(nullptr);
        klhelper::MID::SetInstance(nullptr);
    }

    void Set(const std::wstring& key, const klhelper::PropertyValue& value)
    {
        settings->SetProperty(key, value, true, klhelper::ChangedByLogic);
    }

    MasterRoute Route() const
    {
        MasterRoute route;
        route.kind = klasiolib::IConnection::PortIndexTcp;
        route.host = "127.0.0.1";
        route.port = server.GetPort();
        return route;
    }

    // What the master-connect session adds to every request of this machine,
    // in the places of "{IC}" ("ic" and "id"), "{MID}" ("mid" and "midv")
    // and "{V}".
    std::string Expand(std::string text) const
    {
        text =
            Replace(text, "{IC}", "ic=" + std::to_string(kOwnIc) + "&id=" + std::to_string(kOwnId));
        text = Replace(text, "{MID}", "mid=" + klhelper::ToUtf8(kMidText) + "&midv=0");
        return Replace(text, "{V}", "v=" + klhelper::ToUtf8(settings->GetVersion()));
    }

    kltest::SettingsTestHome home;
    kltest::TransportEnvironment transport;
    std::shared_ptr<MachineSettings> settings;
    std::shared_ptr<CClientMID> identity;
    MasterServerFixture server;
};

// Waits for the one answer of a request.
template <typename Record>
struct Reply
{
    std::promise<Record> promise;
    std::future<Record> future = promise.get_future();

    std::function<void(const Record&)> Handler()
    {
        return [this](const Record& record) { promise.set_value(record); };
    }
    Record Get()
    {
        EXPECT_EQ(std::future_status::ready, future.wait_for(std::chrono::seconds(10)));
        return future.get();
    }
};

TEST(MasterRequestLoopbackTest, EachFamilyReachesTheMasterByteForByte)
{
    MasterLoopback m;
    m.Set(L"CustomRouter", std::wstring(L"custom.router"));
    m.Set(klhelper::BaseSettingsKeys::Gatewayname, std::wstring());
    const std::vector<std::uint8_t> secret = {1, 2, 3, 0xFF};
    Asio::SupportAccess access;
    access.access = 1;
    access.accountId = 11;
    access.targetBuddyId = 12;
    access.passwordHash = "q83vEjRWeJA=";
    access.sessionSecret = secret;
    access.sessionId = 13;
    Asio::MeetingJoin protectedJoin;
    protectedJoin.meetingId = L"m12-345-678";
    protectedJoin.flags = 1;
    protectedJoin.accountId = 99;
    protectedJoin.accountBody = {9, 9};
    protectedJoin.passwordBody = {7, 0, 7};
    protectedJoin.salt = L"s@lt";
    protectedJoin.terminalUserId = 555;
    Asio::MeetingJoin accountJoin;
    accountJoin.meetingId = L"m1";
    accountJoin.accountId = 99;
    accountJoin.accountSessionId = 5;
    accountJoin.accountSessionSecret = secret;
    accountJoin.accountBody = {9, 9};
    accountJoin.terminalUserId = kOwnId;

    struct Row
    {
        const char* name;
        std::function<void(const MasterRoute&, std::function<void()>)> send;
        bool encrypted;
        // With the placeholders of MasterLoopback::Expand.
        std::string text;
        std::vector<std::uint8_t> body;
    };
    const std::vector<Row> rows = {
        {"a route with every optional parameter; the terminal user is this machine",
         [&](const MasterRoute& r, std::function<void()> done)
         {
             Asio::RequestRoute2(L"123456789", L"given.router", L"a&b=c", kOwnId, 3, access, 9, r,
                                 [done](const Asio::RequestRouteResponse&) { done(); });
         },
         true,
         "actionid=9&client=KL&connectionmode=3&controlid=a_b=c&f=RequestRoute2&homeserver=&{IC}"
         "&id1=1000001&id2=123456789&{MID}&router=given.router&sa_access=1&sa_accountid=11"
         "&sa_passwordmd5hashbase64encoded=q83vEjRWeJA=&sa_sessionid=13&sa_sessionsecret=AQID/w=="
         "&sa_targetbuddyid=12&{V}",
         {}},
        {"a route without router of its own takes the custom router",
         [&](const MasterRoute& r, std::function<void()> done)
         {
             Asio::RequestRoute2(L"5", L"", L"", 0, 0, Asio::SupportAccess(), 0, r,
                                 [done](const Asio::RequestRouteResponse&) { done(); });
         },
         true,
         "client=KL&f=RequestRoute2&homeserver=&{IC}&id1=1000001&id2=5&{MID}&router=custom.router&{"
         "V}",
         {}},
        {"instant support sends its mode even when 0",
         [&](const MasterRoute& r, std::function<void()> done)
         {
             Asio::RequestInstantSupport(
                 klhelper::SupportSessionIdentifier(12345678), 1, 0, 555, L"", r,
                 [done](const Asio::RequestInstantSupportResponse&) { done(); });
         },
         true,
         "connectionmode=0&f=RequestInstantSupport&{IC}&{MID}&supportsessionflags=1"
         "&supportsessionid=s12-345-678&tsuserid=555&{V}",
         {}},
        {"a password-protected meeting join leaves the account out",
         [&](const MasterRoute& r, std::function<void()> done)
         {
             Asio::ConnectToMeeting(protectedJoin, r,
                                    [done](const Asio::ConnectToMeetingResponse&) { done(); });
         },
         true,
         "cflags=25&f=ConnectToMeeting&flags=1&{IC}&meetingid=m12-345-678&{MID}&router=custom."
         "router"
         "&salt=s@lt&tsuserid=555&{V}",
         {7, 0, 7}},
        {"an account's meeting join",
         [&](const MasterRoute& r, std::function<void()> done)
         {
             Asio::ConnectToMeeting(accountJoin, r,
                                    [done](const Asio::ConnectToMeetingResponse&) { done(); });
         },
         true,
         "accountid=99&accountsessionid=5&accountsessionsecret=AQID/w==&cflags=25"
         "&f=ConnectToMeeting&flags=0&{IC}&meetingid=m1&{MID}&router=custom.router&{V}",
         {9, 9}},
        {"an unreachable router",
         [&](const MasterRoute& r, std::function<void()> done)
         { Asio::ServerUnavailable(L"10.0.0.1:5938", 0, 7, r, [done](std::int32_t) { done(); }); },
         false,
         "f=ServerUnavailable&{IC}&meetingid=7&{MID}&serverip=10.0.0.1:5938&{V}",
         {}},
        {"a partner's public key",
         [&](const MasterRoute& r, std::function<void()> done)
         { Asio::GetPublicKey(4000000000u, r, [done](const Asio::GetKeyResponse&) { done(); }); },
         false,
         "clientid=4000000000&f=GetPublicKey&{IC}&{MID}&{V}",
         {}},
        {"a partner's signature key",
         [&](const MasterRoute& r, std::function<void()> done)
         { Asio::GetSignatureKey(17, r, [done](const Asio::GetKeyResponse&) { done(); }); },
         false,
         "clientid=17&f=GetSignatureKey&{IC}&{MID}&{V}",
         {}},
        {"the UDP connectivity",
         [&](const MasterRoute& r, std::function<void()> done)
         {
             GetUDPConnectivity(
                 77, 3, [done](const kludp::UdpConnectivity&) { done(); }, r);
         },
         false,
         "clientid=77&f=GetUDPConnectivity&{IC}&{MID}&threadid=3&{V}",
         {}},
        {"the registration",
         [&](const MasterRoute& r, std::function<void()> done)
         { Asio::RegisterUser([done](const Asio::RegisterUserResponse&) { done(); }, r, 0); },
         false,
         "f=Reg&{IC}&mac=" + klhelper::ToUtf8(kMidText) +
             "&{MID}&os=" + klhelper::ToUtf8(klhelper::GetOSVersionString()) + "&{V}",
         {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::size_t before = m.server.GetRequests().size();
        std::promise<void> done;
        row.send(m.Route(), [&done] { done.set_value(); });
        ASSERT_EQ(std::future_status::ready, done.get_future().wait_for(std::chrono::seconds(10)));
        const auto requests = m.server.GetRequests();
        ASSERT_EQ(before + 1, requests.size());
        const MasterServerFixture::Request& request = requests.back();
        EXPECT_EQ(m.Expand(row.text), request.text);
        EXPECT_EQ(row.body, request.binary);
        EXPECT_EQ(
            row.encrypted ? klhelper::CMD_MASTERCOMMAND_ENCRYPTED : klhelper::CMD_MASTERCOMMAND,
            request.type);
        if (row.encrypted)
        {
            EXPECT_TRUE(request.signatureValid);
        }
    }

    // The reachability report answers no one; its text is all there is.
    m.server.SetAnswers("PingClient", {{0, "OK", {}}});
    CMasterConnectorAsioClient::PingClient(L"1.2.3.4:80", L"1.2.3.4:5938", m.Route());
    ASSERT_TRUE(
        kltest::WaitForTransport([&] { return !m.server.GetRequests("PingClient").empty(); }));
    EXPECT_EQ(m.Expand("f=PingClient&httpin=1.2.3.4:80&{IC}&{MID}&tcpin=1.2.3.4:5938&{V}"),
              m.server.GetRequests("PingClient")[0].text);
}

TEST(MasterRequestLoopbackTest, TheMeetingJoinEditionsAskForATemporaryID)
{
    MasterLoopback m;
    for (const std::uint32_t edition : {2u, 10u})
    {
        SCOPED_TRACE(edition);
        klhelper::SetEdition(edition);
        Asio::SetRegisterCommandCreator(&Asio::CreateRegisterCommandWithTemporaryID);
        Reply<Asio::RegisterUserResponse> reply;
        Asio::RegisterUser(reply.Handler(), m.Route(), 0);
        reply.Get();
        Asio::SetRegisterCommandCreator(nullptr);
        EXPECT_EQ(edition == 10, m.server.GetRequests("Reg").back().Has("temporaryid"));
        EXPECT_EQ(edition == 10 ? "1" : "",
                  m.server.GetRequests("Reg").back().Parameter("temporaryid"));
    }
    klhelper::SetEdition(2);
}

TEST(MasterRequestLoopbackTest, AnswersReachTheirCallers)
{
    MasterLoopback m;
    const std::vector<std::uint8_t> body = {0x40, 1, 2, 3};
    m.server.SetAnswers("RequestRoute2", {{0, "CONNECT@r1.example_2_3_4_5_60000", body}});
    m.server.SetAnswers("ConnectToMeeting", {{0, "NOROUTE_offline", {}}});
    m.server.SetAnswers("ServerUnavailable", {{0, "OK", {}}, {3, "", {}}});
    m.server.SetAnswers("GetPublicKey", {{0, "OK", body}, {0, "NOKEY", {}}});

    Reply<Asio::RequestRouteResponse> route;
    Asio::RequestRoute2(L"5", L"", L"", 0, 0, Asio::SupportAccess(), 0, m.Route(), route.Handler());
    const Asio::RequestRouteResponse routed = route.Get();
    EXPECT_EQ(1, routed.result);
    EXPECT_EQ(L"r1.example", routed.router);
    EXPECT_EQ(5, routed.value5);
    EXPECT_EQ(6, routed.value6);
    ASSERT_TRUE(routed.binary);
    EXPECT_EQ(body, *routed.binary);

    Reply<Asio::ConnectToMeetingResponse> meeting;
    Asio::ConnectToMeeting(Asio::MeetingJoin(), m.Route(), meeting.Handler());
    const Asio::ConnectToMeetingResponse joined = meeting.Get();
    EXPECT_EQ(2, joined.result);
    EXPECT_EQ(L"offline", joined.answerText);

    for (const std::int32_t expected : {1, 2})
    {
        Reply<std::int32_t> unavailable;
        Asio::ServerUnavailable(L"r1", 0, 0, m.Route(), unavailable.Handler());
        EXPECT_EQ(expected, unavailable.Get());
    }
    // Without a handler the answer goes nowhere, and nothing breaks.
    Asio::ServerUnavailable(L"r1", 0, 0, m.Route(), nullptr);
    ASSERT_TRUE(kltest::WaitForTransport(
        [&] { return m.server.GetRequests("ServerUnavailable").size() == 3; }));

    for (const std::int32_t expected : {1, 2})
    {
        Reply<Asio::GetKeyResponse> key;
        Asio::GetPublicKey(8, m.Route(), key.Handler());
        const Asio::GetKeyResponse got = key.Get();
        EXPECT_EQ(expected, got.result);
        EXPECT_EQ(expected == 1 ? body.size() : 0u, got.keyLength);
    }

    m.server.SetAnswers("GetUDPConnectivity", {{0, "1.2.3.4:5000:5001+1:2:6000+7000", {}}});
    Reply<kludp::UdpConnectivity> udp;
    GetUDPConnectivity(5, 1, udp.Handler(), m.Route());
    const kludp::UdpConnectivity connectivity = udp.Get();
    EXPECT_FALSE(connectivity.undetermined);
    EXPECT_EQ("1.2.3.4", connectivity.address);
    EXPECT_EQ(5000, connectivity.ports[1]);
    EXPECT_EQ(5001, connectivity.ports[2]);
    EXPECT_EQ(6000, connectivity.initPort);
    EXPECT_EQ(7000, connectivity.secondPort);

    // A master that cannot be reached fails every family in its own way.
    MasterRoute nowhere = m.Route();
    {
        boost::asio::io_context io;
        boost::asio::ip::tcp::acceptor closed(io, {boost::asio::ip::address_v4::loopback(), 0});
        nowhere.port = closed.local_endpoint().port();
    }
    Reply<Asio::RequestRouteResponse> failedRoute;
    Asio::RequestRoute2(L"5", L"", L"", 0, 0, Asio::SupportAccess(), 0, nowhere,
                        failedRoute.Handler());
    EXPECT_EQ(3, failedRoute.Get().result);
    Reply<Asio::GetKeyResponse> failedKey;
    Asio::GetSignatureKey(8, nowhere, failedKey.Handler());
    EXPECT_EQ(3, failedKey.Get().result);
}

TEST(MasterRequestLoopbackTest, TheSecureChannelGetsPartnerKeysThroughTheMaster)
{
    MasterLoopback m;
    const std::vector<std::uint8_t> blob = m.server.GetKeyExchangeBlob();
    m.server.SetAnswers("GetPublicKey", {{0, "OK", blob}});
    m.server.SetAnswers("GetSignatureKey", {{0, "UNKNOWNCLIENT", {}}});
    MasterKeyRequests requests([&m] { return m.Route(); });
    Reply<MasterKeyResponse> publicKey;
    requests.RequestPublicKey(4711, publicKey.Handler());
    const MasterKeyResponse got = publicKey.Get();
    EXPECT_EQ(1, got.status);
    EXPECT_EQ(blob, std::vector<std::uint8_t>(got.key.Data(), got.key.Data() + got.key.Length()));
    Reply<MasterKeyResponse> signatureKey;
    requests.RequestSignatureKey(4711, signatureKey.Handler());
    EXPECT_EQ(2, signatureKey.Get().status);
    EXPECT_EQ("4711", m.server.GetRequests("GetSignatureKey").at(0).Parameter("clientid"));
}

// openssl reads the key blob the login run sends as a CryptoAPI public key;
// its modulus is that of the machine's own key.
TEST(MasterRequestLoopbackTest, TheOwnKeyBlobsAreWhatOpensslReadsAsPublicKeys)
{
    MasterLoopback m;
    m.server.SetAnswers("SetPublicKey", {{0, "OK", {}}});
    m.server.SetAnswers("SetSignatureKey", {{0, "REFUSED", {}}});
    for (const auto& [function, which] : {std::pair<std::string, int>{"SetPublicKey", 0},
                                          std::pair<std::string, int>{"SetSignatureKey", 1}})
    {
        SCOPED_TRACE(function);
        Reply<std::int32_t> reply;
        if (which == 0)
        {
            Asio::SetPublicKey(reply.Handler(), m.Route());
        }
        else
        {
            Asio::SetSignatureKey(reply.Handler(), m.Route());
        }
        EXPECT_EQ(which == 0 ? 1 : 3, reply.Get());
        const auto request = m.server.GetRequests(function).at(0);
        EXPECT_EQ(m.Expand("f=" + function + "&{IC}&{MID}&{V}"), request.text);
        ASSERT_EQ(148u, request.binary.size());

        kltest::TempDir dir;
        const std::string path = dir.Path() + "/key.blob";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(request.binary.data()),
                   static_cast<std::streamsize>(request.binary.size()));
        const kltest::ProcessResult result = kltest::RunOpenSsl(
            {"rsa", "-pubin", "-inform", "MSBLOB", "-in", path, "-noout", "-modulus"},
            kltest::ErrorOutput::Capture);
        ASSERT_EQ(0, result.exitStatus) << result.output;
        // The blob holds the modulus least significant byte first.
        std::string modulus;
        static const char* const kHex = "0123456789ABCDEF";
        for (std::size_t i = request.binary.size(); i > 20; --i)
        {
            modulus += kHex[request.binary[i - 1] >> 4];
            modulus += kHex[request.binary[i - 1] & 15];
        }
        EXPECT_NE(std::string::npos, result.output.find("Modulus=" + modulus)) << result.output;
    }
    std::uint32_t sum = 0;
    for (const auto& function : {"SetPublicKey", "SetSignatureKey"})
    {
        const std::vector<std::uint8_t> blob = m.server.GetRequests(function).at(0).binary;
        for (const std::uint8_t byte : blob)
        {
            sum += byte;
        }
    }
    EXPECT_EQ(klhelper::CEncryption::GetPublicKeysChecksum(), sum);
}

// The request's text without its "runtime" parameter, which depends on the clock.
std::string WithoutRuntime(std::string text)
{
    const std::size_t runtime = text.find("&runtime=");
    EXPECT_NE(std::string::npos, runtime) << text;
    if (runtime != std::string::npos)
    {
        text.erase(runtime, text.find('&', runtime + 1) - runtime);
    }
    return text;
}

TEST(MasterRequestLoopbackTest, BeforeTheFirstRunTheDefaultLoginRequestIsSent)
{
    MasterLoopback m;
    m.server.SetAnswers("Login", {{0, "BLOCKED", {}}});
    Reply<Asio::LoginUserResponse> reply;
    Asio::LoginUser(reply.Handler(), m.Route());
    EXPECT_EQ(3, reply.Get().result);
    EXPECT_EQ(m.Expand("client=KL&f=Login&gwic=42&gwid=1000001&httpout=2&{IC}&keepalive=1&{MID}"
                       "&noofactivekeepalive=0&port443out=1&tcpout=1&{V}"),
              WithoutRuntime(m.server.GetRequests("Login").at(0).text));
}

TEST(MasterRequestLoopbackTest, TheClientLoginRequestCarriesItsConditionalKeysOnce)
{
    MasterLoopback m;
    m.Set(MachineSettingsKeys::ConnectionProtocol, 4);
    m.Set(MachineSettingsKeys::LastKeepalivePerformance, std::wstring(L"rtt=40"));
    m.Set(MachineSettingsKeys::UsageEnvironment, 3);
    m.Set(L"CustomRouter", std::wstring(L"cr"));
    m.Set(L"CustomID", std::wstring(L"never-sent"));
    SetLastKeepAliveError(L"timeout");
    m.server.SetAnswers("Login", {{0, "UNKNOWN", {}}});
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        Reply<MasterLoginClient::Login> reply;
        CMasterConnector::StartLogin(reply.Handler(), m.Route());
        EXPECT_EQ(0, reply.Get().result);
    }
    const auto logins = m.server.GetRequests("Login");
    ASSERT_EQ(2u, logins.size());
    const std::string features = std::to_string(klclientbase::GetSupportedFeatures(m.settings));
    const std::string first = WithoutRuntime(logins[0].text);
    EXPECT_EQ(m.Expand("client=" + klhelper::ToUtf8(klclientbase::GetModuleAbbreviation()) +
                       "&f=Login&hideonlinestatus=0&httpout=1&{IC}&language=en"
                       "&lastkeepaliveerror=timeout&lastkeepaliveperformance=rtt=40&{MID}"
                       "&noofactivekeepalive=0&os=" +
                       klhelper::ToUtf8(klhelper::GetOSVersionString()) +
                       "&port443out=1&router=cr&supportedfeatures=" + features +
                       "&tcpout=0&usageenvironment=3&{V}"),
              first);
    EXPECT_TRUE(logins[1].Has("runtime"));
    EXPECT_FALSE(logins[1].Has("lastkeepaliveerror"));
    EXPECT_FALSE(logins[1].Has("lastkeepaliveperformance"));
    EXPECT_EQ(L"", m.settings->GetString(MachineSettingsKeys::LastKeepalivePerformance));
}

TEST(MasterRequestLoopbackTest, TheEditionDecidesAboutCustomIdAndTemporaryId)
{
    MasterLoopback m;
    m.server.SetAnswers("Login", {{0, "UNKNOWN", {}}});
    struct Row
    {
        std::uint32_t edition;
        std::wstring customId;
        const char* sentCustomId;  // null: not sent
        bool temporaryId;
    };
    for (const Row& row :
         {Row{2, L"cid", nullptr, false}, Row{3, L"cid", "cid", false}, Row{3, L"", nullptr, false},
          Row{11, L"cid", "cid", true}, Row{10, L"cid", nullptr, true}})
    {
        SCOPED_TRACE(row.edition);
        klhelper::SetEdition(row.edition);
        m.Set(L"CustomID", row.customId);
        Reply<MasterLoginClient::Login> reply;
        CMasterConnector::StartLogin(reply.Handler(), m.Route());
        reply.Get();
        const auto login = m.server.GetRequests("Login").back();
        EXPECT_EQ(row.sentCustomId != nullptr, login.Has("customid"));
        EXPECT_EQ(row.sentCustomId ? row.sentCustomId : "", login.Parameter("customid"));
        EXPECT_EQ(row.temporaryId ? "1" : "", login.Parameter("temporaryid"));
        EXPECT_EQ(klhelper::ToUtf8(klclientbase::GetModuleAbbreviation()),
                  login.Parameter("client"));
    }
    klhelper::SetEdition(2);
}

TEST(MasterRequestLoopbackTest, AChecksumMismatchSendsTheKeysOnceAndASecondOneEndsWith9)
{
    MasterLoopback m;
    // "SUM" stands for the machine's own checksum at the time of the run.
    const auto keepAlive = [](const std::string& checksum)
    { return "a_b_c_2_gw_ka.example:5938_" + checksum + "_8_9_10.1.2.3_11_u1_u2_t_77_1"; };
    const std::string sum = "SUM";
    struct Row
    {
        const char* name;
        bool newKeys;
        std::vector<MasterServerFixture::Answer> logins;
        std::vector<std::string> functions;
        int result;
        std::string publicKeyAnswer = "OK";
    };
    const std::vector<Row> rows = {
        {"matching sums", false, {{0, keepAlive(sum), {}}}, {"Login"}, 2},
        {"checksum 0: the keys once, then a new login",
         false,
         {{0, keepAlive("0"), {}}, {0, keepAlive(sum), {}}},
         {"Login", "SetPublicKey", "SetSignatureKey", "Login"},
         2},
        {"a second mismatch",
         false,
         {{0, keepAlive("0"), {}}},
         {"Login", "SetPublicKey", "SetSignatureKey", "Login"},
         9},
        {"new keys go first",
         true,
         {{0, keepAlive(sum), {}}},
         {"SetPublicKey", "SetSignatureKey", "Login"},
         2},
        {"new keys refused: no signature key, no login", true, {}, {"SetPublicKey"}, 7, "NO"},
        {"a refused key update after a mismatch keeps the login's answer",
         false,
         {{0, keepAlive("0"), {}}},
         {"Login", "SetPublicKey"},
         2,
         "NO"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        MasterServerFixture server;
        server.SetMode(MasterServerFixture::Mode::AsRequested);
        server.SetAnswers("SetPublicKey", {{0, row.publicKeyAnswer, {}}});
        server.SetAnswers("SetSignatureKey", {{0, "OK", {}}});
        if (row.newKeys)
        {
            klhelper::CEncryption::GeneratePrivateKeys();
        }
        const std::string own = std::to_string(
            static_cast<std::int32_t>(klhelper::CEncryption::GetPublicKeysChecksum()));
        std::vector<MasterServerFixture::Answer> logins = row.logins;
        for (MasterServerFixture::Answer& answer : logins)
        {
            answer.text = Replace(answer.text, "SUM", own);
        }
        server.SetAnswers("Login", logins);
        MasterRoute route = m.Route();
        route.port = server.GetPort();
        Reply<MasterLoginClient::Login> reply;
        CMasterConnector::StartLogin(reply.Handler(), route);
        const MasterLoginClient::Login login = reply.Get();
        EXPECT_EQ(row.result, login.result);
        EXPECT_EQ(row.functions, server.GetFunctions());
        // New keys stay pending until the master has both.
        EXPECT_EQ(row.result == 7, klhelper::CEncryption::KeysGenerated());
        klhelper::CEncryption::ClearKeysGenerated();
        EXPECT_EQ(row.result == 7 ? "" : "ka.example", login.keepAliveHost);
    }
}

// A machine without an ID registers, keeps what the master gave it and logs
// in; the login answer names the keep-alive server to connect to.
TEST(MasterRequestLoopbackTest, AMachineWithoutIdRegistersThenLogsInToItsKeepAliveServer)
{
    MasterLoopback m;
    m.Set(klhelper::BaseSettingsKeys::ClientID, 0);
    const std::string sum =
        std::to_string(static_cast<std::int32_t>(klhelper::CEncryption::GetPublicKeysChecksum()));
    m.server.SetAnswers("Reg", {{0, "77:42+0+", {}}});
    m.server.SetAnswers("Login",
                        {{0, "x_x_x_2_gw_keepalive.example:5938_" + sum + "_0_0___u1__x_77", {}}});

    Reply<Asio::RegisterUserResponse> registered;
    Asio::RegisterUser(registered.Handler(), m.Route(), 0);
    const Asio::RegisterUserResponse reg = registered.Get();
    ASSERT_EQ(1, reg.result);
    EXPECT_EQ(77, reg.clientId);
    EXPECT_EQ(42, reg.clientIc);
    EXPECT_EQ(0, reg.midVersion);
    EXPECT_EQ(L"", reg.attractionGuid);
    EXPECT_EQ("0", m.server.GetRequests("Reg")[0].Parameter("id"));
    // What the keep-alive client keeps of the answer.
    m.Set(klhelper::BaseSettingsKeys::ClientID, reg.clientId);
    m.Set(klhelper::BaseSettingsKeys::ClientIC, reg.clientIc);

    Reply<MasterLoginClient::Login> loggedIn;
    CMasterConnector::StartLogin(loggedIn.Handler(), m.Route());
    const MasterLoginClient::Login login = loggedIn.Get();
    EXPECT_EQ(2, login.result);
    EXPECT_EQ("keepalive.example", login.keepAliveHost);
    EXPECT_EQ(5938, login.keepAlivePort);
    EXPECT_EQ(77, m.settings->GetInt(klhelper::BaseSettingsKeys::ClientID));
    EXPECT_EQ(L"u1", m.settings->GetString(L"UDPPingdestination1"));
    const auto requests = m.server.GetRequests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ("Login", requests[1].function);
    EXPECT_EQ("77", requests[1].Parameter("id"));
    EXPECT_EQ("42", requests[1].Parameter("ic"));
}

TEST(MasterRequestLoopbackTest, RenewingTheInitiativeGuidWritesANewLowerCaseGuid)
{
    MasterLoopback m;
    std::vector<std::wstring> seen;
    for (int i = 0; i < 2; ++i)
    {
        Asio::RenewMIDInitiativeGUID(*m.settings);
        seen.push_back(m.settings->GetString(klhelper::BaseSettingsKeys::MIDInitiativeGUID));
        const std::string text = klhelper::ToUtf8(seen.back());
        EXPECT_TRUE(std::regex_match(
            text, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")))
            << text;
    }
    EXPECT_NE(seen[0], seen[1]);
}

}  // namespace masterloopbacktest
}  // namespace klnetwork
