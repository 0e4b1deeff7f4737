// The handshake between two machines of the in-memory router: certificates
// and revocation results from the authority, the key material both ends
// derive (checked with hashlib), and the refusals of forged messages.
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "core/wire/BCommandValues.h"
#include "crypto/certificates/CertificateMachine.h"
#include "crypto/keys/CryptoKeyAES.h"
#include "crypto/securechannel/SecureNetworkData.h"
#include "network/securenetwork/channel/AlgorithmChoice.h"
#include "network/securenetwork/channel/CipherFactory.h"
#include "network/securenetwork/channel/SecureNetworkCommands.h"
#include "network/securenetwork/channel/connection/SecureNetworkConnection.h"
#include "network/securenetwork/channel/connection/SecureNetworkConnectionMap.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TestBytes.h"
#include "tests/support/network/HandshakeForge.h"
#include "tests/support/network/SecureChannelWorld.h"
#include "transport/router/CRCmdAck.h"

namespace
{

namespace cmd = klhelper::SecureNetworkCommands;
namespace clienthello = cmd::clienthello;
namespace serverhelloouter = cmd::serverhelloouter;
namespace serverhello = cmd::serverhello;
namespace clienthandshakeouter = cmd::clienthandshakeouter;
namespace clienthandshake = cmd::clienthandshake;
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
    // The receiver is registered on the server only, so the tests' commands are answered in one
    // direction. The connection object is the last member and is destroyed first, which removes
    // the receiver while the server still exists.
    HandshakeTest()
        : m_client(m_world.AddMachine(kClientID)), m_server(m_world.AddMachine(kServerID))
    {
        m_serverReceiver = m_server.Network()->RegisterCommandReceiver(
            99,
            [](const klencrypt::SecureNetworkData& data)
            {
                BCommand answer(2, 99, nullptr);
                // The answer travels back in the acknowledgement of the received command and not
                // as a command of its own.
                data.acknowledgement->Complete(answer.Serialize(), 1);
            });
    }

    // Asking for a connection is also what starts a handshake: the refusal tests call this on the
    // client and then only pump. Asked on the server after the pump, it returns the connection
    // that the client's hello created, as long as that one is still there.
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
            // The class is compared along with the type, since a type number alone could also fit
            // a command of another class, such as the tests' class 99. The pointer returned leads
            // into the router's traffic and must not be used after ClearTraffic.
            if (message.kind == kind && message.command.GetCommandType() == type &&
                message.command.GetParamUChar(BCommand::kParamCommandClass).second ==
                    cmd::kCommandClass)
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
    // One request of each kind per machine: the handshake needs both ends to hold a certificate
    // and a revocation result, and neither end asks twice.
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
    // The server hello comes back as the reply to the client hello, so it has to be looked up
    // among the replies; the other two messages are commands.
    const Message* serverHelloOuter = FindCommand(cmd::ServerHelloOuter, Message::Kind::Reply);
    const Message* handshake = FindCommand(cmd::ClientHandshakeOuter);
    ASSERT_TRUE(hello && serverHelloOuter && handshake);
    EXPECT_EQ(3u, serverHelloOuter->command.GetParamUInt(serverhelloouter::kParamCipher).second)
        << "AES-GCM";
    // Each sealed message opens only with the private key of its receiver: the server hello with
    // the client's key, the client handshake further down with the server's. The client's random
    // is read straight from its hello, which is not sealed.
    const BCommand serverHello =
        kltest::OpenPair(serverHelloOuter->command.GetParam(serverhelloouter::kParamPayload),
                         serverHelloOuter->command.GetParam(serverhelloouter::kParamKey),
                         m_client.GetCertificateData().privateKey);
    const BCommand clientHandshake =
        kltest::OpenPair(handshake->command.GetParam(clienthandshakeouter::kParamPayload),
                         handshake->command.GetParam(clienthandshakeouter::kParamKey),
                         m_server.GetCertificateData().privateKey);
    const klhelper::ByteArrayTuple clientRandom =
        hello->command.GetParam(clienthello::kParamRandom);
    const klhelper::ByteArrayTuple serverRandom = serverHello.GetParam(serverhello::kParamRandom);
    const klhelper::ByteArrayTuple secret = clientHandshake.GetParam(clienthandshake::kParamSecret);
    ASSERT_EQ(16u, clientRandom.Length());
    ASSERT_EQ(16u, serverRandom.Length());
    ASSERT_EQ(32u, secret.Length());

