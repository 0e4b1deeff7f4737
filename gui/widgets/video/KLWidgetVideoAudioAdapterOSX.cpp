#include "gui/widgets/video/KLWidgetVideoAudioAdapterOSX.h"

#include <boost/signals2/connection.hpp>
#include <utility>
#include <vector>

#include "app/boxes/SharedPointerContainer.h"
#include "app/boxes/SignalsConnection.h"
#include "gui/widgets/base/WidgetMainThread.h"
#include "gui/widgets/video/KLWidgetVideoAudioAdapter.h"

namespace klgui
{
namespace
{

using VideoAudioState = KLWidgetAudioConferenceModel::AudioState;

}  // namespace

std::shared_ptr<KLWidgetVideoAudioAdapterOSX> KLWidgetVideoAudioAdapterOSX::InitWithAdapter(
    const std::shared_ptr<KLWidgetVideoAudioAdapter>& adapter)
{
    std::shared_ptr<KLWidgetVideoAudioAdapterOSX> wrapper(new KLWidgetVideoAudioAdapterOSX());
    wrapper->m_container = SharedPointerContainer::CreateWithSharedPointer(adapter);
    if (adapter)
    {
        wrapper->Connect(adapter);
    }
    return wrapper;
}

KLWidgetVideoAudioAdapterOSX::~KLWidgetVideoAudioAdapterOSX()
{
    // Released connection boxes disconnect.
    m_speakerConnection.reset();
    m_microphoneConnection.reset();
    m_container.reset();
}

void KLWidgetVideoAudioAdapterOSX::Connect(
    const std::shared_ptr<KLWidgetVideoAudioAdapter>& adapter)
{
    const std::weak_ptr<KLWidgetVideoAudioAdapterOSX> weakSelf = weak_from_this();
    const auto notifier = [weakSelf](const char* key)
    {
        return [weakSelf, key]
        {
            // Observers live on the main thread; the state is read again
            // there.
            PostToWidgetMainThread(
                [weakSelf, key]
                {
                    if (const auto self = weakSelf.lock())
                    {
                        self->Notify(key);
                    }
                });
        };
    };
    m_speakerConnection =
        SignalsConnection::Create(adapter->ConnectSpeakerStateChanged(notifier(kSpeakerStateKey)));
    m_microphoneConnection = SignalsConnection::Create(
        adapter->ConnectMicrophoneStateChanged(notifier(kMicrophoneStateKey)));
}

std::shared_ptr<KLWidgetVideoAudioAdapter> KLWidgetVideoAudioAdapterOSX::Adapter() const
{
    return m_container ? m_container->Get<KLWidgetVideoAudioAdapter>() : nullptr;
}

int KLWidgetVideoAudioAdapterOSX::ButtonValueOfState(int adapterState)
{
    switch (adapterState)
    {
        case KLWidgetAudioConferenceModel::On:
            return kOn;
        case KLWidgetAudioConferenceModel::Muted:
            return kOff;
        default:
            return kUnavailable;
    }
}

std::optional<int> KLWidgetVideoAudioAdapterOSX::StateOfButtonValue(int value)
{
    switch (value)
    {
        case kOff:
            return KLWidgetAudioConferenceModel::Muted;
        case kOn:
            return KLWidgetAudioConferenceModel::On;
        default:
            return std::nullopt;
    }
}

int KLWidgetVideoAudioAdapterOSX::GetSpeakerState() const
{
    const auto adapter = Adapter();
    return adapter ? ButtonValueOfState(adapter->GetSpeakerState()) : kUnavailable;
}

void KLWidgetVideoAudioAdapterOSX::SetSpeakerState(int value)
{
    const auto adapter = Adapter();
    const std::optional<int> state = StateOfButtonValue(value);
    if (adapter && state)
    {
        adapter->SetSpeakerState(static_cast<VideoAudioState>(*state));
    }
}

int KLWidgetVideoAudioAdapterOSX::GetMicrophoneState() const
{
    const auto adapter = Adapter();
    return adapter ? ButtonValueOfState(adapter->GetMicrophoneState()) : kUnavailable;
}

void KLWidgetVideoAudioAdapterOSX::SetMicrophoneState(int value)
{
    const auto adapter = Adapter();
    const std::optional<int> state = StateOfButtonValue(value);
    if (adapter && state)
    {
        adapter->SetMicrophoneState(static_cast<VideoAudioState>(*state));
    }
}

KLWidgetVideoAudioAdapterOSX::Token KLWidgetVideoAudioAdapterOSX::AddObserver(Observer observer)
{
    std::lock_guard<std::mutex> lock(m_observersMutex);
    const Token token = m_nextToken++;
    m_observers.emplace(token, std::make_shared<Observer>(std::move(observer)));
    return token;
}

void KLWidgetVideoAudioAdapterOSX::RemoveObserver(Token token)
{
    std::lock_guard<std::mutex> lock(m_observersMutex);
    m_observers.erase(token);
}

void KLWidgetVideoAudioAdapterOSX::Notify(const std::string& key)
{
    std::vector<std::shared_ptr<Observer>> observers;
    {
        std::lock_guard<std::mutex> lock(m_observersMutex);
        for (const auto& entry : m_observers)
        {
            observers.push_back(entry.second);
        }
    }
    for (const auto& observer : observers)
    {
        (*observer)(key);
    }
}

}  // namespace klgui
