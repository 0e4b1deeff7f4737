// The persistent participant manager of a network session: synchronisation
// of the local processes, the admin PM's election and conflicts, unique and
// default display names, the refusal of forged confirmed changes and
// nominations, and IPC command 17 from a local process.
#include <gtest/gtest.h>

#include "core/wire/BCommand.h"
#include "network/meeting/participants/CPersistentParticipantManager.h"
#include "network/meeting/participants/ParticipantNameRegistry.h"
#include "network/sessions/members/IPCHandler.h"
#include "participants/CParticipant.h"
#include "tests/network/meeting/MeetingWorld.h"
#include "tests/support/LogFileCapture.h"

namespace klnetwork
{
namespace participantmanagertest
{
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;
using kltest::MeetingWorld;

// Role values are single bits that callers combine with a bitwise or, so kOrganizer | kSpectator
// is 6, the value a two-party session gives its own participant further down.
constexpr std::uint32_t kOrganizer = 4;
constexpr std::uint32_t kSpectator = 2;

TEST(PersistentParticipantManagerTest, ASynchronisationAskedBeforeTheStateIsCompleteIsServedOnce)
{
    // The world ties the sessions' managers to a router that records what they send and to an
    // environment that records what goes to local processes. The tests check both records, because
    // a wrong message can leave the managers' own state looking right.
    MeetingWorld world;
    const std::size_t admin = world.AddSession();
    const std::size_t guest = world.AddSession();
    // The administrator's interface process asks before its own
    // participant joined: served once, when the manager adds itself.
    world.Manager(admin).StartSynchronisations(2);
    // ToProcesses takes the session, then the command class, then the command type, while the
    // BCommand constructor takes the type before the class. So (2, 17) here matches a command
    // built as BCommand(17, 2, nullptr).
    EXPECT_TRUE(world.ToProcesses(admin, 2, 17).empty());
    world.Join(admin, kOrganizer | kSpectator, L"Alice");
    ASSERT_TRUE(world.Manager(admin).IsAdminPM());
    EXPECT_TRUE(world.Manager(admin).IsReady());
    EXPECT_EQ(world.ToProcesses(admin, 2, 17).size(), 1U);
    EXPECT_EQ(world.ToProcesses(admin, 6, 13).size(), 1U);
    // The subscribers are a bit mask of process types and not a count. The value 2 is the same 2
    // that was passed to StartSynchronisations, and a session asked with 6 ends with 6.
    EXPECT_EQ(world.Manager(admin).GetSubscribers(), 2U);
    // Adding itself as admin PM sent no state to itself over the meeting,
    // only its changes to everybody.
    EXPECT_TRUE(world.router.ReceivedOfType(11, 241).empty());
    for (const auto& record : world.router.Received())
    {
        // Parameter 2 of a manager command names the recipient: either one participant or
        // kAllParticipants for the whole meeting.
        EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(record.command.GetParam(2)),
                  CPersistentParticipantManager::kAllParticipants);
    }

    // The guest's interface process asks before the guest has the state.
    world.Manager(guest).StartSynchronisations(2);
    EXPECT_TRUE(world.ToProcesses(guest, 2, 17).empty());
    // A request that cannot be served yet does not subscribe the process either. Subscribing it
    // early would let single changes reach it ahead of the complete state they build on.
    EXPECT_EQ(world.Manager(guest).GetSubscribers(), 0U);

    world.Join(guest, kSpectator, L"Bob");
    // No Pump is called between the join and these checks, so they rely on Join to have carried
    // the exchange with the admin PM: the nomination, both participant records and the closing
    // synchronisation state.
    EXPECT_TRUE(world.Manager(guest).IsReady());
    EXPECT_EQ(world.Manager(guest).GetAdminPM(), world.Id(admin));
    EXPECT_EQ(world.Manager(guest).GetParticipantCount(), 2U);
    EXPECT_EQ(world.Manager(guest).GetParticipant(world.Id(admin)).GetName(), L"Alice");
    // Served once, and the process now receives every change.
    EXPECT_EQ(world.ToProcesses(guest, 2, 17).size(), 1U);
    EXPECT_EQ(world.ToProcesses(guest, 6, 13).size(), 1U);
    EXPECT_EQ(world.Manager(guest).GetSubscribers(), 2U);

    // The complete state went to the joining participant only, and ended
    // with synchronisation state 2; the own participant got none of it.
    const auto states = world.router.ReceivedOfType(11, 241, static_cast<int>(admin));
    // The third argument keeps only what the admin's session sent. It is an int and not an index
    // type because these filters take negative values too, as the -1 for the sub-type further down
    // shows.
    ASSERT_EQ(states.size(), 1U);
    EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(states[0].GetParam(2)), world.Id(guest));
    EXPECT_EQ(states[0].GetParamUInt(180).second, 2U);

    // A second state 2 from the admin PM serves nothing again.
    BCommand again = CPersistentParticipantManager::BuildManagerCommand(241);
    // The command is put together by hand as the admin PM would send it: 101 holds 3 for a
    // confirmed change, 180 the synchronisation state and 1 the sender. Without the admin PM as
    // sender it would be refused for that reason, and the test would prove nothing about serving
    // twice.
    again.AddParamUInt(101, 3);
    again.AddParamUInt(180, 2);
    again.AddParam(1, klhelper::SerializeParticipantIdentifier(world.Id(admin)));
    world.router.Send(guest, again);
    EXPECT_EQ(world.ToProcesses(guest, 2, 17).size(), 1U);

