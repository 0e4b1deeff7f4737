// The receivers of the partner's session commands (class 4) and
// remote-support commands (class 12): which local processes get each type,
// what the partner information and the session settings change in the
// record, the remote logoff time, and the file-transfer refusal towards the
// partner while no interface process serves the OS session.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "core/wire/BCommand.h"
#include "core/wire/session/ClassicFileTransferVocabulary.h"
#include "core/wire/session/ConnectionInformationFields.h"
#include "core/wire/session/LoginInfoFields.h"
#include "network/meeting/participants/CPersistentParticipantManager.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/control/SessionControl.h"
#include "network/sessions/datapath/DataCmdSender.h"
#include "network/sessions/guard/CConnectionGuard.h"
#include "network/sessions/guard/LocalConnectionGuard.h"
#include "network/sessions/members/KLCommandReceiver.h"
#include "network/sessions/members/RSCommandReceiver.h"
#include "network/sessions/registry/KLSessionInformationManager.h"
#include "network/sessions/registry/SessionSetup.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/network/SessionEnvironmentDouble.h"

namespace klnetwork
{
namespace receiverstest
{

namespace connectioninfo = klshared::connectioninfo;
namespace info = klshared::login::info;

// What the session sends to its partner.
class PartnerCommands : public DataCmdSender
{
public:
    using DataCmdSender::DataCmdSender;
    void SendBCommand(const klhelper::BCommand& command) override { sent.push_back(command); }
    std::vector<klhelper::BCommand> sent;
};

struct ReceiversWorld
{
    explicit ReceiversWorld(std::uint32_t defaultMask)
    {
        session->osSession = 501;
        session->interfaceTarget = defaultMask;
        session->partnerID = 4242;
        session->partnerID2 = 4242;
        // As the session's start names this side.
        session->participantIdentifier = klhelper::ParticipantIdentifier(77, session->sessionID);
        session->setup->currentDataSender.exchange(partner.get());
    }

    // The masks the command reached the processes with (none: dropped).
    std::vector<std::uint32_t> MasksOf(std::uint8_t commandClass, std::uint8_t type) const
    {
        std::vector<std::uint32_t> masks;
        for (const auto& sent : environment.SentOfType(commandClass, type))
        {
            masks.push_back(sent.mask);
        }
        return masks;
    }

    void FromPartner(klhelper::BCommand command)
    {
        session->setup->klCommandReceiver->ReceivedCommand(command);
    }

