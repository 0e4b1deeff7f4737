#pragma once

#include "core/bytes/ByteArrayTuple.h"
#include "datatransfer/transceiver/transmission/ITransmissionData.h"

namespace kldatatransceiver
{

// A source of one block of data held in memory. The first read fixes the
// slice length; every read returns that many bytes until the end. Runs on
// the transmitter's thread (see ITransmissionData).
class NSDataStream : public ITransmissionData
{
public:
    explicit NSDataStream(klhelper::ByteArrayTuple data);

    void Open() override {}
    void Close() override {}
    void SelectItem(std::uint32_t) override {}
    std::uint32_t GetItemCount() override { return 0; }
    // Writes the whole data to the path through a temporary file and a
    // rename; failures are not reported.
    void StoreCopy(const std::wstring& path) override;
    std::uint64_t GetTotalSize() override { return 0; }
    std::uint64_t GetItemSize() override { return kUnknownSize; }
    LegacyFileInfo GetFileInfo() override { return LegacyFileInfo(); }
    void Rewind() override;
    ReadStatus Read(std::uint8_t* destination, std::uint32_t maximum,
                    std::uint32_t& length) override;
    bool SupportsBundling() override { return false; }

private:
    static constexpr std::uint32_t kNotStarted = 2147483647;

    const klhelper::ByteArrayTuple m_data;
    std::uint32_t m_position = kNotStarted;
    std::uint32_t m_sliceLength = 0;
};

}  // namespace kldatatransceiver
