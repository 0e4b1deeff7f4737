// The admin PM's default rights by role, its role changes and their
// announcement to the meeting.
#include <gtest/gtest.h>

#include <array>

#include "core/wire/BCommand.h"
#include "network/meeting/MeetingCommands.h"
#include "network/meeting/participants/CPersistentParticipantManager.h"
#include "tests/network/meeting/MeetingWorld.h"
#include "tests/support/LogFileCapture.h"

namespace klnetwork
{
namespace defaultrightstest
{
using klhelper::ParticipantIdentifier;
using kltest::MeetingWorld;
namespace changerole = meetingcommand::changerole;

constexpr std::uint32_t kPresenter = 1;
constexpr std::uint32_t kSpectator = 2;
constexpr std::uint32_t kOrganizer = 4;

// An admin PM alone in its meeting, into which participants join.
struct AdminWorld
{
    AdminWorld()
    {
        world.Join(admin, kOrganizer, L"Admin");
        world.router.ClearReceived();
    }
    CPersistentParticipantManager& Admin() { return world.Manager(admin); }
    ParticipantIdentifier JoinAs(std::int32_t high, std::uint32_t roles)
    {
        const ParticipantIdentifier joining(high, 1);
        world.router.AddParticipant(admin, joining, roles, L"P" + std::to_wstring(high));
        return joining;
    }
    std::vector<std::uint32_t> Rights(const ParticipantIdentifier& who)
    {
        std::vector<std::uint32_t> rights;
        for (std::uint32_t subject = 0; subject < 28; ++subject)
        {
            rights.push_back(Admin().GetRights(who, subject));
        }
        return rights;
    }
    std::vector<std::uint32_t> Flags(const ParticipantIdentifier& who)
    {
        std::vector<std::uint32_t> flags;
        for (std::uint32_t flag = 0; flag < 8; ++flag)
        {
            if (Admin().HasGeneralRight(who, flag))
            {
                flags.push_back(flag);
            }
        }
        return flags;
    }
    std::vector<klhelper::BCommand> Announcements() { return world.router.ReceivedOfType(8); }

