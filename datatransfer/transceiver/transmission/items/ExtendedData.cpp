#include "datatransfer/transceiver/transmission/items/ExtendedData.h"

#include <cstring>

#include "core/errors/CException.h"

namespace kldatatransceiver
{

namespace
{

void PutU32(std::uint8_t* out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
    {
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::uint32_t GetU32(const std::uint8_t* in)
{
    return std::uint32_t{in[0]} | std::uint32_t{in[1]} << 8 | std::uint32_t{in[2]} << 16 |
           std::uint32_t{in[3]} << 24;
}

}  // namespace

ExtendedData::ExtendedData(std::uint32_t format, std::uint32_t index, klhelper::ByteArrayTuple data)
    : m_format(format), m_index(index), m_data(std::move(data))
{
}

klhelper::ByteArrayTuple ExtendedData::Serialize() const
{
    auto record = klhelper::ByteArrayTuple::Allocate(kHeadSize + m_data.Length());
    PutU32(record.Data(), m_format);
    PutU32(record.Data() + 4, m_index);
    PutU32(record.Data() + 8, m_data.Length());
    if (m_data.Length() > 0)
    {
        std::memcpy(record.Data() + kHeadSize, m_data.Data(), m_data.Length());
    }
    return record;
}

ExtendedData ExtendedData::Parse(const klhelper::ByteArrayTuple& record)
{
    if (record.Length() < kHeadSize || record.Data() == nullptr)
    {
        throw klhelper::CException("not enough data available to parse ExtendedData");
    }
    const std::uint8_t* bytes = record.Data();
    const std::uint32_t size = GetU32(bytes + 8);
    if (size > record.Length() - kHeadSize)
    {
        throw klhelper::CException("not enough data available to parse ExtendedData");
    }
    return ExtendedData(GetU32(bytes), GetU32(bytes + 4),
                        size == 0 ? klhelper::ByteArrayTuple()
                                  : klhelper::ByteArrayTuple::Copy(bytes + kHeadSize, size));
}

}  // namespace kldatatransceiver
