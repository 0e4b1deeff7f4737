#include "gui/client/controller/CClient.h"
#include "gui/client/controller/ClientWindowValues.h"
#include "session/partner/InfoCommandHandlerBase.h"

namespace klgui
{

bool CClient::IsRemoteCursorShown() const
{
    return m_windowValues->remoteCursorShown.Get();
}

bool CClient::IsBlackScreenOnDisableInput() const
{
    return m_windowValues->blackScreenOnDisableInput.Get();
}

bool CClient::IsRemoteUpdateAvailable() const
{
    return m_windowValues->remoteUpdateAvailable.Get();
}

bool CClient::IsRemoteAudioEnabled() const
{
    return m_windowValues->remoteAudioActive.Get();
}

ObservableValue<bool>& CClient::remoteCursorShown()
{
    return m_windowValues->remoteCursorShown;
}

ObservableValue<bool>& CClient::blackScreenOnDisableInput()
{
    return m_windowValues->blackScreenOnDisableInput;
}

ObservableValue<bool>& CClient::remoteUpdateAvailable()
{
    return m_windowValues->remoteUpdateAvailable;
}

ObservableValue<bool>& CClient::remoteAudioActive()
{
    return m_windowValues->remoteAudioActive;
}

boost::signals2::connection CClient::ConnectAccessControlChanged(const AccessControlSlot& slot)
{
    return m_windowValues->accessControlChanged.connect(slot);
}

boost::signals2::connection CClient::ConnectRemoteOperatingSystem(const PartnerValueSlot& slot)
{
    const auto information = GetPartnerInformation();
    return information ? information->ConnectOSChanged(slot) : boost::signals2::connection();
}

boost::signals2::connection CClient::ConnectRemoteUserLoggedIn(const PartnerValueSlot& slot)
{
    const auto information = GetPartnerInformation();
    return information ? information->ConnectLogonStateChanged(slot)
                       : boost::signals2::connection();
}

boost::signals2::connection CClient::ConnectRemoteSessionLocked(const PartnerValueSlot& slot)
{
    const auto information = GetPartnerInformation();
    return information ? information->ConnectLockStateChanged(slot) : boost::signals2::connection();
}

}  // namespace klgui
