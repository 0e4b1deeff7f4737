// Version 1 of the session encryption negotiation: the 532-byte request with
// the legacy RSA keys, its checks at the responder and the confirmation.
// A test process has one legacy key pair, which both ends use.
#include "network/securenetwork/negotiation/NegotiateEncryptionV1.h"

#include <cstring>

#include "core/bytes/ValueSerialization.h"
#include "core/wire/CommandTypes.h"
#include "tests/network/securenetwork/negotiation/NegotiationFixture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"

namespace
{

using klnetwork::NegotiateEncryptionBase;
using klnetwork::NegotiateEncryptionV1;

// Returns this process's own public key blob. The tests install number 0 as a partner's encryption
// key and number 1 as its signature key. The length goes in as the buffer size and comes back as
// the blob size, so only the filled part is copied.
klhelper::ByteArrayTuple OwnKeyBlob(int which)
{
    std::uint8_t blob[256];
    std::uint32_t length = sizeof(blob);
    EXPECT_TRUE(klhelper::CEncryption::GetPublicKeyBlob(which, blob, length));
    return klhelper::ByteArrayTuple::Copy(blob, length);
}

class NegotiateEncryptionV1Test : public kltest::NegotiationFixture
{
protected:
    // The request an initiator sends (the partner's key given).
    kltest::Bytes MakeRequest(std::shared_ptr<klhelper::CAESEncryption>* encryption = nullptr)
    {
        kltest::SessionMembers members;
        auto session = members.MakeSession();
        session->partnerID = kResponderID;
        // With the partner's key already set, the negotiation has nothing to ask the master. The
        // request is therefore in the sender's list as soon as Start returns, without any pumping.
        session->partnerPublicKey = OwnKeyBlob(0);
        auto negotiation = NegotiateEncryptionBase::Create(nullptr, *session, 1, 1,
                                                           m_initiatorMachine.GetContext());
        negotiation->Start();
        EXPECT_EQ(1u, members.sender->sent.size());
        if (encryption)
        {
            *encryption = session->sessionEncryption;
        }
        // An EXPECT does not stop this function, and ASSERT cannot be used where a value is
        // returned. at() throws if nothing was sent, where an index would read past the end.
        const klhelper::CCommand& request = members.sender->sent.at(0).first;
        // The bytes are copied out because the command belongs to the local session members, which
        // are gone after the return.
        return kltest::Bytes(request.GetData(), request.GetData() + request.GetLength());
    }

