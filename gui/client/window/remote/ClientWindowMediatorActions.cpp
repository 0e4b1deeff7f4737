// The remote-control window mediator's actions: the widgets and the
// commands it sends the partner for the window's toolbar and menus.
#include "gui/client/window/remote/ClientWindowMediator.h"

#include "core/logging/Logging.h"

#include "gui/client/controller/CClient.h"
#include "gui/client/controller/ClientRemoteState.h"

#include "gui/client/window/controllers/ClientWindowController.h"

#include "gui/widgets/base/IKLWidget.h"

#include "gui/widgets/base/IKLWidgetViewMac.h"

#include "gui/widgets/manager/CWidgetManager.h"

namespace klgui
{
namespace
{

constexpr std::uint32_t kMediatorOutgoingSide = 2;
constexpr int kMediatorWidgetPlacement = 24;
constexpr std::uint32_t kMediatorPartnerInputEnabled = 0;
constexpr std::uint32_t kMediatorPartnerInputDisabled = 1;
constexpr std::uint32_t kMediatorPartnerInputBlackScreen = 2;

}  // namespace

void ClientWindowMediator::OpenWidget(int type)
{
    const auto client = Client();
    if (!client)
    {
        klhelper::Log(L"-[ClientWindowMediator openWidget:]: No valid ClientPtr pointer.",
                      klhelper::LogLevelError);
        return;
    }
    const auto manager = CWidgetManager::GetInstance();
    if (static_cast<std::uint32_t>(client->GetEndpointSide()) != kMediatorOutgoingSide)
    {
        const auto widget = manager->CreateWidget(type, client->GetControlPanel(), client, true,
                                                  false, true, false, -1, false);
        manager->ShowWidget(widget, kMediatorWidgetPlacement);
        return;
    }
    auto widget = manager->GetWidget(type, client);
    if (!widget)
    {
        widget = manager->CreateClientWidget(type, client, false, true, true, false);
    }
    if (!widget)
    {
        return;
    }
    manager->ShowWidget(widget, kMediatorWidgetPlacement);
    if (const auto view = widget->GetView())
    {
        view->ShowControl();
    }
}

void ClientWindowMediator::OpenFileTransfer()
{
    if (const auto client = Client())
    {
        // The session applies its access rules and says itself when the
        // window may not open.
        client->OpenFileTransfer();
    }
}

void ClientWindowMediator::RefreshRemoteScreen()
{
    if (const auto client = Client())
    {
        client->RefreshRemoteScreen();
    }
}

void ClientWindowMediator::RequestRemoteControl()
{
    if (const auto client = Client())
    {
        client->RequestRemoteControl();
    }
}

void ClientWindowMediator::RequestDirectionChange()
{
    if (const auto client = Client())
    {
        client->StartDirectionChange(
            true, static_cast<std::uint64_t>(client->GetParticipantIdentifier().ToInt64()));
    }
}

void ClientWindowMediator::SendRemoteUpdate()
{
    if (const auto client = Client())
    {
        client->SendRemoteUpdate(true);
    }
}

void ClientWindowMediator::SendCtrlAltDelete()
{
    if (const auto client = Client())
    {
        client->SendCtrlAltDelete();
    }
}

void ClientWindowMediator::SendRemoteLogoff()
{
    if (const auto client = Client())
    {
        client->SendRemoteLogoff();
    }
}

void ClientWindowMediator::SendRemoteReboot()
{
    if (const auto client = Client())
    {
        client->SendRemoteReboot();
    }
}

void ClientWindowMediator::SendRemoteSafeReboot()
{
    if (const auto client = Client())
    {
        client->SendRemoteSafeReboot();
    }
}

void ClientWindowMediator::SendLockWorkstation()
{
    if (const auto client = Client())
    {
        client->SendLockWorkstation();
    }
}

void ClientWindowMediator::SendWindowsUIEvent(std::uint32_t event)
{
    if (const auto client = Client())
    {
        client->SendWindowsUIEvent(event);
    }
}

void ClientWindowMediator::SendShowRemoteCursor(bool show)
{
    if (const auto client = Client())
    {
        client->remoteCursorShown().Set(show);
        client->SendInfo();
    }
}

void ClientWindowMediator::SendSingleWindowActive(bool active)
{
    const auto client = Client();
    if (!client)
    {
        return;
    }
    if (active)
    {
        client->SetSelectingSingleWindow();
    }
    else
    {
        client->SendLeaveSingleWindow();
    }
}

void ClientWindowMediator::SendAutoLockOnSessionEnd(bool lock)
{
    const auto client = Client();
    if (client && m_remoteProperties->IsSet(ClientRemoteProperties::kLockWorkstationSupported) &&
        client->IsInputAllowed())
    {
        client->SendAutoLockOnSessionEnd(lock);
    }
}

void ClientWindowMediator::SendRemoteAudioEnabled(bool enabled)
{
    const auto client = Client();
    if (!client)
    {
        return;
    }
    if (enabled)
    {
        client->EnableRemoteAudio();
    }
    else
    {
        client->DisableRemoteAudio();
    }
}

void ClientWindowMediator::SendDisableServerInput()
{
    const auto client = Client();
    if (!client)
    {
        return;
    }
    const std::int32_t state = client->GetClientRemoteState()->remotePartnerInputState().Get();
    if (state != 0)
    {
        client->DisableServerInput(kMediatorPartnerInputEnabled);
    }
    else
    {
        client->DisableServerInput(client->IsBlackScreenOnDisableInput()
                                       ? kMediatorPartnerInputBlackScreen
                                       : kMediatorPartnerInputDisabled);
    }
}

void ClientWindowMediator::SendShowBlackScreen()
{
    const auto client = Client();
    if (!client)
    {
        return;
    }
    client->blackScreenOnDisableInput().Set(!client->IsBlackScreenOnDisableInput());
    const std::int32_t state = client->GetClientRemoteState()->remotePartnerInputState().Get();
    // Input that stays on keeps it on; the new choice counts from the next
    // disable.
    const std::uint32_t next = state == 1   ? kMediatorPartnerInputBlackScreen
                               : state == 2 ? kMediatorPartnerInputDisabled
                                            : kMediatorPartnerInputEnabled;
    client->DisableServerInput(next);
}

void ClientWindowMediator::SetQualitySettings(const DisplayQualitySettings& settings)
{
    const auto client = Client();
    if (!client)
    {
        return;
    }
    const klshared::TQualitySettingsStruct current = client->GetQualitySettings();
    CClient::QualityRequest request;
    request.mode = settings.Mode();
    request.colors = static_cast<std::int32_t>(settings.BitsPerPixel());
    request.compression = static_cast<std::int32_t>(settings.Quality());
    request.useHooks = settings.IsHooksUsed();
    request.useAeroGlass = settings.IsAeroUsed();
    request.removeWallpaper = settings.IsWallpaperRemoved();
    request.disableAnimations = current.DisableGuiAnimations;
    request.useVideoCodec = current.UseVideoCodec;
    request.remoteCursor = client->IsRemoteCursorShown();
    client->SetQualityMode(request, true);
}

void ClientWindowMediator::SetScaled(bool scaled)
{
    if (const auto controller = GetClientWindowController())
    {
        controller->SetScalingMode(scaled ? ClientWindowBaseController::kScaled
                                          : ClientWindowBaseController::kActualPixels);
    }
}

}  // namespace klgui
