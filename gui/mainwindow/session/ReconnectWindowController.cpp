#include "gui/mainwindow/session/ReconnectWindowController.h"

#include <utility>

#include "gui/mainwindow/controls/ViewLayout.h"
#include "platform/application/windows/views/TextFieldView.h"

namespace klgui
{
namespace
{

constexpr klplatform::WindowFrame kSheetFrame = {0, 0, 360, 110};
constexpr klplatform::WindowFrame kSpinnerFrame = {20, 64, 20, 20};
constexpr klplatform::WindowFrame kMessageFrame = {50, 66, 290, 17};
constexpr klplatform::WindowFrame kCloseButtonFrame = {250, 12, 90, 32};

}  // namespace

std::shared_ptr<ReconnectWindowController> ReconnectWindowController::InitWithClientWindow(
    const std::shared_ptr<klplatform::HeadlessWindow>& clientWindow)
{
    auto controller = std::make_shared<ReconnectWindowController>(clientWindow);
    controller->AwakeFromNib();
    return controller;
}

ReconnectWindowController::ReconnectWindowController(
    std::weak_ptr<klplatform::HeadlessWindow> clientWindow)
    : KLWindowController("IDS_ACTIVITY_RECONNECTING"), m_clientWindow(std::move(clientWindow))
{
}

void ReconnectWindowController::AwakeFromNib()
{
    const auto& window = GetWindow();
    window->SetFrame(kSheetFrame);
    const auto content = window->GetContentView();
    // Spinning until the sheet ends: the connection is being restored.
    m_progress = std::make_shared<SpinningProgressView>("Progress");
    m_progress->SetProgress(-1);
    m_progress->SetFrame(kSpinnerFrame);
    content->AddSubview(m_progress);
    auto message = std::make_shared<klplatform::TextFieldView>("IDS_ACTIVITY_RECONNECTING");
    message->SetFrame(kMessageFrame);
    content->AddSubview(message);
    m_closeButton = std::make_shared<klplatform::ButtonView>("IDS_CLOSE");
    m_closeButton->SetFrame(kCloseButtonFrame);
    m_closeButton->SetAutoresizingMask(klplatform::kViewMinXMargin | klplatform::kViewMaxYMargin);
    const std::weak_ptr<ReconnectWindowController> weak =
        std::static_pointer_cast<ReconnectWindowController>(shared_from_this());
    m_closeButton->SetAction(
        [weak]
        {
            if (const auto self = weak.lock())
            {
                self->CloseConnection();
            }
        });
    content->AddSubview(m_closeButton);

    KLWindowController::AwakeFromNib();
    SizeButton(*m_closeButton);
    StartAnimation();
}

void ReconnectWindowController::StartAnimation()
{
    m_progress->StartAnimation();
}

void ReconnectWindowController::BeginSheet(std::function<void(int code)> completion)
{
    const auto clientWindow = m_clientWindow.lock();
    m_completion = std::move(completion);
    GetWindow()->SetSheetParent(clientWindow ? clientWindow->GetNumber() : 0);
    ShowWindow();
}

bool ReconnectWindowController::IsSheet() const
{
    return GetWindow()->GetSheetParent() != 0 && GetWindow()->IsVisible();
}

void ReconnectWindowController::CloseConnection()
{
    EndSheet(kCloseConnection);
}

void ReconnectWindowController::EndReconnectSheet()
{
    EndSheet(kStopResponse);
}

void ReconnectWindowController::EndSheet(int code)
{
    // The session window ends its sheet; the completion may drop this
    // controller.
    const auto keepAlive = shared_from_this();
    const auto completion = std::move(m_completion);
    m_completion = nullptr;
    m_progress->StopAnimation();
    GetWindow()->SetSheetParent(0);
    Close();
    if (completion)
    {
        completion(code);
    }
}

}  // namespace klgui
