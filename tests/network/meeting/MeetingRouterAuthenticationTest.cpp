// The router's password challenge: the proof against python's hashlib, the
// user asked again after a wrong proof, the user's cancel ending the
// session, and the meeting-authentication sender's signals.
#include <gtest/gtest.h>

#include "core/identity/ProductEdition.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "core/wire/ipc/MeetingLoginNotices.h"
#include "network/meeting/MeetingRouterAuthentication.h"
#include "network/securenetwork/meeting/MeetingInfo.h"
#include "network/securenetwork/neighbours/MeetingAuthenticationSender.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/members/IPCHandler.h"
#include "network/sessions/registry/KLSessionInformationManager.h"
#include "network/sessions/registry/SessionSetup.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TestBytes.h"
#include "tests/support/network/SessionEnvironmentDouble.h"
#include "tests/support/network/SessionFakes.h"

namespace klnetwork
{
namespace routerauthenticationtest
{
namespace proof = meetingauth::proof;

// Runs with the full client's edition (other tests leave theirs behind).
struct FullClientEdition
{
    const std::uint32_t before = klhelper::GetEdition();
    FullClientEdition() { klhelper::SetEdition(1); }
    ~FullClientEdition() { klhelper::SetEdition(before != 0 ? before : 1); }
};

// A meeting session joined with a password, its proofs and interface
// commands recorded.
struct RouterWorld
{
    FullClientEdition edition;
    kltest::SessionEnvironmentDouble environment;
    std::shared_ptr<KLSessionInformation> session =
        KLSessionInformationManager::GetInstance().CreateSession(0);
    std::shared_ptr<kltest::RecordingCommandSender> wire =
        std::make_shared<kltest::RecordingCommandSender>();
    std::shared_ptr<kltest::RecordingIPCHandler> interface =
        std::make_shared<kltest::RecordingIPCHandler>();
    std::shared_ptr<kltest::RecordingSessionControl> control =
        std::make_shared<kltest::RecordingSessionControl>();

    RouterWorld()
    {
        session->sessionID = 4711;
        session->ownID = 123456789;
        session->participantIdentifier = klhelper::ParticipantIdentifier(7, 8);
        session->meetingAuthenticationSender = std::make_shared<MeetingAuthenticationSender>(wire);
        session->ipcHandler = interface;
        session->sessionControl = control;
        session->meetingInfo = std::make_shared<MeetingInfo>(*session);
        OutgoingSessionData& meeting = session->setup->outgoing;
        meeting.meetingPassword = L"p\u00e4ss wort";
        meeting.meetingSalt = 0xA1B2C3D4;
        meeting.participantName = L"Ann";
        meeting.meetingValue = 66;
        meeting.meetingBytes = klhelper::ByteArrayTuple::Copy("xy", 2);
    }
    MeetingRouterAuthentication& Authentication()
    {
        return *session->setup->meetingRouterAuthentication;
    }
    // The router's challenge, through the session's command path.
    void Challenge(std::uint32_t value)
    {
        klhelper::BCommand challenge(4, 8, nullptr);
        challenge.AddParamUInt(meetingauth::challenge::kParamChallenge, value);
        const klhelper::ByteArrayTuple bytes = challenge.Serialize();
        session->ReceiveCommand(
            klhelper::CCommand(klhelper::CMD_MEETING_AUTHENTICATION, bytes.Data(), bytes.Length()));
    }
    std::vector<klhelper::BCommand> Proofs() const
    {
        std::vector<klhelper::BCommand> proofs;
        for (const auto& [packet, priority] : wire->sent)
        {
            klhelper::BCommand record;
            record.Parse(packet.GetData(), static_cast<std::int32_t>(packet.GetLength()));
            EXPECT_EQ(packet.GetCommandType(), klhelper::CMD_MEETING_AUTHENTICATION);
            EXPECT_EQ(priority, 1);
            proofs.push_back(record);
        }
        return proofs;
    }
    std::vector<klhelper::BCommand> PasswordRequests() const { return interface->OfType(19); }
};

std::string ExpectedProof(const std::string& passwordUtf8, std::uint32_t salt,
                          std::uint32_t machine, std::uint32_t challenge)
{
    const std::optional<std::string> proof = kltest::RunPython(
        "import hashlib, sys\n"
        "def salt(v): return hashlib.sha1(int(v).to_bytes(4, 'little')).digest()\n"
        "def step(p, v): return hashlib.pbkdf2_hmac('sha1', p, salt(v), 1000, 32)\n"
        "h1 = step(sys.argv[1].encode('utf-16-le'), sys.argv[2])\n"
        "print(step(step(h1, sys.argv[3]), sys.argv[4]).hex())\n",
        {passwordUtf8, std::to_string(salt), std::to_string(machine), std::to_string(challenge)});
    return proof ? proof->substr(0, 64) : std::string();
}

TEST(MeetingRouterAuthenticationTest, TheProofIsThreeChainedPbkdf2Steps)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not installed";
    }
    RouterWorld world;
    world.Challenge(0x01020304);
    const auto proofs = world.Proofs();
    ASSERT_EQ(proofs.size(), 1U);
    const klhelper::BCommand& proof = proofs[0];
    EXPECT_EQ(proof.GetCommandType(), 5);
    EXPECT_EQ(proof.GetParamUChar(klhelper::BCommand::kParamCommandClass).second, 8);
    EXPECT_EQ(kltest::ToHex(proof.GetParam(proof::kParamProof)),
              ExpectedProof("p\xc3\xa4ss wort", 0xA1B2C3D4, 123456789, 0x01020304));
    EXPECT_EQ(proof.GetParamUInt(103).second, 25U);
    EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(proof.GetParam(proof::kParamParticipant)),
              klhelper::ParticipantIdentifier(7, 8));
    EXPECT_EQ(proof.GetParamString(105).second, L"Ann");
    EXPECT_EQ(proof.GetParamUInt(106).second, 66U);
    EXPECT_EQ(proof.GetParam(proof::kParamMeetingBytes).Length(), 2U);
    EXPECT_FALSE(proof.HasParam(proof::kParamAccount));
    EXPECT_FALSE(proof.HasParam(proof::kParamPartnerValue));

    // Another challenge or machine gives another proof.
    world.Authentication().SendRouterAuthentication(L"p\u00e4ss wort");
    world.session->ownID = 1;
    world.Authentication().SendRouterAuthentication(L"p\u00e4ss wort");
    const auto again = world.Proofs();
    ASSERT_EQ(again.size(), 3U);
    EXPECT_TRUE(
        again[1].GetParam(proof::kParamProof).ContentEquals(proof.GetParam(proof::kParamProof)));
    EXPECT_EQ(kltest::ToHex(again[2].GetParam(proof::kParamProof)),
              ExpectedProof("p\xc3\xa4ss wort", 0xA1B2C3D4, 1, 0x01020304));
    EXPECT_FALSE(
        again[2].GetParam(proof::kParamProof).ContentEquals(proof.GetParam(proof::kParamProof)));
}

