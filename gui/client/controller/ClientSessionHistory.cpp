#include "gui/client/controller/ClientSessionHistory.h"

#include <mutex>
#include <utility>

#include "core/logging/Logging.h"
#include "session/connect/CConnectParam.h"

namespace klgui
{
namespace
{

std::mutex g_historyMutex;
ClientSessionHistoryServices g_services;

ClientSessionHistoryServices Installed()
{
    std::lock_guard<std::mutex> lock(g_historyMutex);
    return g_services;
}

}  // namespace

void ClientSessionHistory::Install(ClientSessionHistoryServices services)
{
    std::lock_guard<std::mutex> lock(g_historyMutex);
    g_services = std::move(services);
}

void ClientSessionHistory::RecordSessionEnd(
    std::uint32_t partnerID, const std::shared_ptr<klshared::CConnectParam>& connectParam)
{
    const auto services = Installed();
    if (!services.sessionEnded)
    {
        klhelper::Log(klhelper::LogFormat(L"ClientSessionHistory: no connection history, the end "
                                          L"of the session with %1% is not kept") %
                          partnerID,
                      klhelper::LogLevelWarning);
        return;
    }
    services.sessionEnded(partnerID, connectParam);
}

void ClientSessionHistory::RecordConnection(const klshared::CConnectParam& connectParam)
{
    if (connectParam.lanConnection)
    {
        return;
    }
    const auto services = Installed();
    const std::uint32_t partner = connectParam.outgoing.partnerClientID;
    if (!services.connectionAdded)
    {
        klhelper::Log(klhelper::LogFormat(L"ClientSessionHistory: no connection history, the "
                                          L"connection to %1% is not kept") %
                          partner,
                      klhelper::LogLevelWarning);
        return;
    }
    if (services.hasEntry && services.hasEntry(partner))
    {
        return;
    }
    services.connectionAdded(partner, connectParam.partnerCodes[0], connectParam.partnerCodes[1],
                             connectParam.partnerCodes[2], connectParam.partnerName,
                             connectParam.partnerText4, connectParam.partnerText4);
}

void ClientSessionHistory::RecordConnectionInformation(const klshared::CConnectParam& connectParam,
                                                       std::uint32_t partnerValue,
                                                       const std::wstring& text27,
                                                       const std::wstring& text28)
{
    const auto services = Installed();
    if (services.connectionAdded)
    {
        services.connectionAdded(connectParam.partnerID, connectParam.historyValue1,
                                 connectParam.historyValue2, partnerValue, connectParam.partnerName,
                                 text27, text28);
    }
    if (services.partnerCodeKnown)
    {
        services.partnerCodeKnown(connectParam.partnerID, connectParam.HasPartnerCode());
    }
}

void ClientSessionHistory::RecordDirectionChange(std::uint32_t partnerID, bool initiatedHere)
{
    const auto services = Installed();
    if (services.directionChanged)
    {
        services.directionChanged(partnerID, initiatedHere);
    }
}

std::optional<ClientSessionHistoryServices::Account> ClientSessionHistory::GetSignedInAccount()
{
    const auto services = Installed();
    if (!services.signedInAccount)
    {
        return std::nullopt;
    }
    return services.signedInAccount();
}

}  // namespace klgui
