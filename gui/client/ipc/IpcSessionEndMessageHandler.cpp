#include "gui/client/ipc/IpcSessionEndMessageHandler.h"

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "core/wire/ipc/SessionEndNotice.h"

namespace klgui
{
namespace
{

using klhelper::sessionend::kType;

struct EndNotice
{
    std::uint32_t reason;
    const wchar_t* messageID;
};
const EndNotice kEndNotices[] = {
    {klhelper::sessionend::kReasonLockedMeeting, L"IDS_LOCKED_MEETING_REJECTED"},
    {klhelper::sessionend::kReasonKicked, L"IDS_YOU_GOT_KICKED"}};

}  // namespace

std::shared_ptr<IpcSessionEndMessageHandler> IpcSessionEndMessageHandler::Create(
    const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint, ShowOkBox show)
{
    auto handler = std::make_shared<IpcSessionEndMessageHandler>(std::move(show));
    RegisterForCommands(handler, endpoint);
    return handler;
}

IpcSessionEndMessageHandler::IpcSessionEndMessageHandler(ShowOkBox show) : m_show(std::move(show))
{
}

void IpcSessionEndMessageHandler::GetCommands(klinterprocessbase::CommandMap& commands)
{
    commands[klhelper::ipclink::ClassSessionManager][klinterprocessbase::PriorityDefault] = {kType};
}

bool IpcSessionEndMessageHandler::HandleCommand(const std::shared_ptr<klhelper::BCommand>& command)
{
    if (command->GetCommandType() != kType ||
        command->GetParamUChar(klhelper::BCommand::kParamCommandClass).second !=
            klhelper::ipclink::ClassSessionManager)
    {
        return false;
    }
    const std::uint32_t reason = command->GetParamUInt(klhelper::sessionend::kParamReason).second;
    for (const EndNotice& notice : kEndNotices)
    {
        if (notice.reason != reason)
        {
            continue;
        }
        if (m_show)
        {
            m_show(notice.messageID, L"IDS_SESSION_ENDED_CAPTION");
        }
        else
        {
            klhelper::Log(klhelper::LogFormat(L"IpcSessionEndMessageHandler: no message boxes, "
                                              L"\"%1%\" not shown") %
                              notice.messageID,
                          klhelper::LogLevelWarning);
        }
    }
    return true;
}

}  // namespace klgui
