#include "network/master/CMasterConnector.h"

#include <mutex>
#include <string>
#include <utility>

#include "app/text/ClientBaseText.h"
#include "core/identity/ProductEdition.h"
#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"
#include "crypto/legacy/CEncryption.h"
#include "network/master/CMasterConnectorAsio.h"
#include "settings/classes/AsioSettings.h"
#include "settings/classes/MachineSettings.h"
#include "settings/network/FeatureMasks.h"
#include "settings/store/ISettings.h"
#include "settings/store/SettingsKeys.h"
#include "transport/base/TransportSettings.h"
#include "transport/statistics/CAsioStatistics.h"

namespace klnetwork
{

namespace
{
std::mutex g_errorMutex;
std::wstring g_lastKeepAliveError;

// A key of another settings class reads as empty or 0 instead of failing.
std::wstring Text(klhelper::ISettings& settings, const wchar_t* key)
{
    return settings.IsPropertyRegistered(key) ? settings.GetString(key) : std::wstring();
}

int Int(klhelper::ISettings& settings, const wchar_t* key)
{
    return settings.IsPropertyRegistered(key) ? settings.GetInt(key) : 0;
}
}  // namespace

void SetLastKeepAliveError(const std::wstring& text)
{
    std::lock_guard<std::mutex> lock(g_errorMutex);
    g_lastKeepAliveError = text;
}

std::wstring TakeLastKeepAliveError()
{
    std::lock_guard<std::mutex> lock(g_errorMutex);
    return std::exchange(g_lastKeepAliveError, std::wstring());
}

void CMasterConnector::LoginUser(klhelper::MasterCommand& command)
{
    const auto shared = klasiolib::GetTransportSettings();
    command.AddParam(L"F", L"Login", false);
    command.AddParam(L"Runtime", std::to_wstring(RuntimeSeconds()), false);
    if (!shared)
    {
        klhelper::Log(L"CMasterConnector::LoginUser(): no settings", klhelper::LogLevelError);
        return;
    }
    klhelper::ISettings& settings = *shared;
    const std::wstring router = Text(settings, L"CustomRouter");
    if (!router.empty())
    {
        command.AddParam(L"Router", router, false);
    }
    const int protocol = Int(settings, MachineSettingsKeys::ConnectionProtocol);
    command.AddParam(L"TCPOUT", protocol == 8 ? 1 : 0);
    command.AddParam(L"PORT443OUT", protocol == 4 ? 1 : 0);
    command.AddParam(L"HTTPOUT", 1);
    command.AddParam(L"Client", klclientbase::GetModuleAbbreviation(), false);
    command.AddParam(L"V", settings.GetVersion(), false);
    const std::wstring performance = Text(settings, MachineSettingsKeys::LastKeepalivePerformance);
    if (!performance.empty())
    {
        command.AddParam(L"LastKeepalivePerformance", performance, false);
        settings.SetProperty(MachineSettingsKeys::LastKeepalivePerformance, std::wstring(), false,
                             klhelper::ChangedByLogic);
    }
    const int usage = Int(settings, MachineSettingsKeys::UsageEnvironment);
    if (usage != 0)
    {
        command.AddParam(L"UsageEnvironment", usage);
    }
    command.AddParam(
        L"NoOfActiveKeepalive",
        std::to_wstring(klasiolib::ReadGauge(klasiolib::CAsioStatistics::ActiveKeepAlives)), false);
    command.AddParam(L"Language", L"en", false);
    const bool hidden = settings.IsPropertyRegistered(L"HideOnlineStateOfKL") &&
                        settings.GetBool(L"HideOnlineStateOfKL");
    command.AddParam(L"HideOnlineStatus", hidden ? 1 : 0);
    command.AddParam(L"SupportedFeatures",
                     std::to_wstring(klclientbase::GetSupportedFeatures(shared)), false);
    const std::wstring lastError = TakeLastKeepAliveError();
    if (!lastError.empty())
    {
        command.AddParam(L"LastKeepaliveError", lastError, false);
    }
    command.AddParam(L"OS", klhelper::GetOSVersionString(), false);
    if (klhelper::IsEditionCustomized())
    {
        const std::wstring customId = Text(settings, L"CustomID");
        if (customId.empty())
        {
            klhelper::Log(L"CMasterConnector::LoginUser(): no CustomID!", klhelper::LogLevelError);
        }
        else
        {
            command.AddParam(L"CustomID", customId, false);
        }
    }
    if (klhelper::IsEditionPocketmeet())
    {
        command.AddParam(L"TemporaryID", L"1", false);
    }
}

MasterLoginClient::Neighbours CMasterConnector::LoginNeighbours(const MasterRoute& route)
{
    MasterLoginClient::Neighbours n;
    n.login = [route](CMasterConnectorAsio::LoginHandler handler)
    { CMasterConnectorAsio::LoginUser(std::move(handler), route); };
    n.setPublicKey = [route](std::function<void(int)> handler)
    { CMasterConnectorAsio::SetPublicKey(std::move(handler), route); };
    n.setSignatureKey = [route](std::function<void(int)> handler)
    { CMasterConnectorAsio::SetSignatureKey(std::move(handler), route); };
    n.localKeyChecksum = []
    { return static_cast<std::int32_t>(klhelper::CEncryption::GetPublicKeysChecksum()); };
    n.newKeysPending = [] { return klhelper::CEncryption::KeysGenerated(); };
    n.clearNewKeys = [] { klhelper::CEncryption::ClearKeysGenerated(); };
    // The ID becomes the machine's ID for the default master; the terminal
    // server reads it from there for the OS sessions.
    n.storeClientId = [](std::int32_t id)
    {
        if (const auto settings = klasiolib::GetTransportSettings())
        {
            settings->SetProperty(klhelper::BaseSettingsKeys::ClientID, id, false,
                                  klhelper::ChangedByLogic);
        }
    };
    n.settings = klasiolib::GetTransportSettings();
    return n;
}

std::shared_ptr<MasterLoginClient> CMasterConnector::StartLogin(
    MasterLoginClient::Completion handler)
{
    return StartLogin(std::move(handler),
                      CurrentMasterRoute(klasiolib::GetTransportSettings().get()));
}

std::shared_ptr<MasterLoginClient> CMasterConnector::StartLogin(
    MasterLoginClient::Completion handler, const MasterRoute& route)
{
    CMasterConnectorAsio::SetLoginCommandCreator(&CMasterConnector::LoginUser);
    auto run = MasterLoginClient::Create(LoginNeighbours(route), std::move(handler));
    run->Start();
    return run;
}

}  // namespace klnetwork
