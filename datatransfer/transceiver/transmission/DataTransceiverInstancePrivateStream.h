#pragma once

#include <cstdint>
#include <memory>

namespace klhelper
{
class BCommand;
}

namespace kldatatransceiver
{

class DataTransceiverBaseParticipantOptions;
class DataTransmissionSink;
class DataTransmissionSource;

// The base of a feature that exchanges data with exactly one partner over a
// private stream: registers the stream with the session's participant
// manager, records its identifier in the partner's options, routes the
// stream's chunks commands to the transmission sink or source, and closes
// the stream when it goes.
//
// Held by a shared pointer. No lock of its own: the source and sink are
// written once in CreateEndpoints, before commands for the stream can
// arrive; OnStreamRegistered runs on the thread of the participant
// manager's reply, DispatchStreamCommand on the session's command thread.
class DataTransceiverInstancePrivateStream
    : public std::enable_shared_from_this<DataTransceiverInstancePrivateStream>
{
public:
    // Results of a registration.
    static constexpr std::uint32_t kRegistrationAnswered = 0;

    DataTransceiverInstancePrivateStream(
        std::uint32_t kind, std::uint32_t streamType, std::uint32_t propertyLow,
        std::uint32_t propertyHigh, std::shared_ptr<DataTransceiverBaseParticipantOptions> options);
    // Closes the stream.
    virtual ~DataTransceiverInstancePrivateStream();

    // Registers the private stream for the partner; always true.
    virtual bool OpenStream();
    virtual bool IsBusy() const;
    virtual bool HasTransmission(std::uint32_t transmissionId) const;
    virtual void ReceivedStreamCommand(const std::shared_ptr<klhelper::BCommand>& command) = 0;

    // The participant manager's answer to the registration.
    void OnStreamRegistered(const klhelper::BCommand& reply, std::uint32_t result);
    void DispatchStreamCommand(const std::shared_ptr<klhelper::BCommand>& command);
    void CloseStream();

    const std::shared_ptr<DataTransceiverBaseParticipantOptions>& GetOptions() const
    {
        return m_options;
    }
    const std::shared_ptr<DataTransmissionSource>& GetSource() const { return m_source; }
    const std::shared_ptr<DataTransmissionSink>& GetSink() const { return m_sink; }

protected:
    // Called once the stream is registered: creates the source and the sink
    // for the options and stores them with SetEndpoints.
    virtual void CreateEndpoints() = 0;
    void SetEndpoints(std::shared_ptr<DataTransmissionSource> source,
                      std::shared_ptr<DataTransmissionSink> sink);

private:
    std::shared_ptr<DataTransmissionSource> m_source;
    std::shared_ptr<DataTransmissionSink> m_sink;
    const std::shared_ptr<DataTransceiverBaseParticipantOptions> m_options;
    const std::uint32_t m_kind;
    const std::uint32_t m_streamType;
    const std::uint64_t m_property;
};

}  // namespace kldatatransceiver
