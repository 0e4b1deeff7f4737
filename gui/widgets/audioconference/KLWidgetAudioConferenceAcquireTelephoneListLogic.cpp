#include "gui/widgets/audioconference/KLWidgetAudioConferenceAcquireTelephoneListLogic.h"

#include <utility>

namespace klgui
{

using ListLogic = KLWidgetAudioConferenceAcquireTelephoneListLogic;

std::shared_ptr<ListLogic> KLWidgetAudioConferenceAcquireTelephoneListLogic::Create(
    ResultCallback callback)
{
    return std::make_shared<ListLogic>(PrivateTag{}, std::move(callback));
}

KLWidgetAudioConferenceAcquireTelephoneListLogic::KLWidgetAudioConferenceAcquireTelephoneListLogic(
    PrivateTag, ResultCallback callback)
    : m_callback(std::move(callback))
{
}

void ListLogic::Acquire(const std::shared_ptr<CServerClientBaseGUI>&, bool) {}
void ListLogic::SendTelephoneList(const TelephoneList&) {}
void ListLogic::OnList(const TelephoneList&, bool) {}

}  // namespace klgui
