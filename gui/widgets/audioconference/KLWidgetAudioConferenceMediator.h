#pragma once

#include <memory>
#include <utility>

#include "gui/widgets/MacWidget.h"
#include "gui/widgets/audioconference/KLWidgetAudioConferenceViewController.h"

namespace klgui
{

// Couples the audio-conference widget with its box. Main thread.
class KLWidgetAudioConferenceMediator : public MacWidgetMediator<KLWidgetAudioConferenceViewController>
{
public:
    explicit KLWidgetAudioConferenceMediator(std::weak_ptr<IKLWidgetViewMac> widgetView)
        : MacWidgetMediator(std::move(widgetView), L"IDS_WIDGET_AUDIOCONFERENCE_TITLE")
    {
    }
};

}  // namespace klgui
