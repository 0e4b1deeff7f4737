#include "gui/client/window/ConnectionInfoController.h"

#include <chrono>
#include <cwctype>
#include <utility>

#include "app/dispatch/MainThreadCall.h"
#include "app/text/ClientBaseText.h"
#include "app/text/TranslateStringID.h"
#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"
#include "core/text/TextConversion.h"
#include "gui/client/screen/CRemoteDesktop.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/records/RCAccessControl.h"

namespace klgui
{
namespace
{

constexpr std::chrono::milliseconds kInfoRefreshInterval{1000};
constexpr int kInfoIncomingSide = 1;
constexpr std::uint32_t kInfoRemoteControlMode = 1;
constexpr std::uint32_t kInfoPalettedDepth = 8;

// The window's lines in the order they print, with the text each shows.
struct InfoLine
{
    const char* label;
    std::wstring ConnectionInfoImpl::ConnectionInfoTexts::*text;
};

using Texts = ConnectionInfoImpl::ConnectionInfoTexts;
const InfoLine kInfoLines[] = {
    {"Partner version", &Texts::partnerVersion},
    {"Connection type", &Texts::connectionType},
    {"Duration", &Texts::duration},
    {"Traffic", &Texts::traffic},
    {"Display", &Texts::display},
    {"File transfer", &Texts::fileTransfer},
    {"Remote control", &Texts::remoteControl},
    {"View screen", &Texts::viewScreen},
    {"Control remote application", &Texts::controlRemoteApplication},
    {"Block remote input", &Texts::blockRemoteInput},
    {"Change sides", &Texts::switchSides},
};

// The carriers' names of the network side's session text, as shown.
const std::pair<const wchar_t*, const wchar_t*> kShownCarrierNames[] = {
    {L"Tcp", L"TCP"},
    {L"Http", L"HTTP"},
    {L"HttpFast", L"HTTP (fast)"},
    {L"Port443", L"TCP port 443"},
};

std::wstring UnknownText()
{
    return TranslateStringID(L"IDS_VERSION_UNKNOWN");
}

std::uint32_t IncomingQuality(const klshared::CConnectParam* param)
{
    if (!param || param->GetConnectionMode() != kInfoRemoteControlMode)
    {
        return 0;
    }
    const auto settings = klshared::GetUserSettings();
    if (!settings)
    {
        return 0;
    }
    const int quality = settings->GetInt(klshared::UserSettingsKeys::Remote_Compression);
    return quality > 0 ? static_cast<std::uint32_t>(quality) : 0;
}

}  // namespace

std::wstring ConnectionInfoImpl::CalculateDuration(std::uint32_t startTick, std::uint32_t now)
{
    return klclientbase::FormatDuration(startTick, now);
}

std::wstring ConnectionInfoImpl::CalculateTraffic(const CServerClientBaseGUI& session)
{
    try
    {
        return klclientbase::FormatByteSize(static_cast<std::int64_t>(session.GetTrafficOut())) +
               L" / " +
               klclientbase::FormatByteSize(static_cast<std::int64_t>(session.GetTrafficIn()));
    }
    catch (const klhelper::CException& error)
    {
        klhelper::Log(
            klhelper::LogFormat(L"ConnectionInfoImpl::CalculateTraffic() exception: %1%") %
                klhelper::Utf8ToWString(error.what()),
            klhelper::LogLevelError);
        return std::wstring();
    }
}

std::wstring ConnectionInfoImpl::ShownConnectionType(const std::wstring& text)
{
    std::wstring shown;
    std::size_t at = 0;
    while (at < text.size())
    {
        // Words are runs of letters and digits; what lies between them stays.
        std::size_t end = at;
        while (end < text.size() && std::iswalnum(text[end]))
        {
            ++end;
        }
        if (end == at)
        {
            shown += text[at++];
            continue;
        }
        std::wstring word = text.substr(at, end - at);
        for (const auto& [name, readable] : kShownCarrierNames)
        {
            if (word == name)
            {
                word = readable;
                break;
            }
        }
        shown += word;
        at = end;
    }
    return shown;
}

std::wstring ConnectionInfoImpl::DisplayText(std::uint32_t width, std::uint32_t height,
                                             std::uint32_t bitsPerPixel, std::uint32_t quality)
{
    if (width == 0 || height == 0 || bitsPerPixel == 0 || quality == 0)
    {
        return UnknownText();
    }
    // "%1%×%2%×%3%bpp"
    std::wstring text = std::to_wstring(width) + L"\u00d7" + std::to_wstring(height) + L"\u00d7" +
                        std::to_wstring(bitsPerPixel) + L"bpp";
    if (bitsPerPixel > kInfoPalettedDepth)
    {
        text += L", Q=" + std::to_wstring(quality);
    }
    return text;
}

bool ConnectionInfoImpl::GetConnectionInfo(ConnectionInfoTexts& texts,
                                           const std::shared_ptr<CServerClientBaseGUI>& session,
                                           const std::weak_ptr<CRemoteDesktop>& remoteDesktop)
{
    return GetConnectionInfo(texts, session, remoteDesktop,
                             static_cast<std::uint32_t>(klhelper::GetTickCount()));
}

bool ConnectionInfoImpl::GetConnectionInfo(ConnectionInfoTexts& texts,
                                           const std::shared_ptr<CServerClientBaseGUI>& session,
                                           const std::weak_ptr<CRemoteDesktop>& remoteDesktop,
                                           std::uint32_t now)
{
    if (!session)
    {
        return false;
    }
    const auto socket = session->GetPseudoSocket();
    if (!socket || socket->IsClosed() || session->GetEndpointSide() == 0)
    {
        return false;
    }

    texts.partnerVersion = session->GetPartnerVersion();
    if (texts.partnerVersion.empty())
    {
        texts.partnerVersion = UnknownText();
    }
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t depth = 0;
    std::uint32_t quality = 0;
    if (session->GetEndpointSide() == kInfoIncomingSide)
    {
        session->GetOwnScreen(width, height, depth);
        quality = IncomingQuality(session->GetConnectParam().get());
    }
    else
    {
        quality = session->GetQualitySettings().Compression;
        if (const auto desktop = remoteDesktop.lock())
        {
            const auto size = desktop->GetRemoteScreenSize();
            width = static_cast<std::uint32_t>(size.width);
            height = static_cast<std::uint32_t>(size.height);
            depth = desktop->GetColorDepth();
        }
    }

    const klclientbase::RCAccessControl access = session->GetAccessControl();
    const auto text = [](int value)
    { return klclientbase::RCAccessControl::AccessValueToString(value); };
    texts.fileTransfer = text(access.GetFileTransfer());
    texts.remoteControl = text(access.GetRemoteControl());
    texts.vpn = text(access.GetAllowVPN());
    texts.controlRemoteApplication = text(access.GetControlRemoteKL());
    texts.blockRemoteInput = text(access.GetAllowDisableRemoteInput());
    texts.switchSides = text(access.GetSwitchSides());
    texts.viewScreen = text(access.GetAllowPartnerViewDesktop());
    texts.shareFilesWithMe = text(access.GetShareFilesWithMe());
    texts.traffic = CalculateTraffic(*session);
    texts.connectionType = ShownConnectionType(session->GetSessionInfoText());
    texts.duration = CalculateDuration(socket->GetStartTime(), now);
    texts.display = DisplayText(width, height, depth, quality);
    return true;
}

ConnectionInfoController::ConnectionInfoController(
    const std::shared_ptr<CServerClientBaseGUI>& session,
    std::weak_ptr<CRemoteDesktop> remoteDesktop,
    std::weak_ptr<klplatform::HeadlessWindow> parentWindow, const std::wstring& partnerName,
    std::function<void()> closeConnectionInfo, std::shared_ptr<GuiTimerSource> timers)
    : DialogBaseWindowController(kWindowTitle),
      m_session(session),
      m_remoteDesktop(std::move(remoteDesktop)),
      m_parentWindow(std::move(parentWindow)),
      m_partnerName(partnerName),
      m_closeConnectionInfo(std::move(closeConnectionInfo)),
      m_timers(timers ? std::move(timers) : GuiTimerSource::MainLoop())
{
}

ConnectionInfoController::~ConnectionInfoController() = default;

void ConnectionInfoController::WindowDidLoad()
{
    const auto& window = GetWindow();
    std::vector<std::string> names;
    for (const InfoLine& line : kInfoLines)
    {
        names.emplace_back(line.label);
    }
    m_layout = std::make_unique<ConnectionInfoLayout>(window, names);
    AwakeFromNib();
    if (!m_partnerName.empty())
    {
        window->SetTitle(std::string(kWindowTitle) + " (" + klhelper::WStringToUtf8(m_partnerName) +
                         ")");
    }
    if (const auto parent = m_parentWindow.lock())
    {
        parent->AddChildWindow(window->GetNumber());
        m_attached = true;
    }
    ShowWindow();
    OnTimer();
}

void ConnectionInfoController::ArmTimer()
{
    const std::weak_ptr<KLWindowController> weak = weak_from_this();
    m_timer = m_timers->Start(kInfoRefreshInterval,
                              [weak]
                              {
                                  if (const auto self = weak.lock())
                                  {
                                      static_cast<ConnectionInfoController&>(*self).OnTimer();
                                  }
                              });
}

void ConnectionInfoController::OnTimer()
{
    ConnectionInfoImpl::ConnectionInfoTexts texts;
    if (!ConnectionInfoImpl::GetConnectionInfo(texts, m_session.lock(), m_remoteDesktop))
    {
        // The session is over.
        Close();
        return;
    }
    for (const InfoLine& line : kInfoLines)
    {
        m_layout->SetValue(line.label, klhelper::WStringToUtf8(texts.*line.text));
    }
    ArmTimer();
}

void ConnectionInfoController::WindowWillClose()
{
    if (m_timer)
    {
        m_timer->Cancel();
        m_timer.reset();
    }
    if (m_attached)
    {
        m_attached = false;
        if (const auto parent = m_parentWindow.lock())
        {
            parent->RemoveChildWindow(GetWindow()->GetNumber());
        }
    }
    if (auto close = std::exchange(m_closeConnectionInfo, nullptr))
    {
        // The parent drops this controller: never from within its own close.
        if (const auto mainThread = GetMainThreadCall())
        {
            mainThread->PostAsync(close);
        }
        else
        {
            close();
        }
    }
}

std::shared_ptr<ConnectionInfoController> ShowConnectionInfo(
    const std::shared_ptr<CServerClientBaseGUI>& session,
    std::weak_ptr<CRemoteDesktop> remoteDesktop,
    std::weak_ptr<klplatform::HeadlessWindow> parentWindow, const std::wstring& partnerName,
    std::function<void()> closeConnectionInfo, std::shared_ptr<GuiTimerSource> timers)
{
    auto controller = std::make_shared<ConnectionInfoController>(
        session, std::move(remoteDesktop), std::move(parentWindow), partnerName,
        std::move(closeConnectionInfo), std::move(timers));
    controller->WindowDidLoad();
    return controller;
}

}  // namespace klgui
