#pragma once

#include <memory>

#include "settings/records/MessageBoxHandler.h"

namespace klgui
{

class IpcMessageBoxCommandHandler;

// The interface's message-box handler: the open message boxes of one owner,
// and, for the application's own handler, the command handler through which
// other processes ask for message boxes. Session objects and widgets carry
// one as a base; destroying it closes every box registered with it.
//
// Threads: as the base, any thread. Always owned by a shared pointer when
// CreateIpcMessageBoxHandler is called (the command handler refers back to
// it weakly).
class CKLMessageBoxHandlerGUI : public klshared::CKLMessageBoxHandler,
                                public std::enable_shared_from_this<CKLMessageBoxHandlerGUI>
{
public:
    CKLMessageBoxHandlerGUI();
    // Releases the command handler first; the base then closes the boxes,
    // whose requesters still hear the close.
    ~CKLMessageBoxHandlerGUI() override;

    // Creates the command handler of message-box commands, registered with
    // the process-wide IPC endpoint, and keeps it instead of the one held
    // before; the endpoint closes this handler's boxes when it shuts down.
    // Without an endpoint, logs an error and keeps none.
    void CreateIpcMessageBoxHandler();
    bool HasIpcMessageBoxHandler() const { return m_ipcHandler != nullptr; }

private:
    std::shared_ptr<IpcMessageBoxCommandHandler> m_ipcHandler;
};

}  // namespace klgui
