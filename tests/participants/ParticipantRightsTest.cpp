// Rights, access rules, general rights and meeting settings of the
// participant manager base.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/wire/BCommand.h"
#include "participants/CParticipantManagerBase.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/RecordingParticipantManager.h"

namespace klclientbase
{
namespace
{
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;
using Set = CParticipantManagerBase::ParticipantSet;

// The ids ascend in the order of declaration, which is also the order in which the expected sets
// and lists below name them.
const ParticipantIdentifier kOwner(10);
const ParticipantIdentifier kPresenterLow(20);
const ParticipantIdentifier kPresenterHigh(30);
const ParticipantIdentifier kHidden(40);

// Four participants: the owner (visible), two presenters and a hidden
// spectator.
class RightsTest : public ::testing::Test
{
protected:
    RightsTest()
    {
        Add(kOwner, klhelper::RoleOrganizer, true);
        Add(kPresenterLow, klhelper::RolePresenter, true);
        Add(kPresenterHigh, klhelper::RolePresenter, false);
        Add(kHidden, klhelper::RoleSpectator, false);
        // Tests compare the whole hook list, so whatever the four updates recorded has to go
        // first.
        manager.hooks.clear();
    }

    // A fatal assertion needs a function that returns void, so the constructor goes through this
    // helper. A failure ends only this call, and the constructor still goes on with the next
    // participant.
    void Add(const ParticipantIdentifier& id, std::uint32_t roles, bool visible)
    {
        klhelper::CParticipant record(id);
        record.SetRoles(roles);
        record.SetVisible(visible);
        ASSERT_EQ(manager.SendParticipantUpdate(id, record), 2u);
    }

    // Runs after each test of the fixture, so every scenario here also requires that the
    // hooksUnderLock count stayed at zero.
    void TearDown() override { EXPECT_EQ(manager.hooksUnderLock, 0); }

    // With this state the calls below answer 2. The last test starts a manager with
    // kSyncNotStarted, where setting 3 is answered with 3.
    kltest::RecordingParticipantManager manager{CParticipantManagerBase::kSyncComplete};
};

TEST_F(RightsTest, EachRuleTypeOpensTheSubjectToItsParticipants)
{
    const ParticipantIdentifier everyone[] = {kOwner, kPresenterLow, kPresenterHigh, kHidden};
    // Each row is checked against a list of kPresenterHigh and kHidden. Type 4 opens to exactly
    // that list, type 3 to all but the owner, and type 5 to those that types 1 and 2 open to
    // together. Type 1 opens to only one of the two presenters. Types 0 and 7 open to no one,
    // listed or not.
    const struct
    {
        std::uint32_t type;
        std::vector<bool> opens;  // in the order of `everyone`
    } cases[] = {{0, {false, false, false, false}}, {1, {false, true, false, false}},
                 {2, {true, false, false, false}},  {3, {false, true, true, true}},
                 {4, {false, false, true, true}},   {5, {true, true, false, false}},
                 {6, {true, true, true, true}},     {7, {false, false, false, false}}};
    // Has to come before the loop, which stores a rule for subject 9 in its first pass. A subject
    // without a rule is closed even to its owner.
    EXPECT_FALSE(manager.EvaluateAccessRule(kOwner, kOwner, 9));  // no rule
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.type);
        // Each pass overwrites the rule of the same subject with the same list, so only the type
        // can change the outcome.
        ASSERT_EQ(manager.SetAccessRule(kOwner, 9, entry.type, {kPresenterHigh, kHidden}), 2u);
        for (std::size_t index = 0; index < 4; ++index)
        {
            EXPECT_EQ(manager.EvaluateAccessRule(kOwner, everyone[index], 9), entry.opens[index])
                << index;
        }
    }
}

