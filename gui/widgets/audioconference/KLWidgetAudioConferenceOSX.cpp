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

void KLWidgetAudioConferenceOSX::ShowTelephoneList(const TelephoneList& /*list*/)
{
    LogNotImplemented(kAudioConferenceClass, "ShowTelephoneList");
}

void KLWidgetAudioConferenceOSX::OnSessionNumberChanged()
{
    LogNotImplemented(kAudioConferenceClass, "OnSessionNumberChanged");
}

void KLWidgetAudioConferenceOSX::ShowTelephoneListError()
{
    LogNotImplemented(kAudioConferenceClass, "ShowTelephoneListError");
}

void KLWidgetAudioConferenceOSX::ShowSessionNumberError(bool /*error*/, bool /*interactive*/,
                                                        const std::wstring& /*number*/)
{
    LogNotImplemented(kAudioConferenceClass, "ShowSessionNumberError");
}

void KLWidgetAudioConferenceOSX::RefreshView()
{
    LogNotImplemented(kAudioConferenceClass, "RefreshView");
}

void KLWidgetAudioConferenceOSX::ShowMessage(const std::wstring& /*messageId*/,
                                             const std::wstring& /*titleId*/)
{
    LogNotImplemented(kAudioConferenceClass, "ShowMessage");
}

void KLWidgetAudioConferenceOSX::ShowReceivingStatus(int /*status*/)
{
    LogNotImplemented(kAudioConferenceClass, "ShowReceivingStatus");
}

void KLWidgetAudioConferenceOSX::ShowSendingStatus(int /*status*/)
{
    LogNotImplemented(kAudioConferenceClass, "ShowSendingStatus");
}

}  // namespace klgui
