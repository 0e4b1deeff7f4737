#include "gui/server/recording/CDataBuffer.h"

#include <cstdlib>
#include <cstring>

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"

namespace klgui
{

CDataBuffer::~CDataBuffer()
{
    std::free(m_data);
}

void CDataBuffer::Release()
{
    std::free(m_data);
    m_data = nullptr;
    m_capacity = 0;
    m_size = 0;
}

bool CDataBuffer::Reserve(std::uint32_t capacity)
{
    if (capacity <= m_capacity)
    {
        return true;
    }
    void* grown = std::realloc(m_data, capacity);
    if (grown == nullptr)
    {
        klhelper::Log(
            klhelper::LogFormat(L"CDataBuffer::Append, memory reallocation failed (size = %1%)") %
                capacity,
            klhelper::LogLevelError);
        Release();
        return false;
    }
    m_data = static_cast<std::uint8_t*>(grown);
    m_capacity = capacity;
    return true;
}

bool CDataBuffer::Append(const void* bytes, std::uint32_t length)
{
    if (length == 0)
    {
        return true;
    }
    if (length > m_capacity - m_size)
    {
        const std::uint64_t wanted = static_cast<std::uint64_t>(m_capacity) + length + kGrowthStep;
        if (wanted > UINT32_MAX || !Reserve(static_cast<std::uint32_t>(wanted)))
        {
            if (wanted > UINT32_MAX)
            {
                klhelper::Log(klhelper::LogFormat(
                                  L"CDataBuffer::Append, memory reallocation failed (size = %1%)") %
                                  wanted,
                              klhelper::LogLevelError);
                Release();
            }
            return false;
        }
    }
    std::memcpy(m_data + m_size, bytes, length);
    m_size += length;
    return true;
}

bool CDataBuffer::Reset(std::uint32_t capacity)
{
    m_size = 0;
    return Reserve(capacity);
}

}  // namespace klgui
