#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "media/pipeline/stages/PipeInputPort.h"
#include "media/voip/commands/IVoIPBCommandSender.h"
#include "media/voip/commands/VoIPVersion.h"

namespace boost
{
namespace signals2
{
class connection;
}
}  // namespace boost

namespace MultimediaPipeline
{
class ForwardingFilter;
class ShuttingPipe;
}  // namespace MultimediaPipeline

namespace klmultimedia
{

class VoiceSenderFormatChannel;

// One session's channel of one protocol version: forwarding filter →
// shutting pipe (the session's transmission gate) → the session's command
// writer. It attaches to the version's format channel while the version's
// stream is used or a local listener hears it, and is detached otherwise.
// A transmission switch or listener that comes before the writer is kept
// and applied when the writer arrives.
//
// Threads: only on the strand of the session's channel manager.
class VoiceSenderSessionFormatChannel
{
public:
    using ListenerSlot = IVoIPBCommandSender::CommandSentSlot;

    VoiceSenderSessionFormatChannel();
    ~VoiceSenderSessionFormatChannel();
    VoiceSenderSessionFormatChannel(VoiceSenderSessionFormatChannel&&) noexcept;
    VoiceSenderSessionFormatChannel& operator=(VoiceSenderSessionFormatChannel&&) noexcept;

    void SetFormatChannel(const std::weak_ptr<VoiceSenderFormatChannel>& channel);
    std::shared_ptr<VoiceSenderFormatChannel> GetFormatChannel() const;
    void SetLogPrefix(std::uint32_t sessionId, VoIP_Version version);

    // Builds the forwarding filter and the shutting pipe in front of the
    // writer while the format channel lives; empty builds nothing.
    void SetCommandSender(const std::shared_ptr<IVoIPBCommandSender>& sender);
    // A second listener replaces the kept connection; the first stays
    // connected (the session recorder connects once per session).
    void AddListener(const std::shared_ptr<ListenerSlot>& slot);
    void RemoveListener();
    void DisconnectListener();
    void SetUsage(bool inUse);
    // Sends the writer's init command, when there is a writer.
    void InitConnection();
    void SetPipingStatus(bool on);

    bool IsBuilt() const { return m_sender != nullptr; }
    bool IsActive() const { return m_active; }
    const std::shared_ptr<IVoIPBCommandSender>& GetCommandSender() const { return m_sender; }

private:
    void UpdateActive();
    void SetActive(bool on);

    std::weak_ptr<VoiceSenderFormatChannel> m_formatChannel;
    std::shared_ptr<MultimediaPipeline::ForwardingFilter> m_forwarding;
    MultimediaPipeline::PipeInputPortPtr m_entry;  // into m_forwarding
    std::shared_ptr<MultimediaPipeline::ShuttingPipe> m_shuttingPipe;
    std::shared_ptr<IVoIPBCommandSender> m_sender;
    bool m_streamUsed = false;
    bool m_listener = false;
    bool m_active = false;
    std::optional<bool> m_pipingStatus;
    std::unique_ptr<boost::signals2::connection> m_listenerConnection;
    std::shared_ptr<ListenerSlot> m_pendingListener;
    std::wstring m_logPrefix;
};

}  // namespace klmultimedia
