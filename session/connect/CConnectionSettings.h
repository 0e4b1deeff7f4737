#pragma once

#include <cstdint>

namespace klhelper
{
class ISettings;
}

namespace klshared
{

// How the remote screen of one outgoing session is shown (window mode,
// scaling mode and percentage), the display values that the session
// controller sends to the partner, and the quality choice: 1 to 4 pick a
// quality mode, anything else (5 among them) means no choice. A plain
// object of the connect parameters; the session's threads set it before
// they read it.
class CConnectionSettings
{
public:
    static constexpr std::uint32_t kNoQualityChoice = 5;
    static constexpr std::uint32_t kScalingByPercent = 3;
    // What MappedQualityChoice answers without a choice.
    static constexpr std::uint32_t kNoQualityMode = 4;

    // The window and scaling modes from the user settings of the process
    // (when there are any); only valid values are taken.
    CConnectionSettings();
    explicit CConnectionSettings(klhelper::ISettings* settings);
    virtual ~CConnectionSettings() = default;

    void SetQualityChoice(std::uint32_t choice) { m_qualityChoice = choice; }
    std::uint32_t GetQualityChoice() const { return m_qualityChoice; }
    // The quality mode of the choice: 1, 2, 3, 4 give 0, 2, 1, 3; false
    // without a choice.
    bool TryGetQualityMode(std::uint32_t& mode) const;
    // The same, with 4 for no choice.
    std::uint32_t MappedQualityChoice() const;

    std::int32_t GetScalingMode() const { return m_scalingMode; }
    std::int32_t GetScalingPercent() const { return m_scalingPercent; }
    std::int32_t GetWindowMode() const { return m_windowMode; }
    std::int32_t GetDisplayValue53() const { return m_displayValue53; }
    std::int32_t GetDisplayValue52() const { return m_displayValue52; }
    std::int32_t GetDisplayValue54() const { return m_displayValue54; }

private:
    std::int32_t m_scalingMode = 0;
    std::int32_t m_scalingPercent = 100;
    std::int32_t m_windowMode = 0;
    std::uint32_t m_qualityChoice = kNoQualityChoice;
    std::int32_t m_displayValue53 = 0;
    std::int32_t m_displayValue52 = 1;
    std::int32_t m_displayValue54 = 0;
};

}  // namespace klshared
