#pragma once

#include <functional>
#include <memory>

#include <boost/date_time/posix_time/ptime.hpp>

#include "ipc/dispatch/IpcCommandHandlerBase.h"

namespace klgui
{

class CMainWindow;

// The network side's requests for proxy credentials (control type 14): the
// main window's credentials sheet is shown unless the request has expired,
// and the user's answer goes back to the service. Type 25 is consumed.
// Made by the start-up right after the link and kept by it.
//
// Threads: HandleCommand on the link's general strand; the sheet hops to the
// main thread itself and its answer is sent from there.
class ProxyControlCommandHandler : public klinterprocessbase::IpcCommandHandlerBase
{
public:
    using Clock = std::function<boost::posix_time::ptime()>;
    using MainWindowSource = std::function<std::shared_ptr<CMainWindow>()>;

    // Creates the handler and registers it at the endpoint. An empty clock
    // reads the UTC time of the second clock; an empty source takes the
    // process-wide main window.
    static std::shared_ptr<ProxyControlCommandHandler> Create(
        const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint,
        Clock clock = nullptr, MainWindowSource mainWindow = nullptr);

    ProxyControlCommandHandler(std::weak_ptr<klinterprocessbase::InterProcessBase> endpoint,
                               Clock clock, MainWindowSource mainWindow);

    bool HandleCommand(const std::shared_ptr<klhelper::BCommand>& command) override;
    void GetCommands(klinterprocessbase::CommandMap& commands) override;

    // The expiration time of parameter 6: the largest time when it does not
    // parse (logged), so an unreadable time never suppresses the sheet.
    static boost::posix_time::ptime ReadExpiration(const klhelper::BCommand& command);

private:
    void Received_Control_ProxyPassword(const klhelper::BCommand& command);

    const std::weak_ptr<klinterprocessbase::InterProcessBase> m_endpoint;
    const Clock m_clock;
    const MainWindowSource m_mainWindow;
};

}  // namespace klgui