    // A change distributed by the admin PM reaches the subscribed process.
    world.Manager(admin).SetMeetingSetting(4, false);
    // SetMeetingSetting changes the admin PM's own state and leaves the announcement with the
    // router. The guest's manager, and through it the guest's process, hears of it only once the
    // router is pumped.
    world.router.Pump();
    const auto settings = world.ToProcesses(guest, 6, 11);
    ASSERT_FALSE(settings.empty());
    // The synchronisation has already sent commands of type 11 to this process, so only the last
    // one belongs to the new change. Parameter 100 is the sub-type, 245 being a meeting setting,
    // and 252 names the session the command is for.
    EXPECT_EQ(settings.back().command.GetParamUChar(100).second, 245);
    EXPECT_EQ(settings.back().command.GetParamUInt(252).second, world.sessions[guest]->sessionID);
}

TEST(PersistentParticipantManagerTest, IpcCommand17IsAnsweredWithTheStateTheProfileAnd13)
{
    MeetingWorld world;
    const std::size_t admin = world.AddSession();
    world.Join(admin, kOrganizer, L"Alice");
    BCommand request(17, 2, nullptr);
    // The first argument is the class of the command, 2 here and 6 for manager commands, and the
    // last is the process type that sends it. That last value is what turns up as the subscriber
    // mask below.
    world.sessions[admin]->setup->ipcHandler->HandleIpcCommand(2, request, 2);

    const auto all = world.environment.AllSent();
    // The sent commands are reduced to pairs of class and type in the order of sending, so that
    // the order across different classes can be compared.
    std::vector<std::pair<int, int>> order;
    for (const auto& sent : all)
    {
        order.emplace_back(sent.command.GetParamUChar(254).second, sent.command.GetCommandType());
    }
    // This gives the index of the first matching command. For a command that was not sent it gives
    // the length of the list, which is greater than any real index.
    const auto position = [&order](int commandClass, int type)
    {
        return std::find(order.begin(), order.end(), std::make_pair(commandClass, type)) -
               order.begin();
    };
    // The counts have to be asserted before the order. If command 13 of class 6 were missing, its
    // position would be the end of the list and the second comparison below would still hold.
    ASSERT_EQ(world.ToProcesses(admin, 2, 17).size(), 1U);
    ASSERT_EQ(world.ToProcesses(admin, 2, 28).size(), 1U);
    ASSERT_EQ(world.ToProcesses(admin, 6, 13).size(), 1U);
    EXPECT_LT(position(2, 17), position(2, 28));
    EXPECT_LT(position(2, 28), position(6, 13));
    // The profile travels as access-control command 23 with its version.
    const BCommand profile = world.ToProcesses(admin, 2, 28)[0].command;
    // Parameter 1 of command 28 holds a whole serialized command, so it must be parsed again
    // before its type can be read.
    EXPECT_EQ(BCommand::FromBuffer(profile.GetParam(1)).GetCommandType(), 23);
    // Only the first half of the pair is compared, so this line checks that parameter 2 is there
    // as a 32-bit value and leaves the version number itself open.
    EXPECT_EQ(profile.GetParamUInt(2).first, 4U);
    // Only the asking process type subscribes, to local processes only.
    EXPECT_EQ(world.Manager(admin).GetSubscribers(), 2U);
    for (const auto& sent : world.ToProcesses(admin, 6, 11))
    {
        EXPECT_EQ(sent.mask, 2U);
        EXPECT_EQ(sent.command.GetParamUInt(252).second, world.sessions[admin]->sessionID);
    }
    // Nothing went over the meeting to the own participant.
    for (const auto& record : world.router.Received())
    {
        EXPECT_NE(klhelper::DeserializeParticipantIdentifier(record.command.GetParam(2)),
                  world.Id(admin));
    }

    // A profile of a lower version than the stored one is ignored.
    const auto applyProfile = [&world, admin](std::int32_t version, int access)
    {
        // The profile is built the way it was received above: a command 23 of class 4 serialized
        // into parameter 1 of a command 28 of class 2, with the version beside it in parameter 2.
        // The version belongs to the outer command, so it can be judged without opening the inner
        // one.
        BCommand inner(23, 4, nullptr);
        inner.AddParamUInt(0, 9);
        inner.AddParamUInt(1, static_cast<std::uint32_t>(access));
        BCommand profileCommand(28, 2, nullptr);
        profileCommand.AddParam(1, inner.Serialize());
        profileCommand.AddParamUInt(2, static_cast<std::uint32_t>(version));
        world.sessions[admin]->setup->ipcHandler->HandleIpcCommand(2, profileCommand, 2);
    };
    applyProfile(5, 2);
    // The value is read back after version 5 and used as the reference, so the test does not
    // depend on how the access number 2 is stored. Version 4 then brings a different access, 1,
    // which would show if it were taken.
    const std::uint32_t stored = world.Manager(admin).GetAccessValue(1);
    applyProfile(4, 1);
    EXPECT_EQ(world.Manager(admin).GetAccessValue(1), stored);
}

