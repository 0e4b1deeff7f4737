#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "media/voip/commands/VoIPVersion.h"
#include "media/voip/sender/VoiceSenderSessionFormatChannel.h"

namespace klhelper
{
class IOStrand;
}

namespace MultimediaPipeline
{
class ThreadPool;
}

namespace klmultimedia
{

class VoIPChannelsOfSession;
class VoiceSenderFormatChannel;

// The voice of one session: a channel per protocol version (V3 and V1),
// built when the session's stream registration reports the version's
// channel, attached while the version is used, and switched on and off
// with the session's transmission. Writers are made over the session's
// pseudo socket, found in the process's voice session directory.
//
// Threads: every public operation posts to the manager's own strand (on the
// sender's pool) holding the manager; the registration's notifications are
// posted there too. Listener slots run on the thread that sends a command.
class VoiceSenderSessionFormatChannelManager
    : public std::enable_shared_from_this<VoiceSenderSessionFormatChannelManager>
{
public:
    using ListenerSlot = VoiceSenderSessionFormatChannel::ListenerSlot;

    static std::shared_ptr<VoiceSenderSessionFormatChannelManager> Create(
        std::uint32_t sessionId, const std::shared_ptr<VoiceSenderFormatChannel>& v3,
        const std::shared_ptr<VoiceSenderFormatChannel>& v1,
        const std::shared_ptr<MultimediaPipeline::ThreadPool>& pool, const std::wstring& prefix);
    ~VoiceSenderSessionFormatChannelManager();
    VoiceSenderSessionFormatChannelManager(const VoiceSenderSessionFormatChannelManager&) = delete;
    VoiceSenderSessionFormatChannelManager& operator=(
        const VoiceSenderSessionFormatChannelManager&) = delete;

    // Sets the session and manager prefixes (posted for the channels).
    void Init(const std::wstring& prefix);
    void SetTransmission(bool on);
    // Listeners hear the V3 channel only.
    void AddListener(const std::shared_ptr<ListenerSlot>& slot);
    void RemoveListener();
    // Stops the registration (the session's V3 streams close) and cuts the
    // listener.
    void Terminate();

    std::uint32_t GetSessionId() const { return m_sessionId; }

private:
    VoiceSenderSessionFormatChannelManager(
        std::uint32_t sessionId, const std::shared_ptr<MultimediaPipeline::ThreadPool>& pool);

    void Post(std::function<void(VoiceSenderSessionFormatChannelManager&)> step);
    void StartRegistration();
    void InitInternal(const std::wstring& prefix);
    void OnChannelCreated(VoIP_Version version, std::uint32_t dataStreamId,
                          std::uint32_t controlStreamId);
    void OnUsage(VoIP_Version version, bool inUse);
    void OnNewSubscriber(VoIP_Version version);
    std::shared_ptr<IVoIPBCommandSender> CreateCommandSender(
        const std::shared_ptr<VoiceSenderFormatChannel>& formatChannel, std::uint32_t dataStreamId,
        std::uint32_t controlStreamId);
    VoiceSenderSessionFormatChannel* Channel(VoIP_Version version);

    const std::uint32_t m_sessionId;
    const std::shared_ptr<MultimediaPipeline::ThreadPool> m_pool;
    const std::unique_ptr<klhelper::IOStrand> m_strand;
    std::shared_ptr<VoIPChannelsOfSession> m_registration;
    // The state below is used on the strand only.
    std::map<VoIP_Version, VoiceSenderSessionFormatChannel> m_channels;
    std::wstring m_sessionPrefix;
    std::wstring m_managerPrefix;
};

}  // namespace klmultimedia
