// The network side's binding of the secure channel: own IDs, local
// delivery, the router path, the time and the persisted certificate data.
#include "network/securenetwork/binding/SecureNetwork.h"

#include <gtest/gtest.h>

#include "core/errors/RCommandErrorCategory.h"
#include "crypto/keys/CryptoKey.h"
#include "network/securenetwork/binding/SecureNetworkContext.h"
#include "network/securenetwork/channel/SecureNetworkImplementation.h"
#include "network/securenetwork/channel/connection/SecureNetworkConnection.h"
#include "network/securenetwork/channel/connection/SecureNetworkConnectionMap.h"
#include "settings/classes/MachineSettings.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/network/SecureChannelWorld.h"

namespace
{

using klhelper::BCommand;

// Kept apart from the small IDs 3, 5 and 7 and from the session ID 4242, so a wrong sender or a
// wrong list entry shows at once.
constexpr std::uint32_t kOwnID = 6001;
constexpr std::uint32_t kOtherID = 6002;

class SecureNetworkBindingTest : public ::testing::Test
{
protected:
    // The world owns the machine and the fixture only refers to it, so m_world has to be declared
    // before m_machine.
    SecureNetworkBindingTest() : m_machine(m_world.AddMachine(kOwnID)) {}

    // Stands first so that the capture is already running while the world and its machine are
    // built.
    kltest::LogFileCapture m_log{klhelper::LogLevelDebug};
    kltest::SecureChannelWorld m_world;
    kltest::SimulatedMachine& m_machine;
};

TEST_F(SecureNetworkBindingTest, OwnIdsFromTheTerminalServerRegistry)
{
    // Holds a zero, the own ID twice and no particular order. Without the zero and sorted it is 3,
    // 5, 6001, 6001; taking the own ID out once leaves 3, 5, 6001 as the provider IDs.
    m_machine.GetTerminalServer()->registeredIDs = {kOwnID, 0, 5, kOwnID, 3};
    const auto network = m_machine.Network();
    EXPECT_EQ(kOwnID, network->GetOwnQuorlixID());
    EXPECT_EQ(kOwnID, network->GetSenderID());
    EXPECT_EQ(std::vector<std::uint32_t>({3, 5, kOwnID}), network->GetProviderIDs())
        << "zeros left out, the own ID once removed";
    // The full list has the own ID in it again, and the duplicate from the registry is kept.
    EXPECT_EQ(std::vector<std::uint32_t>({3, 5, kOwnID, kOwnID}), network->GetOwnIDs());
    // A sender object reports the ID it was made with, although it shares the context of machine
    // 6001.
    EXPECT_EQ(4242u, klnetwork::SecureNetworkSender(4242, m_machine.GetContext()).GetSenderID());
}

TEST_F(SecureNetworkBindingTest, CommandsToOwnIdsNeverLeaveTheMachine)
{
    // Makes 7 an ID of this machine too, so the loop covers the main ID and a merely registered
    // one.
    m_machine.GetTerminalServer()->registeredIDs = {kOwnID, 7};
    for (const std::uint32_t destination : {kOwnID, 7u})
    {
        SCOPED_TRACE(destination);
        // Starts out as success, so a handler that never runs fails the comparison below.
        boost::system::error_code error;
        m_machine.Network()->SendBCommand(
            destination, BCommand(3, 15, nullptr),
            [&error](const boost::system::error_code& e, const BCommand&) { error = e; }, false);
        // Local delivery also needs the world to be pumped before its outcome is known.
        m_world.Pump();
        EXPECT_TRUE(m_world.GetRouter().GetTraffic().empty());
        EXPECT_EQ(klrcmd::make_error_code(klrcmd::CommandNotHandled), error)
            << "delivered locally, where nobody takes it";
    }
}

TEST_F(SecureNetworkBindingTest, RouterCommandsGoUnderTheSenderIdUnlessSentAsTheMachine)
{
    m_world.AddMachine(kOtherID);
    const auto machine = m_machine.Network();
    // Shares the machine's context but sends under 4242, which makes the two kinds of sender ID
    // distinguishable.
    klnetwork::SecureNetworkSender session(4242, m_machine.GetContext());
    struct Case
    {
        klnetwork::SecureNetwork& network;
        bool asMachine;
        std::uint32_t sender;
    };
    // Only the session sending as itself puts 4242 on the router. The flag makes it use the
    // machine's ID, and for the machine's own network it changes nothing.
    const Case cases[] = {
        {*machine, false, kOwnID},
        {*machine, true, kOwnID},
        {session, false, 4242},
        {session, true, kOwnID},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.sender << (c.asMachine ? " as the machine" : ""));
        // Clears what earlier cases left behind, so that front() is the first message this send
        // put on the router.
        m_world.GetRouter().ClearTraffic();
        c.network.SendBCommand(kOtherID, BCommand(3, 15, nullptr), nullptr, c.asMachine);
        m_world.Pump();
        ASSERT_FALSE(m_world.GetRouter().GetTraffic().empty());
        EXPECT_EQ(c.sender, m_world.GetRouter().GetTraffic().front().from);
    }
}

// There is no pump before the checks: with the router offline the handler must have run by the
// time SendBCommand returns.
TEST_F(SecureNetworkBindingTest, WithoutAKeepAliveSessionSendsFail)
{
    m_world.GetRouter().SetOnline(false);
    boost::system::error_code error;
    m_machine.Network()->SendBCommand(
        kOtherID, BCommand(1, 15, nullptr),
        [&error](const boost::system::error_code& e, const BCommand&) { error = e; }, true);
    EXPECT_EQ(klrcmd::make_error_code(klrcmd::UnknownError), error);
    EXPECT_TRUE(m_log.Contains("!  ") && m_log.Contains("SecureNetwork::SendBCommand(): Error"));
}

