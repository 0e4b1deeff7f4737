#pragma once

#include <memory>
#include <string>

#include "gui/widgets/MacWidget.h"
#include "gui/widgets/audioconference/KLWidgetAudioConference.h"
#include "gui/widgets/audioconference/KLWidgetAudioConferenceMediator.h"

namespace klgui
{

// The audio-conference widget (type 2) of this program: a box in the panel
// whose line says that the conference is not available yet; what the core
// asks it to show is logged as not implemented. Any thread.
class KLWidgetAudioConferenceOSX
    : public MacWidget<KLWidgetAudioConference, KLWidgetAudioConferenceMediator>
{
public:
    static constexpr int kResizeMode = 0;

    KLWidgetAudioConferenceOSX(std::weak_ptr<IControl> control, bool collapsed);

    void ShowTelephoneList(const TelephoneList& list) override;
    void OnSessionNumberChanged() override;
    void ShowTelephoneListError() override;
    void ShowSessionNumberError(bool error, bool interactive, const std::wstring& number) override;
    void RefreshView() override;
    void ShowMessage(const std::wstring& messageId, const std::wstring& titleId) override;
    void ShowReceivingStatus(int status) override;
    void ShowSendingStatus(int status) override;
};

}  // namespace klgui
