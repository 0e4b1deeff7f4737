#include "ipc/desktop/SharedDesktop.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/desktop/SharedDisplay.h"
#include "tests/support/ScopedEnvironment.h"

namespace klshared
{
namespace
{

// Only a Wayland session that offers no remote desktop (here: no session
// bus at all) refuses the partner, in words; the pattern screen that the
// setting asks for, or that stands in where there is no display, lets the
// session run.
TEST(SharedDesktopTest, OnlyAWaylandSessionWithoutRemoteDesktopIsRefusedAndInWords)
{
    const struct
    {
        const char* name;
        bool standIn;
        std::string display;
        std::string sessionType;
        std::string waylandDisplay;
        SharedDesktop::Kind kind;
        bool refused;
    } cases[] = {
        {"an X display", false, ":5", "x11", "", SharedDesktop::Kind::Display, false},
        {"a Wayland session by its type", false, ":5", "wayland", "", SharedDesktop::Kind::Wayland,
         true},
        {"a Wayland session by its socket", false, "", "", "wayland-0",
         SharedDesktop::Kind::Wayland, true},
        {"the stand-in asked for on Wayland", true, "", "wayland", "wayland-0",
         SharedDesktop::Kind::Pattern, false},
        {"no display at all", false, "", "", "", SharedDesktop::Kind::NoDisplay, false},
    };
    kltest::ScopedEnvironment noBus("DBUS_SESSION_BUS_ADDRESS",
                                    "unix:path=/nonexistent/kl-shared-desktop/bus");
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.name);
        klplatform::DisplayFindingInputs inputs;
        // No logind seat and no X sockets: only the process's own values count.
        inputs.logindFolder = "/nonexistent/kl-shared-desktop/systemd";
        inputs.socketFolder = "/nonexistent/kl-shared-desktop/sockets";
        inputs.display = each.display;
        inputs.sessionType = each.sessionType;
        inputs.waylandDisplay = each.waylandDisplay;
        const SharedDesktop desktop = SharedDesktop::Choose(each.standIn, inputs);
        EXPECT_EQ(desktop.GetKind(), each.kind);
        if (each.refused)
        {
            EXPECT_EQ(desktop.RefusalText(),
                      L"This desktop (Wayland) offers no remote desktop to share.");
        }
        else
        {
            EXPECT_EQ(desktop.RefusalText(), L"");
        }
    }
}

}  // namespace
}  // namespace klshared
