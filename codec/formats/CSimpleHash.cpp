/*
 * Implements the table on one array, with Find as the single search that both Set and Get build
 * on.
 */
#include "codec/formats/CSimpleHash.h"

#include <cstring>

namespace klshared
{
namespace
{

constexpr std::uint32_t kEmptyKey = 0xFFFFFFFFu;
// The first slot depends on this prime; kept for tables built by partners
// and recordings that list colours in slot order.
constexpr std::uint32_t kHashPrime = 4093;

}  // namespace

CSimpleHash::CSimpleHash(std::uint32_t size)
    : m_elements(new THashElement[size == 0 ? 1 : size]), m_size(size)
{
    // Filling every byte with 0xFF marks each key as empty and each value as -1 in one go, so Get
    // needs no special case for an empty slot.
    std::memset(m_elements.get(), 0xFF, sizeof(THashElement) * (size == 0 ? 1 : size));
}

std::uint32_t CSimpleHash::Find(std::uint32_t key) const
{
    if (m_size == 0)
    {
        return m_size;
    }
    // With size 8, key 4100 starts at slot 7, and the next probe wraps to 0. Size 0 must be caught
    // earlier, as the remainder would divide by zero.
    std::uint32_t slot = (key % kHashPrime) % m_size;
    for (std::uint32_t probes = 0; probes < m_size; ++probes)
    {
        const THashElement& element = m_elements[slot];
        if (element.key == key || element.key == kEmptyKey)
        {
            return slot;
        }
        slot = slot + 1 == m_size ? 0 : slot + 1;
    }
    return m_size;
}

bool CSimpleHash::Set(std::uint32_t key, std::int32_t value)
{
    const std::uint32_t slot = Find(key);
    if (slot == m_size)
    {
        return false;
    }
    m_elements[slot] = THashElement{key, value};
    return true;
}

std::int32_t CSimpleHash::Get(std::uint32_t key) const
{
    const std::uint32_t slot = Find(key);
    return slot == m_size ? -1 : m_elements[slot].value;
}

}  // namespace klshared
