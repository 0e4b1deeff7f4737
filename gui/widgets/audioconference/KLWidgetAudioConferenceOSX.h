#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/widgets/IAudioConferenceWidget.h"
#include "gui/widgets/MacWidget.h"
#include "gui/widgets/audioconference/KLWidgetAudioConferenceMediator.h"

namespace klgui
{

// The audio-conference widget (type 2) of this program: a box in the panel
// whose line says that the conference is not available yet; what the
// session hands it of the telephone conference is logged as not
// implemented. Any thread.
class KLWidgetAudioConferenceOSX
    : public MacWidget<IAudioConferenceWidget, KLWidgetAudioConferenceMediator>
{
public:
    static constexpr int kResizeMode = 0;

    KLWidgetAudioConferenceOSX(std::weak_ptr<IControl> control, bool collapsed);

    void SessionNumberError() override;
    void PhoneTableError() override;
    void SetSessionNumber(const std::wstring& sessionNumber) override;
    void SetPhoneList(const std::vector<klshared::ConferencePhoneNumber>& list) override;
    void SetConferenceText(const std::wstring& text) override;
    void SetConferenceMode(std::int32_t mode) override;
};

}  // namespace klgui