    // The skip comes last on purpose: all that can be checked without Python has been checked by
    // now.
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not installed: skipping the check with hashlib";
    }
    // Computes the key material a second time, independently of the code under test. The input is
    // the client's random, the server's random and the secret, in this order: 16 + 16 + 32 = 64
    // bytes, hashed with SHA-512 to 64 bytes of material.
    const auto digest = kltest::RunPython(
        "import hashlib, sys\n"
        "print(hashlib.sha512(bytes.fromhex(sys.argv[1])).hexdigest())",
        {kltest::ToHex(clientRandom.Data(), 16) + kltest::ToHex(serverRandom.Data(), 16) +
         kltest::ToHex(secret.Data(), 32)});
    ASSERT_TRUE(digest.has_value());
    // The line break is the one that Python's print adds to the digest.
    EXPECT_EQ(kltest::ToHex(material.Data(), material.Length()) + "\n", *digest);
}

// Forged messages: each one changed on its way and signed again with its
// sender's key (sealed again for its receiver where it is encrypted), so
// that only the changed field can be refused.
class HandshakeRefusalTest : public HandshakeTest
{
protected:
    // The key is looked up at each use. A machine has no certificate data before its first
    // handshake, so the tamper functions call this when a message passes and not when they are
    // installed.
    std::shared_ptr<klencrypt::CryptoKey> ClientKey()
    {
        return m_client.GetCertificateData().privateKey;
    }
    std::shared_ptr<klencrypt::CryptoKey> ServerKey()
    {
        return m_server.GetCertificateData().privateKey;
    }

    static bool Is(const Message& message, Message::Kind kind, std::uint8_t type)
    {
        return message.kind == kind && message.command.GetCommandType() == type &&
               message.command.GetParamUChar(BCommand::kParamCommandClass).second ==
                   cmd::kCommandClass;
    }

    // The change comes before the signing, so the signature fits the changed hello and the server
    // has to refuse, or accept, the content itself. The function is captured by value because the
    // tamper outlives this call.
    void ChangeClientHello(std::function<void(BCommand&)> change)
    {
        SetTamper(
            [this, change](Message& message)
            {
                if (Is(message, Message::Kind::Command, cmd::ClientHello))
                {
                    change(message.command);
                    kltest::Resign(message.command, clienthello::kParamFieldList,
                                   clienthello::kParamSignature, ClientKey());
                }
                return true;
            });
    }

    // The change gets both layers: inner is the signed hello that only the client can open, outer
    // the message around it. Inner is opened with the client's key, changed, signed with the
    // server's key and sealed for the client again, in that order; signing after sealing would
    // leave the old signature inside. Changes to outer act on the travelling message directly.
    void ChangeServerHello(std::function<void(BCommand& inner, BCommand& outer)> change)
    {
        SetTamper(
            [this, change](Message& message)
            {
                if (Is(message, Message::Kind::Reply, cmd::ServerHelloOuter))
                {
                    BCommand inner = kltest::OpenPair(
                        message.command.GetParam(serverhelloouter::kParamPayload),
                        message.command.GetParam(serverhelloouter::kParamKey), ClientKey());
                    change(inner, message.command);
                    kltest::Resign(inner, serverhello::kParamFieldList,
                                   serverhello::kParamSignature, ServerKey());
                    const auto pair = kltest::SealPair(inner, kltest::PublicKeyOf(*ClientKey()));
                    message.command.AddParam(serverhelloouter::kParamPayload, pair.first);
                    message.command.AddParam(serverhelloouter::kParamKey, pair.second);
                }
                return true;
            });
    }

    // The server hello as the server sent it (before any change).
    BCommand SentServerHello()
    {
        const Message* outer = FindCommand(cmd::ServerHelloOuter, Message::Kind::Reply);
        return outer ? kltest::OpenPair(outer->command.GetParam(serverhelloouter::kParamPayload),
                                        outer->command.GetParam(serverhelloouter::kParamKey),
                                        ClientKey())
                     : BCommand();
    }

    // Keeps the client handshake from the server (after the other changes).
    void HoldClientHandshake()
    {
        // Goes to the router directly and not through SetTamper, which would store this function
        // in m_tamper and make it call itself without end. Call it after ChangeClientHello or
        // ChangeServerHello, since each of these installs a new tamper and would end the hold.
        // Returning false drops the message.
        m_world.GetRouter().SetTamper(
            [this](Message& message)
            {
                if (m_tamper && !m_tamper(message))
                {
                    return false;
                }
                return !Is(message, Message::Kind::Command, cmd::ClientHandshakeOuter);
            });
    }

