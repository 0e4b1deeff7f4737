#include "network/keepalive/CSendCommandToMaster.h"

#include "core/bytes/ValueSerialization.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/CommandTypes.h"
#include "crypto/legacy/CommandCutting.h"
#include "network/NetworkStartup.h"
#include "network/keepalive/CKeepAliveClient.h"
#include "settings/classes/MachineSettings.h"
#include "settings/network/QuorlixIDForServer.h"
#include "transport/sessions/CProcessCommandHandlerMasterConnect.h"

namespace klnetwork
{
namespace
{

// The routing block at the start of every packet: a flag word that says a
// sender ID follows the target, the target ID and the sender ID.
klhelper::CommandHeaderBlock MasterRoutingHeader(std::uint32_t targetID, std::uint32_t senderID)
{
    klhelper::CommandHeaderBlock header{};
    klhelper::WriteLE32(header.data(), senderID != 0 ? 1 : 0);
    klhelper::WriteLE32(header.data() + 4, targetID);
    klhelper::WriteLE32(header.data() + 8, senderID);
    return header;
}
}  // namespace

std::uint32_t CSendCommandToMaster::SendBCommandToMaster(klhelper::BCommand& command,
                                                         std::uint32_t sessionQuorlixID)
{
    const auto settings = GetNetworkMachineSettings();
    if (!settings)
    {
        klhelper::Log(L"SendBCommandToMaster: no machine settings", klhelper::LogLevelCritical);
        return 0;
    }
    return SendBCommandToMaster(*settings, command, sessionQuorlixID);
}

std::uint32_t CSendCommandToMaster::SendBCommandToMaster(klhelper::ISettings& settings,
                                                         klhelper::BCommand& command,
                                                         std::uint32_t sessionQuorlixID)
{
    klhelper::Log(L"CSendCommandToMaster::SendBCommandToMaster: " + command.ToString(),
                  klhelper::LogLevelInfo);
    const auto ownID = static_cast<std::uint32_t>(klshared::GetQuorlixIDForServer(settings, L""));
    if (ownID == 0 || sessionQuorlixID == 0)
    {
        klhelper::Log(klhelper::LogFormat(L"SendBCommandToMaster: machine Quorlix ID = %1%, "
                                          L"session Quorlix ID = %2%") %
                          ownID % sessionQuorlixID,
                      klhelper::LogLevelCritical);
        return 0;
    }
    const auto client = Kolmarinth_ClientFunctions::CKeepAliveClient::GetInstance();
    if (!client)
    {
        // Nothing would carry the command: the caller hears that it was not
        // sent rather than waiting for an answer that cannot come.
        klhelper::Log(L"SendBCommandToMaster: no keep-alive client, command dropped",
                      klhelper::LogLevelWarning);
        return 0;
    }
    if (!command.HasParam(klhelper::BCommand::kParamCommandId))
    {
        command.AddParamUInt(klhelper::BCommand::kParamCommandId,
                             klhelper::BCommand::NewCommandID());
    }
    const std::uint32_t commandID =
        command.GetParamUInt(klhelper::BCommand::kParamCommandId).second;
    const std::uint32_t senderID = sessionQuorlixID != ownID ? ownID : 0;
    auto packets = klhelper::BCommandToCCommands(
        command, MasterRoutingHeader(sessionQuorlixID, senderID),
        klasiolib::CProcessCommandHandlerMasterConnect::GetMasterKey(),
        klnetwork::GetBuddySessionKey(), klhelper::CMD_BUDDY);
    if (packets.empty())
    {
        return 0;
    }
    client->SendCmds(std::move(packets), true);
    return commandID;
}

}  // namespace klnetwork