    MeetingWorld world;
    std::size_t admin = world.AddSession();
};

TEST(DefaultRightsTest, AJoiningParticipantGetsTheDefaultsOfItsRole)
{
    // The interaction defaults that the meeting's first participant brought
    // (none here) hold 1 everywhere: subjects 3, 4, 5, 8, 10 and 11 get 1.
    struct Case
    {
        const char* name;
        std::uint32_t roles;
        std::vector<std::uint32_t> rights;
        std::vector<std::uint32_t> flags;
    };
    std::vector<std::uint32_t> organizerRow = {0, 3, 1, 3, 3, 3, 3, 3, 3, 1, 3, 3, 3, 1,
                                               1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const Case cases[] = {
        {"spectator",
         kSpectator,
         {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         {1, 6}},
        // Presenter and spectator: the presenter's defaults only; subject 6
        // takes the value of subject 2.
        {"presenter and spectator",
         kPresenter | kSpectator,
         {0, 3, 7, 1, 1, 1, 7, 7, 1, 7, 1, 1, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         {1, 2, 6}},
        // The organizer bit without the presenter bit: the organizer row for
        // all 28 subjects (the spectator's defaults below it add nothing
        // that the row does not hold).
        {"organizer and spectator", kOrganizer | kSpectator, organizerRow, {1, 3, 4, 5, 6, 7}},
    };
    std::int32_t high = 30;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AdminWorld world;
        const ParticipantIdentifier joining = world.JoinAs(++high, c.roles);
        EXPECT_EQ(world.Rights(joining), c.rights);
        EXPECT_EQ(world.Flags(joining), c.flags);
        // A participant that just joined is not announced with command 8.
        EXPECT_TRUE(world.Announcements().empty());
        // Every assignment was distributed as a confirmed change.
        for (const auto& sent : world.world.router.ReceivedOfType(11, 254))
        {
            EXPECT_EQ(sent.GetParamUInt(101).second, 3U);
        }
    }
    // Presenter per-stream-type entries: screen (type 2) for kinds 1 to 4.
    AdminWorld world;
    const ParticipantIdentifier presenter = world.JoinAs(40, kPresenter);
    for (std::uint32_t kind = 0; kind < 5; ++kind)
    {
        EXPECT_EQ(world.Admin().GetStreamAccessRule(presenter, 2, kind).has_value(), kind >= 1);
    }
    EXPECT_EQ(world.Admin().GetAccessRule(presenter, 3)->type, 6U);
    EXPECT_FALSE(world.Admin().GetAccessRule(presenter, 1).has_value());
}

TEST(DefaultRightsTest, RoleChangesGrantAndRevokeAndAreAnnounced)
{
    AdminWorld world;
    const ParticipantIdentifier guest = world.JoinAs(50, kSpectator);
    ASSERT_EQ(world.Admin().GetRights(guest, 2), 1U);

    // Becoming presenter: subjects 2 and 9 gain the presenter's bits, the
    // screen rules open, flag 2 is set; the meeting hears of the role.
    ASSERT_TRUE(world.Admin().ChangeParticipantRole(guest, kPresenter | kSpectator));
    EXPECT_EQ(world.Admin().GetRights(guest, 2), 7U);
    EXPECT_EQ(world.Admin().GetRights(guest, 9), 7U);
    EXPECT_TRUE(world.Admin().HasGeneralRight(guest, 2));
    EXPECT_EQ(world.Admin().GetStreamAccessRule(guest, 8, 1)->type, 6U);
    auto announcements = world.Announcements();
    ASSERT_EQ(announcements.size(), 1U);
    EXPECT_EQ(announcements[0].GetParamUInt(changerole::kParamRoles).second,
              kPresenter | kSpectator);
    EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(
                  announcements[0].GetParam(changerole::kParamParticipant)),
              guest);
    EXPECT_EQ(announcements[0].GetParamUInt(meetingcommand::kParamResult).first, 4U);

    // Losing it again without the organizer role closes the screen rules.
    world.world.router.ClearReceived();
    ASSERT_TRUE(world.Admin().ChangeParticipantRole(guest, kSpectator));
    EXPECT_EQ(world.Admin().GetRights(guest, 2), 1U);
    EXPECT_EQ(world.Admin().GetRights(guest, 9), 1U);
    EXPECT_FALSE(world.Admin().HasGeneralRight(guest, 2));
    EXPECT_EQ(world.Admin().GetStreamAccessRule(guest, 2, 1)->type, 0U);
    EXPECT_EQ(world.Admin().GetAccessRule(guest, 3)->type, 0U);

    // An organizer that presents and stops presenting keeps its organizer
    // rules; bits 4 and 2 of subjects 2, 9 and 13 go, flag 2 too.
    const ParticipantIdentifier organizer = world.JoinAs(51, kOrganizer | kPresenter);
    ASSERT_EQ(world.Admin().GetRights(organizer, 2), 7U);
    ASSERT_TRUE(world.Admin().ChangeParticipantRole(organizer, kOrganizer));
    EXPECT_EQ(world.Admin().GetRights(organizer, 2), 1U);
    EXPECT_EQ(world.Admin().GetRights(organizer, 9), 1U);
    EXPECT_FALSE(world.Admin().HasGeneralRight(organizer, 2));
    EXPECT_EQ(world.Admin().GetStreamAccessRule(organizer, 2, 1)->type, 6U);
    EXPECT_EQ(world.Admin().GetAccessRule(organizer, 3)->type, 6U);
}

TEST(DefaultRightsTest, InAllCapabilitiesModeASpectatorBecomesAnOrganizer)
{
    AdminWorld world;
    world.Admin().SetAllCapabilitiesMode(true);
    ASSERT_TRUE(world.Admin().IsAllCapabilitiesMode());
    const ParticipantIdentifier guest = world.JoinAs(60, kSpectator);
    EXPECT_EQ(world.Admin().GetParticipant(guest).GetRoles(), kOrganizer);
    const auto announcements = world.Announcements();
    ASSERT_FALSE(announcements.empty());
    for (const auto& announcement : announcements)
    {
        EXPECT_EQ(announcement.GetParamUInt(changerole::kParamRoles).second, kOrganizer);
    }
    EXPECT_EQ(world.Admin().GetRights(guest, 7), 3U);
}

TEST(DefaultRightsTest, DefaultsForAnUnknownParticipantChangeNothing)
{
    AdminWorld world;
    kltest::LogFileCapture log(klhelper::LogLevelCritical);
    const ParticipantIdentifier unknown(99, 1);
    EXPECT_FALSE(world.Admin().AddRightsOfParticipantDefault(unknown, kSpectator));
    EXPECT_TRUE(log.Contains("AddRightsOfParticipantDefault called for invalid PID"));
    EXPECT_TRUE(world.world.router.Received().empty());
    EXPECT_EQ(world.Admin().GetRights(unknown, 1), 0U);
}

TEST(DefaultRightsTest, TheFirstMeetingSettingsFollowTheInteractionDefaults)
{
    AdminWorld world;
    // No interaction defaults: value 5 is 1, so setting 3 is off and with
    // it 1 and 2; setting 4 stays on.
    EXPECT_FALSE(world.Admin().GetMeetingSetting(3));
    EXPECT_FALSE(world.Admin().GetMeetingSetting(1));
    EXPECT_FALSE(world.Admin().GetMeetingSetting(2));
    EXPECT_TRUE(world.Admin().GetMeetingSetting(4));
}

}  // namespace defaultrightstest
}  // namespace klnetwork
