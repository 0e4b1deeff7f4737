#pragma once

#include <cstdint>

namespace klgui
{

// Between the model's main conference mode (0 none, 1 telephone, 2 voice)
// and the mode buttons of the widget and the dialog (1 voice, 2
// telephone, kNoSelection for none).
struct KLWidgetAudioConferenceModeTransformer
{
    static constexpr std::int32_t kVoiceButton = 1;
    static constexpr std::int32_t kTelephoneButton = 2;
    static constexpr std::int32_t kNoSelection = 2147483647;

    // 1 gives 2, 2 gives 1, anything else no selection.
    static std::int32_t TransformedValue(std::int32_t mode)
    {
        switch (mode)
        {
            case 1:
                return kTelephoneButton;
            case 2:
                return kVoiceButton;
            default:
                return kNoSelection;
        }
    }
    // 2 gives 1, 1 gives 2; other values come back unchanged.
    static std::int32_t ReverseTransformedValue(std::int32_t button)
    {
        switch (button)
        {
            case kTelephoneButton:
                return 1;
            case kVoiceButton:
                return 2;
            default:
                return button;
        }
    }
};

}  // namespace klgui
