// The partner's conference command (type 48) as the audio-conference
// widgets of both ends read it: a run of whole command records, each read
// field by field and handed to a widget core without sessions. Whatever
// arrives, reading never throws, a readable session number or status
// built again reads back the same, and the widget takes the command.
#include <cstdint>
#include <memory>
#include <string>

#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "gui/widgets/audioconference/ConferenceCallCommand.h"
#include "gui/widgets/audioconference/KLWidgetAudioConference.h"
#include "gui/widgets/audioconference/requests/KLWidgetAudioConferenceAcquireSessionNumberLogic.h"

namespace conference_call_command_fuzz
{

// The widget core without a platform part.
class UnshownConference : public klgui::KLWidgetAudioConference
{
public:
    klgui::WidgetType GetType() const override { return klgui::kWidgetTypeAudioConference; }
    void SetView(const std::weak_ptr<klgui::IKLWidgetView>&) override {}
    std::shared_ptr<klgui::IKLWidgetView> GetView() const override { return nullptr; }
    void ShowTelephoneList(const TelephoneList&) override {}
    void OnSessionNumberChanged() override {}
    void ShowTelephoneListError() override {}
    void ShowSessionNumberError(bool, bool, const std::wstring&) override {}
    void RefreshView() override {}
    void ShowMessage(const std::wstring&, const std::wstring&) override {}
    void ShowReceivingStatus(int) override {}
    void ShowSendingStatus(int) override {}
};

}  // namespace conference_call_command_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using klgui::ConferenceCallCommand;
    klfuzz::SilenceLoggingOnce();
    auto widget = std::make_shared<conference_call_command_fuzz::UnshownConference>();
    widget->SetSelf(widget);
    widget->InitWidget();
    klfuzz::ForEachCommandRecord(
        data, size, 16,
        [&widget](const klhelper::BCommand& command)
        {
            const ConferenceCallCommand read = klgui::ReadConferenceCallCommand(command);
            klfuzz::Require(read.telephoneList.empty() || !read.telephoneListMalformed);
            if (read.sessionNumber && read.sessionNumber->find(L'\0') == std::wstring::npos)
            {
                const ConferenceCallCommand again = klgui::ReadConferenceCallCommand(
                    klgui::KLWidgetAudioConferenceAcquireSessionNumberLogic::
                        BuildSessionNumberCommand(*read.sessionNumber));
                klfuzz::Require(again.sessionNumber == read.sessionNumber);
            }
            if (read.status)
            {
                const ConferenceCallCommand again = klgui::ReadConferenceCallCommand(
                    klgui::KLWidgetAudioConferenceAcquireLogicBase::BuildStatusCommand(
                        *read.status));
                klfuzz::Require(again.status == read.status);
            }
            widget->HandleConferenceCallCommand(command);
        });
    return 0;
}
