#include "gui/mainwindow/dialogs/proxy/WorkingProxyGUI.h"

#include <mutex>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klgui
{
namespace
{

constexpr std::uint32_t kWorkingProxyRequestTarget = 1;

std::mutex g_listenerMutex;
std::weak_ptr<WorkingProxyGUI> g_listener;

}  // namespace

WorkingProxyGUI::~WorkingProxyGUI()
{
    m_settingsConnections.clear();
}

std::shared_ptr<klclientbase::WorkingProxy> WorkingProxyGUI::GetListener()
{
    std::shared_ptr<WorkingProxyGUI> listener;
    {
        std::lock_guard<std::mutex> lock(g_listenerMutex);
        listener = g_listener.lock();
        if (!listener)
        {
            listener = std::shared_ptr<WorkingProxyGUI>(new WorkingProxyGUI());
            g_listener = listener;
            if (const auto settings = klshared::GetUserSettings())
            {
                const std::weak_ptr<WorkingProxyGUI> weak = listener;
                for (const wchar_t* key : {L"Proxy_Type", L"Proxy_IP", L"ProxyUsername",
                                           L"ProxyPasswordAES", L"Is_Logged_In"})
                {
                    listener->m_settingsConnections.emplace_back(settings->ConnectValueChanged(
                        key,
                        [weak](const std::wstring&, const klhelper::PropertyValue&)
                        {
                            if (const auto alive = weak.lock())
                            {
                                alive->RequestWorkingProxy();
                            }
                        }));
                }
            }
            listener->RequestWorkingProxy();
        }
    }
    return std::make_shared<klclientbase::WorkingProxy>(listener);
}

void WorkingProxyGUI::SendWorkingProxyRequest(ResponseFunction response)
{
    klhelper::BCommand request(kRequestType, 1, nullptr);
    const std::uint8_t ask = 1;
    request.AddParam(klhelper::ipccontrol::proxyinformation::kIsRequest, &ask, 1);
    const auto endpoint = klshared::GetSettingsIpcEndpoint();
    if (!endpoint)
    {
        // As a cancelled request: the base takes its default values.
        response(klhelper::BCommand(), klclientbase::CBCommandCallback::CallbackCancelled);
        return;
    }
    endpoint->SendCommandWithResponse(
        request, kWorkingProxyRequestTarget,
        [response](const klhelper::BCommand& answer,
                   klshared::ISettingsIpcEndpoint::ResponseResult result) {
            response(answer, static_cast<klclientbase::CBCommandCallback::ECallbackResult>(result));
        },
        kResponseTimeoutSeconds);
}

}  // namespace klgui
