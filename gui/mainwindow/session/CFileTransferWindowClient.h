#pragma once

#include <functional>
#include <memory>

#include "core/identity/ParticipantIdentifier.h"

namespace klgui
{

class CServerClientBaseGUI;
class IDataTransceiverManagerGUI;

// The classic file-transfer window of one outgoing session, as the session
// controller makes, shows and ends it. The window logic lives with the
// classic file transfer, which installs its maker (SetFactory) at start-up;
// the interface sits here, below both the controller (gui/client) and the
// window logic (datatransfer/gui), so that neither includes the other.
//
// Calling order: make, InitiateSession; when it answers true, ShowWindow.
// Later ShowWindow brings the window forward while HasWindow answers true.
// Close when the session ends.
//
// Threads: the controller calls from the main thread or the thread that
// closes the session; the window moves its own work to the main thread.
// Close may be called more than once and must not destroy the controller.
class CFileTransferWindowClient
{
public:
    using Factory = std::function<std::shared_ptr<CFileTransferWindowClient>(
        const std::weak_ptr<CServerClientBaseGUI>& session)>;

    virtual ~CFileTransferWindowClient() = default;

    // An empty factory removes the installed one.
    static void SetFactory(Factory factory);
    // A window logic from the installed factory; empty without one.
    static std::shared_ptr<CFileTransferWindowClient> CreateInstalled(
        const std::weak_ptr<CServerClientBaseGUI>& session);

    // Starts the client thread of the classic file transfer with the
    // partner; false when it cannot (no manager, no classic file transfer,
    // already started).
    virtual bool InitiateSession(const klhelper::ParticipantIdentifier& partner,
                                 const std::shared_ptr<IDataTransceiverManagerGUI>& manager)
    {
        (void)partner;
        (void)manager;
        return false;
    }
    virtual void ShowWindow() {}
    virtual bool HasWindow() const { return false; }
    virtual bool IsWindowVisible() const { return false; }
    virtual void OnConnectionInfoReceived() {}
    // The progress window's Cancel: asks whether to abort the running
    // operation unless `quiet`; true when it goes on.
    virtual bool RequestAbort(bool quiet)
    {
        (void)quiet;
        return false;
    }
    virtual bool IsOpen() const = 0;
    virtual bool IsTransferRunning() const = 0;
    virtual void Close() = 0;
};

}  // namespace klgui
