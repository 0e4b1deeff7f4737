#include "gui/client/controller/CollaborationInfo.h"

#include <cstdint>
#include <memory>

#include "core/logging/Logging.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"
#include "gui/mainwindow/boxes/MessageBoxEnvironment.h"
#include "gui/widgets/control/LeaveOrEndQuestion.h"
#include "platform/application/loop/MainLoop.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/participants/CParticipantManager.h"

namespace klgui
{
namespace
{

constexpr std::uint32_t kCollabRemoteControlMode = 1;
constexpr std::uint32_t kCollabMeetingMode = 9;
// The two ends of a remote control: more than that makes it a group.
constexpr std::uint32_t kCollabSessionEnds = 2;
constexpr std::uint32_t kCollabOrganizerRole = 4;

constexpr int kCollabEndMeetingButton = 31;
constexpr int kCollabLeaveMeetingButton = 32;
constexpr int kCollabEndRemoteControlButton = 38;
constexpr int kCollabLeaveRemoteControlButton = 39;
constexpr int kCollabLeave = 1;
constexpr int kCollabEndForEverybody = 2;

CollaborationQuestion RemoteControlCloseQuestion(
    const klclientbase::CParticipantManagerBase& manager)
{
    const CollaborationAction end{L"IDS_BUTTON_END_REMOTECONTROL", kCollabEndRemoteControlButton,
                                  kCollabEndForEverybody};
    const CollaborationAction leave{L"IDS_BUTTON_LEAVE_REMOTECONTROL",
                                    kCollabLeaveRemoteControlButton, kCollabLeave};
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

CollaborationQuestion MeetingCloseQuestion(const klclientbase::CParticipantManagerBase& manager)
{
    const CollaborationAction end{L"IDS_BUTTON_END_MEETING", kCollabEndMeetingButton,
                                  kCollabEndForEverybody};
    const CollaborationAction leave{L"IDS_BUTTON_LEAVE_MEETING", kCollabLeaveMeetingButton,
                                    kCollabLeave};
    if (!manager.AmIOrganizer())
    {
        return {L"IDS_COLLAB_DIALOG_LEAVE_MEETING", {leave}};
    }
    // The only organizer ends the meeting; one of several may leave it to
    // the others.
    if (manager.GetParticipantsWithRole(kCollabOrganizerRole).GetCount() == 1)
    {
        return {L"IDS_COLLAB_DIALOG_END_MEETING_FOR_EVERYONE", {end}};
    }
    return {L"IDS_COLLAB_DIALOG_END_MEETING_FOR_EVERYONE", {leave, end}};
}

}  // namespace

bool GetCollaborationInfo(const klshared::CConnectParam& param, CollaborationInfo& info)
{
    info = CollaborationInfo();
    const auto& manager = param.GetParticipantManager();
    if (!manager ||
        manager->GetSynchronizationState() != klclientbase::CParticipantManagerBase::kSyncComplete)
    {
        return false;
    }
    const std::uint32_t count = manager->GetParticipantCount();
    switch (param.GetConnectionMode())
    {
        case kCollabRemoteControlMode:
            info.kind = CollaborationInfo::kRemoteControl;
            info.ask = count > kCollabSessionEnds;
            if (info.ask)
            {
                info.question = RemoteControlCloseQuestion(*manager);
            }
            else
            {
                info.closeWithoutQuestion = !manager->AmIPresenter();
            }
            break;
        case kCollabMeetingMode:
            info.kind = CollaborationInfo::kMeeting;
            info.ask = count > 1;
            info.question = MeetingCloseQuestion(*manager);
            break;
        default:
            break;
    }
    return true;
}

int AskEndCollaboration(CServerClientBaseGUI& session, const CollaborationQuestion& question)
{
    klplatform::MainLoop* loop = MessageBoxEnvironment::Get().loop;
    if (!loop)
    {
        loop = &klplatform::MainLoop::Instance();
    }
    // The answer comes on the main thread; the shared state outlives this
    // call should the box answer after a wait that ended early.
    struct Answer
    {
        bool given = false;
        int choice = LeaveOrEndQuestion::kChoiceCancelled;
    };
    const auto answer = std::make_shared<Answer>();
    if (!LeaveOrEndQuestion::Ask(session, question,
                                 [answer](int choice)
                                 {
                                     answer->choice = choice;
                                     answer->given = true;
                                 }))
    {
        klhelper::Log(L"AskEndCollaboration: no question asked (one is open or it has no action)",
                      klhelper::LogLevelInfo);
        return LeaveOrEndQuestion::kChoiceCancelled;
    }
    if (!answer->given && !loop->RunUntil([answer] { return answer->given; }))
    {
        // The loop stopped (the program ends) or this is not its thread: the
        // question goes, and the window stays as if it was cancelled.
        if (const auto box = LeaveOrEndQuestion::GetQuestionBox(session.GetSessionID()))
        {
            box->Close();
        }
        return LeaveOrEndQuestion::kChoiceCancelled;
    }
    return answer->choice;
}

}  // namespace klgui
