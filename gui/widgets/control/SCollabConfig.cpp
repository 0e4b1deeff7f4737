#include "gui/widgets/control/SCollabConfig.h"

#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"

namespace klgui
{
namespace collabconfig
{

constexpr std::uint32_t kRemoteControlMode = 1;
constexpr std::uint32_t kMeetingMode = 9;
constexpr std::uint32_t kOrganizerRoleBit = 4;

constexpr std::uint32_t kRemoteControlThreshold = 3;
constexpr std::uint32_t kMeetingThreshold = 2;

// Captions of the message boxes' button kinds.
constexpr int kEndMeetingButton = 31;
constexpr int kLeaveMeetingButton = 32;
constexpr int kEndRemoteControlButton = 38;
constexpr int kLeaveRemoteControlButton = 39;
constexpr int kLeave = 1;
constexpr int kEndForEverybody = 2;

void FillRemoteControl(const klclientbase::CParticipantManagerBase& manager, SCollabConfig& config)
{
    const std::uint32_t count = manager.GetParticipantCount();
    const bool presenter = manager.AmIPresenter();
    config.threshold = kRemoteControlThreshold;
    config.dialog.show = count > 2;
    if (count < kRemoteControlThreshold)
    {
        config.ask = !presenter;
        return;
    }
    config.ask = false;
    if (presenter)
    {
        config.dialog.text = L"IDS_COLLAB_DIALOG_END_REMOTECONTROL_FOR_EVERYONE";
        config.dialog.firstButton = kEndRemoteControlButton;
        config.dialog.firstMode = kEndForEverybody;
    }
    else if (manager.AmIOrganizer())
    {
        config.dialog.text = L"IDS_COLLAB_DIALOG_END_REMOTECONTROL_FOR_EVERYONE";
        config.dialog.firstButton = kLeaveRemoteControlButton;
        config.dialog.firstMode = kLeave;
        config.dialog.secondButton = kEndRemoteControlButton;
        config.dialog.secondMode = kEndForEverybody;
    }
    else
    {
        config.dialog.text = L"IDS_COLLAB_DIALOG_LEAVE_REMOTECONTROL";
        config.dialog.firstButton = kLeaveRemoteControlButton;
        config.dialog.firstMode = kLeave;
    }
}

void FillMeeting(const klclientbase::CParticipantManagerBase& manager, SCollabConfig& config)
{
    config.threshold = kMeetingThreshold;
    config.ask = false;
    config.dialog.show = manager.GetParticipantCount() > 1;
    const std::size_t organizers = manager.GetParticipantsWithRole(kOrganizerRoleBit).GetCount();
    if (!manager.AmIOrganizer())
    {
        // Also when nobody organizes: this end can only leave.
        if (organizers == 0)
        {
            return;
        }
        config.dialog.text = L"IDS_COLLAB_DIALOG_LEAVE_MEETING";
        config.dialog.firstButton = kLeaveMeetingButton;
        config.dialog.firstMode = kLeave;
        return;
    }
    config.dialog.text = L"IDS_COLLAB_DIALOG_END_MEETING_FOR_EVERYONE";
    if (organizers == 1)
    {
        config.dialog.firstButton = kEndMeetingButton;
        config.dialog.firstMode = kEndForEverybody;
        return;
    }
    config.dialog.firstButton = kLeaveMeetingButton;
    config.dialog.firstMode = kLeave;
    config.dialog.secondButton = kEndMeetingButton;
    config.dialog.secondMode = kEndForEverybody;
}

}  // namespace collabconfig

bool FillCollabConfig(const klshared::CConnectParam& param, SCollabConfig& config)
{
    const auto& manager = param.GetParticipantManager();
    if (manager &&
        manager->GetSynchronizationState() != klclientbase::CParticipantManagerBase::kSyncComplete)
    {
        return false;
    }
    const std::uint32_t mode = param.GetConnectionMode();
    if (!manager ||
        (mode != collabconfig::kRemoteControlMode && mode != collabconfig::kMeetingMode))
    {
        return true;
    }
    if (mode == collabconfig::kRemoteControlMode)
    {
        collabconfig::FillRemoteControl(*manager, config);
        GetRemoteControlPocketmeetTexts(config.joinTexts);
    }
    else
    {
        collabconfig::FillMeeting(*manager, config);
        GetMeetingPocketmeetTexts(config.joinTexts);
    }
    return true;
}

}  // namespace klgui
