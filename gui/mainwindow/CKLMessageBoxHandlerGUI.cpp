#include "gui/mainwindow/CKLMessageBoxHandlerGUI.h"

#include "core/logging/Logging.h"
#include "gui/mainwindow/IpcMessageBoxCommandHandler.h"
#include "ipc/InterProcessGUI.h"

namespace klgui
{

CKLMessageBoxHandlerGUI::CKLMessageBoxHandlerGUI() = default;

CKLMessageBoxHandlerGUI::~CKLMessageBoxHandlerGUI()
{
    m_ipcHandler.reset();
}

void CKLMessageBoxHandlerGUI::CreateIpcMessageBoxHandler()
{
    const auto endpoint = klinterprocessbase::InterProcessBase::GetEndpoint();
    if (!endpoint)
    {
        klhelper::Log(L"CKLMessageBoxHandlerGUI::CreateIpcMessageBoxHandler(): no IPC endpoint",
                      klhelper::LogLevelError);
        m_ipcHandler.reset();
        return;
    }
    m_ipcHandler = IpcMessageBoxCommandHandler::Create(weak_from_this(), endpoint);
    if (const auto link = std::dynamic_pointer_cast<InterProcessGUI>(endpoint))
    {
        link->SetMessageBoxHandler(shared_from_this());
    }
}

}  // namespace klgui