TEST_F(RightsTest, MergingAndClearingKeepTheSet)
{
    manager.SetAccessRule(kOwner, 4, 6, {kHidden});
    // The merge replaces the type but unites the participants: type 6 with {40}, merged with type
    // 4 and {20}, gives type 4 with {20, 40}.
    manager.MergeParticipantSet(kOwner, 4, 4, {kPresenterLow});
    auto rule = manager.GetAccessRule(kOwner, 4);
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->type, 4u);
    EXPECT_EQ(rule->participants, (Set{kPresenterLow, kHidden}));
    // Clearing sets the type to 0 and leaves the rule in place, so GetAccessRule still returns one
    // and its participants survive. A later merge would build on them.
    manager.ClearAccessRule(kOwner, 4);
    rule = manager.GetAccessRule(kOwner, 4);
    EXPECT_EQ(rule->type, 0u);
    EXPECT_EQ(rule->participants, (Set{kPresenterLow, kHidden}));
    // Participant 40 is still in the set, but type 0 does not look at it.
    EXPECT_FALSE(manager.EvaluateAccessRule(kOwner, kHidden, 4));
    // Every command is reported, changed or not.
    EXPECT_EQ(manager.hooks,
              (std::vector<std::string>{"rule 10 4 6 1", "rule 10 4 4 2", "rule 10 4 0 2"}));
}

TEST_F(RightsTest, RightsOnlyForKnownParticipantsAndOnlyChangesAreReported)
{
    EXPECT_TRUE(manager.AddRights(kHidden, 11, 2));
    EXPECT_TRUE(manager.HasRight11(kHidden));
    EXPECT_FALSE(manager.HasEffectiveRight11(kHidden));  // neither organizer nor setting 2
    EXPECT_EQ(manager.SetRights(kHidden, 11, 2), 2u);    // same bits: no report
    EXPECT_EQ(manager.RemoveRights(kHidden, 11, 2), 2u);
    EXPECT_EQ(manager.GetRights(kHidden, 11), 0u);
    // An unknown participant is answered with 2 as well, yet nothing is stored. The result
    // therefore does not tell whether anything changed; only the hook or a read does.
    EXPECT_EQ(manager.SetRights(ParticipantIdentifier(99), 11, 3), 2u);
    EXPECT_EQ(manager.GetRights(ParticipantIdentifier(99), 11), 0u);
    // Four calls leave two reports, each with participant, right and the resulting bits.
    EXPECT_EQ(manager.hooks, (std::vector<std::string>{"rights 40 11 2", "rights 40 11 0"}));

    // The value is a bit mask: 3 holds bits 1 and 2, so asking for 3 succeeds and asking for 4
    // fails. The owner is an organizer, which makes the right effective without setting 2.
    manager.AddRights(kOwner, 11, 3);
    EXPECT_TRUE(manager.HasEffectiveRight11(kOwner));
    EXPECT_TRUE(manager.HasReceiveRight11(kOwner));
    EXPECT_TRUE(manager.HasRights(kOwner, 11, 3));
    EXPECT_FALSE(manager.HasRights(kOwner, 11, 4));
}

TEST_F(RightsTest, SettingThreeIsTheMasterSwitchOfOneAndTwo)
{
    // While setting 3 is off, switching on setting 1 is dropped without a report.
    manager.SetMeetingSetting(1, true);
    EXPECT_FALSE(manager.GetMeetingSetting(1));
    EXPECT_TRUE(manager.hooks.empty());

    manager.SetMeetingSetting(3, true);
    manager.SetMeetingSetting(1, true);
    manager.SetMeetingSetting(2, true);
    // Drops the reports of the three settings switched on above, so that only the effect of
    // switching 3 off remains.
    manager.hooks.clear();
    // The dependent settings fall first and are reported one by one, and setting 3 comes last.
    manager.SetMeetingSetting(3, false);
    EXPECT_EQ(manager.hooks,
              (std::vector<std::string>{"setting 1 0", "setting 2 0", "setting 3 0"}));
    EXPECT_FALSE(manager.GetMeetingSetting(1));
    EXPECT_FALSE(manager.GetMeetingSetting(2));
}

