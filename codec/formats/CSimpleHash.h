#pragma once

#include <cstdint>
#include <memory>

namespace klshared
{

// A fixed-size open-addressing table from 32-bit keys to 32-bit values, the
// colour index of the palette builders. A slot whose key is 0xFFFFFFFF is
// empty (its value is then -1). A key's search starts at slot
// (key mod 4093) mod size and probes linearly, visiting each slot at most
// once: a small table starts inside itself and a full one answers "absent"
// instead of probing for ever. There is no removal. One thread at a time.
class CSimpleHash
{
public:
    struct THashElement
    {
        std::uint32_t key;
        std::int32_t value;
    };

    explicit CSimpleHash(std::uint32_t size);

    // Stores or replaces the value of the key; false (nothing stored) when
    // the key is new and the table is full.
    bool Set(std::uint32_t key, std::int32_t value);
    // The value of the key, -1 when absent.
    std::int32_t Get(std::uint32_t key) const;

    const THashElement* GetElements() const { return m_elements.get(); }
    std::uint32_t GetSize() const { return m_size; }

private:
    // The slot holding the key, or else the first empty slot on its path;
    // m_size when neither exists.
    std::uint32_t Find(std::uint32_t key) const;

    std::shared_ptr<THashElement[]> m_elements;
    std::uint32_t m_size;
};

}  // namespace klshared
