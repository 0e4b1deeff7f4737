#include "gui/mainwindow/CKLMessageBoxHandlerGUI.h"

#include "core/logging/Logging.h"

namespace klgui
{

void CKLMessageBoxHandlerGUI::AttachServiceLink()
{
    const auto link = std::dynamic_pointer_cast<InterProcessGUI>(
        klinterprocessbase::InterProcessBase::GetEndpoint());
    if (!link)
    {
        klhelper::Log(L"CKLMessageBoxHandlerGUI::AttachServiceLink(): no service link",
                      klhelper::LogLevelError);
        return;
    }
    m_ipcHandler = std::make_shared<IpcMessageBoxCommandHandler>(link);
    link->SetMessageBoxHandler(shared_from_this());
}

}  // namespace klgui
