// Commands of the network side as the interface's endpoint dispatches them:
// any parsed command goes through the class dispatch with a session socket
// registered under the session ID 7 and a session whose channel may end.
// Nothing may fail; what reaches the socket is the command itself, and a
// closed socket leaves the registry.
#include <cstdint>

#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "ipc/InterProcessShared.h"
#include "session/channel/CPseudoSocket.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace
{
class DiscardingEndpoint : public klshared::ISettingsIpcEndpoint
{
public:
    std::uint32_t GetOwnProcessType() const override { return 2; }
    std::uint32_t GetConnectedPeerTypes() const override { return 1; }
    void SendCommand(const klhelper::BCommand&, std::uint32_t) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    auto command = std::make_shared<klhelper::BCommand>();
    command->Parse(data, static_cast<std::int32_t>(size));

    klshared::InterProcessShared shared(std::make_shared<DiscardingEndpoint>());
    // The platform's screen lock must not run from a fuzzer.
    shared.SetScreenLocker([] {});
    const auto socket = klshared::CPseudoSocket::GetOrCreate(7);
    shared.DispatchCommand(command);

    std::shared_ptr<klhelper::BCommand> out;
    if (socket->Receive(out, false) == 1)
    {
        klfuzz::Require(out == command);
    }
    if (socket->IsClosed())
    {
        klfuzz::Require(klshared::CPseudoSocket::Find(7) == nullptr);
    }
    return 0;
}
