#pragma once

#include <cstdint>

#include "datatransfer/transceiver/DataTransceiverBaseParticipantOptions.h"

namespace kldatatransceiver
{

// The clipboard feature's options of one partner (type 3): the partner's
// clipboard value from its connection information besides the base's.
class ParticipantOptionsClipboard : public DataTransceiverBaseParticipantOptions
{
public:
    static constexpr std::uint8_t kType = 3;

    explicit ParticipantOptionsClipboard(
        const std::shared_ptr<DataTransceiverSessionOptions>& sessionOptions)
        : DataTransceiverBaseParticipantOptions(kType, sessionOptions)
    {
    }

    std::uint32_t GetClipboardValue() const { return m_clipboardValue; }
    void SetClipboardValue(std::uint32_t value) { m_clipboardValue = value; }

private:
    std::uint32_t m_clipboardValue = 0;
};

}  // namespace kldatatransceiver
