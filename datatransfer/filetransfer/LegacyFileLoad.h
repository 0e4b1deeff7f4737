#pragma once

#include <cstdint>

namespace kldatatransceiver
{

// Two byte counters of a load (done never beyond the total) and the
// percentage between them. No lock: one thread owns it.
class LegacyFileLoad
{
public:
    LegacyFileLoad() = default;
    explicit LegacyFileLoad(std::uint64_t total) : m_Total(total) {}
    virtual ~LegacyFileLoad() = default;

    void Complete() { m_Done = m_Total; }
    void Reset() { m_Done = 0; }
    void Add(std::uint32_t count) { m_Done = count >= m_Total - m_Done ? m_Total : m_Done + count; }
    std::uint64_t GetTotal() const { return m_Total; }
    std::uint64_t GetDone() const { return m_Done; }
    // 0 for an empty load, 100 once done, else the truncated share; the
    // product is taken in 128 bits so that no total overflows it.
    std::uint32_t GetPercent() const
    {
        if (m_Total == 0)
        {
            return 0;
        }
        if (m_Done >= m_Total)
        {
            return 100;
        }
        return static_cast<std::uint32_t>(static_cast<unsigned __int128>(m_Done) * 100 / m_Total);
    }

private:
    std::uint64_t m_Total = 0;
    std::uint64_t m_Done = 0;
};

}  // namespace kldatatransceiver
