#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <filesystem>

#include "codec/bitmap/CBitmapBuffer.h"
#include "core/wire/BCommand.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/screen/CRemoteDesktop.h"
#include "gui/client/screen/CRemoteDesktopPanel.h"
#include "gui/client/window/ClientWindowBase.h"
#include "gui/client/window/remote/ClientWindowMediator.h"
#include "gui/client/window/tabs/ClientTabBase.h"
#include "ipc/desktop/ScreenUpdateSender.h"
#include "ipc/desktop/input/InputRecorder.h"
#include "ipc/desktop/screen/SyntheticScreen.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowPicture.h"
#include "session/channel/CPseudoSocket.h"
#include "tests/gui/client/ClientTestSupport.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"
#include "tests/support/codec/CodecFixtures.h"
#include "tests/support/codec/PythonPngReader.h"

namespace klgui
{
namespace
{
using klhelper::BCommand;

constexpr std::uint32_t kHeadlessSession = 7550;
const klhelper::ParticipantIdentifier kHeadlessPartner(550, kHeadlessSession);

// Without a window layer the session's remote screens live in headless
// tabs: the partner's screen still decodes into a bitmap, and closing the
// tab closes the remote screen like a window would.
class HeadlessClientWindowTest : public kltest::ClientFixture
{
protected:
    HeadlessClientWindowTest() : ClientFixture(kHeadlessSession)
    {
        ClientWindowBase::SetFactory(nullptr);
        // The test is the main thread: the window's posted work runs at once.
        ClientWindowMediator::SetMainThreadPoster([](std::function<void()> work) { work(); });
        client->SetPseudoSocket(socket);
        client->SetParticipantIdentifier(kHeadlessPartner);
    }
    // Headless windows keep themselves while a tab is open: the tabs a test
    // left open close here, and their windows with them.
    ~HeadlessClientWindowTest() override
    {
        for (const auto& window : ClientWindowBase::GetAllWindows())
        {
            for (const auto& tab : window->GetTabs())
            {
                tab->Close(0);
            }
        }
        ClientWindowMediator::SetMainThreadPoster(nullptr);
    }

    // The partner's display parameters for screen 3: the window shows once
    // the screen's size is known.
    void ShowPartnerScreen(std::uint32_t width, std::uint32_t height)
    {
        auto parameters = kltest::PartnerCommand(1);
        parameters->AddParamUInt(0, width);
        parameters->AddParamUInt(1, height);
        parameters->AddParamUInt(2, 32);
        parameters->AddParamUInt(246, 3);
        client->Received_KLCommand(parameters);
    }

    // The number of the headless window of a new remote screen's tab.
    std::string OpenRemoteScreenWindow()
    {
        client->EnsureRemoteDesktop(3, 1);
        const auto desktop = client->FindRemoteDesktop(3);
        EXPECT_TRUE(desktop);
        const auto tab = desktop ? desktop->GetClientTab() : nullptr;
        EXPECT_TRUE(tab);
        return tab ? std::to_string(tab->GetWindowNumber()) : std::string("none");
    }

