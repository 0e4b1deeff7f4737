#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/wire/BCommand.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace kltest
{

// The user settings with the interface's own rule left out.
class TestUserSettings : public klshared::UserSettings
{
public:
    bool HandleSettingChangeCommand(const klhelper::BCommand&) override { return false; }
};

// An IPC endpoint that records what is sent through it.
class RecordingIpcEndpoint : public klshared::ISettingsIpcEndpoint
{
public:
    struct Sent
    {
        klhelper::BCommand command;
        std::uint32_t mask;
    };

    RecordingIpcEndpoint(std::uint32_t ownType, std::uint32_t peerTypes)
        : m_ownType(ownType), m_peerTypes(peerTypes)
    {
    }

    std::uint32_t GetOwnProcessType() const override { return m_ownType; }
    std::uint32_t GetConnectedPeerTypes() const override { return m_peerTypes; }
    void SendCommand(const klhelper::BCommand& command, std::uint32_t mask) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sent.push_back(Sent{command, mask});
    }

    std::vector<Sent> TakeSent()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::move(m_sent);
    }

private:
    std::uint32_t m_ownType;
    std::uint32_t m_peerTypes;
    std::mutex m_mutex;
    std::vector<Sent> m_sent;
};

// Installs an endpoint as the process-wide one for a test's duration; also
// clears the process-wide user settings afterwards.
class ScopedIpcEndpoint
{
public:
    explicit ScopedIpcEndpoint(std::shared_ptr<klshared::ISettingsIpcEndpoint> endpoint)
    {
        klshared::SetSettingsIpcEndpoint(std::move(endpoint));
    }
    ~ScopedIpcEndpoint()
    {
        klshared::SetSettingsIpcEndpoint(nullptr);
        klshared::SetUserSettings(nullptr);
    }
    ScopedIpcEndpoint(const ScopedIpcEndpoint&) = delete;
    ScopedIpcEndpoint& operator=(const ScopedIpcEndpoint&) = delete;
};

}  // namespace kltest
