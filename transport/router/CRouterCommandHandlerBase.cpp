#include "transport/router/CRouterCommandHandlerBase.h"

#include "core/logging/Logging.h"
#include "transport/sessions/keepalive/CKeepAliveChannel.h"

namespace klasiolib
{

CRouterCommandHandlerBase::~CRouterCommandHandlerBase() = default;

void CRouterCommandHandlerBase::SendRCmd(std::uint32_t targetID,
                                         std::vector<klhelper::CCommand> chunks,
                                         const SendHelperPtr& helper)
{
    if (chunks.empty())
    {
        return;
    }
    const std::optional<klhelper::tRouterCmd> lastHeader =
        klhelper::ReadRouterCmdHeader(chunks.back());
    if (!lastHeader)
    {
        klhelper::Log(L"CRouterCommandHandlerBase::SendRCmd(): chunk without header dropped",
                      klhelper::LogLevelError);
        return;
    }
    if (HandleReservedTarget(*lastHeader, chunks, helper))
    {
        return;
    }
    if (!GetRoutes(targetID).empty())
    {
        // The routing map of this program never holds a route; were one to
        // appear, the command still leaves as if there were none.
        klhelper::Log(klhelper::LogFormat(L"CRouterCommandHandlerBase::SendRCmd(): routes to %1% "
                                          L"are not served, sending without route") %
                          targetID,
                      klhelper::LogLevelWarning);
    }
    HandleNoRoute(*lastHeader, chunks, helper);
}

bool CRouterCommandHandlerBase::HandleReservedTarget(const klhelper::tRouterCmd& lastHeader,
                                                     std::vector<klhelper::CCommand>& chunks,
                                                     const SendHelperPtr& /*helper*/)
{
    if (!klhelper::IsReservedRouterTarget(lastHeader.targetID))
    {
        return false;
    }
    PassToKeepAliveChannel(lastHeader, chunks);
    return true;
}

void CRouterCommandHandlerBase::PassToKeepAliveChannel(const klhelper::tRouterCmd& lastHeader,
                                                       std::vector<klhelper::CCommand>& chunks)
{
    const bool persistent = lastHeader.commandType == klhelper::RouterCmdContentCCommand ||
                            lastHeader.commandType == klhelper::RouterCmdContentCCommands;
    SendCCommandsToKeepAliveChannel(std::move(chunks), persistent);
}

}  // namespace klasiolib
