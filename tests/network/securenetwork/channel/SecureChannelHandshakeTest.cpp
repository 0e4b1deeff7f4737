// The handshake between two machines of the in-memory router: certificates
// and revocation results from the authority, the key material both ends
// derive (checked with hashlib), and the refusals of forged messages.
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "core/wire/BCommandValues.h"
#include "crypto/certificates/CertificateMachine.h"
#include "network/securenetwork/channel/SecureNetworkCommands.h"
#include "network/securenetwork/channel/SecureNetworkConnection.h"
#include "network/securenetwork/channel/SecureNetworkConnectionMap.h"
#include "network/securenetwork/channel/SecureNetworkData.h"
#include "network/securenetwork/neighbours/RouterCommandAck.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TestBytes.h"
#include "tests/support/network/HandshakeForge.h"
#include "tests/support/network/SecureChannelWorld.h"

namespace
{

namespace cmd = klhelper::SecureNetworkCommands;
using klencrypt::SecureNetworkConnection;
using klhelper::BCommand;
using Message = kltest::InMemoryRouter::Message;

constexpr std::uint32_t kClientID = 1001;
constexpr std::uint32_t kServerID = 1002;

// The world with a client and a server machine; the server answers every
// command of class 99 with class 99 type 2.
class HandshakeTest : public ::testing::Test
{
protected:
    HandshakeTest()
        : m_client(m_world.AddMachine(kClientID)), m_server(m_world.AddMachine(kServerID))
    {
        m_serverReceiver = m_server.Network()->RegisterCommandReceiver(
            99,
            [](const klencrypt::SecureNetworkData& data)
            {
                BCommand answer(2, 99, nullptr);
                data.ack->Complete(answer.Serialize(), 1);
            });
    }

    std::shared_ptr<SecureNetworkConnection> ConnectionOf(kltest::SimulatedMachine& machine,
                                                          std::uint32_t remoteID)
    {
        return machine.GetConnectionMap()->GetConnectionForSend(remoteID, machine.Network());
    }

    // The first command of the type sent on the router, or an empty one.
    const Message* FindCommand(std::uint8_t type, Message::Kind kind = Message::Kind::Command)
    {
        for (const Message& message : m_world.GetRouter().GetTraffic())
        {
            if (message.kind == kind && message.command.GetCommandType() == type &&
                message.command.GetParamUChar(254).second == cmd::kCommandClass)
            {
                return &message;
            }
        }
        return nullptr;
    }

    kltest::LogFileCapture m_log{klhelper::LogLevelDebug};
    kltest::SecureChannelWorld m_world;
    kltest::SimulatedMachine& m_client;
    kltest::SimulatedMachine& m_server;
    boost::signals2::scoped_connection m_serverReceiver;
};

TEST_F(HandshakeTest, BothMachinesGetCertificatesAndDeriveTheSameKeyMaterial)
{
    EXPECT_FALSE(m_world.Connect(m_client, kServerID));

    for (kltest::SimulatedMachine* machine : {&m_client, &m_server})
    {
        SCOPED_TRACE(machine->GetID());
        const klencrypt::CertificateMachine certificate(machine->GetCertificateData().certificate);
        ASSERT_TRUE(certificate.IsValid());
        EXPECT_EQ(machine->GetID(), certificate.GetQuorlixID().first);
        EXPECT_FALSE(machine->Network()->GetRevocationCheckResult().Empty());
        EXPECT_TRUE(machine->Network()->GetCACertificate().IsValid());
    }
    EXPECT_EQ(2, m_world.GetAuthority().signRequests);
    EXPECT_EQ(2, m_world.GetAuthority().revocationRequests);

    const auto client = ConnectionOf(m_client, kServerID);
    const auto server = ConnectionOf(m_server, kClientID);
    ASSERT_EQ(SecureNetworkConnection::STATE_CONNECTED, client->GetState());
    ASSERT_EQ(SecureNetworkConnection::STATE_CONNECTED, server->GetState());
    EXPECT_FALSE(client->IsIncoming());
    EXPECT_TRUE(server->IsIncoming());
    const klhelper::ByteArrayTuple material = client->GetKeyMaterial();
    EXPECT_EQ(64u, material.Length()) << "SHA-512 is chosen between two of our machines";
    EXPECT_TRUE(material.ContentEquals(server->GetKeyMaterial()));

    // The randoms and the secret, read with the machines' private keys.
    const Message* hello = FindCommand(cmd::ClientHello);
    const Message* serverHelloOuter = FindCommand(cmd::ServerHelloOuter, Message::Kind::Reply);
    const Message* handshake = FindCommand(cmd::ClientHandshakeOuter);
    ASSERT_TRUE(hello && serverHelloOuter && handshake);
    EXPECT_EQ(3u, serverHelloOuter->command.GetParamUInt(5).second) << "AES-GCM";
    const BCommand serverHello =
        kltest::OpenPair(serverHelloOuter->command.GetParam(3),
                         serverHelloOuter->command.GetParam(4),
                         m_client.GetCertificateData().privateKey);
    const BCommand clientHandshake = kltest::OpenPair(
        handshake->command.GetParam(3), handshake->command.GetParam(4),
        m_server.GetCertificateData().privateKey);
    const klhelper::ByteArrayTuple clientRandom = hello->command.GetParam(4);
    const klhelper::ByteArrayTuple serverRandom = serverHello.GetParam(6);
    const klhelper::ByteArrayTuple secret = clientHandshake.GetParam(2);
    ASSERT_EQ(16u, clientRandom.Length());
    ASSERT_EQ(16u, serverRandom.Length());
    ASSERT_EQ(32u, secret.Length());

    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not installed: skipping the check with hashlib";
    }
    const auto digest = kltest::RunPython(
        "import hashlib, sys\n"
        "print(hashlib.sha512(bytes.fromhex(sys.argv[1])).hexdigest())",
        {kltest::ToHex(clientRandom.Data(), 16) + kltest::ToHex(serverRandom.Data(), 16) +
         kltest::ToHex(secret.Data(), 32)});
    ASSERT_TRUE(digest.has_value());
    EXPECT_EQ(kltest::ToHex(material.Data(), material.Length()) + "\n", *digest);
}

}  // namespace
