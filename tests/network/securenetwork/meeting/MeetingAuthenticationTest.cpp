// The meeting authentication between a host and a participant on two
// back-to-back sessions, the participant's machine and the host's on the
// in-memory router (for the certificate keys of version 3) and the fake
// master (for the legacy keys of version 1).
#include "network/securenetwork/meeting/MeetingAuthentication.h"

#include <gtest/gtest.h>

#include "core/bytes/ValueSerialization.h"
#include "core/wire/BCommandValues.h"
#include "core/wire/CommandTypes.h"
#include "core/wire/ipc/MeetingLoginNotices.h"
#include "crypto/legacy/CAESEncryption.h"
#include "network/securenetwork/meeting/MeetingAuthenticationCommands.h"
#include "network/securenetwork/meeting/MeetingInfo.h"
#include "network/securenetwork/meeting/SignedAndCryptedSessionKey.h"
#include "network/securenetwork/neighbours/MeetingAuthenticationSender.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/TestBytes.h"
#include "tests/support/network/SecureChannelWorld.h"
#include "tests/support/network/SessionFakes.h"

namespace
{

using klhelper::BCommand;
using klnetwork::MeetingAuthentication;
namespace authreq = klnetwork::meetingauth::request;
namespace authres = klnetwork::meetingauth::result;
namespace conference = klnetwork::meetingauth::conferenceinfo;
namespace participantrequest = klhelper::meetinglogin::participantrequest;
namespace status = klhelper::meetinglogin::status;
namespace toconference = klhelper::meetinglogin::conferenceinfo;

constexpr std::uint32_t kHostID = 9001;
constexpr std::uint32_t kParticipantID = 9002;
// The upper half is not zero (5 above, 7 below), so an identifier cut to 32 bits on its way would
// come out as 7 and fail the comparisons.
constexpr std::int64_t kParticipant = 0x0000000500000007;

// Gives the 48 bytes of key and IV that an encryption sends with, or an empty vector if it has
// none. Two encryptions without keys would therefore compare equal, so a comparison needs one side
// that is known to hold a key.
kltest::Bytes SendingKeyOf(const klhelper::CAESEncryption& encryption)
{
    kltest::Bytes blob(48);
    std::uint32_t length = 48;
    return encryption.GetEncryptionKey(blob.data(), length) ? blob : kltest::Bytes();
}

// The host is the first session and the participant the second, each with the context of its own
// simulated machine. A test sends a command through one side's sender, lets Settle carry the
// traffic until it stops, and then reads what the fakes recorded. Tests for the participant alone
// call its handlers directly.
class MeetingAuthenticationTest : public ::testing::Test
{
protected:
    MeetingAuthenticationTest()
        : m_hostMachine(m_world.AddMachine(kHostID)),
          m_participantMachine(m_world.AddMachine(kParticipantID)),
          m_sessions(kHostID, kParticipantID)
    {
        // A function-local static, so the legacy keys are generated when the first fixture of the
        // process is built and the later tests reuse them.
        static const bool keys = []
        {
            klhelper::CEncryption::GeneratePrivateKeys();
            return true;
        }();
        (void)keys;
        for (kltest::SimulatedMachine* machine : {&m_hostMachine, &m_participantMachine})
        {
            // This is a copy: the fakes take effect only through SetNeighbours below, and the
            // neighbours that are not replaced stay as they were.
            auto neighbours = machine->GetNeighbours();
            neighbours.master = m_master;
            neighbours.ipcNetwork = m_ipc;
            neighbours.sessionManager = m_manager;
            machine->SetNeighbours(neighbours);
            // Both machines have their certificates (the authority hands
            // them out to the other).
            machine->Network()->CallbackWithCertificateData([](const klencrypt::CertificateData&,
                                                               const klhelper::ByteArrayTuple&,
                                                               const klencrypt::Certificate&) {});
        }
        // Works off the certificate traffic started in the loop, so that a test does not begin
        // with setup messages still queued.
        m_world.Pump();
        // Only the host gets a session key here. The participant starts without one, so a match
        // later on shows that the key came across.
        Host().sessionEncryption = std::make_shared<klhelper::CAESEncryption>();
        Host().sessionEncryption->CreateNewKeys();
        Host().sessionText = L"meeting m123";
        // At target 4 a login goes by way of the desktop process, and access flags of 0 are no
        // obstacle. Tests about the access flags set the target to 0 first.
        Participant().interfaceTarget = 4;
        for (auto [session, machine] : {std::make_pair(&Host(), &m_hostMachine),
                                        std::make_pair(&Participant(), &m_participantMachine)})
        {
            session->meetingAuthentication =
                std::make_shared<MeetingAuthentication>(*session, machine->GetContext());
            session->meetingInfo = std::make_shared<klnetwork::MeetingInfo>(*session);
        }
    }