    kltest::SessionEnvironmentDouble environment;
    std::shared_ptr<KLSessionInformation> session =
        KLSessionInformationManager::GetInstance().CreateSession(0);
    std::shared_ptr<PartnerCommands> partner = std::make_shared<PartnerCommands>(*session);
};

TEST(SessionCommandReceiversTest, EachTypeReachesTheProcessesOfItsMask)
{
    struct Case
    {
        std::uint8_t commandClass;
        std::uint8_t type;
        std::uint32_t defaultMask;
        std::uint32_t expected;  // 0: dropped
    };
    const Case cases[] = {
        {4, 6, 0, 2},   {4, 12, 0, 0},  {4, 12, 4, 4}, {4, 45, 4, 2},  {4, 65, 0, 6},
        {4, 66, 4, 6},  {4, 7, 4, 6},   {4, 7, 0, 2},  {4, 23, 2, 2},  {4, 49, 4, 4},
        {4, 53, 2, 2},  {4, 88, 0, 2},  {4, 89, 4, 4}, {4, 210, 4, 2}, {12, 2, 0, 2},
        {12, 5, 0, 2},  {12, 6, 0, 0},  {12, 6, 4, 4}, {12, 13, 0, 6}, {12, 12, 2, 6},
        {12, 50, 0, 2}, {12, 51, 4, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "class " << int(c.commandClass) << " type "
                                          << int(c.type) << " default " << c.defaultMask);
        ReceiversWorld world(c.defaultMask);
        klhelper::BCommand command(c.type, c.commandClass, nullptr);
        if (c.commandClass == 4)
        {
            world.FromPartner(command);
        }
        else
        {
            world.session->setup->rsCommandReceiver->ReceivedCommand(command);
        }
        const auto masks = world.MasksOf(c.commandClass, c.type);
        EXPECT_EQ(masks, c.expected == 0 ? std::vector<std::uint32_t>{}
                                         : std::vector<std::uint32_t>{c.expected});
        for (const auto& sent : world.environment.SentOfType(c.commandClass, c.type))
        {
            EXPECT_EQ(sent.osSession, 501);
            EXPECT_EQ(sent.command.GetParamUInt(252).second, world.session->sessionID);
        }
    }

    // A record without its IPC handler says so instead of dropping quietly.
    ReceiversWorld world(2);
    world.session->setup->ipcHandler = nullptr;
    kltest::LogFileCapture log(klhelper::LogLevelError);
    world.FromPartner(klhelper::BCommand(6, 4, nullptr));
    EXPECT_TRUE(log.Contains("no IPC handler, command type 6 for mask 2 not delivered"));
}

TEST(SessionCommandReceiversTest, ThePartnersInformationFillsTheRecord)
{
    ReceiversWorld world(2);
    {
        kltest::LogFileCapture log(klhelper::LogLevelWarning);
        klhelper::BCommand information(connectioninfo::kType, 4, nullptr);
        information.AddParam(connectioninfo::kParamSecondText, std::wstring(L"guid"));
        information.AddParam(connectioninfo::kParamFirstText, std::wstring(L"second"));
        information.AddParam(connectioninfo::kParamUserName, std::wstring(L"fallback name"));
        information.AddParamUInt(connectioninfo::kParamClientId, 9999);
        world.FromPartner(information);
        EXPECT_FALSE(log.Contains("participant"));
    }
    // The partner of a two-party session is the second participant, in a
    // list this side administers.
    const CPersistentParticipantManager& participants = *world.session->participantManager;
    const klhelper::ParticipantIdentifier partner(9999, world.session->sessionID);
    EXPECT_EQ(participants.GetParticipantCount(), 2U);
    EXPECT_TRUE(participants.IsAdminPM());
    EXPECT_EQ(participants.GetParticipant(partner).GetName(), L"fallback name");
    EXPECT_EQ(participants.GetParticipant(partner).GetRoles(), 3U);
    EXPECT_EQ(participants.GetJoinMode(), CPersistentParticipantManager::kJoinLocal);
    const SessionSetup& setup = *world.session->setup;
    EXPECT_TRUE(setup.partnerInformation);
    EXPECT_EQ(setup.partnerSessionGuid, L"guid");
    EXPECT_EQ(setup.secondPartnerText, L"second");
    EXPECT_EQ(setup.partnerName, L"fallback name");
    EXPECT_EQ(world.session->partnerID, 9999U);

    // Absent texts stay, the display name is the name; without the client
    // ID the ID recorded at set-up comes back. A meeting-capable partner needs no
    // participant record here.
    world.session->setup->partnerCanMeetingCommands = true;
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    klhelper::BCommand again(connectioninfo::kType, 4, nullptr);
    again.AddParam(connectioninfo::kParamDisplayName, std::wstring(L"display name"));
    again.AddParam(connectioninfo::kParamUserName, std::wstring(L"not this"));
    world.FromPartner(again);
    EXPECT_EQ(setup.partnerSessionGuid, L"guid");
    EXPECT_EQ(setup.partnerName, L"display name");
    EXPECT_EQ(world.session->partnerID, 4242U);
    EXPECT_EQ(participants.GetParticipantCount(), 2U);

    // Remote-support type 5 marks the information too.
    ReceiversWorld support(0);
    klhelper::BCommand started(5, 12, nullptr);
    support.session->setup->rsCommandReceiver->ReceivedCommand(started);
    EXPECT_TRUE(support.session->setup->partnerInformation);
}

TEST(SessionCommandReceiversTest, TheSessionSettingsAndTheRemoteLogoffTime)
{
    ReceiversWorld world(2);
    klhelper::BCommand settings(info::kType, 4, nullptr);
    const std::uint8_t yes = 1;
    settings.AddParam(info::kFlag9, &yes, 1);
    settings.AddParamUInt(info::kValue12, 77);
    world.FromPartner(settings);
    EXPECT_TRUE(world.session->setup->partnerCanMeetingCommands);
    EXPECT_EQ(world.session->setup->sessionSettingValue, 77U);

    // Without the flag the partner takes no meeting commands; the first
    // value stays.
    klhelper::BCommand later(info::kType, 4, nullptr);
    later.AddParamUInt(info::kValue12, 88);
    later.AddParam(info::kVideoChat, &yes, 1);
    world.FromPartner(later);
    EXPECT_FALSE(world.session->setup->partnerCanMeetingCommands);
    EXPECT_EQ(world.session->setup->sessionSettingValue, 77U);
    // Taking the seat of an OS session that hosts nothing registers the
    // session with the guard.
    EXPECT_TRUE(CConnectionGuard::GetInstance()->HasIncomingRemoteControl(501));
    world.session->setup->localConnectionGuard->Release();

    const auto before = std::chrono::system_clock::now();
    for (const std::uint8_t type : {29, 28, 30})
    {
        world.FromPartner(klhelper::BCommand(type, 4, nullptr));
    }
    const auto times = world.environment.RemoteLogoffTimes();
    ASSERT_EQ(times.size(), 3U);
    EXPECT_EQ(times[0].first, 501);
    EXPECT_GE(times[0].second, before);
    EXPECT_EQ(times[1].second, std::chrono::system_clock::time_point());
    EXPECT_EQ(times[2].second, std::chrono::system_clock::time_point());
}

TEST(SessionCommandReceiversTest, TheMeetingSeatIsTakenOnlyFromAMeetingNobodyJoined)
{
    for (const bool joined : {false, true})
    {
        SCOPED_TRACE(joined);
        ReceiversWorld world(2);
        // A meeting hosted on the same OS session, with its host alone or
        // with a second participant.
        const auto host = KLSessionInformationManager::GetInstance().CreateSession(0);
        host->osSession = 501;
        host->sessionIdentifier = klhelper::MeetingIdentifier(L"m123-456-789");
        ASSERT_TRUE(host->setup->localConnectionGuard->TrySetHostMeeting());
        CPersistentParticipantManager& hostParticipants = *host->participantManager;
        const klhelper::ParticipantIdentifier own(11, host->sessionID);
        hostParticipants.SetMyParticipantIdentifier(own);
        hostParticipants.NominateSelfAsAdmin();
        hostParticipants.SendParticipantUpdate(
            own, klhelper::CParticipant(own, 4, L"Host", std::nullopt, true, 2, {}, 0, ""));
        if (joined)
        {
            const klhelper::ParticipantIdentifier guest(12, host->sessionID);
            hostParticipants.SendParticipantUpdate(
                guest,
                klhelper::CParticipant(guest, 2, L"Guest", std::nullopt, true, 2, {}, 0, ""));
        }

        kltest::LogFileCapture log(klhelper::LogLevelInfo);
        klhelper::BCommand settings(info::kType, 4, nullptr);
        const std::uint8_t yes = 1;
        settings.AddParam(info::kVideoChat, &yes, 1);
        world.FromPartner(settings);
        EXPECT_EQ(host->setup->sessionControl->IsFinished(), !joined);
        EXPECT_EQ(log.Contains("takes over the meeting seat of OS session 501"), !joined);
        // Without the hosted meeting the seat is free for the remote control;
        // with it the guard refuses and this session closes with 17.
        EXPECT_EQ(CConnectionGuard::GetInstance()->HasIncomingRemoteControl(501), !joined);
        EXPECT_EQ(world.session->setup->sessionControl->IsFinished(), joined);
        world.session->setup->localConnectionGuard->Release();
        host->setup->localConnectionGuard->Release();
    }
}

TEST(SessionCommandReceiversTest, AFileTransferWithoutAnInterfaceProcessIsRefusedToThePartner)
{
    for (const std::uint32_t running : {7U, 5U})
    {
        SCOPED_TRACE(running);
        ReceiversWorld world(4);
        world.environment.processTypes = running;
        world.FromPartner(klhelper::BCommand(210, 4, nullptr));
        // The command itself still goes to the interface.
        EXPECT_EQ(world.MasksOf(4, 210), std::vector<std::uint32_t>{2});
        if (running & 2)
        {
            EXPECT_TRUE(world.partner->sent.empty());
            continue;
        }
        ASSERT_EQ(world.partner->sent.size(), 1U);
        const klhelper::BCommand& refusal = world.partner->sent[0];
        namespace classic = kldatatransceiver::classic;
        EXPECT_EQ(refusal.GetCommandType(), classic::KLCmdFT_ReplyError);
        EXPECT_EQ(refusal.GetParamUChar(254).second, 4);
        EXPECT_EQ(refusal.GetParamUInt(klhelper::BCommand::kParamRouting).second, 2U);
        EXPECT_EQ(refusal.GetParamUInt(classic::kParamErrorKind).second,
                  static_cast<std::uint32_t>(classic::kErrorDenied));
        EXPECT_EQ(refusal.GetParamUInt(classic::kParamProtocol).second, classic::kProtocolValue);
        EXPECT_EQ(refusal.GetParamUInt(classic::kParamCode).second,
                  static_cast<std::uint32_t>(classic::kDeniedSession));
    }
}

}  // namespace receiverstest
}  // namespace klnetwork