    // A fresh responder that knows the initiator's signature key; what it
    // sends and how it completes.
    struct Responder
    {
        // The order of the members matters. The session is built from these members, and
        // destruction runs backwards: first the negotiation, then the session it was created on,
        // then the members.
        kltest::SessionMembers members;
        std::shared_ptr<klnetwork::KLSessionInformation> session = members.MakeSession();
        std::shared_ptr<NegotiateEncryptionBase> negotiation;
        int completions = 0;
        bool result = false;
    };
    // Feeds one request to a new responder and returns after the answer, since everything runs
    // inside ReceiveCommand. The callback only counts and does not release the negotiation, so the
    // returned responder still listens and can be given a second request.
    std::unique_ptr<Responder> Answer(const kltest::Bytes& request)
    {
        auto responder = std::make_unique<Responder>();
        responder->session->partnerID = kInitiatorID;
        responder->session->partnerSignatureKey = OwnKeyBlob(1);
        // The callback writes through this pointer. It stays valid when the unique_ptr is
        // returned, because the Responder itself does not move.
        Responder* raw = responder.get();
        responder->negotiation = NegotiateEncryptionBase::Create(
            [raw](bool result)
            {
                ++raw->completions;
                raw->result = result;
            },
            *responder->session, 1, 2, m_responderMachine.GetContext());
        responder->session->ReceiveCommand(
            klhelper::CCommand(klhelper::CMD_REQUESTENCRYPTION, request.data(),
                               static_cast<std::uint32_t>(request.size())));
        return responder;
    }
    static std::vector<std::uint16_t> Answered(const Responder& responder)
    {
        return SentTypes(responder.members);
    }
};

TEST_F(NegotiateEncryptionV1Test, TheKeysComeFromTheMasterAndCross)
{
    Create(1);
    // Create alone puts the initiator into status 3, the state of waiting for encryption. It
    // becomes 1 once the keys are installed.
    EXPECT_EQ(3, m_sessions.First().encryptionStatus);
    m_initiator.negotiation->Start();
    Settle();
    // Each end asks for the other's key: the initiator needs the responder's public key to
    // encrypt, the responder needs the initiator's signature key to verify.
    EXPECT_EQ(std::vector<std::uint32_t>{kResponderID}, m_master->publicKeyRequests);
    EXPECT_EQ(std::vector<std::uint32_t>{kInitiatorID}, m_master->signatureKeyRequests);
    ASSERT_EQ(1, m_initiator.completions);
    ASSERT_EQ(1, m_responder.completions);
    EXPECT_TRUE(m_initiator.result);
    EXPECT_TRUE(m_responder.result);
    EXPECT_EQ(1, m_sessions.First().encryptionStatus);
    EXPECT_EQ(1, m_sessions.Second().encryptionStatus);
    const auto initiator = EncryptionOf(m_sessions.First());
    const auto responder = EncryptionOf(m_sessions.Second());
    // What one end sends with, the other must receive with, in both directions. The last
    // comparison rules out one key serving both directions, which would satisfy the first two as
    // well.
    EXPECT_EQ(KeyBlob(*initiator, true), KeyBlob(*responder, false));
    EXPECT_EQ(KeyBlob(*initiator, false), KeyBlob(*responder, true));
    EXPECT_NE(KeyBlob(*initiator, true), KeyBlob(*initiator, false));

    const auto& sent = m_sessions.FirstMembers().sender->sent;
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(klhelper::CMD_REQUESTENCRYPTION, sent[0].first.GetCommandType());
    // The layout is three 32-bit fields (12 bytes), a 512-byte area for the encrypted message,
    // then the test block at 12 + 512 = 524. Its five bytes end at 529, and three more bytes make
    // up 532.
    EXPECT_EQ(532u, sent[0].first.GetLength());
    EXPECT_EQ(1003, sent[0].second);
    const std::uint8_t* request = sent[0].first.GetData();
    EXPECT_EQ(1u, klhelper::ReadLE32(request));
    EXPECT_EQ(256u, klhelper::ReadLE32(request + 4));
    EXPECT_EQ(392u, klhelper::ReadLE32(request + 8)) << "4 + 256 + 4 + 128";
    EXPECT_EQ(std::vector<std::uint16_t>{94}, SentTypes(m_sessions.SecondMembers()));
    EXPECT_TRUE(m_log.Contains("Creating 256 Bit AES session key"));
    EXPECT_TRUE(m_log.Contains("Session key successfully decrypted, signature check ok"));

    // The test block is the check text under the sending key (openssl).
    if (!kltest::ToolAvailable("openssl"))
    {
        // Skipping leaves out only the cross-check with openssl. All the checks above have run by
        // then.
        GTEST_SKIP() << "openssl is not installed";
    }
    // The blob is 48 bytes: the first 32 are the AES key and the last 16 the IV, which is how they
    // are split for -K and -iv below.
    const kltest::Bytes key = KeyBlob(*initiator, true);
    kltest::TempDir folder;
    kltest::WriteFile(folder.Path() + "/test-block", kltest::Bytes(request + 524, request + 529));
    const kltest::ProcessResult opened = kltest::RunOpenSsl(
        {"enc", "-d", "-aes-256-ofb", "-nopad", "-K", kltest::ToHex(key.data(), 32), "-iv",
         kltest::ToHex(key.data() + 32, 16), "-in", folder.Path() + "/test-block"});
    ASSERT_EQ(0, opened.exitStatus);
    // The terminating zero is part of the test block, so it is appended as a character. Inside a
    // plain literal it would end the string, and only four bytes would be compared.
    EXPECT_EQ(std::string("KLSK") + '\0', opened.output);
}

// Changes one thing at a time in a valid request and gives each variant to its own responder, so
// an earlier refusal cannot influence a later case. A refusal must complete with false, answer 95
// and leave the status at 0.
TEST_F(NegotiateEncryptionV1Test, RequestsTheResponderRefusesOrTakes)
{
    const kltest::Bytes valid = MakeRequest();
    ASSERT_EQ(532u, valid.size());
    struct Case
    {
        const char* name;
        // Takes the request by value, so each case changes its own copy and the valid request
        // stays as it was for the next one.
        std::function<kltest::Bytes(kltest::Bytes)> change;
        bool confirmed;
        // Text expected in the log. An empty one means that the case has no line to look for.
        const char* line;
    };
    // Builds a change that overwrites one 32-bit header field: offset 0 is the mode, 4 the key
    // length in bits and 8 the length of the encrypted message.
    const auto field = [](std::uint32_t offset, std::uint32_t value)
    {
        return [offset, value](kltest::Bytes request)
        {
            klhelper::WriteLE32(request.data() + offset, value);
            return request;
        };
    };
    // The cases sit on the edges. The test block ends at 524 + 5 = 529, so 529 bytes are enough
    // and 528 are not. For the encrypted length 127 and 513 fail the range check, while 128 and
    // 512 pass it: 128 then cuts the real 392 bytes short and fails at decryption.
    const Case cases[] = {
        {"the request", [](kltest::Bytes request) { return request; }, true, ""},
        {"529 bytes",
         [](kltest::Bytes request) { return kltest::Bytes(request.begin(), request.end() - 3); },
         true, ""},
        {"528 bytes",
         [](kltest::Bytes request) { return kltest::Bytes(request.begin(), request.end() - 4); },
         false, "invalid CCommand length = 528"},
        {"600 bytes",
         [](kltest::Bytes request)
         {
             request.resize(600, 0xAB);
             return request;
         },
         true, "unexpected length 600"},
        {"mode 2", field(0, 2), false, "unknown encryption mode 2"},
        {"128-bit keys", field(4, 128), false, "invalid BitKeylen=128"},
        {"encrypted length 127", field(8, 127), false, "invalid CryptedKeylen=127"},
        {"encrypted length 513", field(8, 513), false, "invalid CryptedKeylen=513"},
        {"encrypted length 128", field(8, 128), false, "DecryptAndVerifySign failed!"},
        {"encrypted length 512: the zeros after the message are not read", field(8, 512), true, ""},
        {"a wrong signature",
         [](kltest::Bytes request)
         {
             // Offset 286 lies in the 128-byte part at the end of the encrypted message, which
             // begins at 12 + 4 + 256 + 4 = 276 and ends before 404.
             request[12 + 4 + 256 + 4 + 10] ^= 1;
             return request;
         },
         false, "DecryptAndVerifySign failed!"},
        {"a check text with a non-zero end",
         [](kltest::Bytes request)
         {
             // Byte 528 is the last of the five. In OFB a flipped bit of the ciphertext flips the
             // same bit of the plain text, so only the terminating zero turns into 1. The case
             // shows that the zero is compared too.
             request[524 + 4] ^= 1;
             return request;
         },
         false, "session key not successfully decrypted!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto responder = Answer(c.change(valid));
        ASSERT_EQ(1, responder->completions);
        EXPECT_EQ(c.confirmed, responder->result);
        // 94 confirms the encryption and 95 refuses it. Comparing the whole list also shows that
        // there is exactly one answer.
        EXPECT_EQ(std::vector<std::uint16_t>{static_cast<std::uint16_t>(c.confirmed ? 94 : 95)},
                  Answered(*responder));
        EXPECT_EQ(c.confirmed ? 1 : 0, responder->session->encryptionStatus);
        if (*c.line != '\0')
        {
            EXPECT_TRUE(m_log.Contains(c.line));
        }
    }
    bool warned = false;
    for (const std::string& line : m_log.Lines())
    {
        // Both texts must stand in the same log line: the message and the mark of a warning. Two
        // separate searches of the log could find them in different lines.
        warned = warned || (line.find("unexpected length 600") != std::string::npos &&
                            line.find("!  ") != std::string::npos);
    }
    EXPECT_TRUE(warned) << "the unexpected length is a warning";
}

TEST_F(NegotiateEncryptionV1Test, ASecondRequestIsIgnored)
{
    const kltest::Bytes request = MakeRequest();
    const auto responder = Answer(request);
    ASSERT_TRUE(responder->result);
    // The responder's negotiation still exists and sees the repeated request, but its status is 1
    // by now. It logs this and sends nothing, so the installed keys are not negotiated anew.
    responder->session->ReceiveCommand(
        klhelper::CCommand(klhelper::CMD_REQUESTENCRYPTION, request.data(),
                           static_cast<std::uint32_t>(request.size())));
    EXPECT_EQ(1u, responder->members.sender->sent.size()) << "no second answer";
    EXPECT_TRUE(m_log.Contains("CmdRequestEncryptionV1(): invalid encryption status 1"));
}

TEST_F(NegotiateEncryptionV1Test, AnInitiatorWithoutAUsablePartnerKeyFails)
{
    struct Case
    {
        const char* name;
        int masterStatus;
        bool badKey;
        const char* line;
    };
    for (const Case& c : {Case{"master answered no", 2, false, "partners public key not available"},
                          Case{"master unreachable", 3, false, "partners public key not available"},
                          Case{"an unusable key", 1, true, "EncryptAndSign failed!"}})
    {
        SCOPED_TRACE(c.name);
        // The sessions are shared by all the cases, so the old end is cleared first. This removes
        // any remaining negotiation and sets the counters back to 0, which Create does not do.
        m_initiator = End();
        m_master->status = c.masterStatus;
        Create(1);
        if (c.badKey)
        {
            // A key that is present but cannot be used. It is set between Create and Start, so the
            // failure comes from encrypting the request and not from the master.
            m_sessions.First().partnerPublicKey = klhelper::ByteArrayTuple::Allocate(148);
        }
        m_initiator.negotiation->Start();
        EXPECT_EQ(1, m_initiator.completions);
        EXPECT_FALSE(m_initiator.result) << "the routing layer closes the session";
        EXPECT_TRUE(m_log.Contains(c.line));
        EXPECT_TRUE(m_sessions.FirstMembers().sender->sent.empty());
        // Takes the key off the shared session again. Otherwise a following case would start with
        // a partner key and not reach the master.
        m_sessions.First().partnerPublicKey = klhelper::ByteArrayTuple();
    }
}

TEST_F(NegotiateEncryptionV1Test, AMasterAnswerAfterTheSessionEndedIsDropped)
{
    // The master keeps its answers back until Answer is called, which lets the test end the
    // session while the question is still open.
    m_master->hold = true;
    Create(1);
    m_initiator.negotiation->Start();
    m_sessions.FirstMembers().transport->carrierEnding = true;
    m_master->Answer();
    EXPECT_EQ(0, m_initiator.completions);
    EXPECT_TRUE(m_sessions.FirstMembers().sender->sent.empty());

    // And one after the negotiation is gone.
    m_sessions.FirstMembers().transport->carrierEnding = false;
    m_initiator = End();
    Create(1);
    m_initiator.negotiation->Start();
    // Destroys the negotiation while its question is open. The late answer must then find nothing
    // to act on, and no request may go out.
    m_initiator.negotiation.reset();
    m_master->Answer();
    EXPECT_TRUE(m_sessions.FirstMembers().sender->sent.empty());
}

TEST_F(NegotiateEncryptionV1Test, TheResponderAsksTheMasterForTheSignatureKey)
{
    const kltest::Bytes request = MakeRequest();
    struct Case
    {
        int status;
        std::uint16_t answer;
    };
    for (const Case& c : {Case{1, 94}, Case{2, 95}})
    {
        SCOPED_TRACE(c.status);
        m_master->status = c.status;
        kltest::SessionMembers members;
        auto session = members.MakeSession();
        // No signature key is set here, only the partner's ID. The responder has to ask the master
        // before it can verify: status 1 leads to the confirmation 94, status 2 to the refusal 95.
        session->partnerID = kInitiatorID;
        auto negotiation = NegotiateEncryptionBase::Create(nullptr, *session, 1, 2,
                                                           m_responderMachine.GetContext());
        session->ReceiveCommand(klhelper::CCommand(klhelper::CMD_REQUESTENCRYPTION, request.data(),
                                                   static_cast<std::uint32_t>(request.size())));
        EXPECT_EQ(std::vector<std::uint16_t>{c.answer}, SentTypes(members));
    }
    // One question for each of the two cases. Building the request adds none, as an initiator asks
    // for a public key instead.
    EXPECT_EQ(2u, m_master->signatureKeyRequests.size());
}

}  // namespace
