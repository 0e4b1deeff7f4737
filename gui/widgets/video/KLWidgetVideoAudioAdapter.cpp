#include "gui/widgets/video/KLWidgetVideoAudioAdapter.h"

#include <boost/signals2.hpp>
#include <utility>

namespace klgui
{

struct KLWidgetVideoAudioAdapter::Signals
{
    using Signal = boost::signals2::signal<void()>;

    Signal speakerStateChanged;
    Signal microphoneStateChanged;
    // The model the forwarding connections belong to.
    std::weak_ptr<KLWidgetAudioConferenceModel> model;
    boost::signals2::connection speakerConnection;
    boost::signals2::connection microphoneConnection;
};

std::shared_ptr<KLWidgetVideoAudioAdapter> KLWidgetVideoAudioAdapter::Create(ModelProvider provider)
{
    return std::shared_ptr<KLWidgetVideoAudioAdapter>(
        new KLWidgetVideoAudioAdapter(std::move(provider)));
}

KLWidgetVideoAudioAdapter::KLWidgetVideoAudioAdapter(ModelProvider provider)
    : m_modelProvider(std::move(provider)), m_signals(std::make_unique<Signals>())
{
}

KLWidgetVideoAudioAdapter::~KLWidgetVideoAudioAdapter()
{
    m_signals->speakerConnection.disconnect();
    m_signals->microphoneConnection.disconnect();
}

std::shared_ptr<KLWidgetAudioConferenceModel> KLWidgetVideoAudioAdapter::LookUpModel()
{
    const std::shared_ptr<KLWidgetAudioConferenceModel> current = m_modelProvider().lock();
    if (current != m_signals->model.lock())
    {
        m_signals->speakerConnection.disconnect();
        m_signals->microphoneConnection.disconnect();
        m_signals->model = current;
    }
    if (!current)
    {
        return nullptr;
    }
    // The slots hold the adapter weakly: a change after the adapter went is
    // not forwarded (and the connection ends).
    const std::weak_ptr<KLWidgetVideoAudioAdapter> weakSelf = weak_from_this();
    if (!m_signals->speakerConnection.connected())
    {
        m_signals->speakerConnection = current->ConnectSpeakerStateChanged(
            [weakSelf](const KLWidgetAudioConferenceModel::AudioState& /*previous*/)
            {
                if (const auto self = weakSelf.lock())
                {
                    self->m_signals->speakerStateChanged();
                }
            });
    }
    if (!m_signals->microphoneConnection.connected())
    {
        m_signals->microphoneConnection = current->ConnectMicrophoneStateChanged(
            [weakSelf](const KLWidgetAudioConferenceModel::AudioState& /*previous*/)
            {
                if (const auto self = weakSelf.lock())
                {
                    self->m_signals->microphoneStateChanged();
                }
            });
    }
    return current;
}

KLWidgetVideoAudioAdapter::AudioState KLWidgetVideoAudioAdapter::GetSpeakerState()
{
    const auto model = LookUpModel();
    return model ? model->GetSpeakerState() : KLWidgetAudioConferenceModel::Off;
}

void KLWidgetVideoAudioAdapter::SetSpeakerState(AudioState state)
{
    if (const auto model = LookUpModel())
    {
        model->SetSpeakerState(state);
    }
}

KLWidgetVideoAudioAdapter::AudioState KLWidgetVideoAudioAdapter::GetMicrophoneState()
{
    const auto model = LookUpModel();
    return model ? model->GetMicrophoneState() : KLWidgetAudioConferenceModel::Muted;
}

void KLWidgetVideoAudioAdapter::SetMicrophoneState(AudioState state)
{
    if (const auto model = LookUpModel())
    {
        model->SetMicrophoneState(state);
    }
}

boost::signals2::connection KLWidgetVideoAudioAdapter::ConnectSpeakerStateChanged(const Slot& slot)
{
    return m_signals->speakerStateChanged.connect(slot);
}

boost::signals2::connection KLWidgetVideoAudioAdapter::ConnectMicrophoneStateChanged(
    const Slot& slot)
{
    return m_signals->microphoneStateChanged.connect(slot);
}

}  // namespace klgui
