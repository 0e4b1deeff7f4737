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

}  // namespace

bool GetCollaborationInfo(const klshared::CConnectParam& param, CollaborationInfo& info)
{
    info = CollaborationInfo();
    SCollabConfig config;
    if (!param.GetParticipantManager() || !FillCollabConfig(param, config))
    {
        return false;
    }
    switch (param.GetConnectionMode())
    {
        case kCollabRemoteControlMode:
            info.kind = CollaborationInfo::kRemoteControl;
            info.ask = config.dialog.show;
            // Of two, the side that does not present is asked to confirm by
            // its panel; its window closes without the leave-or-end question.
            info.closeWithoutQuestion = !info.ask && config.ask;
            break;
        case kCollabMeetingMode:
            info.kind = CollaborationInfo::kMeeting;
            info.ask = config.dialog.show;
            break;
        default:
            return true;
    }
    info.question = config.dialog;
    return true;
}

int AskEndCollaboration(CServerClientBaseGUI& session, const SCollabConfigCloseDialog& question)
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
