// Version 2 of the session encryption negotiation: the secure channel's
// handshake carried in CCommand 114 between two back-to-back sessions.
#include "network/securenetwork/negotiation/NegotiateEncryptionV2.h"

#include "core/wire/CommandTypes.h"
#include "core/wire/ipc/StatusTextNotice.h"
#include "network/securenetwork/channel/SecureNetworkCommands.h"
#include "network/securenetwork/channel/connection/SecureNetworkConnection.h"
#include "tests/network/securenetwork/negotiation/NegotiationFixture.h"
#include "tests/support/ProcessRunner.h"

namespace
{

using klnetwork::NegotiateEncryptionBase;
using klnetwork::NegotiateEncryptionV2;

class NegotiateEncryptionV2Test : public kltest::NegotiationFixture
{
protected:
    // Gives the V2 interface of the initiator's negotiation, or null once the completion has
    // released it. Tests therefore call it before Start.
    std::shared_ptr<NegotiateEncryptionV2> InitiatorV2()
    {
        return std::dynamic_pointer_cast<NegotiateEncryptionV2>(m_initiator.negotiation);
    }
};

// Only bit 0 counts: 0x0002 has another bit set and still gives version 1, while 0xFFFF includes
// bit 0 and gives 2. Version numbers other than 1 and 2, here 0 and 3, create nothing, so a caller
// must expect null.
TEST(NegotiationVersionTest, BitZeroOfTheVersionFlagsChoosesVersionTwo)
{
    EXPECT_EQ(2, NegotiateEncryptionBase::ChooseVersion(0x0001));
    EXPECT_EQ(1, NegotiateEncryptionBase::ChooseVersion(0x0000));
    EXPECT_EQ(1, NegotiateEncryptionBase::ChooseVersion(0x0002));
    EXPECT_EQ(2, NegotiateEncryptionBase::ChooseVersion(0xFFFF));
    klnetwork::KLSessionInformation session;
    EXPECT_FALSE(NegotiateEncryptionBase::Create(nullptr, session, 3, 1));
    EXPECT_FALSE(NegotiateEncryptionBase::Create(nullptr, session, 0, 2));
}

TEST_F(NegotiateEncryptionV2Test, BothEndsInstallCrossedKeysFromTheKeyMaterial)
{
    Create(2);
    // Before Start the initiator already waits with status 3, while the responder stays at 0
    // because nothing has reached it yet.
    EXPECT_EQ(3, m_sessions.First().encryptionStatus);
    EXPECT_EQ(0, m_sessions.Second().encryptionStatus);
    // Fetched now because the completion releases the negotiation. The key material is compared
    // with the installed keys only after that.
    const auto connection = InitiatorV2()->GetConnection();
    m_initiator.negotiation->Start();
    Settle();

    ASSERT_EQ(1, m_initiator.completions);
    ASSERT_EQ(1, m_responder.completions);
    EXPECT_TRUE(m_initiator.result);
    EXPECT_TRUE(m_responder.result);
    EXPECT_EQ(1, m_sessions.First().encryptionStatus);
    EXPECT_EQ(1, m_sessions.Second().encryptionStatus);
    ASSERT_EQ(klencrypt::SecureNetworkConnection::STATE_CONNECTED, connection->GetState());

    const auto initiator = EncryptionOf(m_sessions.First());
    const auto responder = EncryptionOf(m_sessions.Second());
    // Stops here if an end has no encryption, since both pointers are dereferenced below.
    ASSERT_TRUE(initiator && responder);
    const kltest::Bytes initiatorSending = KeyBlob(*initiator, true);
    EXPECT_EQ(initiatorSending, KeyBlob(*responder, false));
    EXPECT_EQ(KeyBlob(*initiator, false), KeyBlob(*responder, true));
    // The 64 bytes are two AES-256 keys. Bytes 0 to 31 are the initiator's sending key and bytes
    // 32 to 63 its receiving key. The responder uses the halves the other way round.
    const klhelper::ByteArrayTuple material = connection->GetKeyMaterial();
    ASSERT_EQ(64u, material.Length());
    EXPECT_EQ(kltest::Bytes(material.Data(), material.Data() + 32),
              kltest::Bytes(initiatorSending.begin(), initiatorSending.begin() + 32));
    EXPECT_EQ(kltest::Bytes(16, 0),
              kltest::Bytes(initiatorSending.begin() + 32, initiatorSending.end()))
        << "the IV is zero";
    const kltest::Bytes initiatorReceiving = KeyBlob(*initiator, false);
    EXPECT_EQ(kltest::Bytes(material.Data() + 32, material.Data() + 64),
              kltest::Bytes(initiatorReceiving.begin(), initiatorReceiving.begin() + 32));

    // The exchange: four handshake messages, then the confirmation.
    EXPECT_EQ(std::vector<std::uint16_t>({114, 114}), SentTypes(m_sessions.FirstMembers()));
    EXPECT_EQ(std::vector<std::uint16_t>({114, 114, 94}), SentTypes(m_sessions.SecondMembers()));
    for (const auto& [command, priority] : m_sessions.SecondMembers().sender->sent)
    {
        EXPECT_EQ(1003, priority);
    }
    EXPECT_TRUE(
        m_log.Contains("Negotiating session encryption: client hello sent to 7002, RSA key "
                       "length = 2048"));
    EXPECT_TRUE(
        m_log.Contains("Negotiating session encryption: client hello received from 7001, "
                       "RSA key length = 2048"));
    EXPECT_TRUE(m_log.Contains("Negotiating session encryption: server hello received"));
    EXPECT_TRUE(m_log.Contains("Negotiating session encryption: client handshake sent"));
    EXPECT_TRUE(
        m_log.Contains("Negotiating session encryption: server handshake sent, encryption "
                       "established with AES key length 256"));

    // The session encryption is AES-256 OFB with these keys (openssl).
    if (!kltest::ToolAvailable("openssl"))
    {
        GTEST_SKIP() << "openssl is not installed";
    }
    const std::string text = "held-back data after the negotiation, 48 bytes..";
    kltest::Bytes data(text.begin(), text.end());
    // Encrypts in place. The key comparisons above only read back what was installed, while this
    // shows that the cipher really works with those keys.
    ASSERT_TRUE(initiator->Encrypt(data.data(), static_cast<std::uint32_t>(data.size()), 0));
    kltest::TempDir folder;
    kltest::WriteFile(folder.Path() + "/sealed", data);
    // The key is the first half of the material, the initiator's sending direction. The 32 hex
    // digits of the IV are its 16 bytes.
    const kltest::ProcessResult opened = kltest::RunOpenSsl(
        {"enc", "-d", "-aes-256-ofb", "-nopad", "-K", kltest::ToHex(material.Data(), 32), "-iv",
         std::string(32, '0'), "-in", folder.Path() + "/sealed"});
    ASSERT_EQ(0, opened.exitStatus);
    EXPECT_EQ(text, opened.output);
}

TEST_F(NegotiateEncryptionV2Test, AConfirmationWhileAwaitedIsReportedToTheInterface)
{
    // The initiator completes before the 94 arrives. With the usual release it would be gone by
    // then and could not log the confirmation, so it is kept. The flag is read at the moment of
    // completion and must be set before that.
    m_initiator.releaseOnCompletion = false;
    Create(2);
    m_initiator.negotiation->Start();
    Settle();
    EXPECT_EQ(1, m_initiator.completions) << "the confirmation completes nothing more";
    // The initiator's status was 1 already when 94 came.
    EXPECT_TRUE(m_log.Contains("CmdConfirmEncryption: invalid encryption status 1"));

    // Puts the session back into the waiting state by hand. The same command that was just logged
    // as invalid is now the awaited confirmation and is reported to the interface.
    m_sessions.First().encryptionStatus = 3;
    m_sessions.First().ReceiveCommand(klhelper::CCommand(klhelper::CMD_CONFIRMENCRYPTION));
    // Has to stop the test when the list is empty, because back() is called on it next.
    ASSERT_FALSE(m_ipc->toOSSessions.empty());
    EXPECT_EQ(
        L"IDS_STATUS_ENCRYPT_ACTIVATED",
        m_ipc->toOSSessions.back().first.GetParamString(klhelper::statustext::kParamTextId).second);
    EXPECT_EQ(
        0u, m_ipc->toOSSessions.back().first.GetParamUInt(klhelper::statustext::kParamKind).second);
    EXPECT_TRUE(m_log.Contains("Encryption confirmed by partner"));
}

TEST_F(NegotiateEncryptionV2Test, AFailedHandshakeClosesTheSession)
{
    Create(2);
    // The server hello is spoilt on its way.
    m_sessions.SetTamper(
        [](bool toSecond, klhelper::CCommand& command)
        {
            // Picks the server hello: a 114 on its way to the initiator with more than 100 bytes.
            // The length test also keeps the index 60 inside the data.
            if (!toSecond && command.GetCommandType() == 114 && command.GetLength() > 100)
            {
                command.GetData()[60] ^= 0x55;  // inside the encrypted server hello
            }
            return true;
        });
    m_initiator.negotiation->Start();
    Settle();
    EXPECT_EQ(1, m_initiator.completions);
    EXPECT_FALSE(m_initiator.result);
    // The failure ends the session itself and does not just report false. Exactly one close with
    // reason 24 is expected.
    EXPECT_EQ(std::vector<int>{24}, m_sessions.FirstMembers().control->closeReasons);
    EXPECT_TRUE(m_log.Contains("NegotiateEncryptionV2[1]::CheckState() STATE_NOTCONNECTED"));
    // The notice may stand anywhere among those posted, so all are searched. Text and kind must
    // match in the same notice; kind is 2 here and 0 for the activated encryption.
    bool posted = false;
    for (const auto& [command, osSession] : m_ipc->toOSSessions)
    {
        posted = posted || (command.GetParamString(klhelper::statustext::kParamTextId).second ==
                                L"IDS_STATUS_MSG_NOROUTE_Unknown" &&
                            command.GetParamUInt(klhelper::statustext::kParamKind).second == 2);
    }
    EXPECT_TRUE(posted);
}

// Sends each refusing command to a responder that has not seen a handshake. Even the confirmation
// 94 is one of them, because status 0 means that nothing was awaited.
TEST_F(NegotiateEncryptionV2Test, RefusalsOfThePartner)
{
    struct Case
    {
        std::uint16_t type;
        const char* line;
    };
    for (const Case& c : {Case{96, "CMD_REQUESTNOENCRYPTION rejected!"},
                          Case{95, "Encryption failed by partner, terminating session"},
                          Case{94, "CmdConfirmEncryption: invalid encryption status 0"}})
    {
        SCOPED_TRACE(c.type);
        // Both ends are reset because Create replaces the negotiations but not the counters.
        // Without this the second case would count two completions.
        m_responder = End();
        m_initiator = End();
        Create(2);
        // ReceiveCommand returns true while a negotiation takes the command. The completion
        // releases the negotiation, so the same command returns false a few lines below.
        EXPECT_TRUE(m_sessions.Second().ReceiveCommand(klhelper::CCommand(c.type)));
        EXPECT_EQ(1, m_responder.completions);
        EXPECT_FALSE(m_responder.result);
        EXPECT_TRUE(m_log.Contains(c.line));
        EXPECT_FALSE(m_sessions.Second().ReceiveCommand(klhelper::CCommand(c.type)))
            << "a released negotiation no longer sees the session's commands";
    }
}

TEST_F(NegotiateEncryptionV2Test, CommandsThatDoNotParse)
{
    Create(2);
    const std::uint8_t one = 7;
    // A single byte cannot be parsed. The command counts as taken, but it is only logged: the
    // negotiation neither answers nor completes and goes on listening, which the next command
    // relies on.
    EXPECT_TRUE(m_sessions.Second().ReceiveCommand(klhelper::CCommand(114, &one, 1)));
    EXPECT_TRUE(
        m_log.Contains("NegotiateEncryptionV2[2]::CmdRequestEncryptionV2(): Deserialize "
                       "failed!"));
    EXPECT_EQ(0, m_responder.completions);
    EXPECT_TRUE(m_sessions.SecondMembers().sender->sent.empty()) << "nothing answered";

    // An empty payload parses as an empty command, which the connection
    // refuses as unexpected.
    EXPECT_TRUE(m_sessions.Second().ReceiveCommand(klhelper::CCommand(114)));
    EXPECT_TRUE(m_log.Contains("unexpected command: 0"));
    EXPECT_EQ(1, m_responder.completions);
    EXPECT_FALSE(m_responder.result);
    // The refusal above completed and released the negotiation, so the session has nobody left to
    // take a command.
    EXPECT_FALSE(m_sessions.Second().ReceiveCommand(klhelper::CCommand(93)));
}

// Uses the negotiation directly as the carrier of the connection's requests. Start is not called,
// so no handshake commands mix with the two sent here.
TEST_F(NegotiateEncryptionV2Test, OnlyTheNewestRequestGetsTheNextAnswer)
{
    Create(2);
    const auto v2 = InitiatorV2();
    int first = 0;
    int second = 0;
    klhelper::BCommand answerSeen;
    v2->SendBCommand(
        kResponderID, klhelper::BCommand(1, 15, nullptr),
        [&first](const boost::system::error_code&, const klhelper::BCommand&) { ++first; }, false);
    // The second request goes out before the first is answered and takes over the place of the
    // waiting callback. The first callback is then not called at all, not even with an error.
    v2->SendBCommand(
        kResponderID, klhelper::BCommand(4, 15, nullptr),
        [&](const boost::system::error_code& error, const klhelper::BCommand& answer)
        {
            ++second;
            EXPECT_FALSE(error);
            answerSeen = answer;
        },
        false);
    klhelper::BCommand reply(7, 15, nullptr);
    const auto bytes = reply.Serialize();
    // Handed straight to the first session, without the second one taking part. The payload of a
    // 114 is a serialized BCommand.
    m_sessions.First().ReceiveCommand(klhelper::CCommand(114, bytes.Data(), bytes.Length()));
    EXPECT_EQ(0, first);
    EXPECT_EQ(1, second);
    EXPECT_EQ(7, answerSeen.GetCommandType());
    // Both requests were sent; only the right to the answer moved to the newer one.
    EXPECT_EQ(2u, m_sessions.FirstMembers().sender->sent.size());
}

TEST_F(NegotiateEncryptionV2Test, AReleasedNegotiationWithoutAnswerIsGone)
{
    Create(2);
    // Delivers what goes to the responder and drops everything sent back, so the initiator's
    // handshake stays open.
    m_sessions.SetTamper([](bool toSecond, klhelper::CCommand&) { return toSecond; });
    m_initiator.negotiation->Start();
    Settle();
    ASSERT_EQ(0, m_initiator.completions) << "the partner never answers";
    // A weak pointer does not add an owner. If a pending callback held the negotiation strongly,
    // it would outlive the reset below and the pointer would not expire.
    std::weak_ptr<klnetwork::NegotiateEncryptionBase> weak = m_initiator.negotiation;
    m_initiator.negotiation.reset();  // the session is closed by other means
    EXPECT_TRUE(weak.expired()) << "its waiting handshake does not keep it alive";
}

}  // namespace
