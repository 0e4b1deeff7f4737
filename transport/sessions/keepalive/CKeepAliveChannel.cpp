#include "transport/sessions/keepalive/CKeepAliveChannel.h"

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "platform/process/SharedSlot.h"
#include "transport/base/TransportSettings.h"
#include "transport/sessions/keepalive/KeepAliveRecords.h"

namespace klasiolib
{
namespace
{
klplatform::SharedSlot<CKeepAliveChannel>& KeepAliveChannelSlot()
{
    static klplatform::SharedSlot<CKeepAliveChannel> slot;
    return slot;
}

std::shared_ptr<CKeepAliveChannel> ChannelOrLog(const wchar_t* caller)
{
    auto channel = CKeepAliveChannel::Get();
    if (!channel)
    {
        klhelper::Log(
            klhelper::LogFormat(L"%1%(): no keep-alive channel, command dropped") % caller,
            klhelper::LogLevelWarning);
    }
    return channel;
}

}  // namespace

std::shared_ptr<CKeepAliveChannel> CKeepAliveChannel::Get()
{
    return KeepAliveChannelSlot().Get();
}

void CKeepAliveChannel::Install(std::shared_ptr<CKeepAliveChannel> channel)
{
    KeepAliveChannelSlot().Set(std::move(channel));
}

void SendBCommandToKeepAliveChannel(const klhelper::BCommand& command, bool persistent)
{
    const auto channel = ChannelOrLog(L"SendBCommandToKeepAliveChannel");
    if (!channel)
    {
        return;
    }
    const std::uint32_t header[6] = {0, GetTransportClientID(), 0, 0, 0, 0};
    channel->SendCmds(MakeBuddyPackets(command, header), persistent);
}

void SendCCommandsToKeepAliveChannel(std::vector<klhelper::CCommand>&& commands, bool persistent)
{
    if (const auto channel = ChannelOrLog(L"SendCCommandsToKeepAliveChannel"))
    {
        channel->SendCmds(std::move(commands), persistent);
    }
}

void SendCCommandsToKeepAliveChannel(const std::vector<klhelper::CCommand>& commands,
                                     bool persistent)
{
    if (const auto channel = ChannelOrLog(L"SendCCommandsToKeepAliveChannel"))
    {
        channel->SendCmds(commands, persistent);
    }
}

}  // namespace klasiolib
