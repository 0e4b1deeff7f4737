// The Wayland desktop's session, frames, pointer and keys against a real
// headless compositor (run_under_mutter.py starts it, with two virtual
// monitors of 1280x800 and 1024x768) and a real Wayland client on it (foot).

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "codec/bitmap/CBitmapBuffer.h"
#include "ipc/desktop/SharedDesktop.h"
#include "ipc/desktop/input/WaylandInput.h"
#include "ipc/desktop/screen/WaylandScreenSource.h"
#include "platform/desktop/wayland/BusConnection.h"
#include "platform/desktop/wayland/MutterRemoteDesktop.h"
#include "platform/desktop/wayland/OpenRemoteDesktop.h"
#include "platform/desktop/wayland/PipeWireCapture.h"
#include "tests/support/BackgroundProcess.h"
#include "tests/support/Polling.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

namespace
{

using klplatform::CastStream;
using klplatform::ScreenArea;
using klshared::CBitmapBuffer;
using klshared::PartnerInputCommand;
using klshared::WaylandInput;
using klshared::WaylandScreenSource;

// The terminal's background, which fills most of its monitor.
constexpr std::uint32_t kBackground = 0x204080;

std::shared_ptr<klplatform::RemoteDesktopSession> OpenSession()
{
    return klplatform::OpenRemoteDesktop(klplatform::RemoteDesktopSource::Compositor);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

PartnerInputCommand Character(char32_t unit)
{
    PartnerInputCommand input;
    input.kind = PartnerInputCommand::Kind::KeyUnicode;
    input.code = static_cast<std::uint32_t>(unit);
    return input;
}

PartnerInputCommand VirtualKey(std::uint32_t code, bool up)
{
    PartnerInputCommand input;
    input.kind = PartnerInputCommand::Kind::Key;
    input.code = code;
    input.keyUp = up;
    return input;
}

PartnerInputCommand Pointer(std::int32_t x, std::int32_t y, std::uint32_t buttons = 0)
{
    PartnerInputCommand input;
    input.kind = PartnerInputCommand::Kind::Mouse;
    input.x = x;
    input.y = y;
    input.buttons = buttons;
    return input;
}

// The share of the picture's pixels of `colour` in `area` (a sample every
// 8 pixels).
double ShareOf(const CBitmapBuffer& picture, const CRect& area, std::uint32_t colour)
{
    std::size_t matching = 0;
    std::size_t all = 0;
    for (std::int32_t y = area.top; y < area.bottom; y += 8)
    {
        for (std::int32_t x = area.left; x < area.right; x += 8)
        {
            const std::uint32_t pixel = *reinterpret_cast<const std::uint32_t*>(
                picture.Pixel32(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)));
            matching += (pixel & 0xFFFFFF) == colour ? 1 : 0;
            ++all;
        }
    }
    return all == 0 ? 0 : static_cast<double>(matching) / static_cast<double>(all);
}

// Whether the picture shows a solid block of the terminal's foreground in
// its first lines: the cursor of a terminal that has the keyboard's focus
// (without the focus it is hollow).
bool ShowsFocusedCursor(const CBitmapBuffer& picture)
{
    const auto white = [&](std::uint32_t x, std::uint32_t y)
    { return (*picture.Pixel32(x, y) & 0xFFFFFF) == 0xFFFFFF; };
    for (std::uint32_t y = 0; y + 10 < 40; ++y)
    {
        for (std::uint32_t x = 0; x + 5 < 200; ++x)
        {
            bool solid = true;
            for (std::uint32_t dy = 0; dy < 10 && solid; ++dy)
            {
                for (std::uint32_t dx = 0; dx < 5 && solid; ++dx)
                {
                    solid = white(x + dx, y + dy);
                }
            }
            if (solid)
            {
                return true;
            }
        }
    }
    return false;
}

// Updates the source as the compositor's pictures come until `done` holds.
// `idle` (where given) is called when no picture came for half a second.
bool UpdateUntil(WaylandScreenSource& source,
                 const std::function<bool(const std::vector<CRect>&)>& done,
                 std::chrono::milliseconds patience = kltest::kPatience,
                 const std::function<void()>& idle = nullptr)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (done(source.Update(0, 0)))
        {
            return true;
        }
        if (!source.WaitForChange(std::chrono::milliseconds(500)) && idle)
        {
            idle();
        }
    }
    return false;
}