TEST_F(RightsTest, GeneralRightSevenOfTheOwnParticipantEnablesTheWaitingList)
{
    manager.SetMyParticipantIdentifier(kOwner);
    EXPECT_FALSE(manager.GetPendingParticipants().IsEnabled());
    manager.SetGeneralRight(kOwner, 7, true);
    // Unlike the rights above, a general right is reported even when its value stays the same.
    manager.SetGeneralRight(kOwner, 7, true);  // reported again
    EXPECT_TRUE(manager.GetPendingParticipants().IsEnabled());
    // Participant 40 is not the own participant, so withdrawing right 7 from it leaves the waiting
    // list enabled.
    manager.SetGeneralRight(kHidden, 7, false);
    EXPECT_TRUE(manager.GetPendingParticipants().IsEnabled());
    EXPECT_EQ(manager.hooks,
              (std::vector<std::string>{"general 10 7 1", "general 10 7 1", "general 40 7 0"}));
}

// Read before it is passed on: a list that cannot be read is refused, logged
// once, and neither distributed nor applied.
TEST_F(RightsTest, AMalformedListIsRefusedBeforeItIsDistributed)
{
    // Both rules start as type 4 while the commands below ask for type 6, so reading back 4 proves
    // that nothing was applied.
    manager.SetAccessRule(kOwner, 4, 4, {kHidden});
    manager.SetStreamAccessRule(kOwner, 2, 0, 4, {kHidden});
    manager.hooks.clear();
    manager.distributed.clear();
    struct Case
    {
        const char* name;
        BCommand command;
        std::uint8_t listParameter;
    };
    const Case cases[] = {
        {"access rule", CParticipantManagerBase::BuildAccessRuleCommand(kOwner, 4, 6, {}), 135},
        {"stream rule", CParticipantManagerBase::BuildStreamAccessRuleCommand(kOwner, 2, 0, 6, {}),
         145},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BCommand command = c.command;
        // One element that announces 8 bytes but carries 5.
        const std::uint8_t list[9] = {8, 0, 0, 0, 1, 2, 3, 4, 5};
        // The first four bytes are a little-endian length of 8. Only 5 of the 9 bytes remain after
        // them, so reading the element has to fail.
        command.AddParam(c.listParameter, list, 9);
        // Created anew for each case, so the expected count of 1 covers this command alone.
        kltest::LogFileCapture log(klhelper::LogLevelError);
        EXPECT_EQ(manager.UpdateManagerByCommand(command), CParticipantManagerBase::kRefused);
        EXPECT_EQ(log.CountContaining("length is larger than bytes left in buffer"), 1u)
            << log.Text();
        EXPECT_TRUE(manager.distributed.empty());
        EXPECT_TRUE(manager.hooks.empty());
        EXPECT_EQ(manager.GetAccessRule(kOwner, 4)->type, 4u);
        EXPECT_EQ(manager.GetStreamAccessRule(kOwner, 2, 0)->type, 4u);
    }
}

TEST_F(RightsTest, RemovalTakesAParticipantOutOfEverything)
{
    manager.AddRights(kHidden, 5, 2);
    manager.SetAccessRule(kHidden, 4, 6, {});
    manager.SetStreamAccessRule(kHidden, 2, 0, 6, {});
    manager.SetGeneralRight(kHidden, 6, true);
    manager.SetMeetingAccessControl(kHidden, MeetingAccessControl(0));
    // A rule of type 4 is decided by its list, so {20, 40} has to shrink to {20} when 40 leaves.
    manager.SetAccessRule(kOwner, 4, 4, {kHidden, kPresenterLow});
    // Type 6 opens to everyone whatever its list says, and removal leaves that list as it is. The
    // id stays stored and would count again if a merge turned the rule into type 4.
    manager.SetAccessRule(kOwner, 5, 6, {kHidden});

    ASSERT_EQ(manager.RemoveParticipant(kHidden), 2u);
    EXPECT_EQ(manager.GetRights(kHidden, 5), 0u);
    EXPECT_FALSE(manager.GetAccessRule(kHidden, 4));
    EXPECT_FALSE(manager.GetStreamAccessRule(kHidden, 2, 0));
    EXPECT_FALSE(manager.HasGeneralRight(kHidden, 6));
    EXPECT_FALSE(manager.GetMeetingAccessControl(kHidden));
    EXPECT_EQ(manager.GetAccessRule(kOwner, 4)->participants, (Set{kPresenterLow}));
    // Only list rules lose the participant.
    EXPECT_EQ(manager.GetAccessRule(kOwner, 5)->participants, (Set{kHidden}));
}

