#include "network/master/MasterRequest.h"

#include <utility>

#include "core/logging/Logging.h"
#include "core/master/MasterResponse.h"
#include "core/text/dates/DateTime.h"
#include "network/proxy/CProxyConfiguration.h"
#include "settings/classes/MachineSettings.h"
#include "settings/store/ISettings.h"
#include "transport/sessions/CProcessCommandHandlerMasterConnect.h"

namespace klnetwork
{

klasiolib::IConnection::PortIndex NetworkToConnectionProtocol(int value)
{
    switch (value)
    {
        case 1:
        case 2:
            return klasiolib::IConnection::PortIndexHttp;
        case 4:
            return klasiolib::IConnection::PortIndexPort443;
        case 8:
            return klasiolib::IConnection::PortIndexTcp;
        default:
            klhelper::Log(klhelper::LogFormat(
                              L"NetworkToConnectionProtocol(): Unknown ConnectionProtocol %1%") %
                              value,
                          klhelper::LogLevelError);
            return klasiolib::IConnection::PortIndexHttp;
    }
}

std::optional<klhelper::ProxyOptions> CurrentProxyOptions()
{
    const auto configuration = GetProxyConfiguration();
    return configuration ? configuration->GetProxyOptions() : std::nullopt;
}

MasterRoute CurrentMasterRoute(klhelper::ISettings* settings)
{
    MasterRoute route;
    if (settings && settings->IsPropertyRegistered(MachineSettingsKeys::ConnectionProtocol))
    {
        route.kind =
            NetworkToConnectionProtocol(settings->GetInt(MachineSettingsKeys::ConnectionProtocol));
    }
    route.proxy = CurrentProxyOptions();
    return route;
}

std::vector<std::wstring> SplitKeepingEmpty(const std::wstring& text, wchar_t separator)
{
    std::vector<std::wstring> parts;
    std::size_t start = 0;
    while (true)
    {
        const auto found = text.find(separator, start);
        parts.push_back(text.substr(start, found - start));
        if (found == std::wstring::npos)
        {
            return parts;
        }
        start = found + 1;
    }
}

std::uint64_t RuntimeSeconds()
{
    const std::uint64_t now = klhelper::GetTickCountSec();
    const std::uint64_t start = klhelper::GetRuntimeStart();
    return now >= start ? now - start : 0;
}

klhelper::MasterCommand MakeMasterCommand(const std::wstring& function)
{
    klhelper::MasterCommand command;
    command.AddParam(L"F", function, false);
    return command;
}

void SendMasterRequest(const klhelper::MasterCommand& command, bool encrypted,
                       const MasterRoute& route, MasterAnswerParser parser)
{
    using Handler = klasiolib::CProcessCommandHandlerMasterConnect;
    auto reply = [parser = std::move(parser)](const klhelper::MasterResponse& answer)
    {
        klhelper::MasterResponse copy = answer;
        if (parser)
        {
            parser(copy);
        }
    };
    if (route.host.empty())
    {
        Handler::CreateMasterConnect(std::move(reply), command, route.kind, route.proxy, encrypted);
    }
    else
    {
        Handler::CreateMasterConnect(std::move(reply), command, route.kind, route.host, route.port,
                                     route.proxy, encrypted);
    }
}

}  // namespace klnetwork
