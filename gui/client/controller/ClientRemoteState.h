#pragma once

#include <cstdint>

#include "gui/client/controller/ObservableValue.h"

namespace klshared
{
// Whether the partner may change its screen resolution in this session.
enum CANCHANGESCREENRESOLUTION : std::int32_t
{
    CanChangeScreenResolutionNo = 0,
    CanChangeScreenResolutionYes = 1,
    CanChangeScreenResolutionUnknown = 2,
};
}  // namespace klshared

namespace klgui
{

// What an outgoing session knows about the partner's side: the remote
// actions it supports, the state of its input and a few options, each with
// its change signal. Owned by the session controller; written on its
// client thread, read by the remote-control window on the main thread.
class ClientRemoteState
{
public:
    ObservableValue<bool>& remoteAudioSupported() { return m_remoteAudioSupported; }
    ObservableValue<bool>& remoteRebootSupported() { return m_remoteRebootSupported; }
    ObservableValue<bool>& remoteSafeRebootSupported() { return m_remoteSafeRebootSupported; }
    ObservableValue<bool>& remoteLogOffSupported() { return m_remoteLogOffSupported; }
    ObservableValue<bool>& whiteboardRemoteControlSupported()
    {
        return m_whiteboardRemoteControlSupported;
    }
    ObservableValue<bool>& ctrlAltDeleteSupported() { return m_ctrlAltDeleteSupported; }
    ObservableValue<bool>& lockWorkstationSupported() { return m_lockWorkstationSupported; }
    ObservableValue<bool>& autoLockWorkstationSupported() { return m_autoLockWorkstationSupported; }
    ObservableValue<bool>& autoLockOnSessionEnd() { return m_autoLockOnSessionEnd; }
    ObservableValue<bool>& remoteUpdateSupported() { return m_remoteUpdateSupported; }
    ObservableValue<bool>& remoteControlAltDeleteDisabled()
    {
        return m_remoteControlAltDeleteDisabled;
    }
    ObservableValue<bool>& remoteAccessControlSupported() { return m_remoteAccessControlSupported; }
    ObservableValue<bool>& remoteAccessControl2Supported()
    {
        return m_remoteAccessControl2Supported;
    }
    ObservableValue<bool>& sessionRecordingDisabled() { return m_sessionRecordingDisabled; }
    ObservableValue<std::int32_t>& remoteWinEventUIControlEvents()
    {
        return m_remoteWinEventUIControlEvents;
    }
    ObservableValue<std::int32_t>& remotePartnerInputState() { return m_remotePartnerInputState; }
    // The partner told the state of its local input (parameter 9): it can
    // switch it off, whatever its operating system.
    ObservableValue<bool>& remotePartnerInputSwitchable() { return m_remotePartnerInputSwitchable; }
    ObservableValue<std::int32_t>& canChangeScreenResolution()
    {
        return m_canChangeScreenResolution;
    }

private:
    ObservableValue<bool> m_remoteAudioSupported{false};
    ObservableValue<bool> m_remoteRebootSupported{false};
    ObservableValue<bool> m_remoteSafeRebootSupported{false};
    ObservableValue<bool> m_remoteLogOffSupported{false};
    ObservableValue<bool> m_whiteboardRemoteControlSupported{false};
    ObservableValue<bool> m_ctrlAltDeleteSupported{false};
    ObservableValue<bool> m_lockWorkstationSupported{false};
    ObservableValue<bool> m_autoLockWorkstationSupported{false};
    ObservableValue<bool> m_autoLockOnSessionEnd{false};
    ObservableValue<bool> m_remoteUpdateSupported{false};
    ObservableValue<bool> m_remoteControlAltDeleteDisabled{false};
    ObservableValue<bool> m_remoteAccessControlSupported{true};
    ObservableValue<bool> m_remoteAccessControl2Supported{true};
    ObservableValue<bool> m_sessionRecordingDisabled{false};
    ObservableValue<std::int32_t> m_remoteWinEventUIControlEvents{0};
    ObservableValue<std::int32_t> m_remotePartnerInputState{0};
    ObservableValue<bool> m_remotePartnerInputSwitchable{false};
    ObservableValue<std::int32_t> m_canChangeScreenResolution{
        klshared::CanChangeScreenResolutionUnknown};
};

}  // namespace klgui
