#include "platform/desktop/SharedDisplay.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace klplatform
{
namespace
{

namespace fs = std::filesystem;

// A logind state folder and an X socket folder of the test's own.
class SharedDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kl-shared-display-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        fs::create_directories(m_root / "systemd" / "seats");
        fs::create_directories(m_root / "systemd" / "sessions");
        fs::create_directories(m_root / "sockets");
        m_inputs.logindFolder = (m_root / "systemd").string();
        m_inputs.socketFolder = (m_root / "sockets").string();
    }
    void TearDown() override { fs::remove_all(m_root); }

    void Write(const fs::path& relative, const std::string& text)
    {
        std::ofstream(m_root / relative) << text;
    }

    fs::path m_root;
    DisplayFindingInputs m_inputs;
};

TEST_F(SharedDisplayTest, TheConsoleSessionsDisplayComesFirstThenTheProcesssOwn)
{
    const struct
    {
        const char* name;
        std::string seat;
        std::string session;
        bool socket;
        std::string ownDisplay;
        std::string ownSessionType;
        std::string ownWayland;
        SharedDisplay::Kind kind;
        std::string display;
    } cases[] = {
        {"the seat's X session", "ACTIVE=c2\n", "TYPE=x11\nDISPLAY=:7\nUID=0\n", true, ":3", "", "",
         SharedDisplay::Kind::X11, ":7"},
        {"the seat's X session with a screen number", "ACTIVE=c2\n", "TYPE=x11\nDISPLAY=:7.0\n",
         true, "", "", "", SharedDisplay::Kind::X11, ":7.0"},
        {"the seat's X server without its socket", "ACTIVE=c2\n", "TYPE=x11\nDISPLAY=:7\n", false,
         ":3", "", "", SharedDisplay::Kind::X11, ":3"},
        {"the seat's Wayland session", "ACTIVE=c2\n", "TYPE=wayland\n", true, ":3", "", "",
         SharedDisplay::Kind::Wayland, ""},
        {"a text console at the seat", "ACTIVE=c2\n", "TYPE=tty\n", true, ":3", "", "",
         SharedDisplay::Kind::X11, ":3"},
        {"no seats: the own display", "", "", false, ":3", "", "", SharedDisplay::Kind::X11, ":3"},
        {"no seats, an own Wayland session", "", "", false, ":3", "wayland", "",
         SharedDisplay::Kind::Wayland, ""},
        {"no seats, a Wayland display beside", "", "", false, ":3", "x11", "wayland-0",
         SharedDisplay::Kind::Wayland, ""},
        {"nothing at all", "", "", false, "", "", "", SharedDisplay::Kind::Nothing, ""},
        {"a session name that climbs out", "ACTIVE=../x\n", "", true, ":3", "", "",
         SharedDisplay::Kind::X11, ":3"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_root / "systemd" / "seats" / "seat0");
        fs::remove_all(m_root / "sockets" / "X7");
        if (!c.seat.empty())
        {
            Write("systemd/seats/seat0", c.seat);
            Write("systemd/sessions/c2", c.session);
        }
        if (c.socket)
        {
            Write("sockets/X7", "");
        }
        m_inputs.display = c.ownDisplay;
        m_inputs.sessionType = c.ownSessionType;
        m_inputs.waylandDisplay = c.ownWayland;
        const SharedDisplay found = FindSharedDisplay(m_inputs);
        EXPECT_EQ(found.kind, c.kind);
        EXPECT_EQ(found.display, c.display);
    }
}

// Run as root on a machine without seats (the test machine), the display
// found is the one the process runs on, and it opens.
TEST(SharedDisplayXServerTest, WithoutSeatsTheOwnDisplayIsFoundAndOpens)
{
    DisplayFindingInputs inputs = DisplayFindingInputs::OfThisProcess();
    inputs.logindFolder = "/nonexistent";
    const SharedDisplay found = FindSharedDisplay(inputs);
    ASSERT_EQ(found.kind, SharedDisplay::Kind::X11);
    EXPECT_EQ(found.display, std::getenv("DISPLAY"));
    Display* display = XOpenDisplay(found.display.c_str());
    ASSERT_NE(display, nullptr);
    XCloseDisplay(display);
}

}  // namespace
}  // namespace klplatform
