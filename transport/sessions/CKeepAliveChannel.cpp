#include "transport/sessions/CKeepAliveChannel.h"

#include "core/bytes/ValueSerialization.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "crypto/legacy/CommandCutting.h"
#include "platform/process/SharedSlot.h"
#include "transport/base/TransportSettings.h"

namespace klasiolib
{
namespace
{
klplatform::SharedSlot<CKeepAliveChannel>& KeepAliveChannelSlot()
{
    static klplatform::SharedSlot<CKeepAliveChannel> slot;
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
