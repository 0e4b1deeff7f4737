#include "gui/widgets/audioconference/KLWidgetAudioConferenceOSX.h"

#include <utility>

namespace klgui
{
namespace
{
constexpr const char* kAudioConferenceClass = "KLWidgetAudioConferenceOSX";
}  // namespace

KLWidgetAudioConferenceOSX::KLWidgetAudioConferenceOSX(std::weak_ptr<IControl> control,
                                                       bool collapsed)
    : MacWidget(kWidgetTypeAudioConference, std::move(control), kResizeMode, collapsed)
{
}

void KLWidgetAudioConferenceOSX::SessionNumberError()
{
    LogNotImplemented(kAudioConferenceClass, "SessionNumberError");
}

void KLWidgetAudioConferenceOSX::PhoneTableError()
{
    LogNotImplemented(kAudioConferenceClass, "PhoneTableError");
}

void KLWidgetAudioConferenceOSX::SetSessionNumber(const std::wstring& /*sessionNumber*/)
{
    LogNotImplemented(kAudioConferenceClass, "SetSessionNumber");
}

void KLWidgetAudioConferenceOSX::SetPhoneList(
    const std::vector<klshared::ConferencePhoneNumber>& /*list*/)
{
    LogNotImplemented(kAudioConferenceClass, "SetPhoneList");
}

void KLWidgetAudioConferenceOSX::SetConferenceText(const std::wstring& /*text*/)
{
    LogNotImplemented(kAudioConferenceClass, "SetConferenceText");
}

void KLWidgetAudioConferenceOSX::SetConferenceMode(std::int32_t /*mode*/)
{
    LogNotImplemented(kAudioConferenceClass, "SetConferenceMode");
}

}  // namespace klgui
