#include "gui/client/window/remote/ClientRemoteProperties.h"

#include <utility>

#include "app/dispatch/MainThreadDispatcher.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/controller/ClientRemoteState.h"

namespace klgui
{
namespace
{

// The session values copied as they are, in the order they are bound (and so
// the order their first values reach the main thread).
using BoolValueOf = ObservableValue<bool>& (*)(CClient&);
using IntValueOf = ObservableValue<std::int32_t>& (*)(CClient&);

struct BoolBinding
{
    const char* key;
    BoolValueOf value;
};

const BoolBinding kClientFlags[] = {
    {ClientRemoteProperties::kRemoteUpdateAvailable,
     [](CClient& c) -> ObservableValue<bool>& { return c.remoteUpdateAvailable(); }},
};

const BoolBinding kClientFlagsAfterMonitors[] = {
    {ClientRemoteProperties::kBlackScreenOnDisableInput,
     [](CClient& c) -> ObservableValue<bool>& { return c.blackScreenOnDisableInput(); }},
    {ClientRemoteProperties::kUsingSingleWindow,
     [](CClient& c) -> ObservableValue<bool>& { return c.usingSingleWindow(); }},
    {ClientRemoteProperties::kSelectingSingleWindow,
     [](CClient& c) -> ObservableValue<bool>& { return c.selectingSingleWindow(); }},
    {ClientRemoteProperties::kRemoteCursorShown,
     [](CClient& c) -> ObservableValue<bool>& { return c.remoteCursorShown(); }},
    {ClientRemoteProperties::kRemoteAudioActive,
     [](CClient& c) -> ObservableValue<bool>& { return c.remoteAudioActive(); }},
};

using StateBoolOf = ObservableValue<bool>& (ClientRemoteState::*)();
using StateIntOf = ObservableValue<std::int32_t>& (ClientRemoteState::*)();

struct StateBinding
{
    const char* key;
    StateBoolOf flag;
    StateIntOf number;
};

const StateBinding kPartnerState[] = {
    {ClientRemoteProperties::kSessionRecordingDisabled,
     &ClientRemoteState::sessionRecordingDisabled, nullptr},
    {ClientRemoteProperties::kRemoteAudioSupported, &ClientRemoteState::remoteAudioSupported,
     nullptr},
    {ClientRemoteProperties::kRemoteRebootSupported, &ClientRemoteState::remoteRebootSupported,
     nullptr},
    {ClientRemoteProperties::kRemoteSafeRebootSupported,
     &ClientRemoteState::remoteSafeRebootSupported, nullptr},
    {ClientRemoteProperties::kRemoteLogOffSupported, &ClientRemoteState::remoteLogOffSupported,
     nullptr},
    {ClientRemoteProperties::kWhiteboardRemoteControlSupported,
     &ClientRemoteState::whiteboardRemoteControlSupported, nullptr},
    {ClientRemoteProperties::kCtrlAltDeleteSupported, &ClientRemoteState::ctrlAltDeleteSupported,
     nullptr},
    {ClientRemoteProperties::kLockWorkstationSupported,
     &ClientRemoteState::lockWorkstationSupported, nullptr},
    {ClientRemoteProperties::kAutoLockWorkstationSupported,
     &ClientRemoteState::autoLockWorkstationSupported, nullptr},
    {ClientRemoteProperties::kAutoLockOnSessionEnd, &ClientRemoteState::autoLockOnSessionEnd,
     nullptr},
    {ClientRemoteProperties::kRemoteUpdateSupported, &ClientRemoteState::remoteUpdateSupported,
     nullptr},
    {ClientRemoteProperties::kRemotePartnerInputState, nullptr,
     &ClientRemoteState::remotePartnerInputState},
    {ClientRemoteProperties::kRemotePartnerInputSwitchable,
     &ClientRemoteState::remotePartnerInputSwitchable, nullptr},
    {ClientRemoteProperties::kRemoteControlAltDeleteDisabled,
     &ClientRemoteState::remoteControlAltDeleteDisabled, nullptr},
    {ClientRemoteProperties::kRemoteAccessControlSupported,
     &ClientRemoteState::remoteAccessControlSupported, nullptr},
    {ClientRemoteProperties::kRemoteWinEventUIControlEvents, nullptr,
     &ClientRemoteState::remoteWinEventUIControlEvents},
};

constexpr std::int32_t kPartnerStateYes = 1;
constexpr std::int32_t kChangeResolutionAllowed = 0;

}  // namespace

std::shared_ptr<ClientRemoteProperties> ClientRemoteProperties::Create(
    const std::shared_ptr<CClient>& client, MainThreadPoster poster)
{
    std::shared_ptr<ClientRemoteProperties> properties(
        new ClientRemoteProperties(std::move(poster)));
    if (client)
    {
        // The record in force now: a record that changed before the window
        // existed would otherwise never reach it.
        properties->m_accessControl = client->GetAccessControl();
        properties->m_quality.SetQualitySettings(client->GetQualitySettings());
        properties->RegisterCallbacks(client);
    }
    return properties;
}

ClientRemoteProperties::ClientRemoteProperties(MainThreadPoster poster)
    : m_poster(std::move(poster))
{
    m_qualityForwarding = m_quality.OnChanged().connect(
        [this](const std::string& key)
        { m_changed(std::string(kDisplayQualitySettings) + "." + key); });
}

ClientRemoteProperties::~ClientRemoteProperties() = default;

bool ClientRemoteProperties::IsSet(const std::string& key) const
{
    return GetInt(key) != 0;
}

std::int32_t ClientRemoteProperties::GetInt(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_values.find(key);
    return found == m_values.end() ? 0 : found->second;
}

void ClientRemoteProperties::SetBool(const std::string& key, bool value)
{
    SetInt(key, value ? 1 : 0);
}

void ClientRemoteProperties::SetInt(const std::string& key, std::int32_t value)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_values[key] = value;
    }
    m_changed(key);
}

