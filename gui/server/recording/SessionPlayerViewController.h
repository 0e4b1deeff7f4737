#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "gui/mainwindow/controls/KLObservableObject.h"
#include "gui/mainwindow/session/ClientViewBaseController.h"
#include "gui/server/recording/SessionPlayerViewState.h"

namespace klplatform
{
class HeadlessView;
}

namespace klgui
{

class ClientWindowMediator;

// The view of the window that plays a session recording: the played screen
// in the base's scroll view and, beside it, the optional video area of the
// recorded participants. It answers how wide that area makes the window
// (`auxiliaryAreaWidth`) and how large the window may grow (`maximumSize`,
// the recorded screen's native resolution widened by the area), and tells
// the observers of those key paths whenever an input they depend on
// changes: the mediator's remote resolution, the video area itself or its
// hidden flag.
//
// Main thread. The mediator and the video-area view are held weakly (the
// window owns its views). Observers are told on the main thread, without a
// lock held, and may add or remove observers; none is told after the
// controller has gone.
class SessionPlayerViewController : public ClientViewBaseController
{
public:
    static constexpr const char* kNibName = "SessionPlayerView";
    static constexpr const char* kAuxiliaryAreaWidthKey = "auxiliaryAreaWidth";
    static constexpr const char* kMaximumSizeKey = "maximumSize";
    static constexpr const char* kVideoAreaHiddenKey = "clientWindowVideoAreaView.hidden";
    static constexpr const char* kRemoteResolutionKey =
        "mediator.clientViewMediator.remoteOriginalResolution";

    // Follows the remote screen's resolution from here on when the
    // mediator's session already has its remote screen.
    explicit SessionPlayerViewController(const std::weak_ptr<ClientWindowMediator>& mediator);
    ~SessionPlayerViewController() override;
    SessionPlayerViewController(const SessionPlayerViewController&) = delete;
    SessionPlayerViewController& operator=(const SessionPlayerViewController&) = delete;

    std::shared_ptr<ClientWindowMediator> GetClientWindowMediator() const
    {
        return m_windowMediator.lock();
    }

    std::shared_ptr<klplatform::HeadlessView> GetClientWindowVideoAreaView() const
    {
        return m_videoArea.lock();
    }
    // Announces the area's hidden flag as changed: another area, or none,
    // may well hide differently.
    void SetClientWindowVideoAreaView(const std::shared_ptr<klplatform::HeadlessView>& view);
    // Hides or shows the video area and tells the observers; the window
    // hides the area through here so that its size follows.
    void SetVideoAreaHidden(bool hidden);

    double AuxiliaryAreaWidth() const { return CurrentState().AuxiliaryAreaWidth(); }
    SessionPlayerViewState::Size MaximumSize() const { return CurrentState().MaximumSize(); }

    static std::vector<std::string> KeyPathsForValuesAffectingMaximumSize()
    {
        return SessionPlayerViewState::AffectingMaximumSize();
    }
    static std::vector<std::string> KeyPathsForValuesAffectingAuxiliaryAreaWidth()
    {
        return SessionPlayerViewState::AffectingAuxiliaryAreaWidth();
    }

    // Observers of `auxiliaryAreaWidth` are told the width as text
    // ("240"), those of `maximumSize` the size ("1920x1080"), those of an
    // input its key path's new value.
    KLObservableObject::Token AddObserver(const std::string& keyPath,
                                          KLObservableObject::Observer observer);
    void RemoveObserver(KLObservableObject::Token token);

    // The value behind `keyPath` changed: its observers are told, then
    // those of every key path that depends on it, and so on down.
    void DidChangeValueForKey(const std::string& keyPath);

    // The base's mediator and the controller's own.
    void ResetMediator();

private:
    SessionPlayerViewState CurrentState() const;
    BoundValue ValueOf(const std::string& keyPath) const;
    void FollowRemoteResolution();

    std::weak_ptr<ClientWindowMediator> m_windowMediator;
    std::weak_ptr<klplatform::HeadlessView> m_videoArea;
    KLObservableObject m_observers;
    // Told on the client thread; posts the change to the main thread.
    boost::signals2::scoped_connection m_resolutionConnection;
    // Lets a posted change find out that the controller has gone.
    std::shared_ptr<SessionPlayerViewController*> m_alive;
};

}  // namespace klgui