    void SetTamper(kltest::InMemoryRouter::Tamper tamper)
    {
        // The copy lets HoldClientHandshake run the same change before its own rule. Each call
        // replaces the tamper before it, so changes do not add up.
        m_tamper = tamper;
        m_world.GetRouter().SetTamper(std::move(tamper));
    }

    kltest::InMemoryRouter::Tamper m_tamper;

    void ConnectAndExpect(bool connected, const std::string& line)
    {
        // The connection is held here so that its state can still be read after the handshake has
        // failed. The log keeps growing during a test, so a test that calls this several times
        // needs a different line for each call to prove anything.
        const auto connection = ConnectionOf(m_client, kServerID);
        m_world.Pump();
        EXPECT_EQ(connected ? SecureNetworkConnection::STATE_CONNECTED
                            : SecureNetworkConnection::STATE_CLOSED,
                  connection->GetState());
        if (!line.empty())
        {
            EXPECT_TRUE(m_log.Contains(line)) << line;
        }
    }
};

TEST_F(HandshakeRefusalTest, AClientHelloWithoutSignedRevocationResult)
{
    ChangeClientHello(
        [](BCommand& hello)
        {
            // The hello still carries its revocation result, but the list of signed fields no
            // longer names 8. The signature itself is valid, so the refusal comes from the
            // server's demand that certain fields be signed.
            hello.AddParam(clienthello::kParamFieldList,
                           kltest::ToTuple(kltest::Bytes{1, 2, 3, 4, 5, 6, 7, 9, 10, 12}));
        });
    ConnectAndExpect(false, "had required fields not signed: 8, ");
}

TEST_F(HandshakeRefusalTest, AClientHelloListingAnAbsentIdList)
{
    // Only the parameter is removed; the field list goes on naming it, and the message is signed
    // in that state.
    ChangeClientHello([](BCommand& hello) { hello.RemoveParam(clienthello::kParamReachableIds); });
    ConnectAndExpect(false,
                     "SecureNetworkConnection::Handle_ClientHello: [ remoteID: 1001 "
                     "connection: ");
    EXPECT_TRUE(m_log.Contains("wrong sender id: 1001"));
}

// A changed hello also changes the transcript, so these handshakes cannot
// finish; what the hello decides shows before the client handshake, which
// is held back.
TEST_F(HandshakeRefusalTest, AClientHelloCanNarrowItsIdsButNotWidenThem)
{
    ChangeClientHello(
        [](BCommand& hello)
        {
            // The client's certificate covers 1001 but not 5555. The server keeps the first, drops
            // the second with a log line and goes on, so an ID too many does not end the
            // handshake.
            hello.AddParam(clienthello::kParamReachableIds,
                           klencrypt::WriteUInt32List({kClientID, 5555}));
        });
    HoldClientHandshake();
    ConnectionOf(m_client, kServerID);
    m_world.Pump();
    // Returns the connection that waits for the client handshake, so its state and its IDs show
    // what the server made of the hello.
    const auto server = ConnectionOf(m_server, kClientID);
    EXPECT_EQ(SecureNetworkConnection::STATE_SERVER_HELLO_SENT, server->GetState());
    EXPECT_EQ(std::vector<std::uint32_t>{kClientID}, server->GetReachableIDs());
    EXPECT_TRUE(
        m_log.Contains("Dropping requested reachable 5555 as it is not in the Certificate"));
}

TEST_F(HandshakeRefusalTest, TheServerAnswersTheClientsProtocolVersion)
{
    // The answers fit the lower of the offered version and 1: 0 stays 0, 7 becomes 1.
    for (const auto& [offered, answered] :
         {std::make_pair(0u, 0u), std::make_pair(7u, 1u), std::make_pair(1u, 1u)})
    {
        SCOPED_TRACE(offered);
        // The lookup takes the first matching message, so without this the second round would read
        // the server hello of the first.
        m_world.GetRouter().ClearTraffic();
        ChangeClientHello(
            [offered = offered](BCommand& hello)
            { klhelper::AddParamUInt32(hello, clienthello::kParamProtocolVersion, offered); });
        HoldClientHandshake();
        const auto client = ConnectionOf(m_client, kServerID);
        m_world.Pump();
        EXPECT_EQ(answered,
                  SentServerHello().GetParamUInt(serverhello::kParamProtocolVersion).second);
        EXPECT_EQ(SecureNetworkConnection::STATE_CLIENT_HANDSHAKE_SENT, client->GetState())
            << "the client takes either version";
        // Ends this round's connection, which would otherwise stay in its waiting state and be
        // handed out again in the next round instead of a new handshake.
        client->Reset();
    }
}

