#include "network/sessions/CreateIncomingRoutedSession.h"

#include "network/master/MasterRequest.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/control/SessionControl.h"
#include "network/sessions/registry/KLSessionInformationManager.h"
#include "network/sessions/registry/SessionEnvironment.h"
#include "network/sessions/registry/SessionSetup.h"
#include "network/sessions/routing/CommandHandlerRouting.h"
#include "settings/classes/MachineSettings.h"
#include "settings/network/QuorlixIDForServer.h"
#include "settings/store/ISettings.h"

namespace klnetwork
{

void CreateIncomingRoutedSession(const klhelper::ByteArrayTuple& requestRecord, std::uint32_t ownID,
                                 std::uint32_t partnerID, const PartnerAccessRecord& partnerAccess,
                                 const klhelper::ByteArrayTuple& sessionControlBlock,
                                 const klhelper::ByteArrayTuple& sessionInformationBlock,
                                 std::optional<std::uint32_t> sessionControlValue,
                                 std::uint32_t connectionNumber)
{
    const auto settings = GetSessionEnvironment().settings();
    const klasiolib::IConnection::PortIndex protocol = NetworkToConnectionProtocol(
        settings ? settings->GetInt(MachineSettingsKeys::ConnectionProtocol) : 0);

    const auto session = KLSessionInformationManager::GetInstance().CreateSession(0);
    // The machine presents itself under its ID at the configured master;
    // the request's form of it is the endpoint the router knows.
    session->ownID =
        settings ? static_cast<std::uint32_t>(klshared::GetQuorlixIDForServer(*settings, L""))
                 : ownID;
    session->setup->localEndpoint = ownID;
    session->partnerID = partnerID;
    session->partnerID2 = partnerID;
    session->setup->partnerBlock = sessionInformationBlock;
    session->setup->SetConnectionNumber(connectionNumber);

    CommandHandlerRouting::CreatePassiveSession(requestRecord, protocol, session);
    session->setup->sessionControl->StartIncomingSession(partnerAccess, sessionControlBlock,
                                                         sessionControlValue);
}

}  // namespace klnetwork
