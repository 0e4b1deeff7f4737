// A desktop process for the end-to-end runs of the application: it links to
// the service at the port of its first argument as process type 4 and asks
// the interface (process mask 2) what a desktop process asks it, one
// question after the other, printing each answer on a line of its own:
//   "visible <0|1>"      control type 44, sub-request 2: is the main window shown
//   "quick-access <n>"   control type 26 for whoever is signed in: 1 allowed,
//                        2 declined (the box's title is the second argument)
// Exit status 0 after both answers, 2 when the link failed, 3 when an answer
// did not come in time.
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "core/io/CIOService.h"
#include "core/threads/CEvent.h"
#include "core/wire/BCommand.h"
#include "ipc/InterProcessBase.h"

namespace
{

using klhelper::BCommand;
using namespace klinterprocessbase;

constexpr int kAnswerSeconds = 60;

class DesktopProbe : public InterProcessBase
{
public:
    DesktopProbe() : InterProcessBase(ProcessTypeDesktop, nullptr) {}

    void RegisterHandler(int, const CommandTypeSet&, const IpcCommandHandle&) override {}

    // Sends the request to the interface and waits for its parameter 3;
    // -1 when no answer came.
    long Ask(BCommand request)
    {
        klhelper::CEvent answered(false);
        long answer = -1;
        SendCommand(
            request, ProcessTypeInterface,
            [&answered, &answer](const BCommand& reply, klclientbase::CBCommandCallback::ECallbackResult result)
            {
                if (result == 0)
                {
                    const auto wide = reply.GetParamUInt(3);
                    answer = wide.first == 4 ? static_cast<long>(wide.second)
                                             : static_cast<long>(reply.GetParamUChar(3).second);
                }
                answered.Set(1);
            },
            kAnswerSeconds);
        answered.Wait();
        return answer;
    }

protected:
    void ProcessControlCommand(const std::shared_ptr<BCommand>& command) override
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
    void EventReadFailed() override {}
    void TerminateProcess() override {}
};

}  // namespace

int main(int argc, char** argv)
{
    const long port = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
    const std::wstring title = argc > 2 ? std::wstring(argv[2], argv[2] + std::strlen(argv[2]))
                                        : std::wstring(L"Quick access");
    if (port <= 0 || port > 65535)
    {
        return 2;
    }
    int status = 0;
    {
        auto link = std::make_shared<DesktopProbe>();
        InterProcessBase::SetEndpoint(link);
        if (!link->Connect(static_cast<std::uint16_t>(port), true))
        {
            status = 2;
        }
        else
        {
            link->EnableCommandProcessing(true);
            BCommand visibility(Control_MainWindowCreated, ClassControl, nullptr);
            visibility.AddParamUInt(1, 2);
            visibility.AddParamUInt(2, ProcessTypeDesktop);
            const long visible = link->Ask(visibility);
            std::cout << "visible " << visible << std::endl;

            BCommand box;
            box.AddParam(4, std::wstring(L"May the support see this screen?"));
            box.AddParam(5, title);
            BCommand quickAccess(26, ClassControl, nullptr);
            quickAccess.AddParamUInt(1, 0);
            quickAccess.AddParam(2, box.Serialize());
            const long answer = link->Ask(quickAccess);
            std::cout << "quick-access " << answer << std::endl;
            status = visible < 0 || answer < 0 ? 3 : 0;
        }
        InterProcessBase::ShutdownIPC(ReasonUserEnd);
        InterProcessBase::SetEndpoint(nullptr);
    }
    klhelper::CIOService::Shutdown();
    klhelper::CIOService::Destroy();
    return status;
}
