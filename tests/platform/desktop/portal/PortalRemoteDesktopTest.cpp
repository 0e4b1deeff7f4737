// The desktop portal's remote-desktop session against a stand-in portal on
// a private bus (portal_stand_in.py runs this binary beside it): what each
// request asks for, the streams and restore token of a granted start, the
// partner's input as the portal's Notify calls, and a refused, ended or
// unanswered dialog ending the set-up in words without hanging.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ipc/desktop/ScreenOpenings.h"
#include "ipc/desktop/SharedDesktop.h"
#include "platform/desktop/wayland/BusConnection.h"
#include "platform/desktop/wayland/OpenRemoteDesktop.h"
#include "platform/desktop/wayland/PortalRemoteDesktop.h"
#include "settings/classes/UserSettingsGUI.h"
#include "tests/support/Polling.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SettingsTestHome.h"

namespace
{

using klplatform::BusConnection;
using klplatform::PortalRefusal;
using klplatform::PortalRemoteDesktop;

constexpr char kStandIn[] = "org.freedesktop.portal.Desktop";
constexpr char kPath[] = "/org/freedesktop/portal/desktop";
constexpr char kControl[] = "org.kl.PortalStandIn";

// The stand-in's own control: how it answers the next session's requests,
// with the portal versions it shows, and the calls it has had since.
class StandIn
{
public:
    StandIn() : m_bus(BusConnection::OpenSession()) {}

    void Answer(const std::string& answer, std::uint32_t castVersion = 4,
                std::uint32_t desktopVersion = 1)
    {
        m_bus->Call(
            kStandIn, kPath, kControl, "SetAnswer",
            [&](sd_bus_message* call)
            { sd_bus_message_append(call, "suu", answer.c_str(), castVersion, desktopVersion); });
    }

    // Ends the latest session as the desktop's own indicator does.
    void EndSession() { m_bus->Call(kStandIn, kPath, kControl, "EndSession"); }

    std::vector<std::string> Calls()
    {
        klplatform::BusMessage reply = m_bus->Call(kStandIn, kPath, kControl, "Calls");
        char** calls = nullptr;
        std::vector<std::string> lines;
        if (sd_bus_message_read_strv(reply.Get(), &calls) >= 0 && calls != nullptr)
        {
            for (char** each = calls; *each != nullptr; ++each)
            {
                lines.emplace_back(*each);
                free(*each);
            }
            free(calls);
        }
        return lines;
    }

    // The call whose line starts with `member`; empty when there was none.
    std::string Call(const std::string& member)
    {
        for (const std::string& line : Calls())
        {
            if (line.rfind(member + " ", 0) == 0 || line == member)
            {
                return line;
            }
        }
        return std::string();
    }

private:
    std::unique_ptr<BusConnection> m_bus;
};

std::unique_ptr<PortalRemoteDesktop> Open(PortalRemoteDesktop::Options options = {})
{
    return std::make_unique<PortalRemoteDesktop>(BusConnection::OpenSession(), options);
}

bool HasOption(const std::string& line, const std::string& option)
{
    return (line + " ").find(" " + option + " ") != std::string::npos;
}

// The desktop a Wayland session without a seat's login records is shared
// through: the portal, unless KL_WAYLAND_SOURCE says otherwise.
klshared::SharedDesktop WaylandDesktop()
{
    klplatform::DisplayFindingInputs inputs;
    inputs.logindFolder = "/nonexistent/kl-portal/systemd";
    inputs.sessionType = "wayland";
    inputs.waylandDisplay = "wayland-kl";
    return klshared::SharedDesktop::Choose(false, inputs);
}

TEST(PortalRemoteDesktopTest, AGrantedStartGivesEveryMonitorAndTakesThePartnersInput)
{
    StandIn standIn;
    standIn.Answer("grant");
    std::unique_ptr<PortalRemoteDesktop> session = Open();
    const std::vector<klplatform::CastStream>& streams = session->GetStreams();
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].node, 41u);
    EXPECT_EQ(streams[0].area, (klplatform::ScreenArea{0, 0, 1280, 800}));
    EXPECT_EQ(streams[1].node, 42u);
    EXPECT_EQ(streams[1].area, (klplatform::ScreenArea{1280, 0, 2304, 768}));

    const std::string created = standIn.Call("RemoteDesktop.CreateSession");
    EXPECT_NE(created.find("session_handle_token="), std::string::npos) << created;
    EXPECT_TRUE(HasOption(standIn.Call("SelectDevices"), "types=3"))
        << standIn.Call("SelectDevices");
    const std::string sources = standIn.Call("SelectSources");
    for (const char* option : {"types=1", "multiple=true", "cursor_mode=4"})
    {
        EXPECT_TRUE(HasOption(sources, option)) << sources << " lacks " << option;
    }
    // A remote desktop of version 1 keeps nothing: neither half is asked to.
    EXPECT_EQ(sources.find("persist_mode"), std::string::npos) << sources;
    EXPECT_EQ(session->GetRestoreToken(), "");

    const int fd = session->OpenPipeWireRemote();
    ASSERT_GE(fd, 0);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    close(fd);

    session->MovePointer(1, 100.5, 20);
    session->MovePointer(2, 1, 1);
    session->SetButton(klplatform::EvdevButton::Left, true);
    session->SetButton(klplatform::EvdevButton::Left, false);
    session->Scroll(false, -2);
    session->Scroll(true, 1);
    session->SetKeySym(0x61, true);
    session->SetKeyCode(28, false);
    std::vector<std::string> input;
    for (const std::string& line : standIn.Calls())
    {
        if (line.rfind("Notify", 0) == 0)
        {
            input.push_back(line);
        }
    }
    // The second monitor's stream is named by its node; a stream that does
    // not exist is not sent at all.
    EXPECT_EQ(input, (std::vector<std::string>{
                         "NotifyPointerMotionAbsolute 42 100.5 20.0", "NotifyPointerButton 272 1",
                         "NotifyPointerButton 272 0", "NotifyPointerAxisDiscrete 0 -2",
                         "NotifyPointerAxisDiscrete 1 1", "NotifyKeyboardKeysym 97 1",
                         "NotifyKeyboardKeycode 28 0"}));
    session.reset();
    EXPECT_EQ(standIn.Call("Close"), "Close");
}

