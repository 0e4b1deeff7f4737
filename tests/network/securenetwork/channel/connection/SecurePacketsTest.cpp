// Secure packets between two connected machines of the in-memory router:
// requests and replies, the checks of sender and serial, the payload types
// and the replies after a reset. Forged packets are made with the session
// key, which the test takes from the connections' key material.
#include <gtest/gtest.h>

#include "core/errors/RCommandErrorCategory.h"
#include "core/wire/BCommandValues.h"
#include "crypto/errors/SecureNetworkErrors.h"
#include "crypto/securechannel/SecureNetworkData.h"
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
namespace securepacket = cmd::securepacket;
namespace securepacketinner = cmd::securepacketinner;
using klencrypt::SecureNetworkConnection;
using klhelper::BCommand;
using Message = kltest::InMemoryRouter::Message;

constexpr std::uint32_t kRequesterID = 2001;
constexpr std::uint32_t kReceiverID = 2002;
constexpr int kTestClass = 99;
// The test payload's one field.
constexpr std::uint8_t kParamText = 1;

// What a completion delivered, and how often. The handler keeps a pointer to this object, so the
// outcome must stay in place until the completion has run or can no longer come. Using one outcome
// for several requests adds up its calls.
struct PacketOutcome
{
    int calls = 0;
    boost::system::error_code error;
    BCommand answer;

    klencrypt::ISecureNetwork::Completion Handler()
    {
        return [this](const boost::system::error_code& e, const BCommand& a)
        {
            ++calls;
            error = e;
            answer = a;
        };
    }
};

// Two connected machines; the receiver keeps what arrives and answers as the
// test says.
class SecurePacketsTest : public ::testing::Test
{
protected:
    // The receiver is registered and the default answer set before the machines connect.
    // Connecting makes traffic of its own, so the received records and the router's traffic are
    // cleared afterwards, and each test counts from zero.
    SecurePacketsTest()
        : m_requester(m_world.AddMachine(kRequesterID)), m_receiver(m_world.AddMachine(kReceiverID))
    {
        m_connection = m_receiver.Network()->RegisterCommandReceiver(
            kTestClass,
            [this](const klencrypt::SecureNetworkData& data)
            {
                // The stored record includes the acknowledgement, so a request that nobody answers
                // stays open for as long as it is kept here.
                m_received.push_back(data);
                // An empty m_answer leaves the request unanswered, which a test uses to see what
                // becomes of it.
                if (m_answer)
                {
                    m_answer(data);
                }
            });
        // The default answer is a command of type 2 that echoes the request's text, so a test can
        // recognize its own reply.
        m_answer = [](const klencrypt::SecureNetworkData& data)
        {
            BCommand reply(2, kTestClass, nullptr);
            reply.AddParam(kParamText, data.payload.GetParam(kParamText));
            data.acknowledgement->Complete(reply.Serialize(), 1);
        };
        m_world.Connect(m_requester, kReceiverID);
        m_received.clear();
        m_world.GetRouter().ClearTraffic();
    }

    // Looks the connection up anew on each call. Tests that check a connection after it failed or
    // was reset take the pointer beforehand, so that they see the state of that same connection
    // and not of whatever a later lookup returns.
    std::shared_ptr<SecureNetworkConnection> RequesterConnection()
    {
        return m_requester.GetConnectionMap()->GetConnectionForSend(kReceiverID,
                                                                    m_requester.Network());
    }
    std::shared_ptr<SecureNetworkConnection> ReceiverConnection()
    {
        return m_receiver.GetConnectionMap()->GetConnectionForSend(kRequesterID,
                                                                   m_receiver.Network());
    }

    // A request without retries, answered or not by the time it returns.
    void SendRequest(PacketOutcome& outcome, const std::string& text = "ping")
    {
        BCommand request(1, kTestClass, nullptr);
        request.AddParam(kParamText, text);
        m_requester.Network()->SendSecurePayload(kReceiverID, cmd::PayloadBCommand,
                                                 request.Serialize(), outcome.Handler());
        m_world.Pump();
    }

