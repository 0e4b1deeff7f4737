#pragma once

#include <cstdint>

#include "datatransfer/transceiver/options/DataTransceiverBaseParticipantOptions.h"

namespace kldatatransceiver
{

// The clipboard feature's options of one partner (type 3): the partner's
// clipboard version from its connection information (-1 while unknown)
// besides the base's.
class ParticipantOptionsClipboard : public DataTransceiverBaseParticipantOptions
{
public:
    static constexpr std::uint8_t kType = 3;

    explicit ParticipantOptionsClipboard(
        const std::shared_ptr<DataTransceiverSessionOptions>& sessionOptions)
        : DataTransceiverBaseParticipantOptions(kType, sessionOptions)
    {
    }

    virtual std::int32_t GetClipboardVersion() const { return m_clipboardVersion; }
    virtual void SetClipboardVersion(std::int32_t version) { m_clipboardVersion = version; }

private:
    std::int32_t m_clipboardVersion = -1;
};

}  // namespace kldatatransceiver
