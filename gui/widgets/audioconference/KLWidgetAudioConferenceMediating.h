#pragma once

#include <memory>

namespace klgui
{

class KLWidgetAudioConferenceModelOSX;

// What the audio-conference widget's views ask of its mediator: the user's
// toggles and choices, and the observable model they show. Every call does
// nothing (answers empty) when the widget has gone. Main thread.
class KLWidgetAudioConferenceMediating
{
public:
    virtual ~KLWidgetAudioConferenceMediating() = default;

    virtual void SpeakerStateChanged() = 0;
    virtual void MicrophoneStateChanged() = 0;
    // The selected input or output device changed: both are applied again.
    virtual void AudioDevicesChanged() = 0;
    // The country pop-up's index (0 is the prompt entry).
    virtual void SelectionChanged(unsigned index) = 0;
    virtual void AcquireSessionNumber() = 0;
    virtual std::shared_ptr<KLWidgetAudioConferenceModelOSX> GetModel() = 0;
};

}  // namespace klgui
