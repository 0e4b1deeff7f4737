// The admin PM's default rights of a role, its role changes and the meeting's
// first settings.
#include <array>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "network/meeting/MeetingCommands.h"
#include "network/meeting/participants/CPersistentParticipantManager.h"

namespace klnetwork
{
namespace
{
using klhelper::ParticipantIdentifier;

constexpr std::uint32_t kPprPresenter = 1;
constexpr std::uint32_t kPprSpectator = 2;
constexpr std::uint32_t kPprOrganizer = 4;
constexpr std::uint32_t kPprSubjectCount = 28;
constexpr std::uint32_t kPprStreamTypeCount = 28;
constexpr std::uint32_t kPprKindCount = 5;
constexpr std::uint32_t kPprRuleEverybody = 6;
constexpr std::uint32_t kPprRuleNobody = 0;

// Rows: 0 no role, 1 presenter, 2 spectator, 3 organizer.
int RoleRow(std::uint32_t roles)
{
    if ((roles & kPprPresenter) != 0)
    {
        return 1;
    }
    if ((roles & kPprSpectator) != 0)
    {
        return 2;
    }
    return (roles & kPprOrganizer) != 0 ? 3 : 0;
}

// Default right bits of subjects 0 to 16 by row; subjects 17 to 27 hold 0.
constexpr std::array<std::array<std::uint32_t, 17>, 4> kPprDefaultRights = {{
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 3, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7},
    {0, 3, 1, 3, 3, 3, 3, 1, 3, 1, 3, 3, 3, 1, 1, 1, 1},
    {0, 3, 1, 3, 3, 3, 3, 3, 3, 1, 3, 3, 3, 1, 1, 1, 1},
}};

std::uint32_t DefaultRight(int row, std::uint32_t subject)
{
    return subject < kPprDefaultRights[0].size() ? kPprDefaultRights[row][subject] : 0;
}

// Table A: the subjects 0 to 5 whose participant set a row opens to
// everybody.
bool HasParticipantSetDefault(int row, std::uint32_t subject)
{
    switch (row)
    {
        case 1:
            return subject == 3 || subject == 4;
        case 3:
            return subject >= 1 && subject <= 4;
        default:
            return false;
    }
}

// Table B: the stream types and kinds that get a per-stream-type entry.
bool HasStreamDefault(int row, std::uint32_t type, std::uint32_t kind)
{
    const bool allKinds = kind >= 1 && kind <= 4;
    switch (row)
    {
        case 1:
            if (type == 1 || (type >= 3 && type <= 6))
            {
                return kind == 4;
            }
            return (type == 2 || (type >= 7 && type <= 16)) && allKinds;
        case 2:
            return type >= 1 && type <= 16 && kind == 4;
        case 3:
            if (type == 1 || (type >= 11 && type <= 13))
            {
                return kind == 4;
            }
            return ((type >= 2 && type <= 10) || (type >= 14 && type <= 16)) && allKinds;
        default:
            return false;
    }
}

// Table C: the flags 0 to 7 a row sets.
bool HasFlagDefault(int row, std::uint32_t flag)
{
    switch (row)
    {
        case 1:
            return flag == 1 || flag == 2 || flag == 6;
        case 2:
            return flag == 1 || flag == 6;
        case 3:
            return flag == 1 || (flag >= 3 && flag <= 7);
        default:
            return false;
    }
}

// Interaction value 1 to 7: the seven access values in their wire order
// (parameters 192 to 198).
int InteractionValue(const klclientbase::CInteractionDefaults& defaults, int number)
{
    switch (number)
    {
        case 1:
            return defaults.GetChat();
        case 2:
            return defaults.GetVideo();
        case 3:
            return defaults.GetAudio();
        case 4:
            return defaults.GetDrawing();
        case 5:
            return defaults.GetSeeOtherParticipants();
        case 6:
            return defaults.GetPointing();
        case 7:
            return defaults.GetFileTransfer();
        default:
            return 0;
    }
}
}  // namespace