klclientbase::RCAccessControl ClientRemoteProperties::GetAccessControl() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_accessControl;
}

void ClientRemoteProperties::SetAccessControl(const klclientbase::RCAccessControl& record)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_accessControl = record;
    }
    m_changed(kAccessControl);
}

int ClientRemoteProperties::RemoteControlAccess() const
{
    return GetAccessControl().GetRemoteControl();
}

int ClientRemoteProperties::FileTransferAccess() const
{
    return GetAccessControl().GetFileTransfer();
}

int ClientRemoteProperties::DisableRemoteInputAccess() const
{
    return GetAccessControl().GetAllowDisableRemoteInput();
}

int ClientRemoteProperties::ChangeDirectionAccess() const
{
    return GetAccessControl().GetSwitchSides();
}

void ClientRemoteProperties::Post(std::function<void()> work) const
{
    if (m_poster)
    {
        m_poster(std::move(work));
    }
    else
    {
        MainThreadDispatcher::GetInstance()->Post(work);
    }
}

std::function<void(bool, bool)> ClientRemoteProperties::BoolSetter(const char* key)
{
    const std::weak_ptr<ClientRemoteProperties> weak = weak_from_this();
    return [weak, key](bool, bool now)
    {
        const auto self = weak.lock();
        if (!self)
        {
            return;
        }
        // The block holds the object: a queued change still applies.
        self->Post([self, key, now] { self->SetBool(key, now); });
    };
}

std::function<void(std::int32_t, std::int32_t)> ClientRemoteProperties::IntSetter(const char* key)
{
    const std::weak_ptr<ClientRemoteProperties> weak = weak_from_this();
    return [weak, key](std::int32_t, std::int32_t now)
    {
        const auto self = weak.lock();
        if (!self)
        {
            return;
        }
        self->Post([self, key, now] { self->SetInt(key, now); });
    };
}

void ClientRemoteProperties::RegisterCallbacks(const std::shared_ptr<CClient>& client)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_values[kRemoteSessionId] = static_cast<std::int32_t>(client->GetSessionID());
    }
    auto keep = [this](boost::signals2::connection connection)
    { m_connections.emplace_back(std::move(connection)); };

    keep(client->ConnectRemoteOperatingSystem(IntSetter(kRemoteOperatingSystem)));
    for (const BoolBinding& binding : kClientFlags)
    {
        keep(binding.value(*client).Connect(BoolSetter(binding.key), true));
    }
    keep(client->countOfMonitors().Connect(IntSetter(kCountOfMonitors), true));
    for (const BoolBinding& binding : kClientFlagsAfterMonitors)
    {
        keep(binding.value(*client).Connect(BoolSetter(binding.key), true));
    }
    ClientRemoteState& state = *client->GetClientRemoteState();
    for (const StateBinding& binding : kPartnerState)
    {
        if (binding.flag)
        {
            keep((state.*binding.flag)().Connect(BoolSetter(binding.key), true));
        }
        else
        {
            keep((state.*binding.number)().Connect(IntSetter(binding.key), true));
        }
    }

    const std::weak_ptr<ClientRemoteProperties> weak = weak_from_this();
    // The values that are converted on the way.
    auto converted = [weak](const char* key, std::int32_t expected)
    {
        return [weak, key, expected](std::int32_t, std::int32_t now)
        {
            if (const auto self = weak.lock())
            {
                self->Post([self, key, flag = now == expected] { self->SetBool(key, flag); });
            }
        };
    };
    keep(state.canChangeScreenResolution().Connect(
        converted(kChangeScreenResolutionSupported, kChangeResolutionAllowed), true));
    keep(client->ConnectAccessControlChanged(
        [weak](const klclientbase::RCAccessControl& record)
        {
            if (const auto self = weak.lock())
            {
                self->Post([self, record] { self->SetAccessControl(record); });
            }
        }));
    keep(client->ConnectQualityChanged(
        [weak](const klshared::TQualitySettingsStruct&, const klshared::TQualitySettingsStruct& now)
        {
            if (const auto self = weak.lock())
            {
                self->Post([self, now] { self->m_quality.SetQualitySettings(now); });
            }
        }));
    keep(client->ConnectRemoteUserLoggedIn(converted(kRemoteUserLoggedIn, kPartnerStateYes)));
    keep(client->ConnectRemoteSessionLocked(converted(kRemoteSessionLocked, kPartnerStateYes)));
}

}  // namespace klgui
