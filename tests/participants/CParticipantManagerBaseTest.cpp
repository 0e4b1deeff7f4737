#include "participants/CParticipantManagerBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/wire/BCommand.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/RecordingParticipantManager.h"

namespace klclientbase
{
namespace
{
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;

using HookRecordingManager = kltest::RecordingParticipantManager;

BCommand ParticipantCommand(std::int64_t id, std::uint32_t roles, const std::wstring& name)
{
    BCommand command = CParticipantManagerBase::BuildManagerCommand(252);
    command.AddParam(120, klhelper::SerializeParticipantIdentifier(ParticipantIdentifier(id)));
    command.AddParamUInt(121, roles);
    command.AddParam(124, name);
    return command;
}

TEST(CParticipantManagerBaseTest, ResultsFollowTheSynchronisationStateAndTheSubType)
{
    kltest::LogFileCapture log(klhelper::LogLevelError);
    HookRecordingManager manager(CParticipantManagerBase::kSyncNotStarted);
    EXPECT_EQ(manager.UpdateManagerByCommand(ParticipantCommand(5, 2, L"Ann")), 3u);
    EXPECT_EQ(manager.GetParticipantCount(), 0u);
    EXPECT_TRUE(manager.hooks.empty());

    manager.SetSynchronizationState(CParticipantManagerBase::kSyncRunning);
    EXPECT_EQ(manager.UpdateManagerByCommand(ParticipantCommand(5, 2, L"Ann")), 2u);
    EXPECT_TRUE(manager.HasParticipant(ParticipantIdentifier(5)));
    // Removal needs the complete list.
    EXPECT_EQ(manager.RemoveParticipant(ParticipantIdentifier(5)), 3u);

    BCommand unknown = CParticipantManagerBase::BuildManagerCommand(200);
    EXPECT_EQ(manager.UpdateManagerByCommand(unknown), 1u);
    EXPECT_TRUE(
        log.Contains("CParticipantManagerBase::UpdateManagerByCommand unknown command received"));
    EXPECT_EQ(manager.UpdateManagerByCommand(BCommand(11, 6, nullptr)), 1u);

    // A pending-participant command is done whatever the list made of it.
    BCommand pending = PendingParticipantsList::BuildPendingParticipantCommand(
        2, ParticipantIdentifier(77), L"", 0, 0, klhelper::ByteArray());
    EXPECT_EQ(manager.UpdateManagerByCommand(pending), 2u);

    // Refused by the distribution: done, and nothing applied; the network
    // side's own sub-types do not go through the distribution.
    manager.apply = false;
    const std::size_t asked = manager.distributed.size();
    EXPECT_EQ(manager.UpdateManagerByCommand(CParticipantManagerBase::BuildManagerCommand(241)),
              2u);
    EXPECT_EQ(manager.UpdateManagerByCommand(CParticipantManagerBase::BuildManagerCommand(243)),
              2u);
    EXPECT_EQ(manager.distributed.size(), asked);
    EXPECT_EQ(manager.UpdateManagerByCommand(ParticipantCommand(6, 1, L"Bob")), 2u);
    EXPECT_FALSE(manager.HasParticipant(ParticipantIdentifier(6)));
}

TEST(CParticipantManagerBaseTest, AddingAndUpdatingAParticipant)
{
    HookRecordingManager manager(CParticipantManagerBase::kSyncComplete);
    BCommand add = ParticipantCommand(9, 2, std::wstring(60, L'x'));
    add.AddParam(126, klhelper::SerializeCapabilityWords({0, 1, 15}));
    add.AddParamUInt(127, 25);
    add.AddParamUInt(125, 7);
    add.AddParamUInt(128, 44);
    add.AddParam(129, std::string("pic"));
    const std::uint8_t visible = 1;
    add.AddParam(123, &visible, 1);
    ASSERT_EQ(manager.UpdateManagerByCommand(add), 2u);
    EXPECT_EQ(manager.hooks,
              (std::vector<std::string>{"added 9", "role 9 0->2", "changed 9 roles 2"}));
    klhelper::CParticipant stored = manager.GetParticipant(ParticipantIdentifier(9));
    EXPECT_EQ(stored.GetName(), std::wstring(50, L'x'));
    EXPECT_EQ(stored.GetParam104(), 2u);
    EXPECT_EQ(stored.GetCapabilityWord(2), 15u);
    EXPECT_TRUE(stored.IsVisible());
    EXPECT_EQ(stored.GetAccountID(), std::optional<std::uint32_t>(44));

    // An update without capabilities, feature level or account keeps them.
    manager.hooks.clear();
    BCommand update = ParticipantCommand(9, 1, L"Ann");
    update.AddParamUInt(125, 0);
    ASSERT_EQ(manager.UpdateManagerByCommand(update), 2u);
    EXPECT_EQ(manager.hooks, (std::vector<std::string>{"role 9 2->1", "changed 9 roles 1"}));
    stored = manager.GetParticipant(ParticipantIdentifier(9));
    EXPECT_EQ(stored.GetName(), L"Ann");
    EXPECT_EQ(stored.GetParam104(), 0u);
    EXPECT_FALSE(stored.IsVisible());
    EXPECT_EQ(stored.GetCapabilityWord(2), 15u);
    EXPECT_EQ(stored.GetFeatureLevel(), 25u);
    EXPECT_EQ(stored.GetAccountID(), std::optional<std::uint32_t>(44));
    EXPECT_EQ(stored.GetPictureBaseURL(), "pic");

    EXPECT_EQ(manager.hooksUnderLock, 0);

    // An unknown participant is unknown: a record of the invalid identifier.
    EXPECT_FALSE(manager.GetParticipant(ParticipantIdentifier(10)).IsValid());
}

TEST(CParticipantManagerBaseTest, LocalChangesTravelAsParticipantCommands)
{
    HookRecordingManager manager(CParticipantManagerBase::kSyncComplete);
    // Renaming an unknown participant adds it, without roles.
    EXPECT_TRUE(manager.SetParticipantName(ParticipantIdentifier(3), L"Cy"));
    EXPECT_EQ(manager.GetParticipant(ParticipantIdentifier(3)).GetRoles(), 0u);
    ASSERT_EQ(manager.distributed.size(), 1u);
    EXPECT_EQ(manager.distributed[0].GetParamUInt(101).second, 1u);
    EXPECT_EQ(manager.distributed[0].GetParamUChar(100).second, 252);
    // The same name again sends nothing.
    EXPECT_TRUE(manager.SetParticipantName(ParticipantIdentifier(3), L"Cy"));
    EXPECT_EQ(manager.distributed.size(), 1u);

    EXPECT_EQ(manager.SetParticipantRole(ParticipantIdentifier(4), 1), 1u);
    EXPECT_EQ(manager.SetParticipantRole(ParticipantIdentifier(3), klhelper::RoleOrganizer), 2u);
    EXPECT_TRUE(manager.GetParticipant(ParticipantIdentifier(3)).IsVisible());
    EXPECT_EQ(manager.SetParticipantRole(ParticipantIdentifier(3), klhelper::RoleSpectator), 2u);
    EXPECT_FALSE(manager.GetParticipant(ParticipantIdentifier(3)).IsVisible());

    manager.SetMyParticipantIdentifier(ParticipantIdentifier(0x0000000100000002LL));
    EXPECT_TRUE(manager.SetMyAccountID(12));
    EXPECT_EQ(manager.GetMyParticipant().GetAccountID(), std::optional<std::uint32_t>(12));
    const std::size_t sent = manager.distributed.size();
    EXPECT_TRUE(manager.SetMyAccountID(12));
    EXPECT_EQ(manager.distributed.size(), sent);
    manager.SetParticipantParam104(ParticipantIdentifier(3), 1);
    EXPECT_EQ(manager.GetParticipant(ParticipantIdentifier(3)).GetParam104(), 1u);

    HookRecordingManager early(CParticipantManagerBase::kSyncNotStarted);
    EXPECT_EQ(early.SetParticipantRole(ParticipantIdentifier(3), 1), 3u);
}

// Whatever an update changes, it shows an organiser or a presenter: an
// update made from a copy that predates the role change elsewhere must not
// hide it again. Other participants keep the flag their record has.
TEST(CParticipantManagerBaseTest, EveryUpdateOfAnOrganiserOrPresenterShowsIt)
{
    const struct
    {
        const char* name;
        std::uint32_t roles;
        bool visibleBefore;
        std::uint8_t sentVisible;
    } cases[] = {
        {"organiser and presenter", klhelper::RoleOrganizer | klhelper::RolePresenter, false, 1},
        {"presenter", klhelper::RolePresenter, false, 1},
        {"participant", 2, false, 0},
        {"participant shown", 2, true, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        HookRecordingManager manager(CParticipantManagerBase::kSyncComplete);
        const ParticipantIdentifier own(0x0000000100000002LL);
        manager.SetMyParticipantIdentifier(own);
        BCommand joined = ParticipantCommand(own.ToInt64(), c.roles, L"Ann");
        const std::uint8_t before = c.visibleBefore ? 1 : 0;
        joined.AddParam(123, &before, 1);
        ASSERT_EQ(manager.UpdateManagerByCommand(joined), 2u);
        ASSERT_EQ(manager.GetMyParticipant().IsVisible(), c.visibleBefore);

        manager.distributed.clear();
        ASSERT_TRUE(manager.SetMyAccountID(12));
        manager.SetParticipantParam104(own, 1);
        ASSERT_EQ(manager.distributed.size(), 2u);
        for (const BCommand& sent : manager.distributed)
        {
            EXPECT_EQ(sent.GetParamUChar(123).second, c.sentVisible);
        }
    }
}

TEST(CParticipantManagerBaseTest, RolesPresenterAndRemoval)
{
    HookRecordingManager manager(CParticipantManagerBase::kSyncComplete);
    for (const auto& [id, roles] :
         std::vector<std::pair<std::int64_t, std::uint32_t>>{{30, 1}, {20, 1}, {10, 4}, {40, 2}})
    {
        manager.UpdateManagerByCommand(ParticipantCommand(id, roles, L"p"));
    }
    EXPECT_EQ(manager.GetPresenter(), ParticipantIdentifier(20));
    EXPECT_EQ(
        manager.GetParticipantsWithRole(klhelper::RolePresenter | klhelper::RoleOrganizer)
            .GetIdentifiers(),
        (std::vector<ParticipantIdentifier>{ParticipantIdentifier(10), ParticipantIdentifier(20),
                                            ParticipantIdentifier(30)}));
    EXPECT_EQ(manager.GetParticipantIdentifiers().front(), ParticipantIdentifier(10));
    // Nobody takes over from a presenter; organizers and presenters may hand on.
    EXPECT_FALSE(manager.CanControl(ParticipantIdentifier(10), ParticipantIdentifier(20)));
    EXPECT_TRUE(manager.CanControl(ParticipantIdentifier(10), ParticipantIdentifier(40)));
    EXPECT_TRUE(manager.CanControl(ParticipantIdentifier(20), ParticipantIdentifier(40)));
    EXPECT_FALSE(manager.CanControl(ParticipantIdentifier(40), ParticipantIdentifier(10)));

    EXPECT_EQ(manager.RemoveParticipant(ParticipantIdentifier(20)), 2u);
    EXPECT_EQ(manager.RemoveParticipant(ParticipantIdentifier(20)), 1u);
    EXPECT_EQ(manager.GetPresenter(), ParticipantIdentifier(30));
}

TEST(CParticipantManagerBaseTest, StreamSubjectsAndFeatureTables)
{
    const std::uint32_t subjects[] = {0,  1, 2, 3, 4, 5, 6, 7, 11, 12, 2, 14, 15, 16,
                                      17, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0, 26, 27, 0};
    for (std::uint32_t type = 0; type < 28; ++type)
    {
        EXPECT_EQ(CParticipantManagerBase::GetStreamSubject(type), subjects[type]) << type;
    }
    EXPECT_EQ(CParticipantManagerBase::BuildSupportedStreamFeatures(),
              (std::vector<std::uint64_t>{0, 1, 15, 1, 1, 1, 1, 0, 1, 0, 15, 1, 1, 0,
                                          1, 1, 1,  1, 1, 1, 1, 1, 1, 1, 1,  1, 1}));
    EXPECT_EQ(CParticipantManagerBase::BuildPartnerStreamFeatures(),
              (std::vector<std::uint64_t>{0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0,
                                          1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
}

klhelper::DataStream Stream(std::uint32_t id, std::int64_t source, std::uint32_t type,
                            std::uint64_t required = 1)
{
    klhelper::DataStream stream;
    stream.streamID = id;
    stream.source = ParticipantIdentifier(source);
    stream.streamType = type;
    stream.requiredFeatures = required;
    return stream;
}

BCommand SubscriberCommand(std::uint32_t streamID, bool subscribe)
{
    BCommand command(3, 6, nullptr);
    command.AddParamUInt(3, streamID);
    const std::uint8_t flag = subscribe ? 1 : 0;
    command.AddParam(100, &flag, 1);
    return command;
}

TEST(CParticipantManagerBaseTest, StreamsNeedTheirSynchronisationState)
{
    HookRecordingManager manager(CParticipantManagerBase::kSyncNotStarted);
    klhelper::DataStream copy;
    CParticipantManagerBase::ParticipantSet subscribers;
    EXPECT_EQ(manager.AddRegStream(Stream(7, 5, 2)), 3u);
    EXPECT_EQ(manager.ModifySubscriber(SubscriberCommand(7, true)), 3u);

    // While the list is synchronised streams and subscribers are stored, but
    // only the complete list answers queries and removals.
    manager.SetSynchronizationState(CParticipantManagerBase::kSyncRunning);
    EXPECT_EQ(manager.AddRegStream(Stream(7, 5, 2)), 2u);
    BCommand subscribe = SubscriberCommand(7, true);
    subscribe.AddParam(1, klhelper::SerializeParticipantIdentifier(ParticipantIdentifier(9)));
    EXPECT_EQ(manager.ModifySubscriber(subscribe), 2u);
    EXPECT_EQ(manager.GetRegStream(7, copy), 3u);
    EXPECT_EQ(manager.GetStreamSubscribers(7, subscribers), 3u);
    EXPECT_EQ(manager.RemoveRegStream(7), 3u);
    // Source and lookup by subject answer in every state.
    EXPECT_EQ(manager.GetStreamSource(7), ParticipantIdentifier(5));
    EXPECT_EQ(manager.FindStreamId(ParticipantIdentifier(5), 2), 7u);

    manager.SetSynchronizationState(CParticipantManagerBase::kSyncComplete);
    ASSERT_EQ(manager.GetRegStream(7, copy), 2u);
    EXPECT_EQ(copy.source, ParticipantIdentifier(5));
    subscribers = {ParticipantIdentifier(1)};
    ASSERT_EQ(manager.GetStreamSubscribers(7, subscribers), 2u);
    EXPECT_EQ(subscribers, CParticipantManagerBase::ParticipantSet{ParticipantIdentifier(9)});
    EXPECT_EQ(manager.GetRegStream(8, copy), 1u);
    EXPECT_EQ(manager.GetStreamSubscribers(8, subscribers), 1u);
    EXPECT_EQ(manager.RemoveRegStream(7), 2u);
    EXPECT_EQ(manager.GetRegStream(7, copy), 1u);
    EXPECT_EQ(manager.RemoveRegStream(7), 1u);
}

TEST(CParticipantManagerBaseTest, RegisteredStreamsAndTheirSubscribers)
{
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    HookRecordingManager manager(CParticipantManagerBase::kSyncComplete);
    ASSERT_EQ(manager.AddRegStream(Stream(20, 5, klhelper::StreamType_VPN)), 2u);
    ASSERT_EQ(manager.AddRegStream(Stream(12, 5, klhelper::StreamType_VPN)), 2u);
    ASSERT_EQ(manager.AddRegStream(Stream(15, 6, klhelper::StreamType_ScreenVideo)), 2u);

    // The subscriber is parameter 2 when it holds an identifier, else 1.
    BCommand both = SubscriberCommand(20, true);
    both.AddParam(1, klhelper::SerializeParticipantIdentifier(ParticipantIdentifier(1)));
    both.AddParam(2, klhelper::SerializeParticipantIdentifier(ParticipantIdentifier(2)));
    EXPECT_EQ(manager.ModifySubscriber(both), 2u);
    BCommand shortTarget = SubscriberCommand(20, true);
    shortTarget.AddParam(1, klhelper::SerializeParticipantIdentifier(ParticipantIdentifier(3)));
    shortTarget.AddParamUInt(2, 4);
    EXPECT_EQ(manager.ModifySubscriber(shortTarget), 2u);
    EXPECT_EQ(manager.ModifySubscriber(shortTarget), 1u);
    EXPECT_TRUE(log.Contains("streamID=20, participant 3 already subscribed!"));
    BCommand leave = SubscriberCommand(20, false);
    leave.AddParam(1, klhelper::SerializeParticipantIdentifier(ParticipantIdentifier(8)));
    EXPECT_EQ(manager.ModifySubscriber(leave), 1u);
    EXPECT_TRUE(log.Contains("streamID=20, participant 8 not in set!"));
    EXPECT_EQ(manager.ModifySubscriber(SubscriberCommand(99, true)), 1u);
    EXPECT_TRUE(log.Contains("CParticipantManagerBase::ModifySubscriber: unknown streamID=99"));

    // A repeated stream ID keeps the first registration with its
    // subscribers.
    EXPECT_EQ(manager.AddRegStream(Stream(20, 6, klhelper::StreamType_Chat)), 1u);
    EXPECT_TRUE(
        log.Contains("CParticipantManagerBase::AddRegStream(): Stream already exists: 20, "
                     "this="));
    CParticipantManagerBase::ParticipantSet subscribers;
    ASSERT_EQ(manager.GetStreamSubscribers(20, subscribers), 2u);
    EXPECT_EQ(subscribers, (CParticipantManagerBase::ParticipantSet{ParticipantIdentifier(2),
                                                                    ParticipantIdentifier(3)}));
    EXPECT_EQ(manager.GetStreamSource(20), ParticipantIdentifier(5));

    // The lowest stream ID of a source and subject; the screen-video type
    // counts as the screen subject.
    EXPECT_EQ(manager.FindStreamId(ParticipantIdentifier(5), 7), 12u);
    EXPECT_EQ(manager.FindStreamId(ParticipantIdentifier(6), 2), 15u);
    EXPECT_EQ(manager.FindStreamId(ParticipantIdentifier(6), 7), 0u);
    EXPECT_EQ(manager.GetStreamSource(99), klhelper::InvalidParticipantIdentifier);
    EXPECT_TRUE(
        log.Contains("CParticipantManagerBase::GetStreamSource(): Stream doesn't exist: 99"));
    EXPECT_EQ(manager.RemoveRegStream(99), 1u);
    EXPECT_TRUE(
        log.Contains("CParticipantManagerBase::RemoveRegStream(): Stream doesn't exist: 99"));

    // A stream without a valid source is registered all the same.
    EXPECT_EQ(manager.AddRegStream(Stream(30, 0, klhelper::StreamType_Chat)), 2u);
    EXPECT_TRUE(log.Contains("CParticipantManagerBase::AddRegStream() Stream source is invalid."));
}

TEST(CParticipantManagerBaseTest, NewStreamsAreSubscribedOnlyWithEveryRequiredFeature)
{
    struct Case
    {
        std::uint32_t type;
        std::uint64_t required;
        bool subscribed;
    };
    const Case cases[] = {
        {klhelper::StreamType_Screen, 2 | 8, true},
        {klhelper::StreamType_Screen, 16, false},
        {klhelper::StreamType_VPN, 1, false},
        {klhelper::StreamType_VPN, 0, true},
        {klhelper::StreamType_RemoteAudio, 1, true},
        // A type this client does not know supports no feature.
        {27, 1, false},
        {27, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " required " << c.required);
        kltest::LogFileCapture log(klhelper::LogLevelInfo);
        // No synchronisation state is needed.
        HookRecordingManager manager(CParticipantManagerBase::kSyncNotStarted);
        manager.CheckAndSubscribeNewStream(Stream(41, 5, c.type, c.required));
        const std::string supported = "streamID=41 type=" + std::to_string(c.type) +
                                      " required=" + std::to_string(c.required);
        if (!c.subscribed)
        {
            EXPECT_TRUE(manager.meetingCommands.empty());
            EXPECT_TRUE(log.Contains("Stream requires unsupported features! " + supported));
            continue;
        }
        EXPECT_TRUE(log.Contains("Subscribe stream now " + supported));
        ASSERT_EQ(manager.meetingCommands.size(), 1u);
        const BCommand& sent = manager.meetingCommands[0];
        EXPECT_EQ(sent.GetCommandType(), 3);
        EXPECT_EQ(sent.GetParamUChar(254).second, 6);
        EXPECT_EQ(sent.GetParamUInt(3), std::make_pair(4u, 41u));
        EXPECT_EQ(sent.GetParamUInt(4), std::make_pair(4u, 0u));
        EXPECT_EQ(sent.GetParamUChar(100), std::make_pair(1u, std::uint8_t{1}));
    }
    HookRecordingManager manager(CParticipantManagerBase::kSyncComplete);
    manager.UnsubscribeStream(41);
    ASSERT_EQ(manager.meetingCommands.size(), 1u);
    EXPECT_EQ(manager.meetingCommands[0].GetParamUChar(100), std::make_pair(1u, std::uint8_t{0}));
}

TEST(CParticipantManagerBaseTest, ALowerAccessControlLevelDoesNotReplaceAHigherOne)
{
    HookRecordingManager manager(CParticipantManagerBase::kSyncComplete);
    manager.SetRCAccessControl(RCAccessControl(2), 2);
    manager.SetRCAccessControl(RCAccessControl(1), 1);
    EXPECT_EQ(manager.GetStoredRCAccessControl().GetProfile(), 2);
    manager.SetRCAccessControl(RCAccessControl(3), 2);
    EXPECT_EQ(manager.GetStoredRCAccessControl().GetProfile(), 3);
}

}  // namespace
}  // namespace klclientbase