    // Searches from the newest message back. Requests and replies share the type SecurePacket, so
    // the kind is needed to tell them apart. The result is null when nothing matches and otherwise
    // points into the router's traffic, so tests copy the message before they redeliver it.
    const Message* LastOfType(std::uint8_t type, Message::Kind kind)
    {
        const auto& traffic = m_world.GetRouter().GetTraffic();
        for (auto it = traffic.rbegin(); it != traffic.rend(); ++it)
        {
            if (it->kind == kind && it->command.GetCommandType() == type)
            {
                return &*it;
            }
        }
        return nullptr;
    }

    // Built anew from the requester's current key material, so it follows the connection when a
    // test connects again. The same cipher opens and seals packets of both directions.
    klencrypt::CipherAESGCM Cipher()
    {
        return kltest::SessionCipher(RequesterConnection()->GetKeyMaterial());
    }

    // The inner command of a packet, and a packet with an inner command
    // sealed with the session key.
    BCommand Inner(const BCommand& packet)
    {
        return klhelper::DeserializeBCommand(
            Cipher().Decrypt(packet.GetParam(securepacket::kParamInner)));
    }
    // The packet is taken by value and only its inner parameter is set, so the outer sender and
    // connection stay those of the packet that was really sent.
    BCommand Sealed(BCommand packet, const BCommand& inner)
    {
        packet.AddParam(securepacket::kParamInner, Cipher().Encrypt(inner.Serialize()));
        return packet;
    }

    // The last request packet again with a changed inner command.
    void RedeliverChanged(const std::function<void(BCommand&)>& change,
                          PacketOutcome* outcome = nullptr)
    {
        const Message* packet = LastOfType(cmd::SecurePacket, Message::Kind::Command);
        // A failed assertion here leaves only this helper, and the calling test goes on with its
        // own checks.
        ASSERT_TRUE(packet);
        Message forged = *packet;
        BCommand inner = Inner(forged.command);
        // The change works on the decrypted command, which is sealed again with the true key. The
        // packet then decrypts properly and is judged by its values alone. A change that keeps the
        // serial would be refused as a replay, so the callers raise it.
        change(inner);
        forged.command = Sealed(forged.command, inner);
        m_world.GetRouter().Redeliver(
            forged, outcome ? outcome->Handler() : klnetwork::IKeepAliveRouterPath::AckHandler());
        m_world.Pump();
    }

    // The log comes first so that it captures from before the machines exist until after they are
    // gone. The references need m_world to be constructed before them.
    kltest::LogFileCapture m_log{klhelper::LogLevelDebug};
    kltest::SecureChannelWorld m_world;
    kltest::SimulatedMachine& m_requester;
    kltest::SimulatedMachine& m_receiver;
    std::vector<klencrypt::SecureNetworkData> m_received;
    std::function<void(const klencrypt::SecureNetworkData&)> m_answer;
    // Declared last and so destroyed first: the registered handler uses m_received and m_answer
    // and must be disconnected before they go.
    boost::signals2::scoped_connection m_connection;
};

TEST_F(SecurePacketsTest, ARequestAndItsEncryptedReply)
{
    PacketOutcome outcome;
    SendRequest(outcome, "hello");
    ASSERT_EQ(1, outcome.calls);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(2, outcome.answer.GetCommandType());
    EXPECT_EQ("hello", outcome.answer.GetParamStringA(kParamText).second);
    ASSERT_EQ(1u, m_received.size());
    EXPECT_EQ(kRequesterID, m_received[0].sender);
    EXPECT_EQ(kReceiverID, m_received[0].receiver);
    EXPECT_TRUE(m_received[0].endpoint);

    // Neither the request nor the reply shows its payload.
    const Message* request = LastOfType(cmd::SecurePacket, Message::Kind::Command);
    const Message* reply = LastOfType(cmd::SecurePacket, Message::Kind::Reply);
    ASSERT_TRUE(request && reply);
    EXPECT_EQ(kRequesterID, request->command.GetParamUInt(securepacket::kParamSender).second);
    const BCommand innerRequest = Inner(request->command);
    const BCommand innerReply = Inner(reply->command);
    EXPECT_EQ(cmd::SecurePacketInner, innerRequest.GetCommandType());
    // The pairs are compared whole, so the serial must agree in being present as well as in its
    // value.
    EXPECT_EQ(innerRequest.GetParamUInt(securepacketinner::kParamSerial),
              innerReply.GetParamUInt(securepacketinner::kParamSerial))
        << "the same serial";
    EXPECT_EQ(kReceiverID, innerReply.GetParamUInt(securepacketinner::kParamSender).second)
        << "sender and destination swapped";
    EXPECT_EQ(kRequesterID, innerReply.GetParamUInt(securepacketinner::kParamDestination).second);
    EXPECT_EQ(cmd::PayloadBCommand,
              innerReply.GetParamUInt(securepacketinner::kParamPayloadType).second);
}