// A terminal shown full screen on the first monitor, its shell in a folder
// of its own.
class TerminalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_session = OpenSession();
        m_source = std::make_unique<WaylandScreenSource>(m_session);
        ASSERT_TRUE(m_source->SelectMonitor(0));
        // The session's input makes the compositor's keyboard, whose focus
        // the terminal gets when it comes.
        m_input = std::make_unique<WaylandInput>(m_session);
        // The compositor opens a window on the monitor that has the
        // pointer: the first.
        ASSERT_TRUE(m_input->Post(Pointer(640, 400)));
        // A headless compositor gets its first keyboard with the session's,
        // and now and then leaves a window that maps while it comes without
        // the keyboard's focus: such a terminal is started once more.
        for (int attempt = 0; attempt < 2 && !m_focused; ++attempt)
        {
            m_terminal.reset();
            m_terminal = std::make_unique<kltest::BackgroundProcess>(std::vector<std::string>{
                "foot", "--fullscreen", "--working-directory=" + m_folder.Path(),
                "--override=colors.background=204080", "--override=colors.foreground=ffffff",
                "sh"});
            ASSERT_TRUE(m_terminal->Started());
            // Now and then (a run in fifty or so with several side by side)
            // the headless compositor leaves a window that maps off the
            // monitor's picture: the streams idle with every buffer given
            // back until something else on the monitor changes, the
            // pointer's move as much as a new screen cast, and then the
            // terminal is there, focused. The pointer moves a little over
            // the terminal while the picture stays still, as a person's
            // hand would.
            std::int32_t nudge = 0;
            m_focused = UpdateUntil(
                *m_source,
                [this](const std::vector<CRect>&)
                {
                    return ShareOf(m_source->GetPicture(), Monitor(), kBackground) > 0.9 &&
                           ShowsFocusedCursor(m_source->GetPicture());
                },
                std::chrono::seconds(attempt == 0 ? 5 : 15),
                [&] { static_cast<void>(m_input->Post(Pointer(640 + (++nudge % 2) * 8, 400))); });
        }
        ASSERT_TRUE(m_focused) << "the terminal never filled the monitor with the keyboard's focus";
        // The compositor's new keyboard takes a while to know its layout,
        // and drops the keysyms sent before (on a loaded machine for a
        // second or more): a line that makes the shell write a file is
        // typed until the file is there. (A change of the picture says
        // nothing here: the shell's prompt comes when it likes.)
        const std::string ready = m_folder.File("keyboard-ready");
        bool written = false;
        for (int attempt = 0; attempt < 20 && !written; ++attempt)
        {
            Type("touch keyboard-ready");
            PressReturn();
            written = kltest::WaitUntil([&] { return std::ifstream(ready).good(); },
                                        std::chrono::seconds(1));
        }
        ASSERT_TRUE(written) << "the terminal's shell never ran a line typed";
    }

    CRect Monitor() const
    {
        return CRect(0, 0, static_cast<std::int32_t>(m_source->GetWidth()),
                     static_cast<std::int32_t>(m_source->GetHeight()));
    }

    void PressReturn()
    {
        ASSERT_TRUE(m_input->Post(VirtualKey(0x0D, false)));
        ASSERT_TRUE(m_input->Post(VirtualKey(0x0D, true)));
    }

    void Type(const std::string& text)
    {
        for (const char character : text)
        {
            ASSERT_TRUE(m_input->Post(Character(static_cast<unsigned char>(character))));
        }
    }

    kltest::TempDir m_folder;
    std::shared_ptr<klplatform::RemoteDesktopSession> m_session;
    std::unique_ptr<WaylandScreenSource> m_source;
    std::unique_ptr<kltest::BackgroundProcess> m_terminal;
    std::unique_ptr<WaylandInput> m_input;
    bool m_focused = false;
};

TEST(WaylandSessionTest, GivesOneStreamPerMonitorWhereTheCompositorPlacesIt)
{
    const auto session = OpenSession();
    const std::vector<CastStream>& streams = session->GetStreams();
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].name, "Meta-0");
    EXPECT_EQ(streams[0].area, (ScreenArea{0, 0, 1280, 800}));
    EXPECT_EQ(streams[1].name, "Meta-1");
    EXPECT_EQ(streams[1].area, (ScreenArea{1280, 0, 2304, 768}));
    EXPECT_NE(streams[0].node, streams[1].node);
    EXPECT_EQ(klplatform::DesktopBounds(streams), (ScreenArea{0, 0, 2304, 800}));
}