TEST(PersistentParticipantManagerTest, TheSynchronisationSendsMeetingSetting3First)
{
    MeetingWorld world;
    const std::size_t admin = world.AddSession();
    world.Join(admin, kOrganizer, L"Alice");
    world.Manager(admin).Synchronize(2);
    const auto settings = world.ToProcesses(admin, 6, 11);
    std::vector<std::uint32_t> order;
    for (const auto& sent : settings)
    {
        // Commands of type 11 carry other sub-types as well, so the settings are picked out by 245
        // and listed by their number in parameter 160. The exact comparison below also rules out a
        // setting that is sent twice.
        if (sent.command.GetParamUChar(100).second == 245)
        {
            order.push_back(sent.command.GetParamUInt(160).second);
        }
    }
    // Setting 3 comes ahead of 1 and 2, which are switched off together with it when the first
    // meeting settings are made. A process that applies the commands in sequence therefore knows 3
    // before the two that hang on it.
    EXPECT_EQ(order, (std::vector<std::uint32_t>{3, 1, 2, 4}));
}

TEST(PersistentParticipantManagerTest, TheInterfacesManagerCommandsAreAppliedHereAndOthersGoOn)
{
    MeetingWorld world;
    const std::size_t admin = world.AddSession();
    const std::size_t guest = world.AddSession();
    world.Join(admin, kOrganizer, L"Alice");
    world.Join(guest, kSpectator, L"Bob");
    world.router.ClearReceived();

    // A manager command of the guest's interface: forwarded to the admin
    // PM for validation, applied once the admin PM confirmed it.
    BCommand setting = CPersistentParticipantManager::BuildMeetingSettingCommand(4, false);
    // The guest is not the admin PM, so its manager may not apply the change itself. It passes it
    // on with state 2, a request, addressed to the admin PM alone; state 3 would mark it as
    // confirmed.
    world.sessions[guest]->setup->ipcHandler->HandleIpcCommand(6, setting, 2);
    const auto requests = world.router.ReceivedOfType(11, 245, static_cast<int>(guest));
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].GetParamUInt(101).second, 2U);
    EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(requests[0].GetParam(2)), world.Id(admin));
    // One Pump carries both legs: the request to the admin PM and the confirmed change back to the
    // guest. Before it, only the request exists and neither manager has to hold the new value.
    world.router.Pump();
    EXPECT_FALSE(world.Manager(admin).GetMeetingSetting(4));
    EXPECT_FALSE(world.Manager(guest).GetMeetingSetting(4));

    // Any other meeting command of the interface goes to the meeting.
    BCommand subscribe(3, 6, nullptr);
    subscribe.AddParamUInt(3, 5);
    subscribe.AddParamUInt(4, 0);
    world.sessions[guest]->setup->ipcHandler->HandleIpcCommand(6, subscribe, 2);
    // The sub-type filter is -1 because this command has no sub-type in parameter 100; it is no
    // manager command. Parameter 1 was not set by the interface above, so the guest's identifier
    // in it was added by the session on the way out.
    const auto subscriptions = world.router.ReceivedOfType(3, -1, static_cast<int>(guest));
    ASSERT_EQ(subscriptions.size(), 1U);
    EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(subscriptions[0].GetParam(1)),
              world.Id(guest));

    // Without a known admin PM a participant's own request is refused:
    // nothing applied, nothing sent.
    const std::size_t stranger = world.AddSession();
    // The stranger has a session but never joins, so its manager knows no admin PM to ask. The
    // record is cleared first so that an empty one proves that this request was not sent.
    world.router.ClearReceived();
    BCommand early = CPersistentParticipantManager::BuildMeetingSettingCommand(6, true);
    world.sessions[stranger]->setup->ipcHandler->HandleIpcCommand(6, early, 2);
    EXPECT_FALSE(world.Manager(stranger).GetMeetingSetting(6));
    EXPECT_TRUE(world.router.Received().empty());
}

TEST(PersistentParticipantManagerTest, ATwoPartySessionBuildsItsListAndServesTheWaitingProcess)
{
    MeetingWorld world;
    const std::size_t own = world.AddSession();
    // This must be set before the participants are initialised, since that is the moment at which
    // a list would otherwise go out to the partner.
    world.sessions[own]->setup->partnerCanMeetingCommands = false;
    CPersistentParticipantManager& manager = world.Manager(own);
    // The value 6 stands for two process types, bits 2 and 4, waiting together. They are served by
    // a single command 17, which is why the count below is 1 and not 2.
    manager.StartSynchronisations(6);
    EXPECT_TRUE(world.ToProcesses(own, 2, 17).empty());

    const ParticipantIdentifier partner(4242, world.sessions[own]->sessionID);
    manager.InitLocalParticipants(
        world.sessions[own]->sessionID,
        klhelper::CParticipant(partner, 3, L"Partner", std::nullopt, true, 2, {}, 0, ""));
    EXPECT_TRUE(manager.IsAdminPM());
    EXPECT_EQ(manager.GetParticipantCount(), 2U);
    // The own participant becomes organizer and spectator, 4 | 2, and is the admin PM at once
    // without an election. The partner keeps the roles it was passed in with.
    EXPECT_EQ(manager.GetParticipant(world.Id(own)).GetRoles(), 6U);
    EXPECT_EQ(manager.GetParticipant(partner).GetName(), L"Partner");
    // The waiting processes were served once, and nothing left for the
    // partner, which takes no meeting commands.
    EXPECT_EQ(world.ToProcesses(own, 2, 17).size(), 1U);
    EXPECT_EQ(manager.GetSubscribers(), 6U);
    EXPECT_TRUE(world.router.Received().empty());
    // It runs once.
    manager.InitLocalParticipants(world.sessions[own]->sessionID,
                                  klhelper::CParticipant(ParticipantIdentifier(1, 1), 3, L"",
                                                         std::nullopt, true, 2, {}, 0, ""));
    // The second call names a different partner, (1, 1). Had it been taken as a new participant
    // the list would have grown to 3.
    EXPECT_EQ(manager.GetParticipantCount(), 2U);
}

