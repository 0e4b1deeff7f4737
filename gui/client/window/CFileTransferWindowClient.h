#pragma once

namespace klgui
{

// The classic file-transfer window of one outgoing session, as the session
// controller keeps and ends it. The window itself comes with the classic
// file transfer; until then no session opens one, and the controller's
// questions about it answer "none".
//
// Threads: the controller asks from the thread that closes the session;
// the window moves its own work to the main thread. Close may be called
// more than once and must not destroy the controller.
class CFileTransferWindowClient
{
public:
    virtual ~CFileTransferWindowClient() = default;
    virtual bool IsOpen() const = 0;
    virtual bool IsTransferRunning() const = 0;
    virtual void Close() = 0;
};

}  // namespace klgui
