/*
 * Sends the network side's proxy password request over a linked interface and plays the user on
 * the headless sheet that it opens. A table of cases varies the expiration and the key pressed,
 * then checks the answer and the log. The clock and the main window are handed to the handler as
 * functions, which lets the tests fix the time and take the window away.
 */
#include "gui/edition/ipc/ProxyControlCommandHandler.h"

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "core/wire/ipc/IpcControlCommands.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "tests/gui/edition/MainWindowFixture.h"
#include "tests/gui/support/LinkedInterface.h"
#include "tests/support/LogFileCapture.h"

namespace klgui
{
namespace
{

using klhelper::BCommand;
using namespace klhelper::ipclink;

// The network side's request for proxy credentials, and what the user does
// with the sheet (nothing: it must not appear).
TEST(ProxyControlCommandHandlerTest, TheSheetAppearsUntilTheRequestExpiresAndAnswersTheService)
{
    struct Case
    {
        const char* name;
        // Without a value the request carries no expiration parameter at all, which is a different
        // case from text that cannot be read as a time.
        std::optional<std::wstring> expiration;
        const char* key;  // pressed on the sheet; null: no sheet expected
        std::uint32_t confirmed;
    };
    // The clock below stands at 2026-12-17 12:00:00. An expiration in 2099 shows the sheet, while
    // one in 2000 or at exactly 12:00:00 does not, so the expiration must be later than the clock.
    // A missing or unreadable expiration does not block the sheet.
    const Case cases[] = {
        {"in the future, confirmed", std::wstring(L"20991231T235959"), "\r", 1},
        {"in the future, cancelled", std::wstring(L"20991231T235959"), "\x1b", 0},
        {"expired", std::wstring(L"20000101T000000"), nullptr, 0},
        {"the very second of the clock", std::wstring(L"20261217T120000"), nullptr, 0},
        {"without expiration", std::nullopt, "\r", 1},
        {"unreadable expiration", std::wstring(L"tomorrow"), "\r", 1},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Window, link and handler are made anew for each case, so answers counted in one case
        // cannot come from another.
        kltest::MainWindowFixture main;
        kltest::LinkedInterface network;
        const auto now = boost::posix_time::from_iso_string("20261217T120000");
        const auto handler = ProxyControlCommandHandler::Create(
            network.link, [now] { return now; }, [&main] { return main.m_mainWindow; });
        // The capture starts before the request is sent, as the message about the expiration is
        // logged while the request is handled.
        kltest::LogFileCapture log;

        BCommand request(Control_ProxyPassword, ClassControl, nullptr);
        request.AddParamUInt(BCommand::kParamCommandId, 4711);
        request.AddParam(klhelper::ipccontrol::proxypassword::kProxy,
                         std::wstring(L"proxy.example:3128"));
        request.AddParam(klhelper::ipccontrol::proxypassword::kText, std::wstring(L"Realm"));
        request.AddParam(klhelper::ipccontrol::proxypassword::kUser, std::wstring(L"alice"));
        request.AddParam(klhelper::ipccontrol::proxypassword::kPassword, std::wstring(L"secret"));
        if (test.expiration)
        {
            request.AddParam(klhelper::ipccontrol::proxypassword::kExpiry, *test.expiration);
        }
        network.Send(request);
        network.Settle();

        const auto sheet = klplatform::HeadlessWindow::Find("Proxy authentication");
        // An expired request may neither show a sheet nor send an answer, not even a refusal. The
        // second Settle gives a late answer the chance to turn up before the check.
        if (test.key == nullptr)
        {
            EXPECT_TRUE(!sheet || !sheet->IsVisible());
            network.Settle();
            EXPECT_TRUE(network.Sent(Control_ProxyPassword).empty());
            continue;
        }
        ASSERT_TRUE(sheet && sheet->IsVisible());
        // The sheet starts out with the user name from the request.
        EXPECT_EQ(sheet->GetLabel("User name"), "alice");
        // Return confirms the sheet and Escape (0x1b) cancels it.
        EXPECT_TRUE(sheet->PressKey(test.key));
        const BCommand answer = network.WaitForSent(Control_ProxyPassword);
        EXPECT_EQ(answer.GetParamUInt(BCommand::kParamRequestId).second, 4711u);
        EXPECT_EQ(answer.GetParamUInt(klhelper::ipccontrol::proxypassword::kConfirmed).second,
                  test.confirmed);
        // User name and password come back unchanged in both outcomes, so after a cancel only the
        // confirmed value of 0 tells the service that the user declined.
        EXPECT_EQ(answer.GetParamString(klhelper::ipccontrol::proxypassword::kUser).second,
                  L"alice");
        EXPECT_EQ(answer.GetParamString(klhelper::ipccontrol::proxypassword::kPassword).second,
                  L"secret");
        // The expected value is 0, so the first half of the pair is compared too, and not just the
        // value as above.
        EXPECT_EQ(answer.GetParamUChar(klhelper::ipccontrol::proxypassword::kRemember),
                  std::make_pair(1u, std::uint8_t{0}));
        EXPECT_EQ(answer.GetParamUInt(ParamTargetMask).second, ProcessTypeNetwork);
        const bool logged = log.Contains(
            "InterProcessGUI::Received_Control_ProxyPassword: Invalid expiration time");
        // Expects the log line for exactly two of the cases that show a sheet: no expiration and
        // "tomorrow". With the 2099 date both conditions are false, so the line must be absent.
        EXPECT_EQ(logged, !test.expiration || *test.expiration == L"tomorrow");
    }
}

TEST(ProxyControlCommandHandlerTest, WithoutTheMainWindowTheRequestIsDroppedUnanswered)
{
    kltest::LinkedInterface network;
    // The function for the main window returns null. The expiration in 2099 has not passed, so it
    // is the missing window that ends the request.
    const auto handler = ProxyControlCommandHandler::Create(
        network.link, nullptr, [] { return std::shared_ptr<CMainWindow>(); });
    BCommand request(Control_ProxyPassword, ClassControl, nullptr);
    request.AddParam(klhelper::ipccontrol::proxypassword::kExpiry,
                     std::wstring(L"20991231T235959"));
    network.Send(request);
    // A second command without any parameters follows on the same link and must not lead to a
    // proxy password answer either.
    network.Send(BCommand(25, ClassControl, nullptr));
    network.Settle();
    EXPECT_TRUE(network.Sent(Control_ProxyPassword).empty());
}

}  // namespace
}  // namespace klgui
