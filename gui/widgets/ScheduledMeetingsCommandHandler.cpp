#include "gui/widgets/ScheduledMeetingsCommandHandler.h"

#include "app/dispatch/MainThreadCall.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "gui/widgets/CMeetingScheduler.h"

namespace klgui
{
namespace
{

constexpr std::uint8_t kListMeetings = 64;
constexpr std::uint8_t kAddMeeting = 65;
constexpr std::uint8_t kAlterMeeting = 66;
constexpr std::uint8_t kSecondListMeeting = 162;

void PostWithDispatcher(std::function<void()> work)
{
    if (const auto main = GetMainThreadCall())
    {
        main->Post(work);
        return;
    }
    klhelper::Log(L"ScheduledMeetingsCommandHandler: no main thread, meeting answer dropped",
                  klhelper::LogLevelWarning);
}

}  // namespace

std::shared_ptr<ScheduledMeetingsCommandHandler> ScheduledMeetingsCommandHandler::Create(
    const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint, PostToMainThread post)
{
    auto handler = std::make_shared<ScheduledMeetingsCommandHandler>(std::move(post));
    RegisterForCommands(handler, endpoint);
    return handler;
}

ScheduledMeetingsCommandHandler::ScheduledMeetingsCommandHandler(PostToMainThread post)
    : m_post(post ? std::move(post) : PostToMainThread(PostWithDispatcher))
{
}

void ScheduledMeetingsCommandHandler::GetCommands(klinterprocessbase::CommandMap& commands)
{
    commands[klhelper::ipclink::ClassBuddy][klinterprocessbase::PriorityDefault] = {
        kListMeetings, kAddMeeting, kAlterMeeting, kSecondListMeeting};
}

bool ScheduledMeetingsCommandHandler::HandleCommand(
    const std::shared_ptr<klhelper::BCommand>& command)
{
    m_post([command] { Deliver(*command); });
    // The contact-list receiver of the same priority sees the command too.
    return false;
}

void ScheduledMeetingsCommandHandler::Deliver(const klhelper::BCommand& command)
{
    const auto scheduler = CMeetingScheduler::Peek();
    if (!scheduler)
    {
        return;
    }
    switch (command.GetCommandType())
    {
        case kListMeetings:
            scheduler->ProcessListMeeting(command);
            return;
        case kAddMeeting:
            scheduler->ProcessAddMeeting(command);
            return;
        case kAlterMeeting:
            scheduler->ProcessAlterMeeting(command);
            return;
        case kSecondListMeeting:
            scheduler->ProcessSecondListMeeting(command);
            return;
        default:
            return;
    }
}

}  // namespace klgui
