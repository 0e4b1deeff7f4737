#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include "gui/client/window/quality/DisplayQualitySettings.h"
#include "settings/records/RCAccessControl.h"

namespace klgui
{

class CClient;

// The remote-control window's picture of the partner side of one outgoing
// session: what the partner's machine supports and what state it is in,
// the session's access rights and its display quality, each as a value
// under its key. It connects one slot to each change signal of the session
// (ClientRemoteState, ClientWindowValues, the partner information, the
// access record and the connect parameters' quality) and copies every
// change into its own value in a block posted to the main thread, so
// observers of OnChanged always run there, in the order each source
// changed. The current values of the session arrive with those posted
// blocks, not at construction.
//
// Made only through Create (a posted block holds the object). Threads:
// the getters, the setters and OnChanged on the main thread; the session's
// slots on whichever thread changes a value. Dropping the object
// disconnects every slot; a block still queued keeps it alive and applies.
class ClientRemoteProperties : public std::enable_shared_from_this<ClientRemoteProperties>
{
public:
    // Boolean keys.
    static constexpr const char* kRemoteUpdateAvailable = "remoteUpdateAvailable";
    static constexpr const char* kBlackScreenOnDisableInput = "blackScreenOnDisableInput";
    static constexpr const char* kUsingSingleWindow = "usingSingleWindow";
    static constexpr const char* kSelectingSingleWindow = "selectingSingleWindow";
    static constexpr const char* kRemoteCursorShown = "remoteCursorShown";
    static constexpr const char* kRemoteAudioActive = "remoteAudioActive";
    static constexpr const char* kSessionRecordingDisabled = "sessionRecordingDisabled";
    static constexpr const char* kRemoteAudioSupported = "remoteAudioSupported";
    static constexpr const char* kRemoteRebootSupported = "remoteRebootSupported";
    static constexpr const char* kRemoteSafeRebootSupported = "remoteSafeRebootSupported";
    static constexpr const char* kRemoteLogOffSupported = "remoteLogOffSupported";
    static constexpr const char* kWhiteboardRemoteControlSupported =
        "whiteboardRemoteControlSupported";
    static constexpr const char* kCtrlAltDeleteSupported = "ctrlAltDeleteSupported";
    static constexpr const char* kLockWorkstationSupported = "lockWorkstationSupported";
    static constexpr const char* kAutoLockWorkstationSupported = "autoLockWorkstationSupported";
    static constexpr const char* kAutoLockOnSessionEnd = "autoLockOnSessionEnd";
    static constexpr const char* kRemoteUpdateSupported = "remoteUpdateSupported";
    static constexpr const char* kRemoteControlAltDeleteDisabled = "remoteControlAltDeleteDisabled";
    static constexpr const char* kRemoteAccessControlSupported = "remoteAccessControlSupported";
    static constexpr const char* kChangeScreenResolutionSupported =
        "changeScreenResolutionSupported";
    static constexpr const char* kRemoteUserLoggedIn = "remoteUserLoggedIn";
    static constexpr const char* kRemoteSessionLocked = "remoteSessionLocked";
    // Integer keys.
    static constexpr const char* kRemoteOperatingSystem = "remoteOperatingSystem";
    static constexpr const char* kCountOfMonitors = "countOfMonitors";
    static constexpr const char* kRemotePartnerInputState = "remotePartnerInputState";
    static constexpr const char* kRemotePartnerInputSwitchable = "remotePartnerInputSwitchable";
    static constexpr const char* kRemoteWinEventUIControlEvents = "remoteWinEventUIControlEvents";
    static constexpr const char* kRemoteSessionId = "remoteSessionId";
    // The access record and the quality settings; a change of a quality
    // field is announced as "displayQualitySettings.<field>".
    static constexpr const char* kAccessControl = "accessControl";
    static constexpr const char* kDisplayQualitySettings = "displayQualitySettings";

    // Posts work to the main thread; the application's dispatcher when
    // empty.
    using MainThreadPoster = std::function<void(std::function<void()>)>;
    using Changed = boost::signals2::signal<void(const std::string& key)>;

    // Binds to the session (nothing with an empty one); the session itself
    // is not kept.
    static std::shared_ptr<ClientRemoteProperties> Create(const std::shared_ptr<CClient>& client,
                                                          MainThreadPoster poster = {});
    ~ClientRemoteProperties();
    ClientRemoteProperties(const ClientRemoteProperties&) = delete;
    ClientRemoteProperties& operator=(const ClientRemoteProperties&) = delete;

    // A key's value: NO or 0 for a key never set.
    bool IsSet(const std::string& key) const;
    std::int32_t GetInt(const std::string& key) const;
    // Stores the value and announces the key, also when it stays the same.
    void SetBool(const std::string& key, bool value);
    void SetInt(const std::string& key, std::int32_t value);

    // The wrapped access record: 0 allowed, 1 after confirmation, 2 denied.
    klclientbase::RCAccessControl GetAccessControl() const;
    void SetAccessControl(const klclientbase::RCAccessControl& record);
    int RemoteControlAccess() const;
    int FileTransferAccess() const;
    int DisableRemoteInputAccess() const;
    int ChangeDirectionAccess() const;

    DisplayQualitySettings& GetDisplayQualitySettings() { return m_quality; }
    const DisplayQualitySettings& GetDisplayQualitySettings() const { return m_quality; }

    Changed& OnChanged() { return m_changed; }
    // How many session slots are connected; tests read it.
    std::size_t ConnectionCount() const { return m_connections.size(); }

private:
    explicit ClientRemoteProperties(MainThreadPoster poster);
    void RegisterCallbacks(const std::shared_ptr<CClient>& client);
    void Post(std::function<void()> work) const;
    // A slot that copies the new value of a session value into the key.
    std::function<void(bool, bool)> BoolSetter(const char* key);
    std::function<void(std::int32_t, std::int32_t)> IntSetter(const char* key);

    const MainThreadPoster m_poster;
    // The window may read the values while it is made on the session's
    // thread; the main thread writes them.
    mutable std::mutex m_mutex;
    std::map<std::string, std::int32_t> m_values;
    klclientbase::RCAccessControl m_accessControl;
    DisplayQualitySettings m_quality;
    boost::signals2::scoped_connection m_qualityForwarding;
    Changed m_changed;
    std::vector<boost::signals2::scoped_connection> m_connections;
};

}  // namespace klgui