    std::shared_ptr<kltest::TestableClient> client = kltest::TestableClient::Make(param);
};

TEST_F(HeadlessClientWindowTest, APartnersScreenDecodesIntoTheHeadlessPanelUntilTheTabCloses)
{
    const std::size_t windowsBefore = ClientWindowBase::GetAllWindows().size();
    client->EnsureRemoteDesktop(3, 1);
    const auto desktop = client->FindRemoteDesktop(3);
    ASSERT_TRUE(desktop);
    // A window of its own, which stays while its tab is open.
    EXPECT_EQ(ClientWindowBase::GetAllWindows().size(), windowsBefore + 1);
    const auto tab = desktop->GetClientTab();
    ASSERT_TRUE(tab);
    EXPECT_NE(tab->GetWindowNumber(), 0);
    EXPECT_EQ(client->GetClientTabs().size(), 1u);

    auto parameters = kltest::PartnerCommand(1);
    parameters->AddParamUInt(0, 8);
    parameters->AddParamUInt(1, 2);
    parameters->AddParamUInt(2, 32);
    parameters->AddParamUInt(246, 3);
    client->Received_KLCommand(parameters);
    auto update = std::make_shared<BCommand>(kltest::ScreenUpdate(2, 0, 0, 1, 0));
    kltest::AddBytes(*update, 5, kltest::Words({0x00FF0000, 0x0000FF00}));
    update->AddParamUInt(246, 3);
    client->Received_KLCommand(update);
    const auto bitmap = desktop->GetPanel()->GetBitmapBuffer();
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(kltest::PixelAt(*bitmap, 1, 0), 0x0000FF00u);
    // The update counts among the decoded ones; the display parameters do not.
    const auto statistics = desktop->GetDecodeStatistics();
    EXPECT_EQ(statistics.updates, 1u);
    EXPECT_EQ(statistics.bytes, 8u);
    EXPECT_GT(statistics.DecodedPerSecond(), 0.0);

    // The only remote screen closes through its tab, and with it the session.
    client->CloseRemoteDesktop(desktop, false);
    EXPECT_TRUE(tab->IsClosed());
    EXPECT_FALSE(desktop->GetPanel());
    EXPECT_TRUE(client->GetRemoteDesktops().empty());
    EXPECT_TRUE(client->GetClientTabs().empty());
    EXPECT_TRUE(socket->IsClosed());
    // The window closed with its last tab and left the registry.
    EXPECT_EQ(ClientWindowBase::GetAllWindows().size(), windowsBefore);
}

// Every new session's screen gets a window of its own until the tab setting
// turns on while a window holds a tab; then the next joins that window.
TEST_F(HeadlessClientWindowTest, SessionsJoinTheLastWindowOnceTheTabSettingHasTurnedItsTabsOn)
{
    const auto windowOf = [](const std::shared_ptr<ClientTabBase>& tab)
    {
        for (const auto& window : ClientWindowBase::GetAllWindows())
        {
            const auto tabs = window->GetTabs();
            if (std::find(tabs.begin(), tabs.end(), tab) != tabs.end())
            {
                return window;
            }
        }
        return std::shared_ptr<ClientWindowBase>();
    };
    const auto tabOf = [this](std::uint32_t stream)
    {
        client->EnsureRemoteDesktop(stream, 1);
        const auto desktop = client->FindRemoteDesktop(stream);
        return desktop ? desktop->GetClientTab() : nullptr;
    };
    const auto setTabs = [this](bool on)
    {
        settings->SetProperty(L"ClientTabs", klhelper::PropertyValue(on), true,
                              klhelper::ChangedByLogic);
    };
    setTabs(true);
    const auto first = windowOf(tabOf(3));
    const auto second = windowOf(tabOf(4));
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_FALSE(second->AreTabsEnabled());

    setTabs(false);
    setTabs(true);
    ClientWindowBase::ApplyTabSetting();
    EXPECT_TRUE(second->AreTabsEnabled());
    EXPECT_EQ(windowOf(tabOf(5)), second);
    EXPECT_EQ(second->GetTabCount(), 2u);
}

// The pixels an outside PNG reader finds in the file, as 0xRRGGBB words in
// row order, after the width and the height; empty when it cannot read it.
std::vector<std::uint32_t> ReadPngOutside(const std::string& path)
{
    const auto printed = kltest::RunPython(kltest::kPythonPngReader, {path});
    std::vector<std::uint32_t> values;
    if (!printed)
    {
        return values;
    }
    std::istringstream in(*printed);
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    in >> width >> height;
    values = {width, height};
    std::string pixel;
    while (in >> pixel)
    {
        unsigned red = 0, green = 0, blue = 0;
        if (std::sscanf(pixel.c_str(), "%u,%u,%u", &red, &green, &blue) != 3)
        {
            return {};
        }
        values.push_back(red << 16 | green << 8 | blue);
    }
    return values;
}

TEST_F(HeadlessClientWindowTest, TheSnapshotLineWritesThePartnersScreenAsAPngFile)
{
    std::string window;
    ASSERT_NO_FATAL_FAILURE(window = OpenRemoteScreenWindow());
    ASSERT_TRUE(klplatform::HeadlessWindow::Find(window));
    kltest::TempDir folder;
    const std::string path = folder.File("remote-screen.png");

    // Nothing to show before the partner's screen has arrived: the window
    // shows once its size is known.
    EXPECT_FALSE(klplatform::HeadlessWindow::Find(window)->IsVisible());
    const klplatform::WindowCommandAnswer early =
        klplatform::HandleWindowCommandLine("snapshot " + window + " " + path);
    EXPECT_FALSE(early.acted);
    EXPECT_FALSE(std::filesystem::exists(path));

    // The partner sends the desktop stand-in's pattern, JPEG in its
    // gradient strip; three frames go by.
    const klshared::SyntheticScreen pattern(320, 320);
    klshared::ScreenUpdateSender sender(
        pattern,
        [this](BCommand& command)
        {
            client->Received_KLCommand(std::make_shared<BCommand>(command));
            return true;
        },
        {3, kHeadlessPartner, 80});
    for (std::uint64_t frame = 40; frame < 43; ++frame)
    {
        ASSERT_TRUE(sender.SendFrame(frame));
    }
    ASSERT_TRUE(klplatform::HandleWindowCommandLine("snapshot " + window + " " + path));

    const std::vector<std::uint32_t> read = ReadPngOutside(path);
    ASSERT_EQ(read.size(), 2 + 320u * 320u);
    EXPECT_EQ(read[0], 320u);
    EXPECT_EQ(read[1], 320u);
    const auto expected = pattern.Render(42);
    const CRect strip = pattern.GetGradientStrip();
    int gradient = 0;
    int elsewhere = 0;
    for (std::uint32_t y = 0; y < 320; ++y)
    {
        for (std::uint32_t x = 0; x < 320; ++x)
        {
            const int difference =
                kltest::WorstChannelDifference(read[2 + y * 320 + x], *expected->Pixel32(x, y));
            int& worst = static_cast<std::int32_t>(y) >= strip.top &&
                                 static_cast<std::int32_t>(y) < strip.bottom
                             ? gradient
                             : elsewhere;
            worst = std::max(worst, difference);
        }
    }
    EXPECT_LE(gradient, 6);
    EXPECT_EQ(elsewhere, 0);

    // A picture that cannot be written says why: the system's words and
    // the folder.
    const std::string missing = folder.File("gone") + "/remote-screen.png";
    const klplatform::WindowCommandAnswer unwritten =
        klplatform::HandleWindowCommandLine("snapshot " + window + " " + missing);
    EXPECT_FALSE(unwritten.acted);
    EXPECT_NE(unwritten.refusal.find(std::string(": ") + std::strerror(ENOENT) +
                                     " (in the folder " + folder.File("gone") + ")"),
              std::string::npos)
        << unwritten.refusal;
}

TEST_F(HeadlessClientWindowTest, TheTypeLineSendsTheTextToThePartnerAsKeyStrokes)
{
    std::string window;
    ASSERT_NO_FATAL_FAILURE(window = OpenRemoteScreenWindow());
    ShowPartnerScreen(8, 2);
    TakeSentOf(8, 4);

    // "é" and the character outside the first plane come as UTF-8 and leave
    // as UTF-16 units.
    ASSERT_TRUE(
        klplatform::HandleWindowCommandLine("type " + window + " Hi \xC3\xA9\xF0\x9F\x98\x80"));
    std::vector<std::string> keys;
    for (const BCommand& key : TakeSentOf(8, 4))
    {
        keys.push_back(klshared::InputRecorder::Describe(key).value_or("?"));
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"key unicode U+0048", "key unicode U+0069",
                                              "key unicode U+0020", "key unicode U+00E9",
                                              "key unicode U+D83D", "key unicode U+DE00"}));
}

