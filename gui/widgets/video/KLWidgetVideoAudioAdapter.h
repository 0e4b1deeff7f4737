#pragma once

#include <functional>
#include <memory>

#include "core/threads/SignalConnectionDeclarations.h"
#include "gui/widgets/audioconference/KLWidgetAudioConferenceModel.h"

namespace klgui
{

// The microphone and speaker of the video widget's own tile: it keeps no
// audio state of its own but reads and writes the states of the
// audio-conference model of the session's conference widget, and forwards
// that model's changes as its own two signals (which carry no value:
// receivers read the state again). The conference widget can be made,
// replaced or destroyed while the video widget lives, so every get and set
// asks the provider for the model again and moves the forwarding to a new
// model; until the first get or set nothing is forwarded.
//
// Without a model the speaker reads Off and the microphone Muted, and the
// setters do nothing.
//
// Threads: no lock of its own, as the model it serves; the signals are
// raised in the thread of the model's setter. The forwarding slots track
// the adapter, so they end with it.
class KLWidgetVideoAudioAdapter : public std::enable_shared_from_this<KLWidgetVideoAudioAdapter>
{
public:
    using AudioState = KLWidgetAudioConferenceModel::AudioState;
    using ModelProvider = std::function<std::weak_ptr<KLWidgetAudioConferenceModel>()>;
    using Slot = std::function<void()>;

    // An empty provider makes every get and set throw std::bad_function_call.
    static std::shared_ptr<KLWidgetVideoAudioAdapter> Create(ModelProvider provider);

    ~KLWidgetVideoAudioAdapter();
    KLWidgetVideoAudioAdapter(const KLWidgetVideoAudioAdapter&) = delete;
    KLWidgetVideoAudioAdapter& operator=(const KLWidgetVideoAudioAdapter&) = delete;

    AudioState GetSpeakerState();
    void SetSpeakerState(AudioState state);
    AudioState GetMicrophoneState();
    void SetMicrophoneState(AudioState state);

    boost::signals2::connection ConnectSpeakerStateChanged(const Slot& slot);
    boost::signals2::connection ConnectMicrophoneStateChanged(const Slot& slot);

private:
    struct Signals;

    explicit KLWidgetVideoAudioAdapter(ModelProvider provider);
    // The provider's model, with the forwarding connections moved to it.
    std::shared_ptr<KLWidgetAudioConferenceModel> LookUpModel();

    const ModelProvider m_modelProvider;
    const std::unique_ptr<Signals> m_signals;
};

}  // namespace klgui
