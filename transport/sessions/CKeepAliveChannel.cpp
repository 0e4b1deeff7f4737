#include "transport/sessions/CKeepAliveChannel.h"

#include "core/BCommand.h"
#include "core/CCommand.h"
#include "core/CommandTypes.h"
#include "core/Logging.h"
#include "core/SharedSlot.h"
#include "core/ValueSerialization.h"
#include "crypto/CommandCutting.h"
#include "transport/connections/TransportSettings.h"

namespace klasiolib
{
namespace
{
klhelper::SharedSlot<CKeepAliveChannel>& KeepAliveChannelSlot()
{
    static klhelper::SharedSlot<CKeepAliveChannel> slot;
    return slot;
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
    const auto channel = CKeepAliveChannel::Get();
    if (!channel)
    {
        klhelper::Log(L"SendBCommandToKeepAliveChannel(): no keep-alive channel, command dropped",
                      klhelper::LogLevelWarning);
        return;
    }
    klhelper::CommandHeaderBlock header{};
    klhelper::WriteLE32(header.data() + 4, GetTransportClientID());
    std::vector<klhelper::CCommand> packets = klhelper::BCommandToCCommands(
        command, header, nullptr, klhelper::ByteArrayTuple(), klhelper::CMD_BUDDY);
    channel->SendCmds(std::move(packets), persistent);
}

}  // namespace klasiolib
