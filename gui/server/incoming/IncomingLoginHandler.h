#pragma once

#include <memory>

#include "ipc/dispatch/IpcCommandHandlerBase.h"

namespace klhelper
{
class ISettings;
}

namespace klgui
{

// Starts the receiving side's partner login for the network side's session
// starts (class 2, type 1) that carry the server-login flag (parameter 14);
// other session starts start no login here. At most one login per session.
class IncomingLoginHandler : public klinterprocessbase::IpcCommandHandlerBase
{
public:
    // Settings of the machine the logins read; the user settings when null.
    explicit IncomingLoginHandler(std::shared_ptr<klhelper::ISettings> settings = nullptr);

    bool HandleCommand(const std::shared_ptr<klhelper::BCommand>& command) override;
    void GetCommands(klinterprocessbase::CommandMap& commands) override;

private:
    const std::shared_ptr<klhelper::ISettings> m_settings;
};

}  // namespace klgui
