// The desktop process of an OS session, as far as this platform has one: it
// links to the service as process type 4 at the port that "-IPCport" names
// and runs until the service sends Control_TerminateProcess (or the link
// breaks). Screen capture and input belong to the real desktop process,
// which this platform does not have.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/io/CIOService.h"
#include "core/logging/Logging.h"
#include "core/threads/CEvent.h"
#include "ipc/InterProcessBase.h"

namespace
{

using namespace klinterprocessbase;

class DesktopLink : public InterProcessBase
{
public:
    DesktopLink() : InterProcessBase(ProcessTypeDesktop, nullptr) {}

    // Waits until the service ends this process or the link is gone.
    void WaitForTheEnd() { m_ended.Wait(); }

    void RegisterHandler(int, const CommandTypeSet&, const IpcCommandHandle&) override {}

protected:
    void ProcessControlCommand(const std::shared_ptr<klhelper::BCommand>& command) override
    {
        if (command->GetCommandType() == Control_InitIPC_Response)
        {
            ReceivedInitIPCResponse(*command);
            return;
        }
        InterProcessBase::ProcessControlCommand(command);
    }
    void EventConnectFailed() override
    {
        SetState(StateIdle);
        GetConnectEvent().Set(4);
    }
    void EventReadFailed() override { m_ended.Set(1, true); }
    void TerminateProcess() override { m_ended.Set(1, true); }

private:
    klhelper::CEvent m_ended{false};
};

std::string ArgumentAfter(int argc, char** argv, const char* option)
{
    for (int i = 1; i + 1 < argc; ++i)
    {
        if (std::strcmp(argv[i], option) == 0)
        {
            return argv[i + 1];
        }
    }
    return std::string();
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string port = ArgumentAfter(argc, argv, "-IPCport");
    const long number = port.empty() ? 0 : std::strtol(port.c_str(), nullptr, 10);
    if (number <= 0 || number > 65535)
    {
        return 2;
    }
    int status = 0;
    {
        auto link = std::make_shared<DesktopLink>();
        InterProcessBase::SetEndpoint(link);
        if (link->Connect(static_cast<std::uint16_t>(number), true))
        {
            link->EnableCommandProcessing(true);
            link->WaitForTheEnd();
        }
        else
        {
            status = 1;
        }
        InterProcessBase::ShutdownIPC(ReasonUserEnd);
        InterProcessBase::SetEndpoint(nullptr);
    }
    klhelper::CIOService::Shutdown();
    klhelper::CIOService::Destroy();
    return status;
}