TEST(PersistentParticipantManagerTest, AJoinBeforeTheAdminPMsOwnIsAdmittedWhenItBecomesAdmin)
{
    MeetingWorld world;
    const std::size_t admin = world.AddSession();
    const std::size_t guest = world.AddSession();
    // The guest's join reaches the future admin PM before its own.
    world.router.AddParticipant(admin, world.Id(guest), kSpectator, L"Bob");
    // The early join is not visible as a participant yet, but it is kept. Only an admin PM may
    // admit, so admission has to wait until this session's own join has made it one.
    EXPECT_FALSE(world.Manager(admin).HasParticipant(world.Id(guest)));
    world.Join(admin, kOrganizer | kSpectator, L"Alice");
    ASSERT_TRUE(world.Manager(admin).IsAdminPM());
    EXPECT_TRUE(world.Manager(admin).HasParticipant(world.Id(guest)));
    // The guest is owed the complete state although it was admitted late. Exactly one command 241
    // goes out, to the guest only, so replaying the kept join must not send the state a second
    // time.
    const auto states = world.router.ReceivedOfType(11, 241, static_cast<int>(admin));
    ASSERT_EQ(states.size(), 1U);
    EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(states[0].GetParam(2)), world.Id(guest));
    EXPECT_EQ(states[0].GetParamUInt(180).second, 2U);
}

TEST(PersistentParticipantManagerTest, TheAdminPMIsElectedAndKeepsItsPlaceAgainstALowerClaim)
{
    struct Case
    {
        const char* name;
        // Whether an organizer with a greater identifier than the admin PM
        // is in the meeting.
        bool greaterOrganizer;
        // Whether the admin PM replies to the claim with a nomination of its own. It keeps its
        // place in both cases; only the reply differs.
        bool answered;
    };
    const Case cases[] = {{"a greater organizer exists: silent", true, false},
                          {"none exists: answered with its own nomination", false, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MeetingWorld world;
        // The numbers fix the order of the identifiers that the election compares: claimant 5
        // below admin 20 below other 30. With equal or unordered identifiers the two cases could
        // not be told apart.
        const std::size_t claimant = world.AddSession(5);
        const std::size_t admin = world.AddSession(20);
        const std::size_t other = world.AddSession(30);
        world.Join(admin, kOrganizer, L"Admin");
        world.router.AddParticipant(admin, world.Id(claimant), kOrganizer, L"Claimant");
        // Only the role of the third participant changes between the cases. As an organizer, 30
        // outranks the admin PM's 20, so the admin PM leaves the reply to it. As a spectator it
        // does not count, and the admin PM is the greatest organizer left.
        world.router.AddParticipant(admin, world.Id(other), c.greaterOrganizer ? kOrganizer : 2,
                                    L"Other");
        world.router.ClearReceived();

        BCommand claim = CPersistentParticipantManager::BuildManagerCommand(243);
        claim.AddParamUInt(101, 3);
        // Parameter 170 is the participant nominated and 1 the sender. Both name the claimant
        // here, because a nomination made for somebody else is refused before identifiers are
        // compared at all.
        claim.AddParam(170, klhelper::SerializeParticipantIdentifier(world.Id(claimant)));
        claim.AddParam(1, klhelper::SerializeParticipantIdentifier(world.Id(claimant)));
        world.router.Send(admin, claim);
        EXPECT_EQ(world.Manager(admin).GetAdminPM(), world.Id(admin));
        const auto nominations = world.router.ReceivedOfType(11, 243, static_cast<int>(admin));
        EXPECT_EQ(nominations.size(), c.answered ? 1U : 0U);
        if (c.answered)
        {
            EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(nominations[0].GetParam(170)),
                      world.Id(admin));
            EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(nominations[0].GetParam(2)),
                      CPersistentParticipantManager::kAllParticipants);
        }
    }
}

TEST(PersistentParticipantManagerTest, RemovingTheAdminPMElectsTheOrganizerWithNoGreaterOne)
{
    MeetingWorld world;
    const std::size_t admin = world.AddSession(10);
    const std::size_t lower = world.AddSession(20);
    const std::size_t upper = world.AddSession(30);
    world.Join(admin, kOrganizer, L"Admin");
    world.Join(lower, kOrganizer, L"Lower");
    world.Join(upper, kOrganizer, L"Upper");
    for (const std::size_t index : {lower, upper})
    {
        // The admin PM has the lowest identifier of the three and still keeps its place when
        // greater organizers join. The identifier decides only when a new admin PM is needed or a
        // claim has to be answered.
        EXPECT_EQ(world.Manager(index).GetAdminPM(), world.Id(admin));
        EXPECT_EQ(world.Manager(index).GetParticipantCount(), 3U);
    }
    // Each remaining session is told of the removal separately, as each keeps its own list. The
    // lower one, 20, still sees organizer 30 and so does not nominate itself; Pump then brings it
    // the nomination made by 30.
    world.router.RemoveParticipant(lower, world.Id(admin));
    world.router.RemoveParticipant(upper, world.Id(admin));
    world.router.Pump();
    EXPECT_EQ(world.Manager(upper).GetAdminPM(), world.Id(upper));
    EXPECT_TRUE(world.Manager(upper).IsAdminPM());
    // The lower organizer followed the nomination of the upper one.
    EXPECT_EQ(world.Manager(lower).GetAdminPM(), world.Id(upper));
    EXPECT_EQ(world.Manager(lower).GetParticipantCount(), 2U);
}

