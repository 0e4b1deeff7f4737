// What the service sends the interface's managed-device control centre
// (control type 71: send-callback replies, subscription data with nested
// commands and account records, key, flag and account answers), and the
// quick-access box the desktop process serialises into control type 26.
// The input is a run of command records in wire form; each goes to the
// control centre, and its parameter 2 is also read as a quick-access box.
#include <chrono>
#include <cstdint>
#include <memory>

#include <boost/signals2/connection.hpp>

#include "core/errors/CException.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "fuzz/FuzzSupport.h"
#include "ipc/dispatch/QuickAccessBox.h"
#include "ipc/manageddevice/ControlCenterIPCImplementation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    auto center = std::make_shared<Kolmarinth_ManagedDevice::ControlCenterIPCImplementation>(
        [](klhelper::BCommand&, bool) { return 1u; },
        // A clock that stands still: nothing expires, and no timer starts.
        [] { return std::chrono::steady_clock::time_point(); });
    // Pending requests and a subscription for the answers to find.
    center->RequestFlags({}, [](std::uint32_t) {});
    center->RequestKey({}, [](auto) {});
    auto subscription = center->RegisterCommandCallback(
        1, 1, [](const Kolmarinth_ManagedDevice::ControlCenterIPCImplementation::CallbackData&) {});
    klfuzz::ForEachCommandRecord(data, size, 64,
                                 [&](klhelper::BCommand& command)
                                 {
                                     center->HandleIpcCommand(command);
                                     try
                                     {
                                         klgui::QuickAccessBox::Read(command.GetParam(
                                             klhelper::ipccontrol::quickaccess::kBox));
                                     }
                                     catch (const klhelper::CException&)
                                     {
                                     }
                                 });
    return 0;
}
