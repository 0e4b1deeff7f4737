#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace klhelper
{
class BCommand;
}

namespace kldatatransceiver
{

class DataSender;
class DataTransceiverBaseParticipantOptions;

// The transmissions this participant serves to one partner, by transmission
// id, and the parser of the partner's requests, acknowledgements and ends
// (chunks commands, type 63).
//
// Commands arrive on the thread that delivers the session's commands, so
// SourceRequestData must not block. The map is guarded by a recursive
// mutex; senders are called on copies outside it, except in StopAll.
class DataTransmissionSource : public std::enable_shared_from_this<DataTransmissionSource>
{
public:
    explicit DataTransmissionSource(std::shared_ptr<DataTransceiverBaseParticipantOptions> options);
    virtual ~DataTransmissionSource();

    // Starts (or refuses) the transmission of the requested item.
    virtual void SourceRequestData(std::uint32_t transmissionId, std::uint32_t format,
                                   std::uint32_t index) = 0;

    void SourceProcessCommand(const klhelper::BCommand& command);
    bool AddSender(std::uint32_t transmissionId, std::shared_ptr<DataSender> sender);
    std::shared_ptr<DataSender> FindSender(std::uint32_t transmissionId) const;
    bool HasSender(std::uint32_t transmissionId) const;
    void RemoveSender(std::uint32_t transmissionId);
    void SourceAck(std::uint32_t transmissionId);
    void SourceFinish(std::uint32_t transmissionId, std::uint32_t code);
    bool IsTransmitting(std::uint32_t transmissionId) const;
    bool IsAnyTransmitting() const;
    void StopAll();

    const std::shared_ptr<DataTransceiverBaseParticipantOptions>& GetOptions() const
    {
        return m_options;
    }

private:
    const std::shared_ptr<DataTransceiverBaseParticipantOptions> m_options;
    mutable std::recursive_mutex m_mutex;
    std::map<std::uint32_t, std::shared_ptr<DataSender>> m_senders;
};

}  // namespace kldatatransceiver
