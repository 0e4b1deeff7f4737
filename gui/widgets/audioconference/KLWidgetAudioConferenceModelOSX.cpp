/*
 * Turns the shared model's signals into notifications that carry only the name of a key. A slot
 * calls PropertyChanged on the setter's thread, PropertyChanged posts to the main thread, and Tell
 * then calls the observers there. Observers get no value: they read it through the getters, which
 * ask the model at that moment, so several quick changes may all show the latest value. A mode the
 * user picks takes the other way, through the callback, and is not stored here.
 */
#include "gui/widgets/audioconference/KLWidgetAudioConferenceModelOSX.h"

#include <algorithm>
#include <utility>

#include <boost/signals2/connection.hpp>

#include "gui/widgets/audioconference/KLWidgetAudioConferenceModel.h"
#include "gui/widgets/base/WidgetMainThread.h"

namespace klgui
{

std::shared_ptr<KLWidgetAudioConferenceModelOSX> KLWidgetAudioConferenceModelOSX::Create(
    std::shared_ptr<KLWidgetAudioConferenceModel> model, ModeChangeCallback modeChange)
{
    // The constructor is private, which rules out std::make_shared. Connecting has to wait until a
    // shared_ptr owns the object, because weak_from_this is empty inside the constructor and the
    // slots would then tell nobody.
    std::shared_ptr<KLWidgetAudioConferenceModelOSX> observable(
        new KLWidgetAudioConferenceModelOSX(std::move(model), std::move(modeChange)));
    observable->ConnectSignals();
    return observable;
}

KLWidgetAudioConferenceModelOSX::KLWidgetAudioConferenceModelOSX(
    std::shared_ptr<KLWidgetAudioConferenceModel> model, ModeChangeCallback modeChange)
    : m_model(std::move(model)), m_modeChange(std::move(modeChange))
{
}

KLWidgetAudioConferenceModelOSX::~KLWidgetAudioConferenceModelOSX()
{
    // A boost connection does not disconnect when it is merely destroyed, so without this loop the
    // model would keep the dead slots.
    for (auto& connection : m_connections)
    {
        connection.disconnect();
    }
}

void KLWidgetAudioConferenceModelOSX::ConnectSignals()
{
    if (!m_model)
    {
        return;
    }
    // The slots hold the wrapper weakly: a signal raised while it goes
    // tells nobody.
    const std::weak_ptr<KLWidgetAudioConferenceModelOSX> weakSelf = weak_from_this();
    // Builds one slot per key. Capturing the bare pointer is enough because the keys are string
    // literals, which live as long as the program.
    const auto teller = [weakSelf](const char* key)
    {
        return [weakSelf, key]
        {
            if (const auto self = weakSelf.lock())
            {
                self->PropertyChanged(key);
            }
        };
    };
    m_connections.push_back(m_model->ConnectPhoneCostChanged(teller(kPhoneCost)));
    m_connections.push_back(m_model->ConnectPhoneNumberChanged(teller(kPhoneNumber)));
    m_connections.push_back(m_model->ConnectModeChanged(teller(kConferenceMode)));
    m_connections.push_back(m_model->ConnectConferenceTextChanged(teller(kConferenceText)));
    m_connections.push_back(m_model->ConnectOrganizerChanged(teller(kOrganizer)));
}

void KLWidgetAudioConferenceModelOSX::PropertyChanged(const std::string& key)
{
    const std::weak_ptr<KLWidgetAudioConferenceModelOSX> weakSelf = weak_from_this();
    // Always a later turn, also on the main thread: the model's setter may
    // still be on its way out.
    PostToWidgetMainThread(
        [weakSelf, key]
        {
            if (const auto self = weakSelf.lock())
            {
                self->Tell(key);
                // The model has no separate signal for the effective mode, so its key follows the
                // main mode's key in the same turn.
                if (key == kConferenceMode)
                {
                    self->Tell(kConferenceExtendedMode);
                }
            }
        });
}

void KLWidgetAudioConferenceModelOSX::Tell(const std::string& key)
{
    // Calling the copies without the lock lets an observer add or remove observers without a
    // deadlock. An observer removed during this round may still be called once more, and one added
    // now waits for the next change.
    std::vector<std::shared_ptr<const Observer>> observers;
    {
        const std::lock_guard<std::mutex> lock(m_observerMutex);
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

void KLWidgetAudioConferenceModelOSX::SetConferenceMode(int mode)
{
    if (m_modeChange)
    {
        m_modeChange(mode);
    }
}

std::wstring KLWidgetAudioConferenceModelOSX::GetPhoneCost() const
{
    return m_model ? m_model->GetPhoneCost() : std::wstring();
}

std::wstring KLWidgetAudioConferenceModelOSX::GetPhoneNumber() const
{
    return m_model ? m_model->GetPhoneNumber() : std::wstring();
}

int KLWidgetAudioConferenceModelOSX::GetConferenceMode() const
{
    return m_model ? m_model->GetMainMode() : 0;
}

int KLWidgetAudioConferenceModelOSX::GetConferenceExtendedMode() const
{
    return m_model ? m_model->GetExtendedMode() : 0;
}

std::wstring KLWidgetAudioConferenceModelOSX::GetConferenceText() const
{
    return m_model ? m_model->GetConferenceText() : std::wstring();
}

bool KLWidgetAudioConferenceModelOSX::IsOrganizer() const
{
    return m_model && m_model->IsOrganizer();
}

std::uint64_t KLWidgetAudioConferenceModelOSX::AddObserver(Observer observer)
{
    const std::lock_guard<std::mutex> lock(m_observerMutex);
    // The counter is raised first, so the first token is 1 and 0 is never a valid one.
    m_observers.emplace_back(++m_lastToken, std::make_shared<const Observer>(std::move(observer)));
    return m_lastToken;
}

void KLWidgetAudioConferenceModelOSX::RemoveObserver(std::uint64_t token)
{
    const std::lock_guard<std::mutex> lock(m_observerMutex);
    m_observers.erase(std::remove_if(m_observers.begin(), m_observers.end(),
                                     [token](const auto& entry) { return entry.first == token; }),
                      m_observers.end());
}

}  // namespace klgui
