#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "gui/mainwindow/state/CGUIState.h"

namespace klgui
{

// Computes what the ID label shows and writes it as the setting
// "CGSIDLabelContent": 0 nothing (a placeholder), 1 this machine's ID, 2 the
// local network addresses (direct LAN connections). Writes only when a flag
// or an ID behind it changed.
//
// Threads: Start on the main thread; the settings' change slots only post;
// UpdateImpl on the executor's thread under its own lock.
class CIDLabelContent : public CGUIState
{
public:
    using CGUIState::CGUIState;

    // The label state of the four flags.
    static int ComputeState(bool networkAvailable, bool loggedIn, bool directLan, bool lanOnly);

    void Start(CGUIStateManager& manager) override;
    void Stop() override;

protected:
    void UpdateImpl() override;

private:
    std::vector<boost::signals2::scoped_connection> m_connections;
    std::mutex m_updateLock;
    bool m_networkAvailable = false;
    bool m_loggedIn = false;
    bool m_directLan = false;
    bool m_lanOnly = false;
    std::int32_t m_sessionId = 0;
    std::int32_t m_tsUserId = 0;
    std::int32_t m_serverId = 0;
};

}  // namespace klgui