TEST_F(SecurePacketsTest, PythonsAesGcmOpensTheEnvelopeOfAPacket)
{
    // Python alone is not enough, so the import is tried as well, and without either the test is
    // skipped and does not fail.
    if (!kltest::PythonAvailable() ||
        !kltest::RunPython("import cryptography.hazmat.primitives.ciphers.aead").has_value())
    {
        GTEST_SKIP() << "python3 with the cryptography package is not installed";
    }
    PacketOutcome outcome;
    SendRequest(outcome, "envelope");
    const Message* request = LastOfType(cmd::SecurePacket, Message::Kind::Command);
    ASSERT_TRUE(request);
    const klhelper::ByteArrayTuple envelope = request->command.GetParam(securepacket::kParamInner);
    const klhelper::ByteArrayTuple material = RequesterConnection()->GetKeyMaterial();
    // The script opens the envelope without any of the program's own cipher code. The envelope
    // starts with a four-byte little-endian nonce length n, then come the nonce and the ciphertext
    // with its tag. With n = 12, the nonce is bytes 4 to 15 and the ciphertext starts at 16. The
    // key is the first 32 bytes of the key material, so this is AES-256, and there is no
    // associated data.
    const auto plain = kltest::RunPython(
        "import sys\n"
        "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
        "key = bytes.fromhex(sys.argv[1])[:32]\n"
        "data = bytes.fromhex(sys.argv[2])\n"
        "n = int.from_bytes(data[:4], 'little')\n"
        "print(AESGCM(key).decrypt(data[4:4 + n], data[4 + n:], None).hex())",
        {kltest::ToHex(material.Data(), material.Length()),
         kltest::ToHex(envelope.Data(), envelope.Length())});
    ASSERT_TRUE(plain.has_value());
    // The decrypted text is itself a complete inner command, and its payload is another serialized
    // command, so two more parses lead to the text that was sent.
    const BCommand inner = klhelper::DeserializeBCommand(kltest::TupleFromHex(*plain));
    EXPECT_EQ(cmd::SecurePacketInner, inner.GetCommandType());
    EXPECT_EQ(kRequesterID, inner.GetParamUInt(securepacketinner::kParamSender).second);
    EXPECT_EQ(kReceiverID, inner.GetParamUInt(securepacketinner::kParamDestination).second);
    EXPECT_EQ("envelope",
              klhelper::DeserializeBCommand(inner.GetParam(securepacketinner::kParamPayload))
                  .GetParamStringA(kParamText)
                  .second);
}

TEST_F(SecurePacketsTest, AReplayedRequestIsRefusedAndFailsTheConnection)
{
    PacketOutcome first;
    SendRequest(first);
    ASSERT_FALSE(first.error);
    const Message* packet = LastOfType(cmd::SecurePacket, Message::Kind::Command);
    ASSERT_TRUE(packet);
    // Copied, since redelivering can add to the traffic that the pointer refers to.
    const Message replay = *packet;
    const auto receiverConnection = ReceiverConnection();
    m_world.GetRouter().Redeliver(replay);
    m_world.Pump();
    EXPECT_EQ(1u, m_received.size()) << "not delivered twice";
    // The replay is unchanged and still decrypts, so its serial, already used once, is what gets
    // it refused.
    EXPECT_TRUE(
        m_log.Contains("received command with serialnumber older than acceptable gap of "
                       "10"));
    EXPECT_TRUE(m_log.Contains("SecureNetworkConnection::HandleSecurePacket: Invalid packet"));
    // One refused packet closes the receiver's connection; it is not merely dropped.
    EXPECT_EQ(SecureNetworkConnection::STATE_CLOSED, receiverConnection->GetState());
}