TEST(WaylandSessionTest, TheScreenShowsEachMonitorAndAllOfThem)
{
    WaylandScreenSource source(OpenSession());
    struct Case
    {
        std::int32_t monitor;
        std::uint32_t width;
        std::uint32_t height;
        std::int32_t originX;
    };
    for (const Case& c : {Case{0, 1280, 800, 0}, Case{1, 1024, 768, 1280}, Case{-1, 2304, 800, 0}})
    {
        SCOPED_TRACE(c.monitor);
        ASSERT_TRUE(source.SelectMonitor(c.monitor));
        const std::vector<CRect> changed = source.Update(0, 0);
        EXPECT_EQ(source.GetWidth(), c.width);
        EXPECT_EQ(source.GetHeight(), c.height);
        EXPECT_EQ(source.GetMonitorView().count, 2u);
        EXPECT_EQ(source.GetMonitorView().shown, c.monitor);
        EXPECT_EQ(source.GetMonitorView().originX, c.originX);
        // A new part is sent whole.
        ASSERT_EQ(changed.size(), 1u);
        EXPECT_EQ(changed[0], CRect(0, 0, static_cast<std::int32_t>(c.width),
                                    static_cast<std::int32_t>(c.height)));
    }
    EXPECT_FALSE(source.SelectMonitor(2));
    EXPECT_FALSE(source.SelectMonitor(-2));
}

// The compositor's session, which the test ends as the person at the
// desktop would.
class EndableSession : public klplatform::RemoteDesktopSession
{
public:
    explicit EndableSession(std::shared_ptr<klplatform::RemoteDesktopSession> session)
        : m_session(std::move(session))
    {
    }
    void End(const std::string& why) { m_why = why; }

    const std::vector<klplatform::CastStream>& GetStreams() const override
    {
        return m_session->GetStreams();
    }
    int OpenPipeWireRemote() override { return m_session->OpenPipeWireRemote(); }
    void MovePointer(std::size_t stream, double x, double y) override
    {
        m_session->MovePointer(stream, x, y);
    }
    void SetButton(klplatform::EvdevButton button, bool down) override
    {
        m_session->SetButton(button, down);
    }
    void Scroll(bool horizontal, std::int32_t steps) override
    {
        m_session->Scroll(horizontal, steps);
    }
    void SetKeySym(std::uint32_t keysym, bool down) override { m_session->SetKeySym(keysym, down); }
    void SetKeyCode(std::uint32_t code, bool down) override { m_session->SetKeyCode(code, down); }
    std::string WhyEnded() override { return m_why; }

private:
    std::shared_ptr<klplatform::RemoteDesktopSession> m_session;
    std::string m_why;
};

// A session the desktop ends turns the picture into the pattern screen of
// the size the partner saw, whole in the next update, with why in words
// once; the desktop's pointer is no longer shown.
TEST(WaylandSessionTest, ASessionTheDesktopEndsShowsThePatternScreenSayingWhy)
{
    auto session = std::make_shared<EndableSession>(OpenSession());
    WaylandScreenSource source(session);
    ASSERT_TRUE(source.SelectMonitor(1));
    source.Update(0, 0);
    EXPECT_FALSE(source.TakePatternScreenChange());
    session->End("the person at this desktop stopped sharing it");
    const std::vector<CRect> changed = source.Update(1, 0);
    EXPECT_EQ(changed, (std::vector<CRect>{CRect(0, 0, 1024, 768)}));
    EXPECT_EQ(source.GetWidth(), 1024u);
    EXPECT_EQ(source.GetHeight(), 768u);
    EXPECT_EQ(source.GetMonitorView().count, 1u);
    EXPECT_EQ(
        source.TakePatternScreenChange(),
        std::optional<std::wstring>(
            L"Test pattern, not the desktop (the person at this desktop stopped sharing it)"));
    EXPECT_FALSE(source.TakePatternScreenChange());
    EXPECT_FALSE(source.TakePointer());
    EXPECT_FALSE(source.WaitForChange(std::chrono::milliseconds(0)));
    EXPECT_EQ(source.Update(2, 0).size(), 1u);
}

