#pragma once

// The session environment of the fuzz targets that drive a whole network
// session record: processes that take every command, no settings, timers
// that never fire and a clock that stands still, installed once per process.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/wire/BCommand.h"
#include "network/sessions/registry/SessionEnvironment.h"

namespace klfuzz
{

inline void InstallQuietSessionEnvironment()
{
    static const bool installed = []
    {
        klnetwork::SessionEnvironment environment;
        environment.sendToProcesses = [](klhelper::BCommand&, std::uint32_t, int, bool)
        { return true; };
        environment.dropQueuedCommands = [](int, std::uint32_t) {};
        environment.runningProcessTypes = [](int) { return std::uint32_t(7); };
        environment.startDesktopProcess = [](std::uint32_t) { return 501; };
        environment.setRemoteLogoffTime = [](int, std::chrono::system_clock::time_point) {};
        environment.settings = [] { return std::shared_ptr<klhelper::ISettings>(); };
        environment.timers = [](std::chrono::milliseconds, std::function<void()>)
        { return std::shared_ptr<void>(); };
        environment.tickMilliseconds = [] { return std::uint64_t(0); };
        klnetwork::SetSessionEnvironment(std::move(environment));
        return true;
    }();
    (void)installed;
}

}  // namespace klfuzz
