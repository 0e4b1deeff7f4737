#include "network/keepalive/CKeepAliveChannelClient.h"

#include "core/logging/Logging.h"
#include "core/wire/CCommand.h"
#include "network/keepalive/CKeepAliveClient.h"

namespace Kolmarinth_ClientFunctions
{
namespace
{
std::shared_ptr<CKeepAliveClient> KeepAliveClientOrLog(const wchar_t* operation)
{
    auto client = CKeepAliveClient::GetInstance();
    if (!client)
    {
        klhelper::Log(std::wstring(L"CKeepAliveChannelClient::") + operation +
                          L"(): no keep-alive client, commands dropped",
                      klhelper::LogLevelWarning);
    }
    return client;
}
}  // namespace

void CKeepAliveChannelClient::SendCmd(const klhelper::CCommand& command, bool persistent)
{
    if (const auto client = KeepAliveClientOrLog(L"SendCmd"))
    {
        client->SendCmd(command, persistent);
    }
}

void CKeepAliveChannelClient::SendCmds(const std::vector<klhelper::CCommand>& commands,
                                       bool persistent)
{
    if (const auto client = KeepAliveClientOrLog(L"SendCmds"))
    {
        client->SendCmds(commands, persistent);
    }
}

void CKeepAliveChannelClient::SendCmd(klhelper::CCommand&& command, bool persistent)
{
    if (const auto client = KeepAliveClientOrLog(L"SendCmd"))
    {
        client->SendCmd(std::move(command), persistent);
    }
}

void CKeepAliveChannelClient::SendCmds(std::vector<klhelper::CCommand>&& commands, bool persistent)
{
    if (commands.empty())
    {
        return;
    }
    if (const auto client = KeepAliveClientOrLog(L"SendCmds"))
    {
        client->SendCmds(std::move(commands), persistent);
    }
}

}  // namespace Kolmarinth_ClientFunctions