// Streams the portal gives without their places lie side by side in the
// portal's order.
TEST(PortalRemoteDesktopTest, StreamsWithoutPlacesLieSideBySide)
{
    StandIn standIn;
    standIn.Answer("grant-unplaced");
    std::unique_ptr<PortalRemoteDesktop> session = Open();
    const std::vector<klplatform::CastStream>& streams = session->GetStreams();
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].area, (klplatform::ScreenArea{0, 0, 1280, 800}));
    EXPECT_EQ(streams[1].area, (klplatform::ScreenArea{1280, 0, 2304, 768}));
}

// Where the portal's version keeps the person's choice, the session asks
// for it and hands back the token it gives, and the next session starts
// with that token; a remote desktop keeps it in SelectDevices, a screen
// cast alone in SelectSources.
TEST(PortalRemoteDesktopTest, TheRestoreTokenIsAskedForWhereThePortalKeepsIt)
{
    struct Case
    {
        bool input;
        std::uint32_t castVersion;
        std::uint32_t desktopVersion;
        const char* keptBy;
    };
    for (const Case& each : {Case{true, 4, 2, "SelectDevices"}, Case{false, 4, 1, "SelectSources"}})
    {
        SCOPED_TRACE(each.keptBy);
        StandIn standIn;
        standIn.Answer("grant", each.castVersion, each.desktopVersion);
        PortalRemoteDesktop::Options options;
        options.input = each.input;
        options.restoreToken = "token-before";
        std::unique_ptr<PortalRemoteDesktop> session = Open(options);
        const std::string kept = standIn.Call(each.keptBy);
        EXPECT_TRUE(HasOption(kept, "persist_mode=2")) << kept;
        EXPECT_TRUE(HasOption(kept, "restore_token=token-before")) << kept;
        EXPECT_EQ(session->GetRestoreToken(), "token-after-grant");
        EXPECT_FALSE(standIn.Call(each.input ? "RemoteDesktop.Start" : "ScreenCast.Start").empty());
        // A screen cast alone takes no input: nothing goes to the portal.
        session->SetKeySym(0x61, true);
        EXPECT_EQ(standIn.Call("NotifyKeyboardKeysym").empty(), !each.input);
    }
}