// The lines of the mouse, the wheel and keys with modifiers reach the
// partner as its mouse and key commands, read back as the partner's desktop
// process reads them; the window's live picture shows the decoded screen.
TEST_F(HeadlessClientWindowTest, MouseWheelAndKeyLinesReachThePartnerInOrder)
{
    std::string window;
    ASSERT_NO_FATAL_FAILURE(window = OpenRemoteScreenWindow());
    const auto shown = klplatform::HeadlessWindow::Find(window);
    ASSERT_TRUE(shown && shown->GetPicture());
    // The test is the main thread: the panel's posted updates run at once.
    client->FindRemoteDesktop(3)->GetPanel()->SetMainThreadPoster([](std::function<void()> work)
                                                                  { work(); });
    // A still clock: the pending move leaves only once time has passed
    // since the last mouse command, which a fast run does not see.
    std::uint32_t ticks = 1000;
    client->FindRemoteDesktop(3)->GetPanel()->SetTickSource([&ticks] { return ticks; });
    std::vector<klplatform::PictureRect> updated;
    const int handler = shown->GetPicture()->AddUpdateHandler(
        [&updated](const std::vector<klplatform::PictureRect>& rects)
        { updated.insert(updated.end(), rects.begin(), rects.end()); });
    const klshared::SyntheticScreen pattern(320, 320);
    klshared::ScreenUpdateSender sender(
        pattern,
        [this](BCommand& command)
        {
            client->Received_KLCommand(std::make_shared<BCommand>(command));
            return true;
        },
        {3, kHeadlessPartner, 80});
    ASSERT_TRUE(sender.SendFrame(1));
    shown->GetPicture()->RemoveUpdateHandler(handler);
    EXPECT_FALSE(updated.empty());
    bool read = false;
    shown->GetPicture()->ReadPixels(
        [&](const klplatform::WindowPicture::Pixels& pixels)
        {
            read = true;
            EXPECT_EQ(pixels.width, 320);
            EXPECT_EQ(pixels.height, 320);
        });
    EXPECT_TRUE(read);
    endpoint->TakeSent();

    // Points from the bottom left of the window; the partner counts from its
    // screen's top left.
    for (const char* line : {"mouse W down 10 230", "mouse W move 50 200", "mouse W up 50 200",
                             "wheel W vertical -3 5 5", "mouse W move 7 8", "hold shift",
                             "key W down a", "key W up a", "hold none", "key W down return"})
    {
        std::string command = line;
        const std::size_t at = command.find(" W ");
        if (at != std::string::npos)
        {
            command.replace(at, 3, " " + window + " ");
        }
        ASSERT_TRUE(klplatform::HandleWindowCommandLine(command)) << line;
    }
    ++ticks;
    client->FlushPendingMouseMoves(0);
    std::vector<std::string> input;
    for (const auto& sent : endpoint->TakeSent())
    {
        if (const auto described = klshared::InputRecorder::Describe(sent.command))
        {
            input.push_back(*described);
        }
    }
    // Three lines of the wheel are 30 tenths: a whole notch each, also for
    // a partner that runs Windows.
    EXPECT_EQ(input, (std::vector<std::string>{"mouse 10,90 buttons=1", "mouse 50,120 buttons=0",
                                               "mouse 5,315 buttons=0 wheel=-30", "key down 0x10",
                                               "key unicode U+0061", "key up 0x10",
                                               "key unicode U+000D", "mouse 7,312 buttons=0"}));

    // A hidden window takes no input.
    shown->Hide();
    EXPECT_FALSE(klplatform::HandleWindowCommandLine("mouse " + window + " down 1 1"));
}

TEST_F(HeadlessClientWindowTest, ClosingTheTabsWindowClosesTheRemoteScreenAndTheSession)
{
    client->EnsureRemoteDesktop(3, 1);
    const auto desktop = client->FindRemoteDesktop(3);
    ASSERT_TRUE(desktop);
    const auto tab = desktop->GetClientTab();
    ASSERT_TRUE(tab);
    const auto window = klplatform::HeadlessWindow::Find(std::to_string(tab->GetWindowNumber()));
    ASSERT_TRUE(window);
    ShowPartnerScreen(8, 2);

    ASSERT_TRUE(
        klplatform::HandleWindowCommandLine("close " + std::to_string(window->GetNumber())));
    EXPECT_TRUE(tab->IsClosed());
    EXPECT_FALSE(window->IsVisible());
    EXPECT_TRUE(client->GetRemoteDesktops().empty());
    EXPECT_TRUE(socket->IsClosed());
    EXPECT_FALSE(window->WriteSnapshot(std::string(::testing::TempDir()) + "/closed.png"));
}

}  // namespace
}  // namespace klgui