TEST(MeetingRouterAuthenticationTest, AfterAWrongProofTheUserIsAskedAgain)
{
    RouterWorld world;
    world.Challenge(1);
    EXPECT_TRUE(world.PasswordRequests().empty());
    world.Challenge(2);
    world.Challenge(3);
    const auto requests = world.PasswordRequests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_FALSE(requests[0].HasParam(MeetingRouterAuthentication::kParamFailedAttempts));
    EXPECT_EQ(requests[1].GetParamUInt(MeetingRouterAuthentication::kParamFailedAttempts).second,
              1U);
    EXPECT_EQ(requests[1].GetParamUInt(klhelper::ipclink::ParamSessionId).second, 4711U);
    EXPECT_EQ(requests[1].GetParamUChar(klhelper::BCommand::kParamCommandClass).second, 2);
    EXPECT_EQ(world.interface->sent.back().second, IPCHandler::kMaskInterface);
    EXPECT_EQ(world.Authentication().GetAttempts(), 3);
    EXPECT_EQ(world.Proofs().size(), 1U);

    // The user's new entry, through the IPC handler, answers the last
    // challenge and becomes the session's password.
    klhelper::BCommand typed(19, 2, nullptr);
    typed.AddParam(MeetingRouterAuthentication::kParamPassword, std::wstring(L"neu"));
    world.session->setup->ipcHandler->HandleIpcCommand(2, typed);
    EXPECT_EQ(world.Proofs().size(), 2U);
    EXPECT_EQ(world.session->setup->outgoing.meetingPassword, L"neu");
    EXPECT_TRUE(world.control->closeReasons.empty());
}

TEST(MeetingRouterAuthenticationTest, ACancelledEntryOrAnUnknownSessionEndsWithReason17)
{
    {
        RouterWorld world;
        world.Challenge(1);
        world.Challenge(2);
        klhelper::BCommand cancelled(19, 2, nullptr);
        world.Authentication().Received_PasswordFromInterface(cancelled);
        EXPECT_EQ(world.control->closeReasons, (std::vector<int>{17}));
        const auto status = world.interface->OfType(klhelper::meetinglogin::status::kType);
        ASSERT_EQ(status.size(), 1U);
        EXPECT_EQ(status[0].GetParamUInt(klhelper::meetinglogin::status::kParamStatus).second, 0U);
    }
    {
        RouterWorld world;
        kltest::LogFileCapture log(klhelper::LogLevelDebug);
        world.session->sessionID = 0;
        world.Challenge(1);
        world.Challenge(2);
        EXPECT_EQ(
            log.CountContaining("Received_RouterAuthentication() KLSession unknown, aborting"), 1U);
        EXPECT_EQ(world.control->closeReasons, (std::vector<int>{17}));
        EXPECT_TRUE(world.PasswordRequests().empty());
    }
    {
        // The single-purpose support modules never ask the user.
        RouterWorld world;
        klhelper::SetEdition(2);
        kltest::LogFileCapture log(klhelper::LogLevelDebug);
        world.Challenge(1);
        world.Challenge(2);
        EXPECT_EQ(log.CountContaining("Password was wrong in Pockethelp."), 1U);
        EXPECT_EQ(world.control->closeReasons, (std::vector<int>{17}));
        EXPECT_TRUE(world.PasswordRequests().empty());
    }
}

TEST(MeetingRouterAuthenticationTest, TheSenderSignalsAroundTheWire)
{
    RouterWorld world;
    std::vector<std::string> seen;
    world.session->meetingAuthenticationSender->GetPreSignal().connect(
        [&](klhelper::BCommand& command)
        { seen.push_back("pre " + std::to_string(command.GetCommandType())); });
    world.session->meetingAuthenticationSender->GetPostSignal().connect(
        [&](klhelper::BCommand& command)
        { seen.push_back("post " + std::to_string(command.GetCommandType())); });
    world.Challenge(9);
    EXPECT_EQ(seen, (std::vector<std::string>{"pre 5", "post 5"}));
    EXPECT_EQ(world.Proofs().size(), 1U);
    // A filter that takes the command: neither the wire nor the post-signal.
    world.session->meetingAuthenticationSender->GetFilterSignal().connect([](klhelper::BCommand&)
                                                                          { return true; });
    world.Authentication().SendRouterAuthentication(L"x");
    EXPECT_EQ(seen.size(), 3U);
    EXPECT_EQ(world.Proofs().size(), 1U);
}

}  // namespace routerauthenticationtest
}  // namespace klnetwork
