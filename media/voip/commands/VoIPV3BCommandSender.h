#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "media/voip/commands/AudioProcessingLackCheck.h"
#include "media/voip/commands/IVoIPBCommandSender.h"

namespace klshared
{
class CPseudoSocket;
}

namespace klmultimedia
{

class AudioFrameEncoded;
class PacketPeriodStatistics;

// Writes V3 voice on the session's two registered meeting streams: encoded
// frames as data commands (85) numbered 1, 2, 3 ... per writer on the data
// stream; init (84), reset buffer (86) and stop (87) on the control stream.
// All go with channel flags 136. A data command borrows the frame's payload
// while it is sent.
//
// A processing check compares the samples delivered (320 per frame) with
// 16 kHz real time over intervals longer than a second, and asks the
// receivers to resynchronise (86) when more than 336 samples are missing.
//
// Process runs on the send pipeline's thread, the other operations on the
// strand of the session's format channels; no lock. The command-sent signal
// is thread-safe and raised on the sending thread.
class VoIPV3BCommandSender : public IVoIPBCommandSender,
                             public std::enable_shared_from_this<VoIPV3BCommandSender>
{
public:
    // Microseconds; the processing check reads it.
    using Clock = std::function<std::int64_t()>;

    // What the processing check counts per data command.
    static constexpr std::int32_t kSamplesPerCommand = 320;
    // Control-send failures logged per writer.
    static constexpr std::uint32_t kLoggedControlFailures = 14;

    // The init command is copied, with parameter 244 = 1 added; the socket
    // is held weakly.
    VoIPV3BCommandSender(std::uint32_t controlStreamId, std::uint32_t dataStreamId,
                         const std::shared_ptr<klhelper::BCommand>& initCommand,
                         const std::shared_ptr<klshared::CPseudoSocket>& socket);
    ~VoIPV3BCommandSender() override;
    VoIPV3BCommandSender(const VoIPV3BCommandSender&) = delete;
    VoIPV3BCommandSender& operator=(const VoIPV3BCommandSender&) = delete;

    void SetLogPrefix(const std::wstring& prefix) override;
    using IVoIPBCommandSender::SetLogPrefix;
    void SendInitCommand() override;
    boost::signals2::connection ConnectCommandSent(const CommandSentSlot& slot) override;

    // An inactive status sends the stop on the control stream (once the data
    // stream exists) and restarts the processing check.
    void SetStatusStreamingIsActive(std::uint8_t active);
    void SendData(const AudioFrameEncoded& frame);

    // Tests move their own clock; the default is the wall clock.
    void SetClock(Clock clock);

    std::uint32_t GetSequenceNumber() const { return m_sequenceNumber; }
    std::uint8_t GetStreamingActive() const { return m_streamingActive; }
    std::uint32_t GetControlSendFailures() const { return m_controlSendFailures; }
    std::uint32_t GetControlStreamId() const { return m_controlStreamId; }
    std::uint32_t GetDataStreamId() const { return m_dataStreamId; }

protected:
    void OnSenderStatus(std::uint8_t active) override { SetStatusStreamingIsActive(active); }
    void OnEncodedFrame(const AudioFrameEncoded& frame) override { SendData(frame); }

private:
    struct Signals;

    void CheckProcessingLack(std::int32_t samples);
    bool SendDataCommand(const std::uint8_t* payload, std::uint32_t length, std::uint32_t streamId);
    bool SendControlCommand(klhelper::BCommand& command);
    void NewPeriodStatistics();

    std::uint32_t m_controlStreamId;
    std::uint32_t m_dataStreamId;
    std::uint8_t m_streamingActive = 1;
    std::uint32_t m_sequenceNumber = 0;
    std::shared_ptr<klhelper::BCommand> m_initCommand;
    std::unique_ptr<PacketPeriodStatistics> m_periods;
    AudioProcessingLackCheck m_lackCheck;
    std::weak_ptr<klshared::CPseudoSocket> m_socket;
    const std::unique_ptr<Signals> m_signals;
    bool m_lastDataSendOk = false;
    std::uint32_t m_controlSendFailures = 0;
    std::wstring m_logPrefix;
    std::wstring m_fullLogPrefix;
    Clock m_clock;
};

}  // namespace klmultimedia
