#include "network/sessions/members/RSCommandReceiver.h"

#include "core/wire/BCommand.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/registry/SessionSetup.h"

namespace klnetwork
{
namespace
{
constexpr std::uint32_t kRsrMaskInterface = 2;
constexpr std::uint32_t kRsrMaskBoth = 6;
}  // namespace

void RSCommandReceiver::DefaultHandler(klhelper::BCommand& command)
{
    SendToLocalProcesses(command, RouteCommand(command));
}

std::uint32_t RSCommandReceiver::RouteCommand(klhelper::BCommand& command)
{
    KLSessionInformation& session = GetSession();
    switch (command.GetCommandType())
    {
        case 2:
        case 4:
        case 8:
        case 11:
        case 14:
        case 15:
        case 16:
        case 17:
        case 50:
            return kRsrMaskInterface;
        case 5:
        case 6:
            if (session.setup)
            {
                session.setup->partnerInformation = true;
            }
            return command.GetCommandType() == 5 ? kRsrMaskInterface : session.interfaceTarget;
        case 12:
        case 13:
            return kRsrMaskBoth;
        default:
            return session.interfaceTarget;
    }
}

}  // namespace klnetwork
