#pragma once

#include <atomic>
#include <memory>

#include "ipc/InterProcessBase.h"
#include "settings/records/MessageBoxHandler.h"

namespace klgui
{

// The interface process's end of the IPC link (process type 2): towards the
// service over loopback TCP when running as an agent, otherwise towards the
// network side in this same process. Any thread, except Stop (not from the
// link's own worker).
class InterProcessGUI : public klinterprocessbase::InterProcessBase
{
public:
    static constexpr std::uint32_t kProcessType = 2;

    // The link with the service's IPC port from the settings. Throws
    // boost::system::system_error when it cannot be created.
    static std::shared_ptr<InterProcessGUI> Create(std::uint32_t processType);

    InterProcessGUI(std::uint32_t processType, std::uint16_t servicePort);

    // Links to the network side running in this process; true when it runs
    // and accepted the link.
    bool ConnectIntraProcess();
    // Sets the started flag; a one-way flag.
    void MarkStarted() { m_started = true; }
    bool IsStarted() const { return m_started; }
    // The message-box handler whose boxes Stop closes.
    void SetMessageBoxHandler(std::shared_ptr<klshared::CKLMessageBoxHandler> handler);
    // Ends the link and closes every open message box of the handler.
    void Stop(int mode);

private:
    std::atomic<bool> m_started{false};
    std::mutex m_handlerMutex;
    std::weak_ptr<klshared::CKLMessageBoxHandler> m_messageBoxHandler;
};

}  // namespace klgui
