#include "gui/server/recording/SessionPlayerViewController.h"

#include <cmath>

#include "gui/client/screen/CRemoteDesktop.h"
#include "gui/client/screen/view/ClientViewMediator.h"
#include "gui/client/window/remote/ClientWindowMediator.h"
#include "platform/application/windows/HeadlessView.h"

namespace klgui
{
namespace
{

std::string NumberText(double value)
{
    // Sizes are whole points; a fraction would only come from a frame set
    // so on purpose, and then keeps its digits.
    if (value == std::floor(value))
    {
        return std::to_string(static_cast<long long>(value));
    }
    return std::to_string(value);
}

}  // namespace

// The played screen reaches the window as its live picture, not as a view
// the mediator hands out, so the base gets no view source: its scroll view
// stays without a document.
SessionPlayerViewController::SessionPlayerViewController(
    const std::weak_ptr<ClientWindowMediator>& mediator)
    : ClientViewBaseController({}, kNibName),
      m_windowMediator(mediator),
      m_alive(std::make_shared<SessionPlayerViewController*>(this))
{
    FollowRemoteResolution();
}

SessionPlayerViewController::~SessionPlayerViewController() = default;

void SessionPlayerViewController::FollowRemoteResolution()
{
    const auto mediator = m_windowMediator.lock();
    const auto viewMediator = mediator ? mediator->GetClientViewMediator() : nullptr;
    const auto remoteDesktop = viewMediator ? viewMediator->RemoteDesktop() : nullptr;
    if (!remoteDesktop)
    {
        return;
    }
    const std::weak_ptr<SessionPlayerViewController*> alive = m_alive;
    m_resolutionConnection = remoteDesktop->ConnectLogicalSizeChanged(
        [alive](const klshared::Dimensions& old, const klshared::Dimensions& now)
        {
            // Every display-parameter command reports; only a change counts.
            if (old.width == now.width && old.height == now.height)
            {
                return;
            }
            ClientWindowMediator::PostToMainThread(
                [alive]()
                {
                    if (const auto self = alive.lock())
                    {
                        (*self)->DidChangeValueForKey(kRemoteResolutionKey);
                    }
                });
        });
}

void SessionPlayerViewController::SetClientWindowVideoAreaView(
    const std::shared_ptr<klplatform::HeadlessView>& view)
{
    m_videoArea = view;
    DidChangeValueForKey(kVideoAreaHiddenKey);
}

void SessionPlayerViewController::SetVideoAreaHidden(bool hidden)
{
    const auto view = m_videoArea.lock();
    if (!view || view->IsHidden() == hidden)
    {
        return;
    }
    view->SetHidden(hidden);
    DidChangeValueForKey(kVideoAreaHiddenKey);
}

SessionPlayerViewState SessionPlayerViewController::CurrentState() const
{
    SessionPlayerViewState state;
    if (const auto view = m_videoArea.lock())
    {
        state.videoAreaWidth = view->GetFrame().width;
        state.videoAreaHidden = view->IsHidden();
    }
    const auto mediator = m_windowMediator.lock();
    if (const auto viewMediator = mediator ? mediator->GetClientViewMediator() : nullptr)
    {
        const klui::ImageSize resolution = viewMediator->RemoteOriginalResolution();
        state.remoteOriginalResolution = {resolution.width, resolution.height};
    }
    return state;
}

BoundValue SessionPlayerViewController::ValueOf(const std::string& keyPath) const
{
    if (keyPath == kAuxiliaryAreaWidthKey)
    {
        return NumberText(AuxiliaryAreaWidth());
    }
    if (keyPath == kMaximumSizeKey)
    {
        const SessionPlayerViewState::Size size = MaximumSize();
        return NumberText(size.width) + "x" + NumberText(size.height);
    }
    if (keyPath == kVideoAreaHiddenKey)
    {
        const auto view = m_videoArea.lock();
        return !view || view->IsHidden();
    }
    if (keyPath == kRemoteResolutionKey)
    {
        const SessionPlayerViewState::Size size = CurrentState().remoteOriginalResolution;
        return NumberText(size.width) + "x" + NumberText(size.height);
    }
    return std::string();
}

KLObservableObject::Token SessionPlayerViewController::AddObserver(
    const std::string& keyPath, KLObservableObject::Observer observer)
{
    return m_observers.AddObserver(keyPath, std::move(observer));
}

void SessionPlayerViewController::RemoveObserver(KLObservableObject::Token token)
{
    m_observers.RemoveObserver(token);
}

void SessionPlayerViewController::DidChangeValueForKey(const std::string& keyPath)
{
    m_observers.SetValue(keyPath, ValueOf(keyPath));
    // The two dependency lists form no cycle: each derived key is told
    // once per change of what it depends on.
    const struct
    {
        const char* key;
        std::vector<std::string> affectedBy;
    } derived[] = {
        {kAuxiliaryAreaWidthKey, KeyPathsForValuesAffectingAuxiliaryAreaWidth()},
        {kMaximumSizeKey, KeyPathsForValuesAffectingMaximumSize()},
    };
    for (const auto& entry : derived)
    {
        for (const std::string& input : entry.affectedBy)
        {
            if (input == keyPath)
            {
                DidChangeValueForKey(entry.key);
                break;
            }
        }
    }
}

void SessionPlayerViewController::ResetMediator()
{
    ClientViewBaseController::ResetMediator();
    m_resolutionConnection.disconnect();
    m_windowMediator.reset();
}

}  // namespace klgui