// The person refusing, the dialog ending otherwise, and nobody answering
// all end the set-up with the reason in words, within the dialog's time,
// and close the portal's session.
TEST(PortalRemoteDesktopTest, ADialogNotGrantedEndsTheSetUpInWords)
{
    struct Case
    {
        const char* answer;
        const char* words;
        bool answered;
    };
    for (const Case& each :
         {Case{"cancel", "the person at the desktop did not allow sharing it", true},
          Case{"end", "the desktop's dialog ended without allowing the sharing", false},
          Case{"silent", "nobody answered the desktop's dialog in time", false}})
    {
        SCOPED_TRACE(each.answer);
        StandIn standIn;
        standIn.Answer(each.answer);
        PortalRemoteDesktop::Options options;
        options.dialogWait = std::chrono::milliseconds(300);
        const auto start = std::chrono::steady_clock::now();
        try
        {
            Open(options);
            ADD_FAILURE() << "the session was set up";
        }
        catch (const PortalRefusal& refusal)
        {
            EXPECT_STREQ(refusal.what(), each.words);
            EXPECT_EQ(refusal.Answered(), each.answered);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(standIn.Call("Close"), "Close");
    }
}

// A program that ends while the person is still asked gives up on the
// answer at once and closes the dialog, rather than waiting out the
// dialog's time.
TEST(PortalRemoteDesktopTest, AnAbandonedSetUpClosesTheOpenDialogAtOnce)
{
    StandIn standIn;
    standIn.Answer("silent");
    PortalRemoteDesktop::Options options;
    options.dialogWait = std::chrono::seconds(30);
    int asked = 0;
    // The first look finds the program still running, the next one ending.
    options.abandoned = [&] { return ++asked > 1; };
    const auto start = std::chrono::steady_clock::now();
    try
    {
        Open(options);
        ADD_FAILURE() << "the session was set up";
    }
    catch (const PortalRefusal& refusal)
    {
        EXPECT_STREQ(refusal.what(),
                     "the sharing was given up before the person at the desktop answered");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(standIn.Call("RequestClose"), "RequestClose");
    EXPECT_EQ(standIn.Call("Close"), "Close");
}

// The person at the desktop stopping the sharing from the desktop's own
// indicator closes the portal's session: the session says so in words, and
// the partner's input no longer goes to the portal. A closed session is not
// closed again.
TEST(PortalRemoteDesktopTest, TheSessionClosedAtTheDesktopSaysSoAndTakesNoMoreInput)
{
    StandIn standIn;
    standIn.Answer("grant");
    std::unique_ptr<PortalRemoteDesktop> session = Open();
    session->SetKeySym(0x61, true);
    EXPECT_EQ(session->WhyEnded(), "");
    standIn.EndSession();
    // The signal is on its way once the control call has been answered; a
    // few looks take it (each takes only what has come).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (session->WhyEnded().empty() && std::chrono::steady_clock::now() < deadline)
    {
        standIn.Calls();
    }
    EXPECT_EQ(session->WhyEnded(), "the person at this desktop stopped sharing it");
    session->SetKeySym(0x62, true);
    session->MovePointer(0, 1, 1);
    session.reset();
    std::vector<std::string> notified;
    for (const std::string& line : standIn.Calls())
    {
        if (line.rfind("Notify", 0) == 0 || line == "Close")
        {
            notified.push_back(line);
        }
    }
    EXPECT_EQ(notified, (std::vector<std::string>{"NotifyKeyboardKeysym 97 1"}));
}

// The desktop process shares a Wayland desktop through the portal by
// default: the session bus's portal is enough to take partners, a refused
// dialog shows the partner the pattern screen saying why, and the token of
// the person's choice to be remembered is kept in the settings for the
// next session.
TEST(PortalRemoteDesktopTest, TheDesktopProcessAsksThroughThePortalAndKeepsTheChoice)
{
    kltest::SettingsTestHome home;
    kltest::ScopedEnvironment source("KL_WAYLAND_SOURCE", std::nullopt);
    const klshared::SharedDesktop desktop = WaylandDesktop();
    ASSERT_EQ(desktop.GetKind(), klshared::SharedDesktop::Kind::Wayland);
    EXPECT_EQ(desktop.RefusalText(), L"");
    EXPECT_EQ(desktop.Describe(), L"the Wayland desktop through the desktop portal");

    klgui::UserSettingsGUI settings;
    StandIn standIn;
    standIn.Answer("cancel");
    klshared::SharedDesktop::Devices refused = desktop.Open(&settings);
    EXPECT_FALSE(refused.screen);
    EXPECT_FALSE(refused.input);
    EXPECT_EQ(refused.patternScreen,
              L"Test pattern, not the desktop (the person at this desktop did not allow sharing "
              L"it)");
    standIn.Answer("end");
    EXPECT_EQ(desktop.Open(&settings).patternScreen,
              L"Test pattern, not the desktop (nobody at this desktop answered whether to share "
              L"it)");

    standIn.Answer("grant", 4, 2);
    settings.SetProperty(klgui::UserSettingsGUIKeys::WaylandRestoreToken, std::wstring(L"earlier"),
                         true, klhelper::ChangedByLogic);
    // The stand-in's PipeWire remote is no PipeWire: the screen cannot be
    // had, but the person's choice is kept.
    desktop.Open(&settings);
    EXPECT_TRUE(HasOption(standIn.Call("SelectDevices"), "restore_token=earlier"));
    EXPECT_EQ(settings.GetString(klgui::UserSettingsGUIKeys::WaylandRestoreToken),
              L"token-after-grant");
    // The token lets a later session start without asking: the store keeps
    // it encrypted, as it keeps the login secrets.
    EXPECT_NE(settings.GetPropertyFlags(klgui::UserSettingsGUIKeys::WaylandRestoreToken).valueType &
                  klhelper::ValueTypeBuiltInKeyEncrypted,
              0u);
}

// Each session's desktop is opened off the desktop process's watch of its
// logins: while the person at the desktop still has one session's dialog
// open, another session's opening gets its answer, and a session given up
// (its partner left) closes its dialog at once.
TEST(PortalRemoteDesktopTest, TheSessionsAreServedWhileOnesDialogIsOpen)
{
    kltest::SettingsTestHome home;
    kltest::ScopedEnvironment source("KL_WAYLAND_SOURCE", std::nullopt);
    const klshared::SharedDesktop desktop = WaylandDesktop();
    klgui::UserSettingsGUI settings;
    StandIn standIn;
    standIn.Answer("silent");

    klshared::ScreenOpenings openings;
    std::wstring first;
    std::wstring second;
    const auto openInto = [&](std::wstring& told)
    {
        return [&](const klshared::ScreenOpenings::Abandoned& abandoned)
        { told = desktop.Open(&settings, abandoned).patternScreen; };
    };
    ASSERT_TRUE(openings.Begin(1, openInto(first)));
    EXPECT_FALSE(openings.Begin(1, openInto(first)));
    ASSERT_TRUE(kltest::WaitUntil([&] { return !standIn.Call("RemoteDesktop.Start").empty(); }))
        << "the first session's dialog never opened";

    standIn.Answer("cancel");
    ASSERT_TRUE(openings.Begin(2, openInto(second)));
    ASSERT_TRUE(kltest::WaitUntil([&] { return !openings.IsOpening(2); }));
    EXPECT_EQ(second,
              L"Test pattern, not the desktop (the person at this desktop did not allow sharing "
              L"it)");
    EXPECT_TRUE(openings.IsOpening(1));

    const auto abandonedAt = std::chrono::steady_clock::now();
    openings.Abandon(1);
    ASSERT_TRUE(kltest::WaitUntil([&] { return !openings.IsOpening(1); }));
    EXPECT_LT(std::chrono::steady_clock::now() - abandonedAt, std::chrono::seconds(5));
    EXPECT_EQ(standIn.Call("RequestClose"), "RequestClose");
    EXPECT_NE(first.find(L"Test pattern, not the desktop"), std::wstring::npos);
    openings.Stop();
    EXPECT_FALSE(openings.Begin(3, openInto(first)));
}

// A session given up while its dialog is still closing and then opened
// again (its partner came back) is opened at once; the earlier opening
// winds down on its own, and Stop waits for it.
TEST(PortalRemoteDesktopTest, ASessionOpenedAgainWhileItsAbandonedOpeningWindsDownIsOpened)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool firstStarted = false;
    bool secondRan = false;
    bool firstReturned = false;
    bool secondSawAbandoned = true;
    klshared::ScreenOpenings openings;
    // The first opening takes its time to wind down: it returns only once
    // the second one ran.
    ASSERT_TRUE(openings.Begin(7,
                               [&](const klshared::ScreenOpenings::Abandoned&)
                               {
                                   std::unique_lock<std::mutex> lock(mutex);
                                   firstStarted = true;
                                   changed.notify_all();
                                   changed.wait_for(lock, kltest::kPatience,
                                                    [&] { return secondRan; });
                                   firstReturned = true;
                               }));
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, kltest::kPatience, [&] { return firstStarted; }));
    }
    // Not given up yet: the session is being opened.
    EXPECT_FALSE(openings.Begin(7, [](const klshared::ScreenOpenings::Abandoned&) {}));
    openings.Abandon(7);
    EXPECT_TRUE(openings.Begin(7,
                               [&](const klshared::ScreenOpenings::Abandoned& abandoned)
                               {
                                   std::lock_guard<std::mutex> lock(mutex);
                                   secondSawAbandoned = abandoned();
                                   secondRan = true;
                                   changed.notify_all();
                               }));
    {
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, kltest::kPatience, [&] { return secondRan; }));
        EXPECT_FALSE(secondSawAbandoned);
    }
    openings.Stop();
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_TRUE(firstReturned);
}

}  // namespace