TEST(PersistentParticipantManagerTest, ForgedConfirmedChangesAndNominationsOfAnotherAreRefused)
{
    MeetingWorld world;
    const std::size_t admin = world.AddSession(10);
    const std::size_t guest = world.AddSession(20);
    const std::size_t forger = world.AddSession(30);
    world.Join(admin, kOrganizer, L"Admin");
    world.Join(guest, kSpectator, L"Guest");
    world.Join(forger, kSpectator, L"Forger");
    ASSERT_EQ(world.Manager(guest).GetAdminPM(), world.Id(admin));
    const ParticipantIdentifier forgerId = world.Id(forger);

    struct Case
    {
        const char* name;
        BCommand command;
    };
    // A confirmed change that only the admin PM may make: the forger an
    // organizer.
    BCommand promotion = CPersistentParticipantManager::BuildParticipantRecord(
        forgerId,
        klhelper::CParticipant(forgerId, kOrganizer, L"Forger", std::nullopt, true, 2, {}, 0, ""));
    promotion.AddParamUInt(101, 3);
    promotion.AddParam(1, klhelper::SerializeParticipantIdentifier(forgerId));
    // The admin PM role for the forger, in the admin PM's name.
    BCommand nomination = CPersistentParticipantManager::BuildManagerCommand(243);
    nomination.AddParamUInt(101, 3);
    nomination.AddParam(170, klhelper::SerializeParticipantIdentifier(forgerId));
    nomination.AddParam(1, klhelper::SerializeParticipantIdentifier(world.Id(admin)));
    // A confirmed change without any sender.
    BCommand anonymous = CPersistentParticipantManager::BuildRightsCommand(forgerId, 2, 7);
    anonymous.AddParamUInt(101, 3);
    const Case cases[] = {{"confirmed change from a non-admin", promotion},
                          {"nomination of another participant", nomination},
                          {"confirmed change without sender", anonymous}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::LogFileCapture log(klhelper::LogLevelWarning);
        world.router.Send(guest, c.command);
        // The log capture is created anew for each case, so the count of 1 belongs to this command
        // alone. The world is shared, however, and a change that slipped through in one case would
        // also fail the cases after it.
        EXPECT_EQ(log.CountContaining("HandleMeetingCommand(): sub-type"), 1U);
        EXPECT_EQ(world.Manager(guest).GetAdminPM(), world.Id(admin));
        EXPECT_EQ(world.Manager(guest).GetParticipant(forgerId).GetRoles(), kSpectator);
        EXPECT_EQ(world.Manager(guest).GetRights(forgerId, 2), 1U);
    }
    // The same change from the admin PM is applied.
    promotion.AddParam(1, klhelper::SerializeParticipantIdentifier(world.Id(admin)));
    world.router.Send(guest, promotion);
    EXPECT_EQ(world.Manager(guest).GetParticipant(forgerId).GetRoles(), kOrganizer);
}

// The admin PM's first changes to a joiner reach it before the admin PM's
// nomination: they wait for it and are judged by it, the admin PM's taken
// and a forger's refused.
TEST(PersistentParticipantManagerTest, ConfirmedChangesBeforeTheNominationWaitForIt)
{
    MeetingWorld world;
    const std::size_t admin = world.AddSession(10);
    const std::size_t joiner = world.AddSession(20);
    // The forger is an identifier without a session. The admin's session does not join either and
    // only lends its identifier, so nothing reaches the joiner except the commands sent by hand
    // below, in exactly this order.
    const ParticipantIdentifier forger(30, 3);
    world.router.AddParticipant(joiner, world.Id(joiner), kSpectator, L"Joiner");
    // The whole test rests on this state: the joiner has been told of its own join but knows no
    // admin PM yet, so it has nobody to judge a confirmed change by.
    ASSERT_FALSE(
        CPersistentParticipantManager::IsValidIdentifier(world.Manager(joiner).GetAdminPM()));
    const auto confirmed = [&](BCommand command, const ParticipantIdentifier& from)
    {
        command.AddParamUInt(101, 3);
        command.AddParam(1, klhelper::SerializeParticipantIdentifier(from));
        command.AddParam(2, klhelper::SerializeParticipantIdentifier(world.Id(joiner)));
        return command;
    };
    const auto rights = [&](const ParticipantIdentifier& from, std::uint32_t subject)
    {
        return confirmed(
            CPersistentParticipantManager::BuildRightsCommand(world.Id(joiner), subject, 7), from);
    };
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    // The joiner's own record, as only the admin PM gives it, then rights.
    world.router.Send(joiner,
                      confirmed(CPersistentParticipantManager::BuildParticipantRecord(
                                    world.Id(joiner),
                                    klhelper::CParticipant(world.Id(joiner), kSpectator, L"Joiner",
                                                           std::nullopt, true, 2, {}, 0, "")),
                                world.Id(admin)));
    // The two senders use different subjects, 2 and 3, with the same value 7. Afterwards the
    // rights themselves tell whose change was taken.
    world.router.Send(joiner, rights(world.Id(admin), 2));
    world.router.Send(joiner, rights(forger, 3));
    // Waiting means neither applied nor refused: the participant does not exist yet, its right is
    // not 7, and no refusal has been logged. Refusing at this point would lose the admin PM's
    // changes, since they are not sent again.
    EXPECT_FALSE(world.Manager(joiner).HasParticipant(world.Id(joiner)));
    EXPECT_NE(world.Manager(joiner).GetRights(world.Id(joiner), 2), 7U);
    EXPECT_EQ(log.CountContaining("not accepted"), 0U) << log.Text();

    BCommand nomination = CPersistentParticipantManager::BuildManagerCommand(243);
    nomination.AddParamUInt(101, 3);
    nomination.AddParam(170, klhelper::SerializeParticipantIdentifier(world.Id(admin)));
    nomination.AddParam(1, klhelper::SerializeParticipantIdentifier(world.Id(admin)));
    // Taking the nomination also settles the waiting changes, within the same Send and without a
    // Pump.
    world.router.Send(joiner, nomination);
    EXPECT_EQ(world.Manager(joiner).GetAdminPM(), world.Id(admin));
    EXPECT_EQ(world.Manager(joiner).GetRights(world.Id(joiner), 2), 7U);
    EXPECT_NE(world.Manager(joiner).GetRights(world.Id(joiner), 3), 7U);
    // The message names the admin PM that the forger was measured against. The new admin PM's
    // identifier in it shows that the judgement fell after the nomination and not on arrival.
    // ToInt64 puts both halves of an identifier into one number.
    EXPECT_EQ(log.CountContaining("state 3 from " + std::to_string(forger.ToInt64()) +
                                  " not accepted (admin pm " +
                                  std::to_string(world.Id(admin).ToInt64()) + ")"),
              1U)
        << log.Text();
}

