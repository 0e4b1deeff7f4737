#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/master/MasterCommand.h"
#include "core/net/ProxyOptions.h"
#include "transport/connections/IConnection.h"

namespace klhelper
{
class ISettings;
class MasterResponse;
}  // namespace klhelper

namespace klnetwork
{

// The connection kind the "ConnectionProtocol" setting names: 1 and 2 the
// tunnelled web connection, 4 the port-443 connection, 8 plain TCP. Any
// other value is logged and gives the web connection.
klasiolib::IConnection::PortIndex NetworkToConnectionProtocol(int value);

// The proxy options of the current online period's proxy configuration; none
// (a direct connection) while offline.
std::optional<klhelper::ProxyOptions> CurrentProxyOptions();

// Where and how one request to the master goes.
struct MasterRoute
{
    klasiolib::IConnection::PortIndex kind = klasiolib::IConnection::PortIndexHttp;
    std::optional<klhelper::ProxyOptions> proxy;
    // The configured master server when empty.
    std::string host;
    std::uint16_t port = 0;
};

// The route of a request started now: the kind from "ConnectionProtocol"
// (web when no settings are given) and the proxy in use.
MasterRoute CurrentMasterRoute(klhelper::ISettings* settings);

// The text cut at every separator, empty parts kept (never an empty list).
std::vector<std::wstring> SplitKeepingEmpty(const std::wstring& text, wchar_t separator);

// Whole seconds since the process's run-time start, as the logins report them.
std::uint64_t RuntimeSeconds();

// A request to the master whose first parameter is "F" = the function name.
klhelper::MasterCommand MakeMasterCommand(const std::wstring& function);

// Sends one request and hands its answer to `parser` once, on the request
// session's strand (a failed connection, a time-out or a broken answer
// arrive as the answer's code). The answer parsers of the request families
// fill their own records from the answer and call their callers' handlers.
using MasterAnswerParser = std::function<void(klhelper::MasterResponse& answer)>;
void SendMasterRequest(const klhelper::MasterCommand& command, bool encrypted,
                       const MasterRoute& route, MasterAnswerParser parser);

}  // namespace klnetwork
