#pragma once

#include <memory>

#include "ipc/IpcMessageBoxCommandHandler.h"
#include "settings/records/MessageBoxHandler.h"

namespace klgui
{

// The interface's message-box handler: the open message boxes, and the
// command handler through which other processes ask for message boxes.
class CKLMessageBoxHandlerGUI : public klshared::CKLMessageBoxHandler,
                                public std::enable_shared_from_this<CKLMessageBoxHandlerGUI>
{
public:
    // Registers the IPC message-box handler with the process-wide service
    // link and keeps it; the link closes this handler's boxes when it stops.
    void AttachServiceLink();
    bool IsAttached() const { return m_ipcHandler != nullptr; }

private:
    std::shared_ptr<IpcMessageBoxCommandHandler> m_ipcHandler;
};

}  // namespace klgui