    klnetwork::KLSessionInformation& Host() { return m_sessions.First(); }
    klnetwork::KLSessionInformation& Participant() { return m_sessions.Second(); }
    kltest::SessionMembers& HostMembers() { return m_sessions.FirstMembers(); }
    kltest::SessionMembers& ParticipantMembers() { return m_sessions.SecondMembers(); }

    // Runs the router and the sessions in turn, because a command delivered in one can queue work
    // in the other: a request at the host may first need an answer from the router before a result
    // goes out. It stops once a round moves no session command and leaves the router's queue
    // empty. The limit of 50 rounds turns an endless exchange into a test failure instead of a
    // hang.
    void Settle()
    {
        for (int round = 0; round < 50; ++round)
        {
            m_world.Pump();
            if (m_sessions.Pump() == 0 && m_world.GetRouter().GetQueuedCount() == 0)
            {
                return;
            }
        }
        ADD_FAILURE() << "the meeting login does not settle";
    }

    // The participant asks to be admitted (type 1).
    void RequestAuthentication(std::uint32_t state, std::uint32_t flags)
    {
        BCommand request(authreq::kType, klnetwork::meetingauth::kClass, nullptr);
        klhelper::AddParamUInt32(request, authreq::kParamState, state);
        klhelper::AddParamUInt64(request, authreq::kParamParticipant,
                                 static_cast<std::uint64_t>(kParticipant));
        klhelper::AddParamUInt32(request, authreq::kParamMachineId, kParticipantID);
        klhelper::AddParamUInt32(request, authreq::kParamCapabilities, flags);
        // Goes out on the participant's session, so the host handles it only while Settle runs; on
        // return its direct answer, if there is one, has been handled by the participant too.
        Participant().meetingAuthenticationSender->Send(request);
        Settle();
    }

    // The meeting-authentication commands one side sent.
    static std::vector<BCommand> Sent(const kltest::SessionMembers& members)
    {
        std::vector<BCommand> commands;
        for (const auto& [command, priority] : members.sender->sent)
        {
            if (command.GetCommandType() == klhelper::CMD_MEETING_AUTHENTICATION)
            {
                EXPECT_EQ(1, priority);
                commands.push_back(BCommand::FromBuffer(
                    klhelper::ByteArrayTuple::Copy(command.GetData(), command.GetLength())));
            }
        }
        return commands;
    }

    // The status values told to the interface, in the order they were sent. Comparing the whole
    // list also catches a status that is repeated or not expected.
    std::vector<std::uint32_t> Statuses(const kltest::SessionMembers& members) const
    {
        std::vector<std::uint32_t> statuses;
        for (const BCommand& command : members.ipc->OfType(status::kType))
        {
            statuses.push_back(command.GetParamUInt(status::kParamStatus).second);
        }
        return statuses;
    }

    // False as long as the participant has no encryption. The host's keys are made in the
    // constructor, so two empty results cannot pass for a match.
    bool ParticipantHasTheMeetingKey()
    {
        return Participant().sessionEncryption && SendingKeyOf(*Participant().sessionEncryption) ==
                                                      SendingKeyOf(*Host().sessionEncryption);
    }