void CPersistentParticipantManager::ApplyDefaultMeetingSettings()
{
    const klclientbase::CInteractionDefaults defaults = GetInteractionDefaults();
    for (const std::uint32_t setting : {1U, 2U, 3U, 4U})
    {
        SetMeetingSetting(setting, true);
    }
    SetMeetingSetting(3, InteractionValue(defaults, 5) != 1);
    SetMeetingSetting(1, InteractionValue(defaults, 1) == 2);
    SetMeetingSetting(2, InteractionValue(defaults, 7) == 2);
}

bool CPersistentParticipantManager::ChangeParticipantRole(const ParticipantIdentifier& participant,
                                                          std::uint32_t roles)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (roles == kPprOrganizer && !IsValidIdentifier(m_adminPM))
    {
        NominateSelfAsAdmin();
    }
    return SetParticipantRole(participant, roles) == kDone;
}

void CPersistentParticipantManager::OnParticipantRoleChanged(
    const ParticipantIdentifier& participant, std::uint32_t oldRoles, std::uint32_t newRoles)
{
    if (!IsAdminPM())
    {
        return;
    }
    bool madeOrganizer = false;
    if (IsAllCapabilitiesMode() && newRoles == kPprSpectator)
    {
        // Everybody may do everything in this mode: a spectator becomes an
        // organizer instead.
        ChangeParticipantRole(participant, kPprOrganizer);
        newRoles = kPprOrganizer;
        madeOrganizer = true;
    }
    if (oldRoles != 0 || madeOrganizer)
    {
        auto announcement = std::make_shared<klhelper::BCommand>(meetingcommand::kChangeRole,
                                                                 meetingcommand::kClass, nullptr);
        announcement->AddParamUInt(meetingcommand::changerole::kParamRoles, newRoles);
        announcement->AddParam(meetingcommand::changerole::kParamParticipant,
                               klhelper::SerializeParticipantIdentifier(participant));
        announcement->AddParamUInt(kParamError, 0);
        SendMeetingCommand(announcement);
    }
    klhelper::Log(klhelper::LogFormat(L"CPersistentParticipantManager::OnParticipantRoleChanged "
                                      L"the participant %1% has changed the role from %2% to "
                                      L"%3% ") %
                      participant.ToInt64() % oldRoles % newRoles,
                  klhelper::LogLevelInfo);
    const std::uint32_t gained = newRoles & ~oldRoles;
    const std::uint32_t lost = oldRoles & ~newRoles;
    if (oldRoles == 0)
    {
        if (gained == kPprSpectator)
        {
            AddRightsOfParticipantDefault(participant, kPprSpectator);
        }
        if ((gained & kPprPresenter) != 0)
        {
            AddRightsOfParticipantDefault(participant, kPprPresenter);
        }
        if ((gained & kPprOrganizer) != 0)
        {
            AddRightsOfParticipantDefault(participant, kPprOrganizer);
        }
        return;
    }
    if (gained == kPprOrganizer)
    {
        GrantOrganizerRights(participant);
    }
    else if (gained == kPprPresenter)
    {
        GrantPresenterRights(participant);
    }
    else if (lost == kPprPresenter)
    {
        RevokePresenterRights(participant, newRoles);
    }
}

bool CPersistentParticipantManager::AddRightsOfParticipantDefault(
    const ParticipantIdentifier& participant, std::uint32_t roles)
{
    if (!IsAdminPM() || !HasParticipant(participant))
    {
        // The base's answer: true for a known participant, logged otherwise.
        return CParticipantManagerBase::AddRightsOfParticipantDefault(participant, roles);
    }
    ApplyRoleDefaultRights(participant, roles);
    ApplyRoleTables(participant, RoleRow(roles));
    return true;
}

void CPersistentParticipantManager::ApplyRoleTables(const ParticipantIdentifier& participant,
                                                    int row)
{
    for (std::uint32_t subject = 0; subject <= 5; ++subject)
    {
        if (HasParticipantSetDefault(row, subject))
        {
            SetAccessRule(participant, subject, kPprRuleEverybody, ParticipantSet());
        }
    }
    for (std::uint32_t type = 0; type < kPprStreamTypeCount; ++type)
    {
        for (std::uint32_t kind = 0; kind < kPprKindCount; ++kind)
        {
            if (HasStreamDefault(row, type, kind))
            {
                SetStreamAccessRule(participant, type, kind, kPprRuleEverybody, ParticipantSet());
            }
        }
    }
    for (std::uint32_t flag = 0; flag <= 7; ++flag)
    {
        if (HasFlagDefault(row, flag))
        {
            SetGeneralRight(participant, flag, true);
        }
    }
}

