#include "gui/widgets/audioconference/KLWidgetAudioConference.h"

#include "core/wire/BCommand.h"
#include "gui/widgets/audioconference/KLWidgetAudioConferenceAcquireSessionNumberLogic.h"
#include "gui/widgets/audioconference/KLWidgetAudioConferenceAcquireTelephoneListLogic.h"

namespace klgui
{

KLWidgetAudioConference::KLWidgetAudioConference() : m_model(KLWidgetAudioConferenceModel::Create())
{
}

KLWidgetAudioConference::~KLWidgetAudioConference()
{
    m_model->Detach();
}

void KLWidgetAudioConference::InitWidget() {}
void KLWidgetAudioConference::UnregisterEvents(bool) {}
void KLWidgetAudioConference::OnSessionChanged(const std::weak_ptr<CServerClientBaseGUI>&) {}
bool KLWidgetAudioConference::GetVoiceCapability() const { return m_model->IsAudioEnabled(); }
void KLWidgetAudioConference::ChangeConferenceCall(std::int32_t, std::int32_t, const std::wstring&) {}
std::wstring KLWidgetAudioConference::GetConferenceText() const { return {}; }
std::wstring KLWidgetAudioConference::GetConferenceTextWaiting() { return GetConferenceText(); }
void KLWidgetAudioConference::RequestSessionNumber(bool) {}
void KLWidgetAudioConference::RequestTelephoneList(bool) {}
void KLWidgetAudioConference::OnPhoneViewShown() {}
void KLWidgetAudioConference::EnsureAudioObjects() {}
void KLWidgetAudioConference::SubscribeAudioStatus() {}
bool KLWidgetAudioConference::MicrophoneStateDidChanged() { return true; }
bool KLWidgetAudioConference::SpeakerStateDidChanged() { return true; }
void KLWidgetAudioConference::StopSending() {}
void KLWidgetAudioConference::SendVoiceCapability() {}
void KLWidgetAudioConference::ApplyConferenceInfo(const klhelper::BCommand&) {}
void KLWidgetAudioConference::HandleConferenceCallCommand(const klhelper::BCommand&) {}
void KLWidgetAudioConference::OnSessionNumberRequestFailed() {}
void KLWidgetAudioConference::OnTelephoneListRequestFailed() {}
void KLWidgetAudioConference::StoreSessionNumber(const std::wstring& number) { m_model->SetSessionNumber(number); }
void KLWidgetAudioConference::StoreTelephoneList(const TelephoneList& list) { m_model->SetTelephoneList(list); }
void KLWidgetAudioConference::SetCustomConferenceText(const std::wstring& text) { m_model->SetCustomConferenceText(text); }
void KLWidgetAudioConference::ApplyConferenceCallType(std::int32_t type) { m_model->SetExtendedMode(type, false); }
void KLWidgetAudioConference::OnSessionAdded(const std::weak_ptr<CServerClientBaseGUI>& session) { m_model->SetSession(session); }
void KLWidgetAudioConference::OnSessionRemoved(const std::weak_ptr<CServerClientBaseGUI>&) {}
void KLWidgetAudioConference::ShowInPanel(int) {}

}  // namespace klgui