TEST_F(HandshakeRefusalTest, SHA256GivesThirtyTwoBytesOfKeyMaterial)
{
    ChangeClientHello(
        [](BCommand& hello)
        { hello.AddParam(clienthello::kParamHashOffers, klencrypt::WriteUInt32List({1})); });
    HoldClientHandshake();
    const auto client = ConnectionOf(m_client, kServerID);
    m_world.Pump();
    const BCommand serverHello = SentServerHello();
    EXPECT_EQ(1u, serverHello.GetParamUInt(serverhello::kParamHash).second);
    // The client already holds its key material once it has sent its handshake message, so the
    // check works although the server never receives that message.
    const klhelper::ByteArrayTuple material = client->GetKeyMaterial();
    ASSERT_EQ(32u, material.Length());
    // A session key takes the first 32 bytes of the material. With SHA-512 that is half of the 64
    // bytes; here nothing is left over.
    const auto session = std::static_pointer_cast<klencrypt::CryptoKeyAES>(
        klencrypt::CreateCipherFactory(3)->CreateKeyFromRandomData(material));
    EXPECT_TRUE(session->GetKeyBytes().ContentEquals(material)) << "all of it is the key";
}

TEST_F(HandshakeRefusalTest, AClientHelloWithoutACommonAlgorithm)
{
    ChangeClientHello(
        [](BCommand& hello)
        { hello.AddParam(clienthello::kParamHashOffers, klencrypt::WriteUInt32List({7})); });
    ConnectAndExpect(false, "No common hash choice found");
    // Replaces the change above, so the hash offer is the normal one again and only the cipher
    // offer, with its unknown 9, can cause the refusal.
    ChangeClientHello(
        [](BCommand& hello)
        { hello.AddParam(clienthello::kParamCipherOffers, klencrypt::WriteUInt32List({9})); });
    ConnectAndExpect(false, "No common symetric crypto choice found");
}