void CPersistentParticipantManager::ApplyRoleDefaultRights(const ParticipantIdentifier& participant,
                                                           std::uint32_t roles)
{
    if (roles == kPprOrganizer)
    {
        for (std::uint32_t subject = 0; subject < kPprSubjectCount; ++subject)
        {
            AddRights(participant, subject, DefaultRight(3, subject));
        }
        return;
    }
    const int row = RoleRow(roles);
    AddRights(participant, 1, DefaultRight(row, 1));
    AddRights(participant, 2, DefaultRight(row, 2));
    // Subject 6 follows subject 2.
    AddRights(participant, 6, DefaultRight(row, 2));
    AddRights(participant, 7, DefaultRight(row, 7));
    AddRights(participant, 9, DefaultRight(row, 9));
    AddRights(participant, 12, DefaultRight(row, 12));
    const klclientbase::CInteractionDefaults defaults = GetInteractionDefaults();
    // Subjects whose value the meeting's interaction defaults decide, each
    // with the number of its interaction value.
    constexpr std::array<std::pair<std::uint32_t, int>, 6> kInteractionSubjects = {
        {{5, 1}, {3, 3}, {4, 2}, {11, 7}, {8, 6}, {10, 4}}};
    for (const auto& [subject, number] : kInteractionSubjects)
    {
        const int value = InteractionValue(defaults, number);
        AddRights(participant, subject, value == 0 || value == 2 ? 3 : 1);
    }
}

void CPersistentParticipantManager::GrantOrganizerRights(const ParticipantIdentifier& participant)
{
    for (std::uint32_t subject = 0; subject < kPprSubjectCount; ++subject)
    {
        if (subject != 2 && subject != 9)
        {
            AddRights(participant, subject, DefaultRight(3, subject));
        }
    }
    ApplyRoleTables(participant, 3);
}

void CPersistentParticipantManager::GrantPresenterRights(const ParticipantIdentifier& participant)
{
    AddRights(participant, 2, DefaultRight(1, 2));
    AddRights(participant, 9, DefaultRight(1, 9));
    for (const std::uint32_t type : {2U, 8U, 9U, 10U})
    {
        for (std::uint32_t kind = 0; kind < kPprKindCount; ++kind)
        {
            if (HasStreamDefault(1, type, kind))
            {
                SetStreamAccessRule(participant, type, kind, kPprRuleEverybody, ParticipantSet());
            }
        }
    }
    SetAccessRule(participant, 3, kPprRuleEverybody, ParticipantSet());
    SetAccessRule(participant, 4, kPprRuleEverybody, ParticipantSet());
    for (const ParticipantIdentifier& each : GetParticipantIdentifiers())
    {
        SetAccessRule(each, 5, kPprRuleNobody, ParticipantSet());
    }
    SetGeneralRight(participant, 2, true);
}

void CPersistentParticipantManager::RevokePresenterRights(const ParticipantIdentifier& participant,
                                                          std::uint32_t newRoles)
{
    for (const std::uint32_t subject : {2U, 9U, 13U})
    {
        RemoveRights(participant, subject, 6);
    }
    if ((newRoles & kPprOrganizer) == 0)
    {
        for (const std::uint32_t type : {2U, 8U, 9U})
        {
            for (std::uint32_t kind = 0; kind < kPprKindCount; ++kind)
            {
                SetStreamAccessRule(participant, type, kind, kPprRuleNobody, ParticipantSet());
            }
        }
        SetAccessRule(participant, 3, kPprRuleNobody, ParticipantSet());
        SetAccessRule(participant, 4, kPprRuleNobody, ParticipantSet());
    }
    SetGeneralRight(participant, 2, false);
}

}  // namespace klnetwork