TEST_F(SecurePacketsTest, RefusedRequestPackets)
{
    PacketOutcome first;
    SendRequest(first);
    struct Case
    {
        const char* name;
        std::function<void(BCommand&)> change;
        const char* line;
    };
    // Each case names a fragment of the log line that its refusal must leave. The log spans all
    // cases, so the fragments have to differ, or an earlier case could satisfy a later one.
    const Case cases[] = {
        {"a sender the certificate does not cover",
         [](BCommand& inner)
         { klhelper::AddParamUInt32(inner, securepacketinner::kParamSender, 999); },
         "invalidSender"},
        {"payload type 1",
         [](BCommand& inner)
         { klhelper::AddParamUInt32(inner, securepacketinner::kParamPayloadType, 1); },
         "non BCommand Payload"},
        {"a payload that is no command",
         [](BCommand& inner)
         { inner.AddParam(securepacketinner::kParamPayload, std::string("x")); },
         "Deserialization of payload failed"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case on a new connection, its first request the next serial.
        m_world.Connect(m_requester, kReceiverID);
        // The request gives the new connection a packet to forge from, and m_received is cleared
        // after it so that only a delivery of the forged packet would show.
        SendRequest(first);
        m_received.clear();
        const auto receiverConnection = ReceiverConnection();
        ASSERT_EQ(SecureNetworkConnection::STATE_CONNECTED, receiverConnection->GetState());
        RedeliverChanged(
            [&c](BCommand& inner)
            {
                // The serial goes up by one, from s to s + 1, before the case makes its change.
                // Otherwise the packet would be refused as a replay and never reach the check that
                // the case is about.
                klhelper::AddParamUInt32(
                    inner, securepacketinner::kParamSerial,
                    inner.GetParamUInt(securepacketinner::kParamSerial).second + 1);
                c.change(inner);
            });
        EXPECT_TRUE(m_received.empty());
        EXPECT_TRUE(m_log.Contains(c.line));
        EXPECT_EQ(SecureNetworkConnection::STATE_CLOSED, receiverConnection->GetState());
        // The requester's end is reset as well, so that the next case connects with neither end
        // left over from this one.
        RequesterConnection()->Reset();
    }
}

TEST_F(SecurePacketsTest, PayloadTypeThreeIsDeliveredAsTheEmptyRecord)
{
    PacketOutcome first;
    SendRequest(first);
    std::vector<klencrypt::SecureNetworkData> empty;
    // The record for an empty payload holds no command of the test class. It arrives at receivers
    // of class 0, so one is registered here, after the vector that its handler fills.
    boost::signals2::scoped_connection classZero = m_receiver.Network()->RegisterCommandReceiver(
        0, [&empty](const klencrypt::SecureNetworkData& data) { empty.push_back(data); });
    RedeliverChanged(
        [](BCommand& inner)
        {
            klhelper::AddParamUInt32(
                inner, securepacketinner::kParamSerial,
                inner.GetParamUInt(securepacketinner::kParamSerial).second + 1);
            klhelper::AddParamUInt32(inner, securepacketinner::kParamPayloadType,
                                     cmd::PayloadEmpty);
            // The payload is removed along with the change of type, which gives the form that the
            // writer makes for an empty payload.
            inner.RemoveParam(securepacketinner::kParamPayload);
        });
    ASSERT_EQ(1u, empty.size());
    // The packet did carry a sender, a destination and a serial, yet the delivered record has
    // zeros and no endpoint. A class 0 receiver cannot learn from it who sent the packet.
    EXPECT_EQ(0u, empty[0].sender);
    EXPECT_EQ(0u, empty[0].receiver);
    EXPECT_EQ(0u, empty[0].serialNumber);
    EXPECT_FALSE(empty[0].endpoint);
    EXPECT_EQ(SecureNetworkConnection::STATE_CONNECTED, ReceiverConnection()->GetState());
}

TEST_F(SecurePacketsTest, AnAcknowledgeOnlyPayloadIsAnsweredAndNotDelivered)
{
    int delivered = 0;
    // Registered for the secure network's own class, which the payload carries, so that a delivery
    // would be counted if there were one.
    boost::signals2::scoped_connection secureClass = m_receiver.Network()->RegisterCommandReceiver(
        cmd::kCommandClass, [&delivered](const klencrypt::SecureNetworkData&) { ++delivered; });
    PacketOutcome outcome;
    m_requester.Network()->SendSecurePayload(
        kReceiverID, cmd::PayloadBCommand,
        BCommand(cmd::AcknowledgeOnly, cmd::kCommandClass, nullptr).Serialize(), outcome.Handler());
    m_world.Pump();
    EXPECT_EQ(0, delivered);
    ASSERT_EQ(1, outcome.calls);
    // The reply has no bytes and so no secure packet in it, which is why it is looked up by
    // command type 0.
    const Message* reply = LastOfType(0, Message::Kind::Reply);
    ASSERT_TRUE(reply);
    EXPECT_EQ(1u, reply->ackResult);
    EXPECT_TRUE(reply->replyBytes.Empty()) << "answered at once with no reply bytes";
    // The requester finds no secure packet in the empty reply and reports an invalid response,
    // although the receiver accepted the command. A sender of this command has to expect that
    // error.
    EXPECT_EQ(klencrypt::MakeSecureNetworkError(klencrypt::SecureNetworkError::InvalidResponse),
              outcome.error);
}

TEST_F(SecurePacketsTest, AnEmptyAnswerComesBackAsPayloadTypeThree)
{
    // An answer without bytes is still sealed into a secure packet, of the empty payload type. The
    // requester therefore gets a success with an empty command, unlike the bare reply to an
    // acknowledge-only payload.
    m_answer = [](const klencrypt::SecureNetworkData& data)
    { data.acknowledgement->Complete(klhelper::ByteArrayTuple(), 1); };
    PacketOutcome outcome;
    SendRequest(outcome);
    ASSERT_EQ(1, outcome.calls);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(0, outcome.answer.GetCommandType());
    const Message* reply = LastOfType(cmd::SecurePacket, Message::Kind::Reply);
    ASSERT_TRUE(reply);
    const BCommand inner = Inner(reply->command);
    EXPECT_EQ(cmd::PayloadEmpty, inner.GetParamUInt(securepacketinner::kParamPayloadType).second);
    EXPECT_FALSE(inner.HasParam(securepacketinner::kParamPayload));
}

TEST_F(SecurePacketsTest, AReplyWithAnotherSerialIsAnInvalidResponse)
{
    // The callback sees each message on its way and may change it. Returning true lets the message
    // pass and returning false loses it.
    m_world.GetRouter().SetTamper(
        [this](Message& message)
        {
            if (message.kind != Message::Kind::Reply ||
                message.command.GetCommandType() != cmd::SecurePacket)
            {
                return true;
            }
            BCommand inner = Inner(message.command);
            // The reply is sealed again with the true key and only its serial is one too high, so
            // decryption succeeds and the comparison with the request's serial has to catch it.
            klhelper::AddParamUInt32(
                inner, securepacketinner::kParamSerial,
                inner.GetParamUInt(securepacketinner::kParamSerial).second + 1);
            message.command = Sealed(message.command, inner);
            return true;
        });
    PacketOutcome outcome;
    SendRequest(outcome);
    ASSERT_EQ(1, outcome.calls);
    EXPECT_EQ(klencrypt::MakeSecureNetworkError(klencrypt::SecureNetworkError::InvalidResponse),
              outcome.error);
    EXPECT_TRUE(m_log.Contains("received response with invalid serial"));
    // A bad reply fails only its own request here, whereas a bad request closes the receiver's
    // connection.
    EXPECT_EQ(SecureNetworkConnection::STATE_CONNECTED, RequesterConnection()->GetState());
}

TEST_F(SecurePacketsTest, RepliesAfterAReset)
{
    std::vector<klencrypt::SecureNetworkData> held;
    // The handler keeps the records instead of answering, so that each request is still open when
    // one of the ends is reset.
    m_answer = [&held](const klencrypt::SecureNetworkData& data) { held.push_back(data); };

    // The requester was reset: its late answer is an invalid response.
    PacketOutcome late;
    SendRequest(late);
    ASSERT_EQ(1u, held.size());
    // The reset comes between the request and its answer. The completion still runs, exactly once,
    // when the late answer arrives.
    RequesterConnection()->Reset();
    held[0].acknowledgement->Complete(BCommand(2, kTestClass, nullptr).Serialize(), 1);
    held.clear();
    m_world.Pump();
    ASSERT_EQ(1, late.calls);
    EXPECT_EQ(klencrypt::MakeSecureNetworkError(klencrypt::SecureNetworkError::InvalidResponse),
              late.error);

    // The receiver was reset: its answer is the error command with 5.
    m_world.Connect(m_requester, kReceiverID);
    // Emptied again after connecting, so that held[0] is certain to be the record of the next
    // request.
    held.clear();
    PacketOutcome reset;
    SendRequest(reset);
    ASSERT_EQ(1u, held.size());
    // Taken before the answer is sent, because the error command closes this connection and its
    // state is checked at the end.
    const auto requesterConnection = RequesterConnection();
    ReceiverConnection()->Reset();
    held[0].acknowledgement->Complete(BCommand(2, kTestClass, nullptr).Serialize(), 1);
    held.clear();
    m_world.Pump();
    ASSERT_EQ(1, reset.calls);
    // A reset of the receiver gives another error than one of the requester: the error command
    // arrives as ConnectionError and takes the requester's connection down too.
    EXPECT_EQ(klencrypt::MakeSecureNetworkError(klencrypt::SecureNetworkError::ConnectionError),
              reset.error);
    EXPECT_EQ(SecureNetworkConnection::STATE_CLOSED, requesterConnection->GetState());
}

TEST_F(SecurePacketsTest, OnlyReachableDestinationsAreSentTo)
{
    const auto connection = RequesterConnection();
    m_world.GetRouter().ClearTraffic();
    // The connection leads to machine 2002, and 9999 is not reachable over it. With no completion
    // given, the return value is the only report, and the traffic must stay empty even after the
    // pump.
    EXPECT_FALSE(connection->SendPacket(9999, cmd::PayloadEmpty, klhelper::ByteArrayTuple(),
                                        m_requester.Network(), nullptr));
    m_world.Pump();
    EXPECT_TRUE(m_world.GetRouter().GetTraffic().empty());
}

TEST_F(SecurePacketsTest, UnansweredAndLostReplies)
{
    // Nobody takes the command: "not handled", the connection stays.
    m_answer = nullptr;
    PacketOutcome unhandled;
    SendRequest(unhandled);
    // Until this line m_received holds the acknowledgement and the request stays open. Dropping it
    // is what produces the "not handled" answer, and the second pump carries that to the
    // requester.
    m_received.clear();  // the receiver drops the record and its acknowledgement
    m_world.Pump();
    EXPECT_EQ(klrcmd::make_error_code(klrcmd::CommandNotHandled), unhandled.error);
    EXPECT_EQ(SecureNetworkConnection::STATE_CONNECTED, RequesterConnection()->GetState());

    // The reply is lost: the router's time-out resets the connection.
    m_world.GetRouter().SetTamper([](Message& message)
                                  { return message.kind != Message::Kind::Reply; });
    PacketOutcome lost;
    const auto connection = RequesterConnection();
    SendRequest(lost);
    EXPECT_EQ(0, lost.calls);
    // Nothing has completed before the clock moves. Twelve seconds are enough to pass the time-out
    // of a request without retries, and unlike "not handled" the time-out closes the connection.
    m_world.Advance(std::chrono::seconds(12));
    EXPECT_EQ(klrcmd::make_error_code(klrcmd::Timeout), lost.error);
    EXPECT_EQ(SecureNetworkConnection::STATE_CLOSED, connection->GetState());
}

}  // namespace
