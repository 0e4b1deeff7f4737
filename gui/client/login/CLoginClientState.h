#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/signals2/signal.hpp>

#include "gui/client/login/CLoginClient.h"
#include "gui/client/window/CInstantSupportInfoWindow.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "session/connect/CConnectParam.h"

// The state of an outgoing login that its files (CLoginClient*.cpp) share.
namespace klgui
{

struct CLoginClient::State
{
    // How long a connect by ID waits for the machine to go online: the time
    // one attempt to go online takes at most, 5 s to reach the master and 5 s
    // for its answer. Past it no server can be had for the connection, and the
    // login says so rather than waiting for good.
    static constexpr std::chrono::milliseconds kOnlineWait{10000};
    mutable std::mutex mutex;
    boost::signals2::signal<void(const std::shared_ptr<klshared::CConnectParam>&)> sessionID;
    std::vector<boost::signals2::scoped_connection> observers;
    RetryTiming timing;
    std::chrono::milliseconds onlineWait = kOnlineWait;
    std::shared_ptr<GuiTimerSource> timers;
    std::unique_ptr<GuiTimer> waitingRoomTimer;
    std::shared_ptr<CInstantSupportInfoWindow> waitingRoom;
    // Set when the login ended: a timer that fires late shows nothing.
    bool waitingRoomEnded = false;
};

}  // namespace klgui