TEST_F(TerminalTest, TheKeysTypedReachTheTerminal)
{
    Type("echo typed-on-wayland > typed.txt");
    PressReturn();
    EXPECT_TRUE(kltest::WaitUntil(
        [this] { return ReadFile(m_folder.File("typed.txt")) == "typed-on-wayland\n"; }))
        << ReadFile(m_folder.File("typed.txt"));
}

TEST(WaylandSessionTest, ThePointerMovedIsWhereTheCursorMetadataSaysOnEitherMonitor)
{
    const auto session = OpenSession();
    WaylandScreenSource source(session);
    WaylandInput input(session);
    for (const auto& point : {std::pair<std::int32_t, std::int32_t>{1380, 200}, {300, 400}})
    {
        const std::int32_t x = point.first;
        const std::int32_t y = point.second;
        SCOPED_TRACE(x);
        ASSERT_TRUE(input.Post(Pointer(x, y)));
        EXPECT_TRUE(UpdateUntil(source,
                                [&](const std::vector<CRect>&)
                                {
                                    const auto pointer = source.TakePointer();
                                    return pointer && pointer->x == x && pointer->y == y;
                                }));
    }
}

// The compositor has a few buffers per stream and sends a picture only when
// it gets one back. A reader busy with one picture while the compositor
// sends many (here the pointer's moves, each a buffer of cursor metadata)
// still gives every buffer back, so that the pictures after it come.
TEST(WaylandSessionTest, PicturesStillComeAfterTheReaderWasBusyThroughABurstOfThem)
{
    const auto session = OpenSession();
    WaylandInput input(session);
    std::vector<std::uint32_t> nodes;
    for (const CastStream& stream : session->GetStreams())
    {
        nodes.push_back(stream.node);
    }
    klplatform::PipeWireCapture capture(session->OpenPipeWireRemote(), nodes);
    ASSERT_TRUE(capture.WaitForFirstFrames(std::chrono::seconds(10))) << capture.Failure();
    bool busy = false;
    capture.TakeFrames(
        [&](std::size_t, const klplatform::StreamFrame&)
        {
            if (busy)
            {
                return;
            }
            busy = true;
            // More moves than the compositor has buffers, each in a frame
            // of its own (it sends at most one a refresh, 60 a second).
            for (std::int32_t step = 0; step < 40; ++step)
            {
                ASSERT_TRUE(input.Post(Pointer(100 + step * 8, 100)));
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
        });
    // The first frames were still waiting, so the reader was busy through the burst.
    ASSERT_TRUE(busy);
    // The compositor runs out of buffers in such a burst now and then even
    // so (it says it could not dequeue one while the reader had given back
    // all but the newest) and drops the move it could not send: the pointer
    // moves on until a move of it comes, as a person's hand would. A reader
    // that kept the buffers would see none come.
    bool came = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (std::int32_t move = 0; !came && std::chrono::steady_clock::now() < deadline; ++move)
    {
        const std::int32_t x = 600 + (move % 2) * 4;
        ASSERT_TRUE(input.Post(Pointer(x, 300)));
        came = kltest::WaitUntil(
            [&]
            {
                const auto pointer = capture.TakePointer();
                return pointer && pointer->stream == 0 && pointer->x == x && pointer->y == 300;
            },
            std::chrono::milliseconds(500));
    }
    EXPECT_TRUE(came) << capture.Failure();
}

// The desktop process's choice: a Wayland session whose compositor offers
// its remote desktop is shared, not refused, and each session opens the
// compositor's screen and input.
TEST(WaylandSessionTest, TheDesktopProcessSharesTheWaylandDesktop)
{
    kltest::ScopedEnvironment source("KL_WAYLAND_SOURCE", std::string("compositor"));
    klplatform::DisplayFindingInputs inputs;
    inputs.logindFolder = "/nonexistent/kl-wayland/systemd";
    inputs.sessionType = "wayland";
    inputs.waylandDisplay = "wayland-kl";
    const klshared::SharedDesktop desktop = klshared::SharedDesktop::Choose(false, inputs);
    EXPECT_EQ(desktop.GetKind(), klshared::SharedDesktop::Kind::Wayland);
    EXPECT_EQ(desktop.RefusalText(), L"");
    const klshared::SharedDesktop::Devices devices = desktop.Open();
    ASSERT_TRUE(devices.screen);
    ASSERT_TRUE(devices.input);
    devices.screen->Update(0, 0);
    EXPECT_EQ(devices.screen->GetMonitorView().count, 2u);
}

}  // namespace