// Nobody but this side speaks for its participant: a command from the
// meeting in its name, even a confirmed one at the admin PM, is refused,
// and a run of them logged once.
TEST(PersistentParticipantManagerTest, CommandsClaimingTheOwnParticipantAreRefused)
{
    MeetingWorld world;
    const std::size_t admin = world.AddSession(10);
    const std::size_t guest = world.AddSession(20);
    world.Join(admin, kOrganizer, L"Admin");
    world.Join(guest, kSpectator, L"Guest");
    ASSERT_TRUE(world.Manager(admin).IsAdminPM());
    const std::uint32_t before = world.Manager(admin).GetRights(world.Id(guest), 5);
    // The value 0xFF is far from the 1 that a spectator has for subject 5, so a change that got
    // through could not be mistaken for the default.
    BCommand rights = CPersistentParticipantManager::BuildRightsCommand(world.Id(guest), 5, 0xFF);
    rights.AddParamUInt(101, 3);
    // The command looks right in every respect: confirmed, and sent by the admin PM. It is refused
    // only because it arrives from the meeting at the very participant it names as its sender.
    rights.AddParam(1, klhelper::SerializeParticipantIdentifier(world.Id(admin)));
    rights.AddParam(2, klhelper::SerializeParticipantIdentifier(world.Id(admin)));
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    world.router.Send(admin, rights);
    world.router.Send(admin, rights);
    EXPECT_EQ(world.Manager(admin).GetRights(world.Id(guest), 5), before);
    EXPECT_EQ(log.CountContaining("claims the own participant"), 1U) << log.Text();
    // What the admin PM confirms for the guest, the guest takes.
    rights.AddParam(2, klhelper::SerializeParticipantIdentifier(world.Id(guest)));
    // The same command with only the recipient changed is taken here, because at the guest the
    // sender is another participant and is the known admin PM.
    world.router.Send(guest, rights);
    EXPECT_EQ(world.Manager(guest).GetRights(world.Id(guest), 5), 0xFFU);
}

