#include "datatransfer/transceiver/transmission/items/NSDataStream.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "core/text/TextConversion.h"

namespace kldatatransceiver
{

NSDataStream::NSDataStream(klhelper::ByteArrayTuple data) : m_data(std::move(data)) {}

void NSDataStream::StoreCopy(const std::wstring& path)
{
    const std::string target = klhelper::WStringToUtf8(path);
    const std::string temporary = target + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (m_data.Length() > 0)
        {
            out.write(reinterpret_cast<const char*>(m_data.Data()), m_data.Length());
        }
        if (!out)
        {
            return;
        }
    }
    std::rename(temporary.c_str(), target.c_str());
}

void NSDataStream::Rewind()
{
    m_position = kNotStarted;
    m_sliceLength = 0;
}

ITransmissionData::ReadStatus NSDataStream::Read(std::uint8_t* destination, std::uint32_t maximum,
                                                 std::uint32_t& length)
{
    length = 0;
    if (m_data.Data() == nullptr)
    {
        return ReadOk;
    }
    if (m_position == kNotStarted)
    {
        m_sliceLength = maximum;
        m_position = 0;
    }
    const std::uint32_t size = m_data.Length();
    const std::uint32_t remaining = size > m_position ? size - m_position : 0;
    if (remaining < m_sliceLength)
    {
        m_sliceLength = remaining;
    }
    // A later call with a smaller buffer must not write past it.
    const std::uint32_t slice = m_sliceLength < maximum ? m_sliceLength : maximum;
    if (slice > 0)
    {
        std::memcpy(destination, m_data.Data() + m_position, slice);
    }
    length = slice;
    m_position += slice;
    return ReadOk;
}

}  // namespace kldatatransceiver
