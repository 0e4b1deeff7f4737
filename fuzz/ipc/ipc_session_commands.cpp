// Commands of the network side as the interface's endpoint dispatches them:
// any parsed command goes through the class dispatch with a session socket
// registered under the session ID 7 and a session whose channel may end.
// Nothing may fail; what reaches the socket is the command itself, and a
// closed socket leaves the registry.
#include <cstdint>
#include <cstdlib>

#include "core/io/CIOService.h"
#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "ipc/InterProcessShared.h"
#include "session/channel/CPseudoSocket.h"

namespace
{
// The shared layer without a link: what it sends is dropped.
class DiscardingLink : public klshared::InterProcessShared
{
public:
    DiscardingLink() : InterProcessShared(2, nullptr) {}
    void Dispatch(const std::shared_ptr<klhelper::BCommand>& command) { DispatchByClass(command); }
    void SendCommand(const klhelper::BCommand&, std::uint32_t) override {}
    void RegisterHandler(int, const klinterprocessbase::CommandTypeSet&,
                         const klinterprocessbase::IpcCommandHandle&) override
    {
    }

protected:
    void EventConnectFailed() override {}
    void EventReadFailed() override {}
    void TerminateProcess() override {}
};

// The endpoint's strands start the I/O worker, which must end before the
// process does.
std::shared_ptr<DiscardingLink> Link()
{
    static const std::shared_ptr<DiscardingLink> link = []
    {
        auto made = std::make_shared<DiscardingLink>();
        // The platform's screen lock must not run from a fuzzer.
        made->SetScreenLocker([] {});
        std::atexit(
            []
            {
                klhelper::CIOService::Shutdown();
                klhelper::CIOService::Destroy();
            });
        return made;
    }();
    return link;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    auto command = std::make_shared<klhelper::BCommand>();
    command->Parse(data, static_cast<std::int32_t>(size));

    const auto socket = klshared::CPseudoSocket::GetOrCreate(7);
    Link()->Dispatch(command);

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
