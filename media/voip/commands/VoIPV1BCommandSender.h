#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "media/voip/commands/IVoIPBCommandSender.h"

namespace klshared
{
class CPseudoSocket;
}

namespace klmultimedia
{

class AudioFrameEncoded;
class CMediaManager;

// Writes V1 voice: every encoded frame as one data command (43) and every
// inactive sender status as one stop command (54), both on the session's
// implicit audio stream (parameter 245 = 4) with channel flags 136; the init
// command (41, made by the codec) goes with flags 192. The data command
// borrows the frame's payload, which stays alive until the send returned.
//
// Threads as the interface says; no lock.
class VoIPV1BCommandSender : public IVoIPBCommandSender,
                             public std::enable_shared_from_this<VoIPV1BCommandSender>
{
public:
    VoIPV1BCommandSender(std::shared_ptr<klshared::CPseudoSocket> socket,
                         std::shared_ptr<klhelper::BCommand> initCommand);
    ~VoIPV1BCommandSender() override;
    VoIPV1BCommandSender(const VoIPV1BCommandSender&) = delete;
    VoIPV1BCommandSender& operator=(const VoIPV1BCommandSender&) = delete;

    void SetLogPrefix(const std::wstring& prefix) override;
    using IVoIPBCommandSender::SetLogPrefix;
    void SendInitCommand() override;
    boost::signals2::connection ConnectCommandSent(const CommandSentSlot& slot) override;

    // Every inactive status (not 1) sends another stop.
    void SetStatus(std::uint8_t active);
    void SendData(const AudioFrameEncoded& frame);

    std::uint8_t GetStreamingActive() const { return m_streamingActive; }
    // Microseconds of the process clock; 0 before the first init was sent.
    std::uint64_t GetInitSentAt() const { return m_initSentAt; }

protected:
    void OnSenderStatus(std::uint8_t active) override { SetStatus(active); }
    void OnEncodedFrame(const AudioFrameEncoded& frame) override { SendData(frame); }

private:
    bool Send(klhelper::BCommand& command, std::uint32_t flags);

    std::shared_ptr<klhelper::BCommand> m_initCommand;
    std::shared_ptr<klshared::CPseudoSocket> m_socket;
    // Taken at construction so that the media manager outlives the writer.
    std::shared_ptr<CMediaManager> m_mediaManager;
    std::uint8_t m_streamingActive = 1;
    std::uint64_t m_initSentAt = 0;
    std::wstring m_logPrefix;
    std::wstring m_fullLogPrefix;
};

}  // namespace klmultimedia