TEST_F(SecureNetworkBindingTest, WithoutARouterClockTheTimeIsUnknownAtOnce)
{
    // The neighbours are fetched, changed and set again as a whole; only the clock is taken away.
    auto neighbours = m_machine.GetNeighbours();
    neighbours.routerClock = nullptr;
    m_machine.SetNeighbours(neighbours);
    // Counted because the callback must run exactly once, and without a pump, even though no time
    // can be had.
    int calls = 0;
    bool unknown = false;
    m_machine.Network()->GetCurrentTime(
        [&](const boost::posix_time::ptime& time)
        {
            ++calls;
            unknown = time.is_not_a_date_time();
        });
    EXPECT_EQ(1, calls);
    EXPECT_TRUE(unknown);
}

TEST_F(SecureNetworkBindingTest, TheCertificateDataIsPersistedAndReadBack)
{
    const auto network = m_machine.Network();
    bool usable = false;
    // Asks for the certificate data; the pump below lets the request run to its end, and the
    // callback's captured flag tells whether it produced usable data.
    network->CallbackWithCertificateData(
        [&usable](const klencrypt::CertificateData& data, const klhelper::ByteArrayTuple&,
                  const klencrypt::Certificate&) { usable = data.IsUsable(); });
    m_world.Pump();
    ASSERT_TRUE(usable);
    const auto settings = m_machine.GetSettings();
    const klhelper::ByteArrayTuple certificate =
        settings->GetByteArrayPtrTuple(klnetwork::MachineSettingsKeys::Certificate);
    const klhelper::ByteArrayTuple key =
        settings->GetByteArrayPtrTuple(klnetwork::MachineSettingsKeys::CertificateKey);
    EXPECT_TRUE(certificate.ContentEquals(network->GetCertificateData().certificate.Serialize()));

    // A new process reads them at its start.
    auto context = m_world.MakeContext();
    // With the same neighbours the new context reads the settings the first machine wrote. Nothing
    // is pumped before the data are compared, so they have to come from there and not from a new
    // request.
    context->SetNeighbours(m_machine.GetNeighbours());
    const klencrypt::CertificateData restored =
        std::make_shared<klnetwork::SecureNetwork>(context)->GetCertificateData();
    EXPECT_TRUE(restored.IsUsable());
    EXPECT_TRUE(restored.certificate.Serialize().ContentEquals(certificate));
    EXPECT_TRUE(restored.privateKey->ExportFullKey().ContentEquals(key));
    context->Shutdown();

    // Setting empty data must clear both stored entries; otherwise a later start would read the
    // old pair back.
    network->SetCertificateData(klencrypt::CertificateData());
    EXPECT_TRUE(
        settings->GetByteArrayPtrTuple(klnetwork::MachineSettingsKeys::Certificate).Empty());
    EXPECT_TRUE(
        settings->GetByteArrayPtrTuple(klnetwork::MachineSettingsKeys::CertificateKey).Empty());
}

TEST_F(SecureNetworkBindingTest, UnreadableStoredCertificateDataIsLoggedAndLeftEmpty)
{
    const auto settings = m_machine.GetSettings();
    // Both entries are filled with ten bytes, so the failure comes from importing them and not
    // from an entry that is absent.
    settings->SetProperty(klnetwork::MachineSettingsKeys::Certificate,
                          klhelper::PropertyValue(klhelper::ByteArrayTuple::Allocate(10)), true,
                          klhelper::ChangedByLogic);
    settings->SetProperty(klnetwork::MachineSettingsKeys::CertificateKey,
                          klhelper::PropertyValue(klhelper::ByteArrayTuple::Allocate(10)), true,
                          klhelper::ChangedByLogic);
    auto context = m_world.MakeContext();
    context->SetNeighbours(m_machine.GetNeighbours());
    // Constructing the network must get past the bad data: the key stays null and the log line
    // below is the only trace asked for.
    EXPECT_FALSE(
        std::make_shared<klnetwork::SecureNetwork>(context)->GetCertificateData().privateKey);
    EXPECT_TRUE(m_log.Contains("Could not import certificate and key:"));
    context->Shutdown();
}

TEST_F(SecureNetworkBindingTest, LoggingOutDropsTheConnections)
{
    m_world.AddMachine(kOtherID);
    // Asking for a connection to send on is enough to create the map entry; no command has to be
    // sent.
    m_machine.GetConnectionMap()->GetConnectionForSend(kOtherID, m_machine.Network());
    m_world.Pump();
    ASSERT_EQ(1u, m_machine.GetConnectionMap()->GetEntryCount());
    // Logging in comes first and must leave the entries alone, which ties the drop below to the
    // change to false and not to just any change of the property.
    m_machine.GetSettings()->SetProperty(L"Is_Logged_In", klhelper::PropertyValue(true), true,
                                         klhelper::ChangedByLogic);
    EXPECT_NE(0u, m_machine.GetConnectionMap()->GetEntryCount());
    m_machine.GetSettings()->SetProperty(L"Is_Logged_In", klhelper::PropertyValue(false), true,
                                         klhelper::ChangedByLogic);
    // Checked without a pump, so the connections must be gone when SetProperty returns.
    EXPECT_EQ(0u, m_machine.GetConnectionMap()->GetEntryCount());
}

}  // namespace
