#include "gui/edition/mainwindow/MainWindowInterface.h"

#include "core/logging/Logging.h"
#include "gui/client/manager/SessionManagerClient.h"
#include "gui/edition/mainwindow/CMainWindow.h"
#include "gui/edition/mainwindow/MainWindowControllerBase.h"
#include "gui/edition/mainwindow/MainWindowNotifications.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "session/connect/CConnectParam.h"
#include "session/login/LoginManager.h"

namespace
{

std::wstring Cut(const std::wstring& text)
{
    return text.substr(0, MainWindowInterface::kMaximumTextLength);
}

}  // namespace

MainWindowInterface::MainWindowInterface()
    : m_observer(klgui::NotificationCenter::DefaultCenter().AddObserver(
          klgui::kMainWindowUpdatePasswordNotification,
          [this](const klgui::Notification&) { UpdatePassword(); }))
{
}

MainWindowInterface::~MainWindowInterface()
{
    klgui::NotificationCenter::DefaultCenter().RemoveObserver(m_observer);
}

void MainWindowInterface::SetTimerSource(std::shared_ptr<klgui::GuiTimerSource> timers)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_timers = std::move(timers);
}

void MainWindowInterface::UpdatePassword()
{
    if (const auto mainWindow = klgui::CMainWindow::Get())
    {
        mainWindow->UpdatePassword(false);
    }
}

void MainWindowInterface::MainWindowDidFinishLoad(
    std::shared_ptr<klgui::MainWindowControllerBase> controller)
{
    if (const auto mainWindow = klgui::CMainWindow::Get())
    {
        mainWindow->SetWindowController(std::move(controller));
    }
}

void MainWindowInterface::ConnectRemoteControl(const std::wstring& partnerId)
{
    Connect(partnerId, kRemoteControl);
}

void MainWindowInterface::ConnectFileTransfer(const std::wstring& partnerId)
{
    Connect(partnerId, kFileTransfer);
}

void MainWindowInterface::ConnectMeeting(const std::wstring& meetingId)
{
    Connect(meetingId, kMeeting);
}

void MainWindowInterface::ConnectMeeting(const std::wstring& meetingId,
                                         const std::wstring& password)
{
    Connect(meetingId, kMeeting, password);
}

void MainWindowInterface::Connect(const std::wstring& partnerId, std::uint32_t mode,
                                  const std::optional<std::wstring>& password)
{
    const auto mainWindow = klgui::CMainWindow::Get();
    if (!mainWindow)
    {
        klhelper::Log(
            L"-[MainWindowInterface connect:mode:password:]: Tried to connect without "
            L"main window",
            klhelper::LogLevelError);
        return;
    }
    mainWindow->Connect(partnerId, password.value_or(std::wstring()), mode);
}

std::uint32_t MainWindowInterface::ConnectionModeFromString(const std::optional<std::wstring>& mode)
{
    if (mode == std::wstring(L"meeting"))
    {
        return kMeeting;
    }
    if (mode == std::wstring(L"fileTransfer"))
    {
        return kFileTransfer;
    }
    return kRemoteControl;
}

std::shared_ptr<klshared::CConnectParam> MainWindowInterface::MakeConnectParams(
    const std::wstring& partnerText, const std::wstring& password,
    const std::optional<std::wstring>& modeString, const std::optional<long>& quality)
{
    auto connectParam = klshared::CreateConnectParam(nullptr, false);
    connectParam->partnerIDText = Cut(partnerText);
    connectParam->password = Cut(password);
    // Loads the mode's own quality settings (remote control, presentation).
    connectParam->SetConnectionMode(ConnectionModeFromString(modeString));
    const std::uint32_t qualityMode =
        quality ? static_cast<std::uint32_t>(*quality - 1) : kNoQualityGiven;
    if (qualityMode != kNoQualityGiven)
    {
        klshared::TQualitySettingsStruct settings;
        settings.QualityMode = qualityMode;
        connectParam->SetQualitySettings(settings);
    }
    return connectParam;
}

void MainWindowInterface::ConnectWithConnectParamData(const std::wstring& partnerText,
                                                      const std::wstring& password,
                                                      const std::optional<std::wstring>& modeString,
                                                      const std::optional<long>& quality)
{
    const auto mainWindow = klgui::CMainWindow::Get();
    if (!mainWindow)
    {
        return;
    }
    mainWindow->ConnectWithParams(MakeConnectParams(partnerText, password, modeString, quality));
}

void MainWindowInterface::AbortConnection()
{
    if (!klgui::SessionManagerClient::Peek())
    {
        klhelper::Log(
            L"-[MainWindowInterface abortConnection]: Tried to abort connection "
            L"without main window",
            klhelper::LogLevelError);
        return;
    }
    klshared::LoginManager::GetInstance()->EndAllLogins();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_timers)
    {
        m_timers = klgui::GuiTimerSource::MainLoop();
    }
    m_enableTimer = m_timers->Start(kEnableControlsDelay, [this] { EnableControlsAfterAbort(); });
}

void MainWindowInterface::EnableControlsAfterAbort()
{
    klgui::NotificationCenter::DefaultCenter().Post(klgui::kMainWindowEnableControlsNotification);
}

namespace
{

std::shared_ptr<klplatform::HeadlessWindow> MainWindowOfTheInterface(
    const std::shared_ptr<klgui::MainWindowControllerBase>& controller)
{
    return controller ? controller->GetWindow() : nullptr;
}

}  // namespace

void MainWindowInterface::AddChildWindow(const klplatform::HeadlessWindow& window)
{
    if (const auto mainWindow = MainWindowOfTheInterface(Window()))
    {
        mainWindow->AddChildWindow(window.GetNumber());
    }
}

void MainWindowInterface::RemoveChildWindow(const klplatform::HeadlessWindow& window)
{
    if (const auto mainWindow = MainWindowOfTheInterface(Window()))
    {
        mainWindow->RemoveChildWindow(window.GetNumber());
    }
}

bool MainWindowInterface::IsMainWindow(int windowNumber) const
{
    const auto mainWindow = klgui::CMainWindow::Get();
    return mainWindow && mainWindow->GetWindowController() &&
           mainWindow->GetWindowHandle() == static_cast<std::int64_t>(windowNumber);
}

std::shared_ptr<klgui::MainWindowControllerBase> MainWindowInterface::Window() const
{
    const auto mainWindow = klgui::CMainWindow::Get();
    return mainWindow ? mainWindow->GetWindowController() : nullptr;
}
