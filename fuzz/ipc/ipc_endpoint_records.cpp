// Records as the other end of the local link sends them, delivered one after
// another to the interface's endpoint: the handshake's announcements and
// answers, disconnections, router times, replies and commands of every class.
// The input is a run of command records in wire form; what does not parse
// ends the run.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/io/CIOService.h"
#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "ipc/InterProcessGUI.h"

namespace
{

// The endpoint with its control operations reachable: a record addressed to
// the own process goes through the same reading as one from the link, after
// the authentication.
class FuzzedEndpoint : public klgui::InterProcessGUI
{
public:
    FuzzedEndpoint() : InterProcessGUI(kProcessType, nullptr) {}
    using InterProcessBase::Disconnect;
    void Deliver(klhelper::BCommand& command) { SendCommand(command, kProcessType); }
};

// The endpoint's strands start the I/O worker, which must end before the
// process does.
void StopIOServiceAtExit()
{
    static const bool registered = std::atexit(
                                       []
                                       {
                                           klhelper::CIOService::Shutdown();
                                           klhelper::CIOService::Destroy();
                                       }) == 0;
    (void)registered;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    StopIOServiceAtExit();
    auto endpoint = std::make_shared<FuzzedEndpoint>();
    klfuzz::ForEachCommandRecord(data, size, 64,
                                 [&](klhelper::BCommand& command) { endpoint->Deliver(command); });
    endpoint->Disconnect(1);
    return 0;
}
