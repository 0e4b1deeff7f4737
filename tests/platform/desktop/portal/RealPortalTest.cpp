// The desktop portal's own implementation with its GNOME backend on a
// headless compositor (run_under_portal.py starts them and seeds the
// person's remembered choice of the one monitor): the screen cast starts
// from the remembered choice without a dialog and its PipeWire remote sends
// the monitor's pictures; the remote desktop's half says why it cannot run
// here.

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/wayland/BusConnection.h"
#include "platform/desktop/wayland/PipeWireCapture.h"
#include "platform/desktop/wayland/PortalRemoteDesktop.h"

namespace
{

using klplatform::BusConnection;
using klplatform::PortalRemoteDesktop;

std::string RememberedToken()
{
    const char* token = std::getenv("KL_PORTAL_RESTORE_TOKEN");
    return token != nullptr ? token : "";
}

std::unique_ptr<PortalRemoteDesktop> StartScreenCast(const std::string& token)
{
    PortalRemoteDesktop::Options options;
    options.input = false;
    options.restoreToken = token;
    // Without a remembered choice the portal would ask in a dialog that
    // nobody answers here.
    options.dialogWait = std::chrono::seconds(10);
    return std::make_unique<PortalRemoteDesktop>(BusConnection::OpenSession(), options);
}

// The token a start hands back starts the next session without asking
// again, and the monitor's pictures come through the portal's PipeWire
// remote.
TEST(RealPortalTest, TheScreenCastStartsFromARememberedChoiceAndSendsPictures)
{
    const std::string remembered = RememberedToken();
    ASSERT_FALSE(remembered.empty()) << "run_under_portal.py seeds the remembered choice";
    std::string next;
    {
        std::unique_ptr<PortalRemoteDesktop> first = StartScreenCast(remembered);
        ASSERT_EQ(first->GetStreams().size(), 1u);
        EXPECT_EQ(first->GetStreams()[0].area, (klplatform::ScreenArea{0, 0, 1280, 800}));
        next = first->GetRestoreToken();
        ASSERT_FALSE(next.empty());
    }
    // The portal keeps the choice again when the first session closes.
    std::unique_ptr<PortalRemoteDesktop> session = StartScreenCast(next);
    ASSERT_EQ(session->GetStreams().size(), 1u);
    EXPECT_FALSE(session->GetRestoreToken().empty());

    klplatform::PipeWireCapture capture(session->OpenPipeWireRemote(),
                                        {session->GetStreams()[0].node});
    ASSERT_TRUE(capture.WaitForFirstFrames(std::chrono::seconds(10))) << capture.Failure();
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    capture.TakeFrames(
        [&](std::size_t, const klplatform::StreamFrame& frame)
        {
            width = frame.width;
            height = frame.height;
        });
    EXPECT_EQ(width, 1280u);
    EXPECT_EQ(height, 800u);
}

TEST(RealPortalTest, TheRemoteDesktopHalfNeedsAPersonHere)
{
    std::unique_ptr<BusConnection> bus = BusConnection::OpenSession();
    std::uint32_t version = 1;
    bus->GetProperty("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                     "org.freedesktop.portal.RemoteDesktop", "version", "u",
                     [&](sd_bus_message* value) { sd_bus_message_read(value, "u", &version); });
    GTEST_SKIP() << "the portal's remote desktop (version " << version
                 << ") asks the person at the desktop in a dialog that nobody can answer on a "
                    "headless desktop"
                 << (version < 2 ? ", and this version keeps no remembered choice to start from"
                                 : "");
}

}  // namespace
