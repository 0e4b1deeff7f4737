#include "ipc/InterProcessGUI.h"

#include "core/logging/Logging.h"
#include "network/NetworkStartup.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/store/Settings.h"

namespace klgui
{

std::shared_ptr<InterProcessGUI> InterProcessGUI::Create(std::uint32_t processType)
{
    const std::uint16_t port = klhelper::Settings::LoadIPCPort(klshared::GetUserSettings());
    return std::make_shared<InterProcessGUI>(processType, port);
}

InterProcessGUI::InterProcessGUI(std::uint32_t processType, std::uint16_t servicePort)
    : InterProcessBase(processType, servicePort)
{
}

bool InterProcessGUI::ConnectIntraProcess()
{
    if (!klnetwork::IsNetworkStarted())
    {
        klhelper::Log(L"InterProcessGUI::ConnectIntraProcess(): the network side does not run",
                      klhelper::LogLevelError);
        return false;
    }
    // The in-process network side takes the service's place on the link.
    MarkIntraProcessPeer(kServiceProcessType);
    klhelper::Log(L"InterProcessGUI::ConnectIntraProcess(): linked to the network side",
                  klhelper::LogLevelInfo);
    return true;
}

void InterProcessGUI::SetMessageBoxHandler(std::shared_ptr<klshared::CKLMessageBoxHandler> handler)
{
    std::lock_guard<std::mutex> lock(m_handlerMutex);
    m_messageBoxHandler = handler;
}

void InterProcessGUI::Stop(int /*mode*/)
{
    Disconnect();
    std::shared_ptr<klshared::CKLMessageBoxHandler> handler;
    {
        std::lock_guard<std::mutex> lock(m_handlerMutex);
        handler = m_messageBoxHandler.lock();
    }
    if (handler)
    {
        handler->CloseAllMessageBoxes();
    }
    klhelper::Log(L"InterProcessGUI::Stop()", klhelper::LogLevelInfo);
}

}  // namespace klgui
