#pragma once

#include <memory>

#include "ipc/InterProcessGUI.h"

namespace klgui
{

// The link's handler of message-box commands from other processes. The
// commands themselves are handled once the link carries them.
class IpcMessageBoxCommandHandler
{
public:
    explicit IpcMessageBoxCommandHandler(std::shared_ptr<InterProcessGUI> link)
        : m_link(std::move(link))
    {
    }

private:
    std::weak_ptr<InterProcessGUI> m_link;
};

}  // namespace klgui