TEST(PersistentParticipantManagerTest, AMalformedParticipantListIsDroppedWithTheManagerUnchanged)
{
    MeetingWorld world;
    const std::size_t admin = world.AddSession();
    const std::size_t guest = world.AddSession();
    world.Join(admin, kOrganizer, L"Alice");
    world.Join(guest, kSpectator, L"Bob");
    CPersistentParticipantManager& manager = world.Manager(admin);
    ASSERT_TRUE(manager.IsAdminPM());
    const ParticipantIdentifier owner = world.Id(guest);
    const CPersistentParticipantManager::ParticipantSet listed{world.Id(admin)};
    // Both rules start as a list with one member, while the commands below carry type 6. A rule
    // that was overwritten and one that was emptied therefore both differ from the starting state.
    manager.SetAccessRule(owner, 4, CPersistentParticipantManager::RuleListed, listed);
    manager.SetStreamAccessRule(owner, 2, 0, CPersistentParticipantManager::RuleListed, listed);
    // The two rules are delivered before the loop starts, so that none of their traffic is counted
    // against the first malformed command.
    world.router.Pump();

    // One well-formed element (length 8, then the identifier) to put bad
    // bytes behind.
    std::vector<std::uint8_t> element = {8, 0, 0, 0};
    const auto guestBytes = klhelper::SerializeParticipantIdentifier(owner);
    element.insert(element.end(), guestBytes.Data(), guestBytes.Data() + guestBytes.Length());
    // A good element in front makes the parser succeed once before it meets the bad bytes. A list
    // must be dropped whole, and not kept up to the point where it breaks.
    const auto after = [&element](std::vector<std::uint8_t> tail)
    {
        tail.insert(tail.begin(), element.begin(), element.end());
        return tail;
    };
    struct List
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // A length is four bytes, lowest byte first, and must fit into what follows it. The first list
    // announces 8 bytes and holds 5; the last announces 9 with 8 left. For the largest length,
    // adding the four bytes of the length field in 32 bits would wrap round to 3, so a check
    // written as such a sum would let it pass.
    const List lists[] = {
        {"an element that announces more bytes than it holds", {8, 0, 0, 0, 1, 2, 3, 4, 5}},
        {"a length cut short", {8, 0}},
        {"a length cut short behind an element", after({8, 0, 0})},
        {"the largest length", {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}},
        {"a second element longer than the rest", after({9, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8})},
    };
    // The commands that carry a participant list, as they reach the admin
    // PM: a guest's access rule and stream rule over the meeting (sent to
    // the administrator), and a rights set of the admin PM's own interface.
    enum class From
    {
        Meeting,
        Interface
    };
    struct Command
    {
        const char* name;
        std::uint8_t listParameter;
        BCommand command;
        From from;
    };
    const auto fromGuest = [&world, guest, admin](BCommand command)
    {
        // State 2 marks a request, which the admin PM decides on. The guest is the owner of the
        // rules it asks to change, so the request is refused for its list and not for its sender.
        command.AddParamUInt(101, 2);
        command.AddParam(1, klhelper::SerializeParticipantIdentifier(world.Id(guest)));
        command.AddParam(2, klhelper::SerializeParticipantIdentifier(world.Id(admin)));
        return command;
    };
    const Command commands[] = {
        {"access rule", 135,
         fromGuest(CPersistentParticipantManager::BuildAccessRuleCommand(owner, 4, 6, {})),
         From::Meeting},
        {"stream rule", 145,
         fromGuest(CPersistentParticipantManager::BuildStreamAccessRuleCommand(owner, 2, 0, 6, {})),
         From::Meeting},
        {"rights set", 135, CPersistentParticipantManager::BuildAccessRuleCommand(owner, 4, 6, {}),
         From::Interface},
    };
    for (const Command& command : commands)
    {
        for (const List& list : lists)
        {
            SCOPED_TRACE(std::string(command.name) + ", " + list.name);
            world.router.ClearReceived();
            // ClearReceived empties the router's record only, while the commands sent to processes
            // pile up over the rounds. The count is therefore taken before each round and compared
            // after it.
            const std::size_t forwarded = world.ToProcesses(admin, 6, 11).size();
            BCommand malformed = command.command;
            // The builder wrote a valid empty list into this parameter, 135 or 145, and it is
            // replaced here. The rest of the command stays well formed, so the list is the only
            // reason to drop it.
            malformed.AddParam(command.listParameter, list.bytes.data(),
                               static_cast<std::int32_t>(list.bytes.size()));
            kltest::LogFileCapture log(klhelper::LogLevelError);
            if (command.from == From::Meeting)
            {
                world.router.Send(admin, malformed);
            }
            else
            {
                world.sessions[admin]->setup->ipcHandler->HandleIpcCommand(6, malformed, 2);
            }
            EXPECT_EQ(log.CountContaining("malformed command of sub-type"), 1U) << log.Text();
            // Neither applied nor passed on.
            const auto rule = manager.GetAccessRule(owner, 4);
            ASSERT_TRUE(rule);
            EXPECT_EQ(rule->type, CPersistentParticipantManager::RuleListed);
            EXPECT_EQ(rule->participants, listed);
            const auto streamRule = manager.GetStreamAccessRule(owner, 2, 0);
            ASSERT_TRUE(streamRule);
            EXPECT_EQ(streamRule->type, CPersistentParticipantManager::RuleListed);
            EXPECT_EQ(streamRule->participants, listed);
            EXPECT_TRUE(world.router.Received().empty());
            EXPECT_EQ(world.ToProcesses(admin, 6, 11).size(), forwarded);
        }
    }
    // The manager goes on: a well-formed rule is applied and distributed.
    BCommand valid =
        fromGuest(CPersistentParticipantManager::BuildAccessRuleCommand(owner, 4, 6, {}));
    world.router.Send(admin, valid);
    // The rule goes from RuleListed to 6, so the command that failed with bad lists works with its
    // own. The router's record was empty after the last round, and the announcement of sub-type
    // 250 found below belongs to this rule.
    EXPECT_EQ(manager.GetAccessRule(owner, 4)->type, 6U);
    EXPECT_FALSE(world.router.ReceivedOfType(11, 250, static_cast<int>(admin)).empty());
}

