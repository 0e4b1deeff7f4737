#include "session/endpoint/SessionMediaRouting.h"

#include "core/wire/BCommand.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"

namespace klgui
{

std::uint32_t MediaChannelFlags(std::uint32_t mask)
{
    return mask == 1 ? 192 : 64;
}

std::uint32_t RoutedAVChannels(const CServerClientBaseGUI& session)
{
    const auto param = session.GetConnectParam();
    return param && param->participantSynchronisation ? session.GetRawActiveAVChannels()
                                                      : session.GetActiveAVChannels();
}

bool TakesMediaCommand(const CServerClientBaseGUI& session, std::uint32_t mask,
                       std::uint32_t partnerID)
{
    if ((RoutedAVChannels(session) & mask) == 0)
    {
        return false;
    }
    if (partnerID == 0)
    {
        return true;
    }
    const auto param = session.GetConnectParam();
    return param && param->partnerID == partnerID;
}

bool SendToSessionPartner(const CServerClientBaseGUI& session, const klhelper::BCommand& command,
                          std::uint32_t flags)
{
    const auto socket = session.GetPseudoSocket();
    if (!socket)
    {
        return false;
    }
    klhelper::BCommand copy(command);
    return socket->Send(copy, flags, kSessionPartnerDestination, nullptr, 0);
}

}  // namespace klgui
