#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gui/mainwindow/session/ClientWindowToolbarBaseController.h"

namespace klgui
{

// The toolbar of the window that plays session recordings: a close button,
// the player's segments (play, pause, stop, rewind, forward) and the time
// label. Each group comes and goes as the window controller's model sets
// "closeHidden", "playerHidden" and "timerHidden"; the segments' enabled
// states and the label follow "sessionPlayerStartEnabled",
// "sessionPlayerPauseEnabled", "sessionPlayerStopEnabled" and
// "sessionPlayerTimerLabel". Clicks reach the window controller with the
// tags 210 (close), 220 to 260 (the segments) and 270 (the label). Main
// thread.
class SessionPlayerWindowToolbarController : public ClientWindowToolbarBaseController
{
public:
    static constexpr int kCloseTag = 210;
    static constexpr int kPlayTag = 220;
    static constexpr int kPauseTag = 230;
    static constexpr int kStopTag = 240;
    static constexpr int kRewindTag = 250;
    static constexpr int kForwardTag = 260;
    static constexpr int kTimerTag = 270;

    using ClientWindowToolbarBaseController::ClientWindowToolbarBaseController;
    ~SessionPlayerWindowToolbarController() override;

    KLToolbarItemParameters DefaultToolbarItemParameters() const override;
    void SetupObserver() override;
    void RemoveObserver() override;

    // A change of a hidden state: the item named by `context` leaves (true)
    // or comes back (false).
    void ObserveValue(const std::string& keyPath, const BoundValue& value,
                      const std::string& context);

private:
    std::weak_ptr<KLObservableObject> m_observed;
    std::vector<KLObservableObject::Token> m_tokens;
};

}  // namespace klgui
