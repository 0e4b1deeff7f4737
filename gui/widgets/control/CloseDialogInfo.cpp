#include "gui/widgets/control/CloseDialogInfo.h"

#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"

namespace klgui
{
namespace
{

constexpr std::uint32_t kRemoteControlMode = 1;
constexpr std::uint32_t kMeetingMode = 9;
// The two ends of a session: more than that makes it a group.
constexpr std::int32_t kSessionEnds = 2;
constexpr std::uint32_t kOrganizerRoleBit = 4;

constexpr int kEndMeetingButton = 31;
constexpr int kLeaveMeetingButton = 32;
constexpr int kEndRemoteControlButton = 38;
constexpr int kLeaveRemoteControlButton = 39;
constexpr int kLeave = 1;
constexpr int kEndForEverybody = 2;

CollaborationQuestion RemoteControlQuestion(const klclientbase::CParticipantManagerBase& manager)
{
    const CollaborationAction end{L"IDS_BUTTON_END_REMOTECONTROL", kEndRemoteControlButton,
                                  kEndForEverybody};
    const CollaborationAction leave{L"IDS_BUTTON_LEAVE_REMOTECONTROL", kLeaveRemoteControlButton,
                                    kLeave};
    if (manager.AmIPresenter())
    {
        return {L"IDS_COLLAB_DIALOG_END_REMOTECONTROL_FOR_EVERYONE", {end}};
    }
    if (manager.AmIOrganizer())
    {
        return {L"IDS_COLLAB_DIALOG_END_REMOTECONTROL_FOR_EVERYONE", {leave, end}};
    }
    return {L"IDS_COLLAB_DIALOG_LEAVE_REMOTECONTROL", {leave}};
}

CollaborationQuestion MeetingQuestion(const klclientbase::CParticipantManagerBase& manager)
{
    const CollaborationAction end{L"IDS_BUTTON_END_MEETING", kEndMeetingButton, kEndForEverybody};
    const CollaborationAction leave{L"IDS_BUTTON_LEAVE_MEETING", kLeaveMeetingButton, kLeave};
    if (!manager.AmIOrganizer())
    {
        return {L"IDS_COLLAB_DIALOG_LEAVE_MEETING", {leave}};
    }
    if (manager.GetParticipantsWithRole(kOrganizerRoleBit).GetCount() == 1)
    {
        return {L"IDS_COLLAB_DIALOG_END_MEETING_FOR_EVERYONE", {end}};
    }
    return {L"IDS_COLLAB_DIALOG_END_MEETING_FOR_EVERYONE", {leave, end}};
}

}  // namespace

bool GetCloseDialogInfo(const klshared::CConnectParam& param, CloseDialogInfo& info)
{
    info = CloseDialogInfo();
    const std::uint32_t mode = param.GetConnectionMode();
    const auto& manager = param.GetParticipantManager();
    if ((mode != kRemoteControlMode && mode != kMeetingMode) || !manager)
    {
        return true;
    }
    if (manager->GetSynchronizationState() != klclientbase::CParticipantManagerBase::kSyncComplete)
    {
        return false;
    }
    const auto count = static_cast<std::int32_t>(manager->GetParticipantCount());
    info.participantLimit = kSessionEnds;
    info.severalParticipants = count > kSessionEnds;
    if (mode == kRemoteControlMode)
    {
        info.ask = count > kSessionEnds;
        info.question = RemoteControlQuestion(*manager);
    }
    else
    {
        info.ask = count > 1;
        info.question = MeetingQuestion(*manager);
    }
    return true;
}

}  // namespace klgui
