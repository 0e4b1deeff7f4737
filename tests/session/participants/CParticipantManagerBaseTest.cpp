#include "session/participants/CParticipantManagerBase.h"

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
