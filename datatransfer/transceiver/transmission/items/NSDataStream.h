#pragma once

#include "core/bytes/ByteArrayTuple.h"
#include "datatransfer/transceiver/transmission/items/ITransmissionData.h"

namespace kldatatransceiver
{

// A source of one block of data held in memory. The first read fixes the
// slice length; every read returns that many bytes until the end. Runs on
// the transmitter's thread (see ITransmissionData).
class NSDataStream : public UnbundledTransmissionData
{
public:
    explicit NSDataStream(klhelper::ByteArrayTuple data);

    // Writes the whole data to the path through a temporary file and a
    // rename; failures are not reported.
    void StoreCopy(const std::wstring& path) override;
    void Rewind() override;
    ReadStatus Read(std::uint8_t* destination, std::uint32_t maximum,
                    std::uint32_t& length) override;

private:
    static constexpr std::uint32_t kNotStarted = 2147483647;

    const klhelper::ByteArrayTuple m_data;
    std::uint32_t m_position = kNotStarted;
    std::uint32_t m_sliceLength = 0;
};

}  // namespace kldatatransceiver
