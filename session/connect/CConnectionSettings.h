#pragma once

#include <cstdint>

namespace klshared
{

// Per-connection window, scaling and quality choice. Only the quality
// choice exists so far: 1 to 4 pick a quality mode, anything else (5 among
// them) means no choice. A plain object of the connect parameters; the
// session's threads set it before they read it.
class CConnectionSettings
{
public:
    static constexpr std::uint32_t kNoQualityChoice = 5;

    void SetQualityChoice(std::uint32_t choice) { m_qualityChoice = choice; }
    std::uint32_t GetQualityChoice() const { return m_qualityChoice; }

    // The quality mode of the choice: 1, 2, 3, 4 give 0, 2, 1, 3; false
    // without a choice.
    bool TryGetQualityMode(std::uint32_t& mode) const;

private:
    std::uint32_t m_qualityChoice = kNoQualityChoice;
};

}  // namespace klshared
