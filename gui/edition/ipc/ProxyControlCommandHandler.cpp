/*
 * Brings a request for proxy credentials from the inter-process link to the main window and sends
 * the user's answer back to the network process. HandleCommand passes the request to
 * Received_Control_ProxyPassword, which needs a main window and an unexpired request before it
 * opens the sheet. The answer arrives later through a callback that keeps only the request's ID
 * and a weak endpoint, so it depends neither on this handler nor on the original command.
 */
#include "gui/edition/ipc/ProxyControlCommandHandler.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "gui/edition/mainwindow/CMainWindow.h"
#include "ipc/InterProcessBase.h"
#include "ipc/dispatch/IpcRouterClock.h"

namespace klgui
{
namespace
{

using klhelper::BCommand;
using namespace klhelper::ipclink;
namespace proxypassword = klhelper::ipccontrol::proxypassword;

constexpr std::uint8_t kProxySettingsChangedType = 25;

}  // namespace

std::shared_ptr<ProxyControlCommandHandler> ProxyControlCommandHandler::Create(
    const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint, Clock clock,
    MainWindowSource mainWindow)
{
    auto handler = std::make_shared<ProxyControlCommandHandler>(endpoint, std::move(clock),
                                                                std::move(mainWindow));
    RegisterForCommands(handler, endpoint);
    return handler;
}

// Empty functions are replaced here, so m_clock and m_mainWindow can be called without a check.
// The source is asked again for each request, so the handler may be created before the main window
// exists.
ProxyControlCommandHandler::ProxyControlCommandHandler(
    std::weak_ptr<klinterprocessbase::InterProcessBase> endpoint, Clock clock,
    MainWindowSource mainWindow)
    : m_endpoint(std::move(endpoint)),
      m_clock(clock ? std::move(clock)
                    : Clock([] { return boost::posix_time::second_clock::universal_time(); })),
      m_mainWindow(mainWindow ? std::move(mainWindow) : MainWindowSource(CMainWindow::Get))
{
}

void ProxyControlCommandHandler::GetCommands(klinterprocessbase::CommandMap& commands)
{
    commands[ClassControl][klinterprocessbase::PriorityDefault] = {Control_ProxyPassword,
                                                                   kProxySettingsChangedType};
}

bool ProxyControlCommandHandler::HandleCommand(const std::shared_ptr<BCommand>& command)
{
    switch (command->GetCommandType())
    {
        case kProxySettingsChangedType:
            return true;
        case Control_ProxyPassword:
            Received_Control_ProxyPassword(*command);
            return true;
        default:
            return false;
    }
}

boost::posix_time::ptime ProxyControlCommandHandler::ReadExpiration(const BCommand& command)
{
    const std::wstring text = command.GetParamString(proxypassword::kExpiry).second;
    const boost::posix_time::ptime parsed =
        klinterprocessbase::IpcRouterClock::ParseRouterTime(text, nullptr);
    // Special values are not_a_date_time and the infinities, none of which gives a usable
    // comparison with the clock. The replacement is an ordinary time at the end of the year 9999,
    // which the current time does not reach.
    if (parsed.is_special())
    {
        klhelper::Log(klhelper::LogFormat(L"InterProcessGUI::Received_Control_ProxyPassword: "
                                          L"Invalid expiration time: %1%") %
                          text,
                      klhelper::LogLevelInfo);
        return boost::posix_time::ptime(boost::posix_time::max_date_time);
    }
    return parsed;
}

void ProxyControlCommandHandler::Received_Control_ProxyPassword(const BCommand& command)
{
    // With no main window the request ends here and no answer is sent.
    const std::shared_ptr<CMainWindow> mainWindow = m_mainWindow();
    if (!mainWindow)
    {
        return;
    }
    const std::wstring proxy = command.GetParamString(proxypassword::kProxy).second;
    const std::wstring message = command.GetParamString(proxypassword::kText).second;
    const std::wstring user = command.GetParamString(proxypassword::kUser).second;
    const std::wstring password = command.GetParamString(proxypassword::kPassword).second;
    // Read now because the callback outlives this call, while `command` is only a reference.
    const std::uint32_t requestID = command.GetParamUInt(BCommand::kParamCommandId).second;
    // The moment of expiry itself already counts as expired: with an expiry of 12:00:00 the sheet
    // still opens at 11:59:59, but not at 12:00:00. An expired request gets no answer.
    if (m_clock() >= ReadExpiration(command))
    {
        return;
    }
    const auto endpointRef = m_endpoint;
    mainWindow->ShowProxyAuthentification(
        proxy, message,
        [endpointRef, requestID](bool confirmed, const std::wstring& userName,
                                 const std::wstring& secret, bool save)
        {
            const auto target = endpointRef.lock();
            if (!target)
            {
                return;
            }
            // No request command is at hand to build the answer from, so the saved ID is added by
            // hand to let the receiver match the two. A refusal is sent as well, with the
            // confirmed parameter at 0.
            BCommand answer(Control_ProxyPassword, ClassControl, nullptr);
            answer.AddParamUInt(BCommand::kParamRequestId, requestID);
            answer.AddParamUInt(proxypassword::kConfirmed, confirmed ? 1 : 0);
            answer.AddParam(proxypassword::kUser, userName);
            answer.AddParam(proxypassword::kPassword, secret);
            // Sent as a single raw byte, unlike the confirmed flag above, which goes out as an
            // unsigned integer; the two must be read differently.
            const std::uint8_t saveByte = save ? 1 : 0;
            answer.AddParam(proxypassword::kRemember, &saveByte, 1);
            target->SendCommand(answer, ProcessTypeNetwork);
        },
        user, password);
}

}  // namespace klgui
