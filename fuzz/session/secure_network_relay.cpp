// The relay commands the network side sends the interface's secure channel:
// type 76 (the answer to a send: a serialised answer, the request ID, the
// error by category name and value) and, with the first byte odd, type 80
// (data for a receiver: its UUID and the data record); the interface's
// answer to the data goes back as type 81.
#include <cstdint>

#include "core/wire/BCommand.h"
#include "crypto/securechannel/SecureNetworkData.h"
#include "fuzz/FuzzSupport.h"
#include "network/securenetwork/relay/SecureNetworkRelayCommands.h"
#include "session/securenetwork/SecureNetwork.h"
#include "session/securenetwork/SecureNetworkIpcEndpoint.h"
#include "transport/router/CRCmdAck.h"

namespace
{

class AcceptingEndpoint : public klshared::ISecureNetworkIpcEndpoint
{
public:
    std::uint32_t SendCommand(const klhelper::BCommand&, std::uint32_t) override { return ++sent; }
    std::uint32_t sent = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klfuzz::FuzzInput input(data, size);
    const bool isData = (input.TakeByte() & 1) != 0;
    const std::vector<std::uint8_t> rest = input.TakeRest();
    klhelper::BCommand command;
    command.Parse(rest.data(), static_cast<std::int32_t>(rest.size()));

    auto endpoint = std::make_shared<AcceptingEndpoint>();
    auto relay = std::make_shared<klshared::SecureNetwork>(endpoint);
    int completions = 0;
    relay->SendSecureCommand(1, klhelper::BCommand(1),
                             [&completions](const boost::system::error_code&,
                                            const klhelper::BCommand&) { ++completions; });
    // Every receiver answers the data it gets.
    auto handle = relay->RegisterCommandCallback(command.GetParamUChar(254).second,
                                                 [](const klencrypt::SecureNetworkData& received)
                                                 {
                                                     if (received.acknowledgement)
                                                     {
                                                         received.acknowledgement->Complete(
                                                             received.payload.Serialize(), 1);
                                                     }
                                                 });
    if (isData)
    {
        relay->HandleBCmdCallback(command);
    }
    else
    {
        relay->HandleAcknowledge(command);
    }
    relay->Shutdown();
    klfuzz::Require(completions == 1);  // answered or cancelled, once
    return 0;
}
