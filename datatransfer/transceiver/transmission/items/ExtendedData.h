#pragma once

#include <cstdint>

#include "core/bytes/ByteArrayTuple.h"

namespace kldatatransceiver
{

// One small item attached to the last package of a transmission (bundling).
// On the wire: format, index and n as 4-byte little-endian integers, then
// the n data bytes.
class ExtendedData
{
public:
    static constexpr std::uint32_t kHeadSize = 12;

    ExtendedData(std::uint32_t format, std::uint32_t index, klhelper::ByteArrayTuple data);

    std::uint32_t GetFormat() const { return m_format; }
    std::uint32_t GetIndex() const { return m_index; }
    const klhelper::ByteArrayTuple& GetData() const { return m_data; }
    static std::uint32_t GetHeadSize() { return kHeadSize; }

    klhelper::ByteArrayTuple Serialize() const;
    // Throws klhelper::CException ("not enough data available to parse
    // ExtendedData") for an input shorter than its head or its data.
    static ExtendedData Parse(const klhelper::ByteArrayTuple& record);

private:
    std::uint32_t m_format;
    std::uint32_t m_index;
    klhelper::ByteArrayTuple m_data;
};

}  // namespace kldatatransceiver
