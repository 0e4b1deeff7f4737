#include "gui/server/incoming/IncomingCommands.h"

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klgui
{
namespace incoming
{

void SendToService(const klhelper::BCommand& command, std::uint32_t mask)
{
    const auto endpoint = klshared::GetSettingsIpcEndpoint();
    if (!endpoint)
    {
        klhelper::Log(klhelper::LogFormat(L"Incoming side: no service link, command %1% not sent") %
                          static_cast<int>(command.GetCommandType()),
                      klhelper::LogLevelWarning);
        return;
    }
    endpoint->SendCommand(command, mask);
}

}  // namespace incoming
}  // namespace klgui