    // Members are built in the order they are declared. The log capture comes first, so it is in
    // place while the world and the machines are set up and goes away after them; the world must
    // come before the two references, which AddMachine returns.
    kltest::LogFileCapture m_log{klhelper::LogLevelDebug};
    kltest::SecureChannelWorld m_world;
    kltest::SimulatedMachine& m_hostMachine;
    kltest::SimulatedMachine& m_participantMachine;
    kltest::BackToBackSessions m_sessions;
    std::shared_ptr<kltest::FakeMaster> m_master = std::make_shared<kltest::FakeMaster>();
    std::shared_ptr<kltest::FakeIpcNetwork> m_ipc = std::make_shared<kltest::FakeIpcNetwork>();
    std::shared_ptr<kltest::FakeSessionManager> m_manager =
        std::make_shared<kltest::FakeSessionManager>();
};

TEST_F(MeetingAuthenticationTest, VersionThreeWhenTheParticipantAcceptsIt)
{
    RequestAuthentication(3, MeetingAuthentication::kFlagContainerV3);
    const auto results = Sent(HostMembers());
    ASSERT_EQ(1u, results.size());
    // Type and class are compared with plain numbers here, while the other tests use the shared
    // constants on both sides and would not notice if these changed.
    EXPECT_EQ(2, results[0].GetCommandType());
    EXPECT_EQ(8, results[0].GetParamUChar(BCommand::kParamCommandClass).second);
    EXPECT_EQ(3u, results[0].GetParamUInt(authres::kParamResult).second);
    EXPECT_EQ(kParticipant, results[0].GetParamINT64(authres::kParamParticipant).second);
    EXPECT_EQ(std::make_pair(1u, true), results[0].GetParamBool(authres::kParamHostRouterInactive))
        << "the host's pseudo router is not active";
    const klhelper::ByteArrayTuple container = results[0].GetParam(authres::kParamKeyContainer);
    // A version word of 4 bytes and two RSA blocks of 256 bytes: 4 + 2 * 256 = 516.
    ASSERT_EQ(516u, container.Length());
    EXPECT_EQ(3u, klhelper::ReadLE32(container.Data()));
    EXPECT_TRUE(m_log.Contains("Send meeting sessionkey V3 to 9002"));
    EXPECT_TRUE(m_log.Contains("Received meeting sessionkey V3 from"));

    EXPECT_TRUE(ParticipantHasTheMeetingKey());
    EXPECT_TRUE(Participant().loggedIn);
    EXPECT_EQ(std::vector<std::uint32_t>{5}, Statuses(ParticipantMembers()));
    EXPECT_EQ(1u, ParticipantMembers().ipc->OfType(3).size());
    // Comparing the full list fixes the order as well: one hold, then one release, so the
    // direction is not left held after the login.
    EXPECT_EQ(std::vector<std::string>({"hold", "release"}),
              ParticipantMembers().direction->events);
    EXPECT_EQ(std::vector<std::string>{"stop"}, ParticipantMembers().pseudoRouter->events);
    EXPECT_EQ(1, ParticipantMembers().control->localParticipants);
    EXPECT_TRUE(ParticipantMembers().control->closeReasons.empty());
}

TEST_F(MeetingAuthenticationTest, VersionOneOtherwiseWithTheMastersKeys)
{
    RequestAuthentication(3, 0);
    // Sealing needs the public key of the receiver, so the host asks for the participant's;
    // checking needs the signature key of the sender, so the participant asks for the host's.
    // Swapped identifiers would show up here.
    EXPECT_EQ(std::vector<std::uint32_t>{kParticipantID}, m_master->publicKeyRequests);
    EXPECT_EQ(std::vector<std::uint32_t>{kHostID}, m_master->signatureKeyRequests);
    const auto results = Sent(HostMembers());
    ASSERT_EQ(1u, results.size());
    // The version word and a single sealed part: 4 + 256 = 260.
    EXPECT_EQ(260u, results[0].GetParam(authres::kParamKeyContainer).Length());
    EXPECT_TRUE(ParticipantHasTheMeetingKey());
    EXPECT_EQ(std::vector<std::uint32_t>{5}, Statuses(ParticipantMembers()));
}

TEST_F(MeetingAuthenticationTest, WithoutAContainerTheHostAdmitsWithResultSix)
{
    // The master now answers with a failure status, so the host gets no public key for the
    // participant and cannot make a version 1 container.
    m_master->status = 2;
    RequestAuthentication(3, 0);
    const auto results = Sent(HostMembers());
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(6u, results[0].GetParamUInt(authres::kParamResult).second);
    EXPECT_FALSE(results[0].HasParam(authres::kParamKeyContainer));
    EXPECT_TRUE(m_log.Contains("SendSignedAndCryptedSessionKeyV1(): GetPublicKeyResponse=2"));
    EXPECT_EQ(std::vector<int>{17}, ParticipantMembers().control->closeReasons)
        << "result 6 is no admission for the participant";
}

TEST_F(MeetingAuthenticationTest, TheHostsInterfaceDecidesThroughASubSession)
{
    // The pending text is filed under the participant's machine and the OS session of the host.
    // The host has to look it up with both values to put it into the request to its interface
    // below.
    m_ipc->pendingTexts[{kParticipantID, Host().osSession}] = L"from the contact list";
    RequestAuthentication(2, MeetingAuthentication::kFlagContainerV3);
    ASSERT_EQ(1u, m_manager->created.size());
    // The sub session stands for the participant at the host's interface. It takes over the
    // identifiers from the request, so that the answer can be matched to the participant.
    const auto subSession = m_manager->created[0];
    EXPECT_EQ(2, subSession->encryptionStatus);
    EXPECT_EQ(kParticipantID, subSession->partnerID);
    EXPECT_EQ(kParticipant, subSession->participantIdentifier.ToInt64());
    const auto requests = m_manager->members[0].ipc->OfType(participantrequest::kType);
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(kParticipantID, requests[0].GetParamUInt(participantrequest::kParamMachineId).second);
    EXPECT_EQ(L"meeting m123",
              requests[0].GetParamString(participantrequest::kParamSessionText).second);
    EXPECT_EQ(L"from the contact list",
              requests[0].GetParamString(participantrequest::kParamPendingText).second);
    EXPECT_TRUE(Sent(HostMembers()).empty()) << "nothing before the interface answers";

    // The interface admits with an access set and without a key of its own.
    BCommand answer(authres::kType, klnetwork::meetingauth::kClass, nullptr);
    klhelper::AddParamUInt32(answer, authres::kParamResult, 3);
    // 25 is 16 + 8 + 1, so it contains bit 16, without which the participant refuses the
    // admission.
    klhelper::AddParamUInt32(answer, authres::kParamAccessFlags, 25);
    klhelper::AddParamUInt32(answer, authres::kParamTimeLimit, 3600);
    klhelper::AddParamUInt32(answer, authres::kParamConnectionMode, 9);
    // Moves the participant off the desktop path, so that the access flags in the answer are
    // examined.
    Participant().interfaceTarget = 0;
    // The answer goes into the sub session's own sender. The filter there holds back the
    // admission, and the host completes it and sends it on its main session instead.
    subSession->meetingAuthenticationSender->Send(answer);
    Settle();
    const auto results = Sent(HostMembers());
    ASSERT_EQ(1u, results.size());
    // The answer of the interface names no participant; the host has added the identifier before
    // sending the result on.
    EXPECT_EQ(kParticipant, results[0].GetParamINT64(authres::kParamParticipant).second);
    EXPECT_EQ(516u, results[0].GetParam(authres::kParamKeyContainer).Length());
    // Once the admission is sent the sub session has done its work: it is released exactly once,
    // it is no longer counted, and its own sender has passed nothing on.
    EXPECT_EQ(std::vector<std::shared_ptr<klnetwork::KLSessionInformation>>{subSession},
              m_manager->released);
    EXPECT_EQ(0u, Host().meetingAuthentication->GetParticipantSessionCount());
    EXPECT_TRUE(m_manager->members[0].sender->sent.empty());

    EXPECT_TRUE(ParticipantHasTheMeetingKey());
    // Time limit and connection mode were set by the interface, so they must survive the host's
    // changes to the answer and take effect at the participant.
    EXPECT_EQ(std::vector<std::uint32_t>{3600}, ParticipantMembers().control->timeLimits);
    EXPECT_EQ(9, Participant().connectionMode);
    EXPECT_EQ(std::vector<std::uint32_t>{5}, Statuses(ParticipantMembers()));
}

// A key in the answer of the interface decides the version even though the participant offered
// version 3.
TEST_F(MeetingAuthenticationTest, AKeyFromTheHostsInterfaceMakesAVersionTwoContainer)
{
    RequestAuthentication(2, MeetingAuthentication::kFlagContainerV3);
    const auto subSession = m_manager->created.at(0);
    BCommand answer(authres::kType, klnetwork::meetingauth::kClass, nullptr);
    klhelper::AddParamUInt32(answer, authres::kParamResult, 3);
    answer.AddParam(authres::kParamInterfaceKey, kltest::ToTuple(kltest::Bytes(48, 0x42)));
    subSession->meetingAuthenticationSender->Send(answer);
    Settle();
    const auto results = Sent(HostMembers());
    ASSERT_EQ(1u, results.size());
    // The interface key opens the container, so it must not travel in the same command.
    EXPECT_FALSE(results[0].HasParam(authres::kParamInterfaceKey)) << "removed before sending";
    // A version word and the signed block of 184 bytes: 4 + 184 = 188.
    EXPECT_EQ(188u, results[0].GetParam(authres::kParamKeyContainer).Length());
    EXPECT_EQ(2u, klhelper::ReadLE32(results[0].GetParam(authres::kParamKeyContainer).Data()));
    EXPECT_TRUE(m_log.Contains("Send meeting sessionkey V2 to 9002"));
    EXPECT_EQ(std::vector<int>{17}, ParticipantMembers().control->closeReasons)
        << "a participant refuses version 2";
    // State 3 is what loading a version 2 container gives at the participant: the bytes are
    // refused by their version word, before any attempt to decrypt them.
    EXPECT_TRUE(m_log.Contains("FromBinaryData state=3"));
}

// The filter acts on an admission only. Result 4 is no admission and the proof command is no
// result at all, so both leave through the sub session's sender, and the sub session stays
// registered with the host.
TEST_F(MeetingAuthenticationTest, TheInterfaceRefusingOrOtherCommandsPassTheFilter)
{
    RequestAuthentication(2, 0);
    const auto subSession = m_manager->created.at(0);
    BCommand refused(authres::kType, klnetwork::meetingauth::kClass, nullptr);
    klhelper::AddParamUInt32(refused, authres::kParamResult, 4);
    subSession->meetingAuthenticationSender->Send(refused);
    subSession->meetingAuthenticationSender->Send(
        BCommand(klnetwork::meetingauth::proof::kType, klnetwork::meetingauth::kClass, nullptr));
    // No Settle is needed in between, because the filter decides during Send and the fake sender
    // records what gets through.
    EXPECT_EQ(2u, m_manager->members[0].sender->sent.size()) << "sent unchanged";
    EXPECT_EQ(1u, Host().meetingAuthentication->GetParticipantSessionCount());
}

// The result is handed straight to the participant, with no host involved. An admission that
// brings no container still needs an encryption, so the participant makes keys of its own, and
// these cannot match the host's.
TEST_F(MeetingAuthenticationTest, AdmissionWithoutContainerGivesAFreshKey)
{
    BCommand result(authres::kType, klnetwork::meetingauth::kClass, nullptr);
    klhelper::AddParamUInt32(result, authres::kParamResult, 3);
    Participant().meetingAuthentication->Received_AuthenticationResult(result);
    // An assertion that ends the test, since the next line dereferences the pointer.
    ASSERT_TRUE(Participant().sessionEncryption);
    EXPECT_EQ(48u, SendingKeyOf(*Participant().sessionEncryption).size());
    EXPECT_FALSE(ParticipantHasTheMeetingKey());
    EXPECT_TRUE(Participant().loggedIn);
}

// All rows run on the same participant session. Whatever a row compares has to be cleared or set
// again at the top of the loop, otherwise it would see the statuses and close reasons of the rows
// before it.
TEST_F(MeetingAuthenticationTest, RefusalsAndStatusesAtTheParticipant)
{
    struct Case
    {
        const char* name;
        std::uint32_t result;
        std::uint32_t accessFlags;
        std::uint32_t target;
        std::vector<std::uint32_t> statuses;
        bool closed;
    };
    // 15 is 0x0F and lacks bit 16 (0x10), so the login ends with status 8. 0x1F has all the bits
    // of 25 (0x19) and two more, which do no harm. In the last row flags of 0 are enough, because
    // at target 4 the desktop process is started instead.
    const Case cases[] = {
        {"the organizer is in the meeting already", 7, 0, 4, {7}, true},
        {"refused", 5, 0, 4, {0}, true},
        {"access flags without bit 16", 3, 15, 0, {8}, true},
        {"access flags with more than the required set", 3, 0x1F, 0, {5}, false},
        {"access flags 25", 3, 25, 0, {5}, false},
        {"the desktop process starts", 3, 0, 4, {5}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticipantMembers().ipc->sent.clear();
        ParticipantMembers().control->closeReasons.clear();
        Participant().interfaceTarget = c.target;
        Participant().sessionText = L"text";
        BCommand result(authres::kType, klnetwork::meetingauth::kClass, nullptr);
        klhelper::AddParamUInt32(result, authres::kParamResult, c.result);
        klhelper::AddParamUInt32(result, authres::kParamAccessFlags, c.accessFlags);
        Participant().meetingAuthentication->Received_AuthenticationResult(result);
        EXPECT_EQ(c.statuses, Statuses(ParticipantMembers()));
        // An admitted row must show no close reason at all; a refused one shows reason 17 exactly
        // once, so closing twice would fail too.
        EXPECT_EQ(c.closed ? std::vector<int>{17} : std::vector<int>{},
                  ParticipantMembers().control->closeReasons);
    }
}

TEST_F(MeetingAuthenticationTest, ADesktopProcessThatCannotStartEndsTheLogin)
{
    // The target is still 4 from the constructor, so the admission leads to the start of the
    // desktop process, and the fake terminal server lets that fail with -1.
    Participant().desktopSession = true;
    m_participantMachine.GetTerminalServer()->desktopResult = -1;
    BCommand result(authres::kType, klnetwork::meetingauth::kClass, nullptr);
    klhelper::AddParamUInt32(result, authres::kParamResult, 3);
    Participant().meetingAuthentication->Received_AuthenticationResult(result);
    EXPECT_EQ(4u, Participant().interfaceTarget);
    EXPECT_EQ(std::vector<std::uint32_t>{0}, Statuses(ParticipantMembers()));
    EXPECT_EQ(std::vector<int>{17}, ParticipantMembers().control->closeReasons);
    EXPECT_FALSE(Participant().loggedIn) << "the login stops after closing";

    // The same result is handled again on the same session, now with a start that succeeds. The
    // expected list holds a single 3, so the failed attempt before must have left no entry in it.
    m_participantMachine.GetTerminalServer()->desktopResult = 3;
    ParticipantMembers().ipc->sent.clear();
    Participant().meetingAuthentication->Received_AuthenticationResult(result);
    EXPECT_EQ(std::vector<int>{3}, m_participantMachine.GetTerminalServer()->remoteFlags);
    EXPECT_TRUE(Participant().loggedIn);
}

TEST_F(MeetingAuthenticationTest, AVersionThreeContainerThatFailsItsCheckClosesTheSession)
{
    m_sessions.SetTamper(
        [](bool toSecond, klhelper::CCommand& command)
        {
            // Only commands towards the participant are changed. Its own request to the host has
            // to arrive intact, or there would be no result to damage.
            if (toSecond && command.GetCommandType() == klhelper::CMD_MEETING_AUTHENTICATION)
            {
                // The container of 516 bytes makes up most of the result command, so the byte in
                // the middle falls into it and the command itself can still be parsed.
                command.GetData()[command.GetLength() / 2] ^= 1;  // inside the container
            }
            return true;
        });
    RequestAuthentication(3, MeetingAuthentication::kFlagContainerV3);
    EXPECT_EQ(std::vector<int>{17}, ParticipantMembers().control->closeReasons);
    EXPECT_FALSE(Participant().loggedIn);
}

// A request with state 2 leaves a sub session registered under the participant's identifier.
// Directed data can then be meant for the host session itself or for that sub session, and the
// header tells which.
TEST_F(MeetingAuthenticationTest, DirectedDataGoesToTheSessionItNames)
{
    RequestAuthentication(2, 0);
    const auto subMembers = m_manager->members.at(0);
    // Builds the header of 16 bytes in front of the data: its length as a 16-bit value at 0, the
    // flag at 4, the value byte at 5 and the remote session as a 64-bit value at 8, all
    // little-endian. The header length can be set apart from the real size to make a bad header.
    const auto directed = [this](std::uint64_t remoteSession, const kltest::Bytes& data,
                                 std::uint16_t headerLength = 16)
    {
        kltest::Bytes payload(16, 0);
        klhelper::WriteLE16(payload.data(), headerLength);
        payload[4] = 1;
        payload[5] = 0x5A;
        klhelper::WriteLE64(payload.data() + 8, remoteSession);
        payload.insert(payload.end(), data.begin(), data.end());
        Host().ReceiveCommand(klhelper::CCommand(klhelper::CMD_DATA_DIRECTED, payload.data(),
                                                 static_cast<std::uint32_t>(payload.size())));
    };
    // Remote session 0 means the receiving session itself. The handler gets the data without the
    // header, and flag and value separately.
    directed(0, {1, 2, 3});
    ASSERT_EQ(1u, HostMembers().data->received.size());
    EXPECT_EQ(kltest::Bytes({1, 2, 3}), HostMembers().data->received[0].data);
    EXPECT_TRUE(HostMembers().data->received[0].flag);
    EXPECT_EQ(0x5A, HostMembers().data->received[0].value);

    // The identifier of the participant selects the sub session, and its data handler gets the
    // bytes instead of the host's.
    directed(static_cast<std::uint64_t>(kParticipant), {4});
    ASSERT_EQ(1u, subMembers.data->received.size());
    EXPECT_EQ(kltest::Bytes({4}), subMembers.data->received[0].data);

    directed(77, {5});
    EXPECT_TRUE(m_log.Contains("no commandhandler found for remoteSessionID=77"));
    // The payload has 16 + 1 = 17 bytes but claims a header of 40, so it is refused with its real
    // length in the log.
    directed(0, {6}, 40);
    EXPECT_TRUE(m_log.Contains("ReceivedCmdDataDirected(): invalid len 17"));
    // Five bytes do not even hold the header, so nothing may be read from it or passed on.
    Host().ReceiveCommand(klhelper::CCommand(klhelper::CMD_DATA_DIRECTED, "short", 5));
    // Still only the first delivery: the data for the sub session, for the unknown session 77 and
    // with the bad lengths did not reach the host's handler.
    EXPECT_EQ(1u, HostMembers().data->received.size());
}

TEST_F(MeetingAuthenticationTest, MeetingAndConferenceInformationForTheInterface)
{
    BCommand info(klnetwork::meetingauth::meetinginfo::kType, klnetwork::meetingauth::kClass,
                  nullptr);
    info.AddParam(klnetwork::meetingauth::meetinginfo::kParamData, std::string("meeting data"));
    klhelper::AddParamUInt8(info, klnetwork::meetingauth::meetinginfo::kParamFlag, 1);
    Participant().meetingInfo->Received_MeetingInfo(info);
    klhelper::AddParamUInt8(info, klnetwork::meetingauth::meetinginfo::kParamFlag, 0);
    Participant().meetingInfo->Received_MeetingInfo(info);
    // Two calls give three statuses, and their order is part of the expectation.
    EXPECT_EQ(std::vector<std::uint32_t>({4, 9, 6}), Statuses(ParticipantMembers()))
        << "the first one tells target 4";
    EXPECT_EQ("meeting data", ParticipantMembers()
                                  .ipc->OfType(status::kType)[0]
                                  .GetParamStringA(status::kParamMeetingData)
                                  .second);
    for (const auto& [command, target] : ParticipantMembers().ipc->sent)
    {
        // The information goes to target 2 although the participant's interface target is 4 in
        // this test.
        EXPECT_EQ(2u, target);
    }

    struct Case
    {
        const char* name;
        std::function<void(BCommand&)> fill;
        // The pair holds the size of the parameter and its value, so {4, 1} is a 32-bit value of
        // 1, and {0, 0} means that no call type was sent.
        std::pair<std::uint32_t, std::uint32_t> value;
        bool flagFive;
    };
    // An index alone is translated: 2 is told as 1. A readable inner command wins over the index,
    // and its 77 is passed on as it is. If the inner command cannot be read, the index is used
    // after all, so 1 is told as 2, but the extra flag is set only where there was no inner
    // command at all.
    const Case cases[] = {
        {"an index without inner command",
         [](BCommand& c) { klhelper::AddParamUInt32(c, conference::kParamCallTypeIndex, 2); },
         {4, 1},
         true},
        {"an index with the inner command",
         [](BCommand& c)
         {
             klhelper::AddParamUInt32(c, conference::kParamCallTypeIndex, 2);
             BCommand inner(conference::kInnerType, conference::kInnerClass, nullptr);
             klhelper::AddParamUInt32(inner, conference::kInnerParamCallType, 77);
             c.AddParam(conference::kParamInner, inner.Serialize());
         },
         {4, 77},
         false},
        {"an index with an unreadable inner command",
         [](BCommand& c)
         {
             klhelper::AddParamUInt32(c, conference::kParamCallTypeIndex, 1);
             c.AddParam(conference::kParamInner, std::string("xyz"));
         },
         {4, 2},
         false},
        {"no index", [](BCommand&) {}, {0, 0}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticipantMembers().ipc->sent.clear();
        BCommand conferenceInfo(conference::kType, klnetwork::meetingauth::kClass, nullptr);
        conferenceInfo.AddParam(conference::kParamPhoneNumbers, std::string("a"));
        conferenceInfo.AddParam(conference::kParamText, std::string("c"));
        c.fill(conferenceInfo);
        // Runs at once and without the host, so what the fake recorded since the clear above
        // belongs to this row.
        Participant().meetingInfo->Received_ConferenceInfo(conferenceInfo);
        const auto sent = ParticipantMembers().ipc->OfType(toconference::kType);
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(c.value, sent[0].GetParamUInt(toconference::kParamCallType));
        EXPECT_EQ(c.flagFive, sent[0].HasParam(toconference::kParamWithoutInner));
        EXPECT_EQ("a", sent[0].GetParamStringA(toconference::kParamPhoneNumbers).second);
        // The information had no session number, so the parameter must be left out and not sent
        // empty.
        EXPECT_FALSE(sent[0].HasParam(toconference::kParamSessionNumber));
        EXPECT_EQ("c", sent[0].GetParamStringA(toconference::kParamText).second);
    }
    EXPECT_TRUE(
        m_log.Contains("CGatewaySession::Received_ConferenceInfo: Unable to deserialize "
                       "inner command."));
    // The encoding follows no fixed offset: 2 becomes 3 while 3 becomes 1, so a caller cannot
    // compute one number from the other.
    EXPECT_EQ(3u, klnetwork::MeetingInfo::EncodeConferenceCallType(2));
    EXPECT_EQ(1u, klnetwork::MeetingInfo::EncodeConferenceCallType(3));
    EXPECT_EQ(4u, klnetwork::MeetingInfo::EncodeConferenceCallType(9));
}

TEST_F(MeetingAuthenticationTest, TheHostAsksForUdpOnceAfterAnAdmission)
{
    // Set before the first request, because the host looks at its pseudo router while it admits
    // the participant. The second admission runs on the same session and must not add another
    // entry to the carriers.
    HostMembers().pseudoRouter->active = true;
    RequestAuthentication(3, 0);
    RequestAuthentication(3, 0);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{2, 1}}), HostMembers().transport->carriers);
}

}  // namespace