TEST_F(RightsTest, ModeFlagsDefaultsAndAccessPredicates)
{
    EXPECT_FALSE(manager.IsAllCapabilitiesMode());
    manager.SetAllCapabilitiesMode(true);
    EXPECT_EQ(manager.GetModeFlags(), 111u);
    EXPECT_TRUE(manager.IsAllCapabilitiesMode());
    // The command carries no flags parameter; it is still accepted and resets the flags from 111
    // to 0.
    BCommand empty = CParticipantManagerBase::BuildManagerCommand(237);
    EXPECT_EQ(manager.UpdateManagerByCommand(empty), 2u);
    EXPECT_EQ(manager.GetModeFlags(), 0u);
    EXPECT_FALSE(manager.IsAllCapabilitiesMode());

    CInteractionDefaults defaults(2);
    defaults.SetChat(0);
    EXPECT_EQ(manager.SetInteractionDefaults(defaults), 2u);
    EXPECT_EQ(manager.GetInteractionDefaults().ToString(), defaults.ToString());
    EXPECT_EQ(manager.SetDefaultParticipantName(L"Guest %1%", 4), 2u);
    EXPECT_EQ(manager.GetDefaultParticipantNameFormat(), L"Guest %1%");

    manager.SetMyParticipantIdentifier(kOwner);
    manager.SetMeetingAccessControl(kOwner, MeetingAccessControl(0));
    manager.SetMeetingAccessControl(kHidden, MeetingAccessControl(1));
    EXPECT_FALSE(manager.CanBecomePresenter(kHidden));  // no general right 6
    manager.SetGeneralRight(kHidden, 6, true);
    EXPECT_TRUE(manager.CanBecomePresenter(kHidden));
    EXPECT_FALSE(manager.CanControlThisComputer(kHidden));  // mode 1 restricts item 2
    // The order of the arguments matters: the organizer may do this for the spectator, but not the
    // other way round.
    EXPECT_TRUE(manager.CanMakeOrganizer(kOwner, kHidden));
    EXPECT_FALSE(manager.CanMakeOrganizer(kHidden, kOwner));

    // Shown: visible records, or the own rule of subject 4, or setting 3.
    EXPECT_EQ(manager.GetShownParticipantIdentifiers(),
              (std::vector<ParticipantIdentifier>{kOwner, kPresenterLow}));
    // The own participant is kOwner, so its rule for subject 4 shows participant 40 although that
    // record is not visible. Id 5 has no record and gives state 1.
    manager.SetAccessRule(kOwner, 4, 4, {kHidden});
    EXPECT_EQ(manager.GetParticipantShownState(kHidden), 2u);
    EXPECT_EQ(manager.GetParticipantShownState(ParticipantIdentifier(5)), 1u);

    kltest::RecordingParticipantManager early(CParticipantManagerBase::kSyncNotStarted);
    EXPECT_EQ(early.SetMeetingSetting(3, true), 3u);
    // The flags are stored even in this state, whereas the setting above was answered with 3.
    early.SetModeFlags(5);
    EXPECT_EQ(early.GetModeFlags(), 5u);
}

}  // namespace
}  // namespace klclientbase
