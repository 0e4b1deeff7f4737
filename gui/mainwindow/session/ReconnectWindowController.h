#pragma once

#include <functional>
#include <memory>

#include "gui/mainwindow/dialogs/KLWindowController.h"
#include "gui/mainwindow/session/SpinningProgressView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ButtonView.h"

namespace klgui
{

// The sheet a session window shows while its connection is being restored:
// a spinning progress indicator (printed as the window's "Progress" line)
// beside a reconnecting message and a close button with which the user ends the
// session instead of waiting. The sheet ends through its session window,
// with the code 1 for the close button and −1000 (the stop response) when
// the connection came back. The session window is held weakly. Main thread.
class ReconnectWindowController : public KLWindowController
{
public:
    static constexpr int kCloseConnection = 1;
    static constexpr int kStopResponse = -1000;

    // The controller with its views built and awoken.
    static std::shared_ptr<ReconnectWindowController> InitWithClientWindow(
        const std::shared_ptr<klplatform::HeadlessWindow>& clientWindow);

    explicit ReconnectWindowController(std::weak_ptr<klplatform::HeadlessWindow> clientWindow);

    // Builds the message and the close button, then the base's awakening;
    // fits the button to its translated title and starts the animation.
    void AwakeFromNib();

    // Shows the window as a sheet on the session window; `completion` hears
    // the code the sheet ends with, once.
    void BeginSheet(std::function<void(int code)> completion);
    bool IsSheet() const;
    bool IsAnimating() const { return m_progress && m_progress->IsAnimating(); }

    // The close button's action.
    void CloseConnection();
    // The connection came back.
    void EndReconnectSheet();

    const std::shared_ptr<klplatform::ButtonView>& GetCloseButton() const { return m_closeButton; }

protected:
    // The title bar has no close button on a sheet; the window's own close
    // line ends the session like the button.
    void CloseButtonPressed() override { CloseConnection(); }

private:
    void EndSheet(int code);
    void StartAnimation();

    const std::weak_ptr<klplatform::HeadlessWindow> m_clientWindow;
    std::shared_ptr<klplatform::ButtonView> m_closeButton;
    std::function<void(int)> m_completion;
    std::shared_ptr<SpinningProgressView> m_progress;
};

}  // namespace klgui