TEST(PersistentParticipantManagerTest, TheAdminPMGivesUniqueNamesAndConsecutiveDefaultNames)
{
    MeetingWorld world;
    const std::size_t admin = world.AddSession();
    world.Join(admin, kOrganizer, L"Alice");
    // The placeholder %1% takes the counter of default names, which starts at 1.
    world.Manager(admin).SetDefaultNameFormat(L"Guest %1%");
    struct Case
    {
        std::int32_t high;
        std::wstring name;
        std::wstring shown;
    };
    // The order of the rows matters, as each name is checked against those given before it. The
    // third Bob finds "Bob" and "Bob (1)" taken and gets 2. Participant 27 asks for "Alice (1)",
    // which 26 was just given, and its number is raised instead of a second suffix being added. A
    // name of blanks only counts as no name.
    const Case cases[] = {
        {21, L"", L"Guest 1"},
        {22, L" \t ", L"Guest 2"},
        {23, L"Bob", L"Bob"},
        {24, L"Bob", L"Bob (1)"},
        {25, L"Bob", L"Bob (2)"},
        {26, L"Alice", L"Alice (1)"},
        {27, L"Alice (1)", L"Alice (2)"},
    };
    for (const Case& c : cases)
    {
        const ParticipantIdentifier joining(c.high, 1);
        world.router.AddParticipant(admin, joining, kSpectator, c.name);
        EXPECT_EQ(world.Manager(admin).GetParticipant(joining).GetName(), c.shown);
    }
    // Only the two participants without a name used up a number. The suffixes of the repeated
    // names are found separately and leave the counter alone.
    EXPECT_EQ(world.Manager(admin).GetDefaultParticipantNameCounter(), 2U);
    // The distributed records carry the shown names.
    const auto records = world.router.ReceivedOfType(11, 252, static_cast<int>(admin));
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().GetParamString(124).second, L"Alice (2)");

    // A participant that comes again with its own name keeps it.
    const ParticipantIdentifier bob(23, 1);
    world.Manager(admin).SendParticipantUpdate(bob, world.Manager(admin).GetParticipant(bob));
    // A participant's own current name must not count as taken by another. Otherwise this update
    // would have renamed it to the next free number.
    EXPECT_EQ(world.Manager(admin).GetParticipant(bob).GetName(), L"Bob");

    // A format that does not format leaves the name empty.
    world.Manager(admin).SetDefaultNameFormat(L"Guest %1% %");
    kltest::LogFileCapture log(klhelper::LogLevelError);
    const ParticipantIdentifier unnamed(28, 1);
    world.router.AddParticipant(admin, unnamed, kSpectator, L"");
    EXPECT_TRUE(log.Contains("Bad format in defaultName string"));
    // A bad format costs the participant its default name but not its place in the meeting.
    EXPECT_TRUE(world.Manager(admin).HasParticipant(unnamed));
    EXPECT_EQ(world.Manager(admin).GetParticipant(unnamed).GetName(), L"");
}

TEST(ParticipantNameRegistryTest, NumberedNamesAndReservations)
{
    const std::wstring fifty(50, L'x');
    struct Case
    {
        std::wstring name;
        std::wstring next;
    };
    // A number in parentheses at the end is raised by one, and surplus blanks and parentheses
    // around it go. It counts as part of the name, and " (1)" is added, if it is no number, is
    // negative, has no name before it, or is 2147483647, where adding one would overflow a 32-bit
    // int. Fifty characters are cut to 46, since " (1)" takes four of the 50 allowed.
    const Case cases[] = {
        {L"Alice", L"Alice (1)"},
        {L"Alice (1)", L"Alice (2)"},
        {L"Alice (x)", L"Alice (x) (1)"},
        {L"Carol (7)", L"Carol (8)"},
        {L"Carol (2147483646)", L"Carol (2147483647)"},
        {L"Carol (2147483647)", L"Carol (2147483647) (1)"},
        {L"Carol (-3)", L"Carol (-3) (1)"},
        {L"Dave   (((4)))", L"Dave (5)"},
        {L"(3)", L"(3) (1)"},
        {fifty, std::wstring(46, L'x') + L" (1)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        EXPECT_EQ(ParticipantNameRegistry::NextNumberedName(c.name), c.next);
        EXPECT_LE(ParticipantNameRegistry::NextNumberedName(c.name).size(), 50U);
    }

    // A name being applied is reserved until released; an empty name is
    // never numbered.
    ParticipantNameRegistry registry;
    const ParticipantIdentifier first(1, 1);
    const ParticipantIdentifier second(2, 1);
    const auto record = [](const ParticipantIdentifier& who, const std::wstring& name)
    {
        BCommand command = CPersistentParticipantManager::BuildManagerCommand(252);
        command.AddParam(ParticipantNameRegistry::kParamParticipant,
                         klhelper::SerializeParticipantIdentifier(who));
        command.AddParam(ParticipantNameRegistry::kParamName, name);
        return command;
    };
    BCommand bob = record(first, L"Bob");
    // The second argument lists the names already held in the meeting. It is empty here, so the
    // collision in the next call can only come from the name reserved by this one.
    EXPECT_EQ(registry.MakeNameUnique(bob, {}), L"Bob");
    BCommand other = record(second, L"Bob");
    EXPECT_EQ(registry.MakeNameUnique(other, {}), L"Bob (1)");
    // The result is both returned and written into the command, so a command that is passed on
    // afterwards carries the unique name.
    EXPECT_EQ(other.GetParamString(124).second, L"Bob (1)");
    registry.ReleaseName(first);
    registry.ReleaseName(second);
    BCommand again = record(second, L"Bob");
    EXPECT_EQ(registry.MakeNameUnique(again, {}), L"Bob");
    BCommand empty = record(second, L"");
    // Another participant already holds the empty name, and still no number is added. Numbering it
    // would produce a name made of a suffix alone.
    EXPECT_EQ(registry.MakeNameUnique(empty, {{first, L""}}), L"");
    // A unique name longer than 50 characters is not written back.
    const std::wstring longName(60, L'y');
    BCommand unique = record(first, longName);
    registry.MakeNameUnique(unique, {});
    // The limit of 50 applies to names the registry has to make up. A name of 60 that collides
    // with nothing stays in the command at full length.
    EXPECT_EQ(unique.GetParamString(124).second, longName);
    // A colliding one is cut to make room for the suffix.
    BCommand colliding = record(second, fifty);
    EXPECT_EQ(registry.MakeNameUnique(colliding, {{first, fifty}}),
              std::wstring(46, L'x') + L" (1)");
}

}  // namespace participantmanagertest
}  // namespace klnetwork
