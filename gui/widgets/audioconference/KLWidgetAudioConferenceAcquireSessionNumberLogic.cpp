#include "gui/widgets/audioconference/KLWidgetAudioConferenceAcquireSessionNumberLogic.h"

#include <utility>

#include "core/wire/BCommand.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"

namespace klgui
{

using Logic = KLWidgetAudioConferenceAcquireSessionNumberLogic;

std::shared_ptr<Logic> KLWidgetAudioConferenceAcquireSessionNumberLogic::Create(
    ResultCallback callback, std::shared_ptr<GuiTimerSource> timers)
{
    return std::make_shared<Logic>(PrivateTag{}, std::move(callback), std::move(timers));
}

KLWidgetAudioConferenceAcquireSessionNumberLogic::KLWidgetAudioConferenceAcquireSessionNumberLogic(
    PrivateTag, ResultCallback callback, std::shared_ptr<GuiTimerSource> timers)
    : m_callback(std::move(callback)), m_timers(std::move(timers))
{
}

KLWidgetAudioConferenceAcquireSessionNumberLogic::~KLWidgetAudioConferenceAcquireSessionNumberLogic() = default;

void Logic::Acquire(const std::shared_ptr<CServerClientBaseGUI>&, bool) {}
void Logic::RequestFromPartner(const std::shared_ptr<CServerClientBaseGUI>&) {}
void Logic::RequestFromMaster(const std::shared_ptr<CServerClientBaseGUI>&, bool) {}
void Logic::OnMasterAnswer(const klhelper::BCommand&, ResponseResult, bool) {}
void Logic::OnPartnerAnswered() {}
void Logic::OnPartnerFailed() {}
void Logic::ReportFailure(bool) {}
void Logic::SendSessionNumber(const std::wstring&) {}
klhelper::BCommand Logic::BuildMasterRequest() { return {}; }
klhelper::BCommand Logic::BuildPartnerRequest() { return {}; }
klhelper::BCommand Logic::BuildSessionNumberCommand(const std::wstring&) { return {}; }
std::optional<std::wstring> Logic::ReadMasterAnswer(const klhelper::BCommand&) { return {}; }

}  // namespace klgui