TEST_F(HandshakeRefusalTest, RefusedServerHellos)
{
    struct Case
    {
        const char* line;
        std::function<void(BCommand& inner, BCommand& outer)> change;
    };
    // The first five cases change the signed inner hello, the last two the message around it. Hash
    // 3 is refused although 3 is a valid cipher, and inner cipher 1 is refused although it is
    // acceptable by itself, because the outer message names 3.
    const Case cases[] = {
        {"invalid serverhello from", [](BCommand& inner, BCommand&)
         { klhelper::AddParamUInt32(inner, serverhello::kParamClientId, 4242); }},
        {"version mismatch: 2", [](BCommand& inner, BCommand&)
         { klhelper::AddParamUInt32(inner, serverhello::kParamProtocolVersion, 2); }},
        {"]invalid Hash choice: 0", [](BCommand& inner, BCommand&)
         { klhelper::AddParamUInt32(inner, serverhello::kParamHash, 0); }},
        {"]invalid Hash choice: 3", [](BCommand& inner, BCommand&)
         { klhelper::AddParamUInt32(inner, serverhello::kParamHash, 3); }},
        {"inner cipher choice differs from outer: 1", [](BCommand& inner, BCommand&)
         { klhelper::AddParamUInt32(inner, serverhello::kParamCipher, 1); }},
        {"invalid Cipher choice: 7", [](BCommand&, BCommand& outer)
         { klhelper::AddParamUInt32(outer, serverhelloouter::kParamCipher, 7); }},
        {"wrong sender id: 77", [](BCommand&, BCommand& outer)
         { klhelper::AddParamUInt32(outer, serverhelloouter::kParamTarget, 77); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        // Each case replaces the tamper of the one before, and the closed connection that case
        // left behind makes way for a new handshake.
        ChangeServerHello(c.change);
        ConnectAndExpect(false, c.line);
    }
    ChangeServerHello([](BCommand& inner, BCommand&)
                      { klhelper::AddParamUInt32(inner, serverhello::kParamProtocolVersion, 0); });
    // Keeps the client in the state it reaches by accepting the hello, so that what the server
    // makes of the client handshake cannot blur the result.
    HoldClientHandshake();
    const auto client = ConnectionOf(m_client, kServerID);
    m_world.Pump();
    EXPECT_EQ(SecureNetworkConnection::STATE_CLIENT_HANDSHAKE_SENT, client->GetState())
        << "protocol version 0 is accepted";
}

TEST_F(HandshakeRefusalTest, AClientHandshakeWithAnotherTranscript)
{
    m_world.GetRouter().SetTamper(
        [this](Message& message)
        {
            if (Is(message, Message::Kind::Command, cmd::ClientHandshakeOuter))
            {
                BCommand inner = kltest::OpenPair(
                    message.command.GetParam(clienthandshakeouter::kParamPayload),
                    message.command.GetParam(clienthandshakeouter::kParamKey), ServerKey());
                kltest::Bytes digest =
                    kltest::ToBytes(inner.GetParam(clienthandshake::kParamProof));
                // A single flipped bit leaves the proof's length as it was, and the message is
                // signed and sealed anew below. Only the comparison with the server's own hashes
                // of the hellos can fail.
                digest[0] ^= 1;
                inner.AddParam(clienthandshake::kParamProof, kltest::ToTuple(digest));
                kltest::Resign(inner, clienthandshake::kParamFieldList,
                               clienthandshake::kParamSignature, ClientKey());
                const auto pair = kltest::SealPair(inner, kltest::PublicKeyOf(*ServerKey()));
                message.command.AddParam(clienthandshakeouter::kParamPayload, pair.first);
                message.command.AddParam(clienthandshakeouter::kParamKey, pair.second);
            }
            return true;
        });
    ConnectAndExpect(false,
                     "SecureNetworkConnection::Handle_ClientHandshake: Hello Hashes check "
                     "failed");
}

TEST_F(HandshakeRefusalTest, AServerWithoutClientHandshakeResetsAfterTwelveSeconds)
{
    // Dropping the client handshake leaves the server waiting after its hello, the only state this
    // test is about.
    m_world.GetRouter().SetTamper(
        [](Message& message)
        { return !Is(message, Message::Kind::Command, cmd::ClientHandshakeOuter); });
    // Held until the end of the test so that the client's state can still be read after its
    // time-out.
    const auto client = ConnectionOf(m_client, kServerID);
    m_world.Pump();
    const auto server = ConnectionOf(m_server, kClientID);
    ASSERT_EQ(SecureNetworkConnection::STATE_SERVER_HELLO_SENT, server->GetState());
    // 11999 milliseconds and then 1 more put the limit at exactly 12000: the state must hold just
    // before it and change on it.
    m_world.Advance(std::chrono::milliseconds(11999));
    EXPECT_EQ(SecureNetworkConnection::STATE_SERVER_HELLO_SENT, server->GetState());
    m_world.Advance(std::chrono::milliseconds(1));
    EXPECT_EQ(SecureNetworkConnection::STATE_CLOSED, server->GetState());
    // The server's line: it names the client, 1001, as the remote end, and state=4 is the state in
    // which the server was waiting.
    EXPECT_TRUE(
        m_log.Contains("SecureNetworkConnection::CheckForConnectionTimeout timeout state=4 "
                       "[ remoteID: 1001"));
    EXPECT_EQ(SecureNetworkConnection::STATE_CLOSED, client->GetState())
        << "the client's request timed out as well";
}

TEST_F(HandshakeRefusalTest, AServerWithoutRevocationResultLeavesTheHelloUnanswered)
{
    bool ready = false;
    // The client gets its certificate and revocation result first, while the authority still gives
    // good answers. After that only the server can lack a result.
    m_client.Network()->CallbackWithCertificateData(
        [&ready](const klencrypt::CertificateData& data, const klhelper::ByteArrayTuple& result,
                 const klencrypt::Certificate&) { ready = data.IsUsable() && !result.Empty(); });
    m_world.Pump();
    ASSERT_TRUE(ready);
    m_world.GetAuthority().revocationResult = 0;
    // Drops the messages of the client's preparation, so the replies gathered below belong to the
    // handshake alone.
    m_world.GetRouter().ClearTraffic();

    ConnectAndExpect(false, "");
    EXPECT_EQ(nullptr, FindCommand(cmd::ServerHelloOuter, Message::Kind::Reply));
    // Gathers the result code of every reply from the server. Exactly one is expected, the one for
    // the hello; a second entry would mean that the server answered something else as well.
    std::vector<std::uint32_t> replies;
    for (const Message& message : m_world.GetRouter().GetTraffic())
    {
        if (message.kind == Message::Kind::Reply && message.from == kServerID)
        {
            replies.push_back(message.ackResult);
        }
    }
    EXPECT_EQ(std::vector<std::uint32_t>{6}, replies)
        << "nobody completed the hello's acknowledgement";
    // A hello that cannot be answered must not leave a half-open connection in the server's map.
    EXPECT_EQ(0u, m_server.GetConnectionMap()->GetEntryCount());
}

}  // namespace
